/*
 * Checks how stored preferences are decoded, applied, saved and replaced, first on in-memory
 * stores and then on a store file. Each scenario loads with apply_loaded_settings before it calls
 * app_save, because a save compares the store with what was loaded. A text that was refused or
 * changed in between stays in the store until replace_unreadable_settings is called and another
 * save follows. The last two tests run the same rules through the shell's hooks, and then through
 * flushes that are killed part way.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "orrin/testing/killed_writes.hpp"
#include "orrin/ulvar/shell/shell.hpp"
#include "orrin/vale/state/preferences.hpp"

namespace orrin::vale::app {
namespace {

namespace kit = ulvar::kit;
using ulvar::shell::Store;
using O = SettingsOutcome;

// Compared byte for byte, so field order and the absence of spaces matter. It is also what a
// replacement writes after a refused load, since a refusal leaves dark and English in the state.
constexpr std::string_view kFirstRun = R"({"version":1,"appearance":"dark","language":"en"})";

// The application state's preference members.
struct State {
    kit::ThemeOptions theme;
    kit::Language language = kit::Language::English;
    LoadedPreferences loaded;
    SettingsOutcome outcome = O::InAgreement;
    std::string status;
    // Built afresh for each call, yet the tests read the results back from this State, so the
    // fields must refer to its members and not to copies.
    PreferenceFields fields() { return {theme, language, loaded, outcome, status}; }
};

TEST(Preferences, DecodingGivesAnOutcomeForEveryText) {
    // Rows that expect a refusal leave out the last two members, as the loop then expects dark and
    // English whatever they hold.
    struct Case {
        std::string text;
        O outcome;
        kit::Appearance appearance = kit::Appearance::Dark;
        kit::Language language = kit::Language::English;
    };
    const std::string_view head = R"({"version":1,"appearance":"light","language":"en")";
    // The head lacks its closing brace so that spaces can pad the object from inside. Head,
    // padding and brace come to the limit plus one byte, which must be refused. Erasing one space
    // gives a text of exactly the limit, which must still decode.
    const std::string big = std::string(head) + std::string(kMaxPreferencesBytes - head.size(), ' ') + "}";
    ASSERT_EQ(big.size(), kMaxPreferencesBytes + 1);
    std::string padded_ok = big;
    padded_ok.erase(head.size(), 1);  // 16,384 bytes
    // Language tags are matched loosely: " ZH_CN " gives simplified Chinese and "en-GB" gives
    // English. Appearance is matched exactly, so "Dark" and " dark" are refused. A version written
    // as 1.0 or "1" counts as another version, while an extra, missing, repeated or reordered
    // field makes the whole text unreadable.
    const Case cases[]{
        {R"({"version":1,"appearance":"light","language":" ZH_CN "})", O::InAgreement, kit::Appearance::Light,
         kit::Language::ChineseSimplified},
        {R"({"version":1,"appearance":"system","language":"en-GB"})", O::InAgreement, kit::Appearance::System,
         kit::Language::English},
        {R"({"version":1,"appearance":"dark","language":"zh-Hans-CN"})", O::InAgreement, kit::Appearance::Dark,
         kit::Language::ChineseSimplified},
        {padded_ok, O::InAgreement, kit::Appearance::Light, kit::Language::English},
        {R"({"version":1,"appearance":"Dark","language":"en"})", O::UnsupportedAppearance},
        {R"({"version":1,"appearance":" dark","language":"en"})", O::UnsupportedAppearance},
        {R"({"version":1,"appearance":2,"language":"en"})", O::UnsupportedAppearance},
        {R"({"version":1,"appearance":"light","language":"fr"})", O::UnsupportedLanguage},
        {R"({"version":1,"appearance":"light","language":"zh-TW"})", O::UnsupportedLanguage},
        {R"({"version":1,"appearance":"light","language":"english"})", O::UnsupportedLanguage},
        {R"({"version":2,"appearance":"light","language":"en"})", O::OtherVersion},
        {R"({"version":1.0,"appearance":"light","language":"en"})", O::OtherVersion},
        {R"({"version":"1","appearance":"light","language":"en"})", O::OtherVersion},
        {R"({"version":1,"appearance":"light","language":"en","accent":"teal"})", O::Unreadable},
        {R"({"version":1,"appearance":"light"})", O::Unreadable},
        {R"({"appearance":"light","version":1,"language":"en"})", O::Unreadable},
        {R"({"version":1,"version":1,"appearance":"light","language":"en"})", O::Unreadable},
        {R"({"version":1,"appearance":"light","language":"en")", O::Unreadable},
        {R"([1,"light","en"])", O::Unreadable},
        {"", O::Unreadable},
        {std::string(200, '[') + std::string(200, ']'), O::Unreadable},
        {R"({"version":)" + std::string(1000000, '9') + R"(,"appearance":"light","language":"en"})", O::Unreadable},
        {big, O::Unreadable},
    };
    for (const Case& c : cases) {
        const DecodedPreferences d = decode_stored_preferences(c.text);
        // The message is cut to 80 characters because one of the texts holds a million digits.
        EXPECT_EQ(d.outcome, c.outcome) << c.text.substr(0, 80);
        // Present means that an entry exists, not that it could be read: the empty string counts
        // as present, and only nullopt does not. The digest covers the raw bytes even of a refused
        // text, so a later change to it can be noticed.
        EXPECT_TRUE(d.present);
        EXPECT_EQ(d.digest,
                  synth::sha256(std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size())));
        // A refusal reads as dark and English.
        EXPECT_EQ(d.appearance, c.outcome == O::InAgreement ? c.appearance : kit::Appearance::Dark);
        EXPECT_EQ(d.language, c.outcome == O::InAgreement ? c.language : kit::Language::English);
    }
    const DecodedPreferences none = decode_stored_preferences(std::nullopt);
    EXPECT_EQ(none.outcome, O::InAgreement);
    EXPECT_FALSE(none.present);
    EXPECT_EQ(none.appearance, kit::Appearance::Dark);
}

TEST(Preferences, FirstRunIsDarkEnglishWithoutStatusAndTheFirstSaveWritesTheCompactRecord) {
    Store store;
    State s;
    // Set before loading to show that neither the load nor an agreeing save touches an unrelated
    // status.
    s.status = "Ready";
    apply_loaded_settings(s.fields(), &store);
    EXPECT_EQ(s.theme.appearance, kit::Appearance::Dark);
    EXPECT_EQ(s.theme.accent, kit::Accent::Teal);
    EXPECT_TRUE(s.theme.comfortable);
    EXPECT_EQ(s.language, kit::Language::English);
    EXPECT_EQ(s.outcome, O::InAgreement);
    EXPECT_EQ(s.status, "Ready");
    app_save(s.fields(), &store);
    EXPECT_EQ(store.get(kPreferencesKey), kFirstRun);
    EXPECT_EQ(s.status, "Ready");
    // Later saves follow this instance's choices.
    s.language = kit::Language::ChineseSimplified;
    s.theme.appearance = kit::Appearance::Light;
    // This succeeds only if the first save recorded its own text as the known one. Otherwise the
    // store would differ from what was loaded, and the save would end as ChangedElsewhere.
    app_save(s.fields(), &store);
    EXPECT_EQ(store.get(kPreferencesKey), R"({"version":1,"appearance":"light","language":"zh-CN"})");
    EXPECT_EQ(s.outcome, O::InAgreement);
}

TEST(Preferences, ARefusedValueIsKeptUntilTheUserChoosesToReplaceIt) {
    struct Case {
        std::string stored;
        O outcome;
    };
    const Case cases[]{
        {R"({"version":1,"appearance":"Dark","language":"en"})", O::UnsupportedAppearance},
        {R"({"version":1,"appearance":"dark","language":"en","x":0})", O::Unreadable},
        {R"({"version":2,"appearance":"dark","language":"en"})", O::OtherVersion},
        {R"({"version":1,"appearance":"dark","language":"fr"})", O::UnsupportedLanguage},
    };
    for (const Case& c : cases) {
        Store store;
        ASSERT_TRUE(store.set(kPreferencesKey, c.stored));
        State s;
        apply_loaded_settings(s.fields(), &store);
        EXPECT_EQ(s.outcome, c.outcome);
        EXPECT_EQ(s.status, settings_outcome_text(c.outcome));
        // Repeated because a refusal must not wear off: a save that took the kept text as its new
        // baseline would overwrite it on the next round.
        for (int save = 0; save < 3; ++save) {
            app_save(s.fields(), &store);
            EXPECT_EQ(store.get(kPreferencesKey), c.stored);
            EXPECT_EQ(s.status, settings_outcome_text(c.outcome));
        }
        // Replacing writes nothing by itself. It sets the flag and the pending status, and the
        // next save does the write and clears the flag, so a further replacement needs a new
        // request.
        replace_unreadable_settings(s.fields());
        EXPECT_TRUE(s.loaded.replace);
        EXPECT_EQ(s.status, kReplacementPendingText);
        app_save(s.fields(), &store);
        EXPECT_EQ(store.get(kPreferencesKey), kFirstRun);
        EXPECT_EQ(s.status, "Settings saved.");
        EXPECT_EQ(s.outcome, O::InAgreement);
        EXPECT_FALSE(s.loaded.replace);
    }
    EXPECT_EQ(settings_outcome_text(O::UnsupportedAppearance),
              "Saved settings use an unsupported appearance. The original settings are kept.");
}

TEST(Preferences, ReplacingReadableSettingsSetsOnlyTheStatus) {
    Store store;
    State s;
    apply_loaded_settings(s.fields(), &store);
    replace_unreadable_settings(s.fields());
    EXPECT_FALSE(s.loaded.replace);
    EXPECT_EQ(s.status, kReplacementPendingText);
    // The pending text is itself what this save turns into "Settings saved.", even though no
    // replace flag was set.
    app_save(s.fields(), &store);
    EXPECT_EQ(s.status, "Settings saved.");
    // Any other status stays after an agreeing save.
    s.status = "Design updated";
    app_save(s.fields(), &store);
    EXPECT_EQ(s.status, "Design updated");
}

TEST(Preferences, AnotherWriteIsNeverOverwrittenUntilReplaced) {
    const std::string other = R"({"version":1,"appearance":"light","language":"zh-CN"})";
    // Both baselines are covered: on a first run the entry appears where none was loaded, and
    // otherwise it differs from the loaded kFirstRun.
    for (const bool first_run : {true, false}) {
        Store store;
        if (!first_run) {
            ASSERT_TRUE(store.set(kPreferencesKey, kFirstRun));
        }
        State s;
        apply_loaded_settings(s.fields(), &store);
        ASSERT_TRUE(store.set(kPreferencesKey, other));
        // The second save shows that noticing the change doesn't adopt the other text as the new
        // baseline.
        for (int save = 0; save < 2; ++save) {
            app_save(s.fields(), &store);
            EXPECT_EQ(s.outcome, O::ChangedElsewhere);
            EXPECT_EQ(s.status, "Saved settings changed. Review them before replacing them.");
            EXPECT_EQ(store.get(kPreferencesKey), other);
        }
        replace_unreadable_settings(s.fields());
        app_save(s.fields(), &store);
        EXPECT_EQ(store.get(kPreferencesKey), kFirstRun);
        EXPECT_EQ(s.status, "Settings saved.");
    }
    // A removal by another instance is a change too.
    Store store;
    ASSERT_TRUE(store.set(kPreferencesKey, kFirstRun));
    State s;
    apply_loaded_settings(s.fields(), &store);
    store = Store();  // what the merge with the other instance's file leaves
    app_save(s.fields(), &store);
    EXPECT_EQ(s.outcome, O::ChangedElsewhere);
    // The save must not bring the removed entry back, even though the state still holds valid
    // preferences.
    EXPECT_FALSE(store.get(kPreferencesKey));
}

TEST(Preferences, ALanguageThatCannotBeStoredWritesNothing) {
    Store store;
    State s;
    apply_loaded_settings(s.fields(), &store);
    // Japanese is a language the interface can be set to, but the stored record has no accepted
    // form for it. The save reports that and leaves the store without an entry.
    s.language = kit::Language::Japanese;
    app_save(s.fields(), &store);
    EXPECT_EQ(s.outcome, O::UnsupportedLanguage);
    EXPECT_EQ(s.status, "Saved settings use an unsupported language. The original settings are kept.");
    EXPECT_FALSE(store.get(kPreferencesKey));
    // No store: nothing to read or write.
    State none;
    apply_loaded_settings(none.fields(), nullptr);
    app_save(none.fields(), nullptr);
    EXPECT_EQ(none.outcome, O::InAgreement);
    EXPECT_EQ(none.status, "");
}

TEST(Preferences, EncodingRefusesWithoutWriteAndRecordsTheCurrentText) {
    // The outcome of the earlier load decides here: even with no current text and storable values,
    // a refused load hands back its own outcome instead of a text.
    LoadedPreferences loaded{.outcome = O::OtherVersion};
    EXPECT_EQ(
        std::get<O>(encode_stored_preferences(loaded, std::nullopt, kit::Language::English, kit::Appearance::Dark)),
        O::OtherVersion);
    LoadedPreferences agreeing;
    const auto written =
        encode_stored_preferences(agreeing, std::nullopt, kit::Language::ChineseSimplified, kit::Appearance::System);
    EXPECT_EQ(std::get<std::string>(written), R"({"version":1,"appearance":"system","language":"zh-CN"})");
    // Encoding also updates the loaded record to describe the text it returns. That is how the
    // next save recognises its own write.
    EXPECT_TRUE(agreeing.present);
    EXPECT_EQ(decode_stored_preferences(std::get<std::string>(written)).digest, agreeing.digest);
}

// A folder of its own for the test's store file.
struct StoreFolder {
    std::filesystem::path path;
    StoreFolder() {
        // mkdtemp replaces the trailing X characters in place, so the name has to be a writable
        // string and becomes the path only after the call.
        std::string name = (std::filesystem::temp_directory_path() / "orrin-vale-preferences-XXXXXX").string();
        EXPECT_NE(::mkdtemp(name.data()), nullptr);
        path = name;
    }
    ~StoreFolder() { std::filesystem::remove_all(path); }
};

// The preferences' share of the application's hooks.
struct PreferencesApp final : ulvar::shell::App {
    State state;
    void update(ulvar::gui::Context&, ulvar::shell::ShellFrame&) override {}
    void save(Store* store) override { app_save(state.fields(), store); }
};

TEST(Preferences, AnotherInstancesFlushIsNoticedAtTheNextSaveOverTheShellsStore) {
    const StoreFolder dir;
    const auto path = dir.path / "store.json";
    auto opened = ulvar::shell::StoreFile::open(path);
    ASSERT_TRUE(opened.has_value());
    std::vector<std::string> reports;
    ulvar::shell::ShellCore core(std::move(*opened), dir.path,
                                 [&](const ulvar::shell::ShellError& e) { reports.push_back(e.message()); });
    // Points at the object handed over to the core in the callback below, which owns it from then
    // on. It is kept to inspect the state and to ask for the replacement.
    PreferencesApp* app = nullptr;
    core.start(
        [&](ulvar::shell::CreationContext& cc) {
            auto made = std::make_unique<PreferencesApp>();
            apply_loaded_settings(made->state.fields(), cc.store);
            app = made.get();
            return made;
        },
        0.0);
    core.save();
    const std::string other = R"({"version":1,"appearance":"light","language":"zh-CN"})";
    {
        auto another = ulvar::shell::StoreFile::open(path);
        ASSERT_TRUE(another.has_value());
        // Confirms that the first core.save() reached the disk, so what follows is a change to a
        // known record and not a first write.
        ASSERT_TRUE(another->store().get(kPreferencesKey) == kFirstRun);
        another->store().set(kPreferencesKey, other);
        another->store().set("another.entry", "kept");
        ASSERT_TRUE(another->flush().has_value());
    }
    // Opens the file anew on each call, so the checks see what is on disk and not what the core
    // holds in memory. If opening fails it returns nullopt, which then fails the comparison too.
    const auto stored = [&](std::string_view key) {
        auto file = ulvar::shell::StoreFile::open(path);
        EXPECT_TRUE(file.has_value());
        return file ? std::optional<std::string>(file->store().get(key)) : std::nullopt;
    };
    for (int save = 0; save < 2; ++save) {
        core.save();
        EXPECT_EQ(app->state.status, "Saved settings changed. Review them before replacing them.");
        EXPECT_EQ(stored(kPreferencesKey), other);
        // Refusing to write the preferences must not cost the other instance its unrelated entry,
        // although the core never set that entry itself.
        EXPECT_EQ(stored("another.entry"), "kept");
    }
    replace_unreadable_settings(app->state.fields());
    // No save is called after the replacement request, so finishing has to run the save hook and
    // get the result to disk.
    core.finish();
    EXPECT_EQ(app->state.status, "Settings saved.");
    EXPECT_EQ(stored(kPreferencesKey), kFirstRun);
    EXPECT_EQ(stored("another.entry"), "kept");
    // A refused save is told through the status text and is not reported as a shell error.
    EXPECT_TRUE(reports.empty());
}

// Saves killed at random moments leave a store that reads, with the old or
// the new preferences, and no temporary beside it once a later start saves.
TEST(Preferences, KilledSavesLeaveTheOldOrTheNewRecord) {
    const StoreFolder dir;
    const auto path = dir.path / "store.json";
    const std::string older(kFirstRun);
    const std::string newer = R"({"version":1,"appearance":"light","language":"zh-CN"})";
    auto file = ulvar::shell::StoreFile::open(path);
    ASSERT_TRUE(file.has_value());
    // Adds 100,000 bytes of values, so the store is far larger than the preferences record alone.
    for (int i = 0; i < 1000; ++i) file->store().set("memory." + std::to_string(i), std::string(100, 'v'));
    file->store().set(kPreferencesKey, older);
    ASSERT_TRUE(file->flush().has_value());
    bool flip = false;
    orrin::testing::kill_writes_at_random(
        50, 146, std::chrono::milliseconds(4),
        [&] {
            // The first call writes the newer text, the second the older, and so on, so successive
            // saves carry different preferences.
            flip = !flip;
            // Takes in what is on disk before changing the entry. A failed reread or flush is
            // passed on as false.
            if (!file->reread()) return false;
            file->store().set(kPreferencesKey, flip ? newer : older);
            return file->flush().has_value();
        },
        [&](int kill) {
            // Reopens the store as a later start would. An ASSERT in here returns from this
            // callback and not from the test body.
            auto reopened = ulvar::shell::StoreFile::open(path);
            ASSERT_TRUE(reopened.has_value()) << "kill " << kill;
            const auto value = reopened->store().get(kPreferencesKey);
            ASSERT_TRUE(value.has_value()) << "kill " << kill;
            EXPECT_TRUE(*value == older || *value == newer) << "kill " << kill;
            EXPECT_EQ(decode_stored_preferences(*value).outcome, O::InAgreement);
            // The next start's save sweeps what the killed one left.
            ASSERT_TRUE(reopened->flush().has_value());
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path))
                names.push_back(entry.path().filename().string());
            // The listing must hold the store file and nothing else, so a single leftover
            // temporary fails the comparison.
            EXPECT_EQ(names, std::vector<std::string>{"store.json"}) << "kill " << kill;
        });
}

}  // namespace
}  // namespace orrin::vale::app
