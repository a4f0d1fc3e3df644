/*
 * Tests how the application starts and what state it starts with. Argument lists are sorted into
 * editor requests and command line runs, and the window options and a fresh state are checked
 * against their expected values. Most state tests build their state over a headless engine, so
 * they need neither a window nor an audio device. The longest test takes stored preferences
 * through a whole life of the shell: start, saves, a replace action and the final save.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/program/entry.hpp"

namespace orrin::vale::app {
namespace {

using testing::HeadlessApp;
using Args = std::vector<std::string>;

TEST(AppMainDispatch, EachArgumentListReachesTheEditorOrTheCommandLine) {
    using startup::OpenPerformance;
    using startup::OpenSound;
    // A lone argument is a file to open unless it starts with a dash; even an empty one counts as
    // a path. Options match by exact case and position: --library is accepted just after --open
    // and its file, with a value and nothing behind it. Other forms go to the command line, which
    // reports what is wrong with them.
    const struct {
        Args args;
        Dispatch expected;
    } cases[] = {
        {{}, StartupRequest{}},
        {{""}, StartupRequest{OpenSound{"", std::nullopt}}},
        {{"-x"}, CommandLine{}},
        {{"a.bnpatch"}, StartupRequest{OpenSound{"a.bnpatch", std::nullopt}}},
        {{"--open", "f"}, StartupRequest{OpenSound{"f", std::nullopt}}},
        {{"--OPEN", "f"}, CommandLine{}},
        {{"--open-performance", "f"}, StartupRequest{OpenPerformance{"f"}}},
        {{"--open", "f", "--library"}, CommandLine{}},
        {{"--open", "f", "--library", "/d"}, StartupRequest{OpenSound{"f", std::string("/d")}}},
        {{"--library", "/d", "--open", "f"}, CommandLine{}},
        {{"--open", "f", "--library", "/d", "x"}, CommandLine{}},
        // Arguments are bytes: they go to the open as they are.
        {{"\xff\xfe.bnpatch"}, StartupRequest{OpenSound{"\xff\xfe.bnpatch", std::nullopt}}},
    };
    for (const auto& c : cases) {
        // The brackets make an empty argument visible: {""} is shown as [] and an empty list as
        // nothing.
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const Dispatch got = dispatch_arguments(c.args);
        // The alternatives must agree before the contents are compared; otherwise std::get on the
        // expected value would throw.
        ASSERT_EQ(got.index(), c.expected.index());
        if (const auto* request = std::get_if<StartupRequest>(&got)) {
            EXPECT_EQ(*request, std::get<StartupRequest>(c.expected));
        }
    }
}

TEST(AppMainDispatch, TheCommandLineFormsRunWithoutAWindow) {
    EXPECT_FALSE(app_main(Args{"-x"}));
    ::testing::internal::CaptureStdout();
    // The outcome is stored and checked after the capture ends, because a failure message printed
    // to standard output in between would be captured with the usage text.
    const bool helped = app_main(Args{"--help"}).has_value();
    const std::string usage = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(helped);
    EXPECT_EQ(usage, service::usage_text);
}

TEST(WindowOptions, NamesSizesAndADecodedIcon) {
    const auto options = window_options();
    ASSERT_TRUE(options) << options.error().message();
    EXPECT_EQ(options->application_name, "Orrin Vale");
    EXPECT_EQ(options->title, "Orrin Vale");
    EXPECT_EQ(options->application_id, "com.breniksoftware.orrin-vale");
    EXPECT_EQ(options->inner_size, (ulvar::gui::Vec2{1440, 900}));
    EXPECT_EQ(options->min_inner_size, (ulvar::gui::Vec2{1000, 650}));
    ASSERT_TRUE(options->icon);
    EXPECT_EQ(options->icon->width, 256u);
    EXPECT_EQ(options->icon->height, 256u);
    // One element per pixel, not per channel: 256 * 256 is 65536.
    EXPECT_EQ(options->icon->pixels.size(), 256u * 256u);
    EXPECT_EQ(options->icon->pixels.front().a, 0);  // a transparent corner
}

TEST(AppState, AFreshStateShowsTheStartStatusAndTheRaisedFilterBank) {
    HeadlessApp app;
    const AppState state = app.state();
    EXPECT_EQ(state.status, "Start audio to play and edit your sound live.");
    EXPECT_FALSE(state.library.folder());
    const synth::Patch& design = state.edit.current().patch()->document;
    EXPECT_EQ(factory_sound_name(kStartSound), "Filter bank");
    // Names are compared, not whole patches, because the state's copy is raised to a newer schema
    // and envelope law, which the next two checks cover.
    EXPECT_EQ(design.name, sound_design::factory_patch(sound_design::FactorySound::FilterBank).name);
    EXPECT_GE(design.schema_version, 36u);
    EXPECT_EQ(design.voice_envelope_law, synth::AccuracyLaw::Accurate);
    EXPECT_EQ(state.theme_options.appearance, ulvar::kit::Appearance::Dark);
    // With no preferences read there is nothing to disagree with, so saving is not held back.
    EXPECT_EQ(state.settings_outcome, SettingsOutcome::InAgreement);
}

TEST(AppState, TwoStatesOverOneEngineServiceShareItsHistoryAndJobStarter) {
    HeadlessApp app;
    const AppState a = app.state();
    const AppState b = app.state();
    // Checked before the next line dereferences both.
    ASSERT_TRUE(a.edit.allocation_history() && b.edit.allocation_history());
    EXPECT_TRUE(a.edit.allocation_history()->same_block(*b.edit.allocation_history()));
    EXPECT_EQ(a.engine.job_starter, b.engine.job_starter);
    EXPECT_EQ(a.engine.session, b.engine.session);
}

TEST(AppState, ClearingPendingEditsEmptiesBothTablesAndBumpsBothGenerations) {
    HeadlessApp app;
    AppState state = app.state();
    // A standard hash map with its default load factor of 1 needs at least 100 buckets for 100
    // entries, and its clear() keeps them. A bucket count below 100 afterwards therefore shows
    // that the table itself was replaced.
    for (std::uint64_t i = 0; i < 100; ++i) {
        state.fields.texts[i] = "typed";
        state.panels.editor.numbers[i] = 0.5;
    }
    clear_pending_edits(state);
    EXPECT_TRUE(state.fields.texts.empty());
    EXPECT_TRUE(state.panels.editor.numbers.empty());
    // The storage is released, not only emptied.
    EXPECT_LT(state.fields.texts.bucket_count(), 100u);
    EXPECT_LT(state.panels.editor.numbers.bucket_count(), 100u);
    // One clear raises each generation by one, however many entries it dropped.
    EXPECT_EQ(state.fields.generation, 1u);
    EXPECT_EQ(state.panels.editor.generation, 1u);
}

// The application's hooks over the shell's store file: the creator reads the
// preferences, the save hook writes them only where allowed, and the replace
// action reaches the next save.
TEST(AppHooks, StoredPreferencesAreReadAtStartAndReplacedOnlyWhenAsked) {
    namespace fs = std::filesystem;
    namespace shell = ulvar::shell;
    const fs::path dir = fs::path(::testing::TempDir()) / "app-hooks-store";
    const fs::path path = dir / "store.json";
    // Opens the file again on each call, so it reports what is on disk and not what the running
    // shell holds in memory.
    const auto stored = [&] {
        auto file = shell::StoreFile::open(path);
        EXPECT_TRUE(file.has_value());
        return file ? std::optional<std::string>(file->store().get(kPreferencesKey)) : std::nullopt;
    };
    struct Case {
        std::string text;
        SettingsOutcome outcome;
        ulvar::kit::Language language;
        ulvar::kit::Appearance appearance;
    };
    const std::string readable = R"({"version":1,"appearance":"light","language":"zh-CN"})";
    // Differs from the readable text in the version alone. Its light appearance and Chinese
    // language must be ignored, so the state keeps dark and English.
    const std::string newer = R"({"version":2,"appearance":"light","language":"zh-CN"})";
    const Case cases[]{
        {readable, SettingsOutcome::InAgreement, ulvar::kit::Language::ChineseSimplified,
         ulvar::kit::Appearance::Light},
        {newer, SettingsOutcome::OtherVersion, ulvar::kit::Language::English, ulvar::kit::Appearance::Dark},
    };
    HeadlessApp engine;
    ulvar::gui::testing::Harness h{{800.0f, 600.0f}};
    for (const Case& c : cases) {
        // Both cases use the same folder, so each starts by removing what the previous one, or an
        // earlier run, left there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            // Writes the stored text through a store of its own, which is flushed and goes out of
            // scope before the shell's store opens the same path.
            auto file = shell::StoreFile::open(path);
            ASSERT_TRUE(file.has_value());
            file->store().set(kPreferencesKey, c.text);
            ASSERT_TRUE(file->flush().has_value());
        }
        auto opened = shell::StoreFile::open(path);
        ASSERT_TRUE(opened.has_value());
        // Declared before the core, whose error callback refers to it, so it is destroyed after
        // the core.
        std::vector<std::string> reports;
        shell::ShellCore core(std::move(*opened), dir,
                              [&](const shell::ShellError& e) { reports.push_back(e.message()); });
        // The core takes ownership of the application that the creator returns. This pointer is
        // noted on the way and is valid only while the core keeps that application.
        Application* app = nullptr;
        core.start(
            [&](shell::CreationContext& cc) {
                auto made = app_creator(cc, engine.state(), {});
                app = static_cast<Application*>(made.get());
                return made;
            },
            0.0);
        ASSERT_NE(app, nullptr);
        AppState& state = app->state();
        EXPECT_EQ(state.settings_outcome, c.outcome) << c.text;
        EXPECT_EQ(state.language, c.language);
        EXPECT_EQ(state.theme_options.appearance, c.appearance);
        EXPECT_EQ(state.status, c.outcome == SettingsOutcome::InAgreement
                                    ? std::string(kStartStatus)
                                    : std::string(settings_outcome_text(c.outcome)));
        // Saves keep the stored text: in agreement it is rewritten as it was, a refusal is never written over.
        core.save();
        // Saving twice shows that the first save changed nothing the second depends on.
        core.save();
        EXPECT_EQ(stored(), c.text);
        apply_action(state, actions::ReplaceUnreadableSettings{}, h.ctx());
        // Permission to overwrite is recorded only if the stored text was refused. The status text
        // is the same in both cases.
        EXPECT_EQ(state.replace_unreadable, c.outcome != SettingsOutcome::InAgreement);
        EXPECT_EQ(state.status, kReplacementPendingText);
        // The final save uses up the permission, so the flag must be clear again afterwards.
        core.finish();
        EXPECT_FALSE(state.replace_unreadable);
        EXPECT_EQ(state.status, "Settings saved.");
        // A readable text comes back unchanged. A refused one is replaced by the preferences in
        // use, version 1 with dark and en, and nothing of its light or zh-CN is carried over.
        EXPECT_EQ(stored(), c.outcome == SettingsOutcome::InAgreement
                                ? c.text
                                : std::string(R"({"version":1,"appearance":"dark","language":"en"})"));
        EXPECT_TRUE(fs::is_directory(dir / "presets"));
        // A refused text shows in the outcome and the status; it is not reported as a shell error.
        EXPECT_TRUE(reports.empty());
    }
    fs::remove_all(dir);
}

TEST(FactorySoundName, NamesInIndexOrder) {
    EXPECT_EQ(factory_sound_name(0), "Classic subtractive");
    EXPECT_EQ(factory_sound_name(4), "Filter bank");
    EXPECT_EQ(factory_sound_name(27), "Project-synced sequence");
    // The last name has index 27. The index just behind it gives an empty name and does not read
    // past the table.
    EXPECT_EQ(factory_sound_name(28), "");
}

}  // namespace
}  // namespace orrin::vale::app
