// What a musician meets in the application's first hour, through its frame:
// clicks and keys into `frame_update`, and what the frame then paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app_state_fixtures.hpp"
#include "fake_audio_device.hpp"
#include "library_fixture.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/service/playback/engine/worker.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/titlebar.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;

// The application's frame driven through a harness.
struct FirstHourFrames {
    FirstHourFrames(Harness& harness, AppState& app) : h(harness), state(app) {}
    Harness& h;
    AppState& state;
    const gui::FullOutput* out = nullptr;

    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
        return *out;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    // Frames until the background job (a design preparation, a library
    // operation) has finished and its completion ran.
    void finish_jobs() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (state.background_job && std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(state.background_job.has_value());
        settle();
    }
    const workbench::ElementRecord* find(std::string_view name) const { return state.elements.find(name); }
    // The pointer onto the element, then a press and a release; in one frame
    // when `quick` (as a fast click may arrive); false without the element.
    bool click(std::string_view name, bool quick = false) {
        const auto* e = find(name);
        if (e == nullptr) return false;
        const gui::Pos2 at = e->interact_rect.center();
        frame({Harness::move(at)});
        if (quick) {
            frame({Harness::press(at), Harness::release(at)});
        } else {
            frame({Harness::press(at)});
            frame({Harness::release(at)});
        }
        return true;
    }
    // The texts the last frame painted inside the element's rectangle (all of
    // them without a name).
    std::vector<std::string> painted(std::string_view inside = {}) const {
        std::vector<std::string> texts;
        const auto* e = inside.empty() ? nullptr : find(inside);
        for (const PaintedText& t : painted_text_snapshot(out->shapes)) {
            if (e == nullptr || e->rect.contains(t.rect.center())) texts.push_back(t.text);
        }
        return texts;
    }
    bool paints(std::string_view text) const { return std::ranges::count(painted(), text) > 0; }
    // The status bar's texts: those painted below the workbench.
    std::string status_line() const {
        std::string line;
        const auto* bench = find("workbench");
        for (const PaintedText& t : painted_text_snapshot(out->shapes)) {
            if (bench != nullptr && t.rect.min.y >= bench->rect.max.y) line += t.text;
        }
        return line;
    }
};

// A headless application in a window of the given size.
struct HeadlessWindow {
    explicit HeadlessWindow(gui::Vec2 size) : h(size) {}
    testing::HeadlessApp app;
    Harness h;
    AppState state = app.state();
    FirstHourFrames f{h, state};
};

// While it lives, ALSA's default PCM of this process is a sound card that
// is not there, as on a machine without one.
class NoSoundCard {
public:
    NoSoundCard() : dir_(fs::temp_directory_path() / ("orrin-vale-no-card-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / "asound.conf") << "</usr/share/alsa/alsa.conf>\npcm.!default { type hw card 31 }\n";
        ::setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);
    }
    ~NoSoundCard() {
        ::unsetenv("ALSA_CONFIG_PATH");
        fs::remove_all(dir_);
    }
    NoSoundCard(const NoSoundCard&) = delete;
    NoSoundCard& operator=(const NoSoundCard&) = delete;

private:
    fs::path dir_;
};

// The engine's worker on ALSA's default device, without real-time scheduling.
EngineService alsa_engine() {
    service::LiveOutputOptions live;
    live.worker.realtime = std::make_shared<service::testing::NoRealtime>();
    auto session = std::make_shared<service::PlaybackSession>(service::start_playback_session(
        std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits), service::native_services(live)));
    return EngineService::over(std::move(session));
}

// "Start audio" and "Record new performance" on a machine without a sound
// card: each ends in the status line with the device's reason.
TEST(FirstHourFrameConcurrent, AFailedAudioStartAndAFailedRecordingSayWhyInTheStatusLine) {
    const NoSoundCard no_card;
    Harness h({1440.0f, 900.0f});
    AppState state = app_state_with_engine(alsa_engine());
    FirstHourFrames f(h, state);
    f.settle();
    const auto wait_for_status = [&](std::string_view prefix) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            f.frame();
            if (f.status_line().starts_with(prefix)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(f.click("audio-toggle"));
    ASSERT_TRUE(wait_for_status("Audio could not start: audio device error: ")) << f.status_line();
    EXPECT_FALSE(f.state.session().state().audio_running);

    f.state.windows.performances_open = true;
    f.settle();
    ASSERT_TRUE(f.click("performance-record"));
    ASSERT_TRUE(wait_for_status("Recording could not start: audio device error: ")) << f.status_line();
    EXPECT_FALSE(f.state.session().state().audio_running);
    EXPECT_FALSE(f.state.session().state().recording.has_value());
}

// The first click on each menu heading: the frame of the click measures
// the menu and asks for the next frame at once, which paints it.
TEST(FirstHourFrame, AClickedMenuHeadingPaintsItsMenuInTheNextFrame) {
    struct Case {
        const char* heading;
        const char* entry;
    };
    for (const Case c : {Case{"menu-file", "Open…"}, Case{"menu-view", "Patch JSON (Advanced)"},
                         Case{"menu-help", "About Orrin Vale…"}}) {
        SCOPED_TRACE(c.heading);
        HeadlessWindow w({1440.0f, 900.0f});
        FirstHourFrames& f = w.f;
        f.settle();
        ASSERT_TRUE(f.click(c.heading, true));
        EXPECT_EQ(f.out->repaint_delay, std::optional<double>(0.0));
        f.frame();
        EXPECT_TRUE(f.paints(c.entry));
    }
}

// Every window the menus open, one at a time, with the menus themselves.
struct Opener {
    std::string_view name;
    std::function<void(FirstHourFrames&)> open;
};
std::vector<Opener> window_openers() {
    const auto flag = [](bool ToolWindows::*f) { return [f](FirstHourFrames& a) { a.state.windows.*f = true; }; };
    std::vector<Opener> out{
        {"main window", [](FirstHourFrames&) {}},
        {"settings", flag(&ToolWindows::settings_open)},
        {"about", flag(&ToolWindows::about_open)},
        {"patch JSON", flag(&ToolWindows::document_open)},
        {"connections", flag(&ToolWindows::connections_open)},
        {"source banks", flag(&ToolWindows::sources_open)},
        {"tuning", flag(&ToolWindows::tuning_open)},
        {"modulations", flag(&ToolWindows::modulations_open)},
        {"variations", flag(&ToolWindows::variations_open)},
        {"voice and performance", flag(&ToolWindows::voice_performance_open)},
        {"tempo and clock", flag(&ToolWindows::clock_open)},
        {"performances", flag(&ToolWindows::performances_open)},
        {"MIDI input", flag(&ToolWindows::midi_open)},
        {"live signals", flag(&ToolWindows::signals_open)},
        {"sound library", [](FirstHourFrames& a) { a.state.panels.sound_metadata.window_open = true; }},
        {"automation", [](FirstHourFrames& a) { a.state.automation.window_open = true; }},
    };
    for (const char* heading :
         {"menu-file", "menu-edit", "menu-sound", "menu-design", "menu-perform", "menu-view", "menu-help"}) {
        out.push_back({heading, [heading](FirstHourFrames& a) {
                           a.click(heading);
                           a.frame();
                       }});
    }
    return out;
}

// A painted text that is a catalog's dotted key ("graph.fit"): one the
// catalogs hold and the drawing code did not look up where it is held.
bool is_catalog_key(gui::Context& ctx, std::string_view text) {
    if (text.find('.') == std::string_view::npos || text.find(' ') != std::string_view::npos) return false;
    const auto held = [&](std::span<const kit::CatalogEntry> entries) {
        return std::ranges::any_of(entries, [&](const kit::CatalogEntry& e) { return e.key == text; });
    };
    return held(ui::APP_KEYS.english.english) || held(ui::APP_TEXTS.chinese.languages[0].entries) ||
           held(kit::kit_catalog(ctx).english);
}

// An English text of the application's catalogs whose Chinese differs.
bool has_chinese(std::string_view text) {
    if (ui::APP_TEXTS.chinese.lookup(text) != text) return true;
    return std::ranges::any_of(ui::APP_KEYS.english.english, [&](const kit::CatalogEntry& e) {
        return e.text == text && ui::APP_KEYS.chinese.lookup(e.key) != text;
    });
}

// Every window and menu in both languages: no catalog key is painted, and
// in Chinese no English text the catalogs translate (the sound's own name
// in its field is the user's, not the interface's).
TEST(FirstHourFrame, EveryWindowDrawsItsCatalogTextsInTheInterfaceLanguage) {
    for (const kit::Language language : {kit::Language::English, kit::Language::ChineseSimplified}) {
        for (const Opener& opener : window_openers()) {
            SCOPED_TRACE(std::string(opener.name) + (language == kit::Language::English ? " en" : " zh-CN"));
            HeadlessWindow w({1440.0f, 900.0f});
            FirstHourFrames& f = w.f;
            f.state.language = language;
            f.settle();
            opener.open(f);
            f.settle();
            const auto* name_field = f.find("patch-name");
            for (const PaintedText& t : painted_text_snapshot(f.out->shapes)) {
                EXPECT_FALSE(is_catalog_key(f.h.ctx(), t.text)) << t.text;
                if (language != kit::Language::ChineseSimplified) continue;
                if (name_field != nullptr && name_field->rect.contains(t.rect.center())) continue;
                EXPECT_FALSE(has_chinese(t.text)) << t.text;
            }
        }
    }
}

// View ▸ Patch JSON (Advanced) shows the design's JSON at once, and "Refresh
// JSON" after an edit (Edit ▸ Undo of a rename) shows the edited design.
TEST(FirstHourFrameConcurrent, ThePatchJsonWindowShowsTheDesignAndRefreshesAfterAnEdit) {
    HeadlessWindow w({1440.0f, 900.0f});
    FirstHourFrames& f = w.f;
    f.settle();
    // A line of the JSON naming the sound, drawn where it can be seen: whole
    // inside its clip, and that inside the window.
    const auto json_shows = [&](const std::string& name) {
        const std::string quoted = "\"name\": \"" + name + "\"";
        const auto* window = f.find("patch-json-inspector");
        if (window == nullptr) return false;
        const auto inside = [](const gui::Rect& outer, const gui::Rect& r) {
            return outer.min.x <= r.min.x && r.max.x <= outer.max.x && outer.min.y <= r.min.y && r.max.y <= outer.max.y;
        };
        return std::ranges::any_of(painted_text_snapshot(f.out->shapes), [&](const PaintedText& t) {
            return t.text.find(quoted) != std::string::npos && t.rect.width() > 0.0f && inside(t.clip, t.rect) &&
                   inside(window->rect, t.clip);
        });
    };
    const std::string name = f.state.edit.current().patch()->document.name;
    ASSERT_TRUE(f.click("patch-name"));
    f.frame({Harness::key(gui::Key::End)});
    f.frame({Harness::text(" two")});
    f.frame({Harness::key(gui::Key::Enter)});
    f.finish_jobs();
    ASSERT_EQ(f.state.edit.current().patch()->document.name, name + " two");

    ASSERT_TRUE(f.click("menu-view"));
    f.frame();
    ASSERT_TRUE(f.click("document-open"));
    f.settle();
    EXPECT_TRUE(json_shows(name + " two"));

    ASSERT_TRUE(f.click("menu-edit"));
    f.frame();
    ASSERT_TRUE(f.click("undo"));
    f.finish_jobs();
    ASSERT_EQ(f.state.edit.current().patch()->document.name, name);
    EXPECT_TRUE(json_shows(name + " two"));
    ASSERT_TRUE(f.click("view-json-refresh"));
    f.settle();
    EXPECT_TRUE(json_shows(name));
    EXPECT_FALSE(json_shows(name + " two"));
}

// The module boxes of the canvas, by element.
std::vector<gui::Rect> module_boxes(const FirstHourFrames& f, std::string_view except = {}) {
    std::vector<gui::Rect> boxes;
    for (const workbench::ElementRecord& e : f.state.elements.entries()) {
        if (e.name.starts_with("graph-node:") && e.name != except) boxes.push_back(e.rect);
    }
    return boxes;
}

// "Fit", then Add module ▸ Oscillator with a module selected whose next
// layer is taken: the new box overlaps no other. Then a factory sound loaded
// from the rail shows every box inside the canvas.
TEST(FirstHourFrameConcurrent, ANewModuleOverlapsNoneAndALoadedSoundIsFitted) {
    HeadlessWindow w({1440.0f, 900.0f});
    FirstHourFrames& f = w.f;
    f.settle();
    // The oscillator feeding the mixer: one layer to its right stands the mixer.
    ASSERT_TRUE(f.click("graph-node:1"));
    ASSERT_TRUE(f.click("graph-fit"));
    f.settle();
    const std::uint64_t next = f.state.edit.reservations().node;
    ASSERT_TRUE(f.click("graph-palette"));
    f.frame();
    ASSERT_TRUE(f.click("graph-add:" + workbench::module_kind_key(synth::NodeKindCode::Oscillator)));
    f.finish_jobs();
    const std::string added = "graph-node:" + std::to_string(next);
    const auto* box = f.find(added);
    ASSERT_NE(box, nullptr);
    for (const gui::Rect& other : module_boxes(f, added)) {
        const gui::Rect both = gui::rect_intersect(box->rect, other);
        EXPECT_FALSE(both.max.x > both.min.x && both.max.y > both.min.y) << added;
    }

    for (const std::uint8_t sound : {1, 3, 8}) {
        SCOPED_TRACE(sound);
        ASSERT_TRUE(f.click("browser-factory:" + std::to_string(sound)));
        f.finish_jobs();
        const auto* canvas = f.find("graph-canvas");
        ASSERT_NE(canvas, nullptr);
        // Every module of the sound, not only those drawn.
        for (const synth::NodeSpec& module : f.state.edit.current().patch()->document.nodes) {
            const auto* drawn = f.find("graph-node:" + std::to_string(module.id.value));
            ASSERT_NE(drawn, nullptr) << module.id.value;
            EXPECT_TRUE(canvas->rect.contains(drawn->rect.min) && canvas->rect.contains(drawn->rect.max))
                << module.id.value;
        }
    }
}

// Every tool window, at the minimum and the default window size, opens with
// its title bar below the application's title bar, where it can be grabbed.
TEST(FirstHourFrame, NoToolWindowOpensUnderTheMenuBar) {
    struct ToolWindow {
        const char* id;
        std::function<void(FirstHourFrames&)> open;
    };
    const auto flag = [](bool ToolWindows::*f) { return [f](FirstHourFrames& a) { a.state.windows.*f = true; }; };
    const std::vector<ToolWindow> windows{
        {"connections-window", flag(&ToolWindows::connections_open)},
        {"patch-json-inspector", flag(&ToolWindows::document_open)},
        {"source-window", flag(&ToolWindows::sources_open)},
        {"tuning-window", flag(&ToolWindows::tuning_open)},
        {"variations-window", flag(&ToolWindows::variations_open)},
        {"voice-performance-window", flag(&ToolWindows::voice_performance_open)},
        {"tempo-clock-window", flag(&ToolWindows::clock_open)},
        {"performances", flag(&ToolWindows::performances_open)},
        {"midi-input-window", flag(&ToolWindows::midi_open)},
        {"live-signals", flag(&ToolWindows::signals_open)},
        {"user-sound-library-window", [](FirstHourFrames& a) { a.state.panels.sound_metadata.window_open = true; }},
        {"automation-editor", [](FirstHourFrames& a) { a.state.automation.window_open = true; }},
        {"macro-editor", [](FirstHourFrames& a) { a.click("macro-editor-open"); }},
    };
    for (const gui::Vec2 size : {gui::Vec2{1000.0f, 650.0f}, gui::Vec2{1440.0f, 900.0f}}) {
        for (const ToolWindow& tool : windows) {
            SCOPED_TRACE(std::string(tool.id) + " at " + std::to_string(static_cast<int>(size.x)));
            HeadlessWindow w(size);
            FirstHourFrames& f = w.f;
            f.settle();
            tool.open(f);
            f.settle();
            const auto* bar = f.find(workbench::kWindowTitlebarId);
            ASSERT_NE(bar, nullptr);
            const auto shown = gui::Window::remembered(f.h.ctx(), gui::id_of(std::string_view(tool.id)));
            ASSERT_TRUE(shown.has_value());
            EXPECT_GE(shown->pos.y, bar->rect.max.y);
            EXPECT_GE(shown->pos.x, 0.0f);
        }
    }
}

// An unsaved sound saved to the library under a new name: the header then
// shows that name without the unsaved mark, and the library's entry is the
// selected one, which the rail marks as the current sound.
TEST(FirstHourFrameConcurrent, SavingToTheLibraryLeavesTheHeaderWithTheSavedNameAndState) {
    testing::LibraryApp lib;
    lib.h.set_screen({1440.0f, 900.0f});
    FirstHourFrames f(lib.h, lib.state);
    f.settle();
    const auto replace_text = [&](std::string_view field, std::string_view text) {
        ASSERT_TRUE(f.click(field));
        std::vector<gui::Event> erase{Harness::key(gui::Key::End)};
        for (int i = 0; i < 48; ++i) erase.push_back(Harness::key(gui::Key::Backspace));
        f.frame(std::move(erase));
        f.frame({Harness::text(std::string(text))});
        f.frame({Harness::key(gui::Key::Tab)});
        f.finish_jobs();
    };
    replace_text("patch-name", "Draft");
    ASSERT_NE(f.find("sound-unsaved"), nullptr);

    ASSERT_TRUE(f.click("sound-save"));
    f.settle();
    replace_text("save-sound-name", "Night pad");
    const std::size_t steps = lib.state.edit.undo_history().size();
    ASSERT_TRUE(f.click("save-sound-confirm"));
    f.finish_jobs();
    // The naming is one undoable step of its own.
    EXPECT_EQ(lib.state.edit.undo_history().size(), steps + 1);
    EXPECT_EQ(lib.state.edit.undo_history().newest().label, "Rename design");
    EXPECT_EQ(f.painted("patch-name"), std::vector<std::string>{"Night pad"});
    EXPECT_EQ(f.find("sound-unsaved"), nullptr);
    const infra::PresetEntry& saved = lib.entry("Night pad");
    EXPECT_EQ(lib.state.panels.sound_metadata.selection, std::optional<std::string>(saved.identity.file_name));
    EXPECT_NE(f.find("browser-user:" + saved.identity.file_name), nullptr);
}

// A sound of binary32 values: an oscillator at level 0.9 into the output
// through a cable of scale 0.1, and a macro at 0.9.
sound_design::EditSession binary32_sound() {
    synth::Patch patch;
    patch.name = "binary32";
    synth::NodeSpec oscillator;
    oscillator.id = synth::NodeId{1};
    oscillator.kind = synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw);
    oscillator.parameters.set(*synth::ParameterId::from_canonical("level", false, 0),
                              synth::MappingValue::binary32(0.9f));
    synth::NodeSpec output;
    output.id = synth::NodeId{2};
    output.kind = synth::NodeKind(synth::NodeKindCode::Output);
    patch.nodes = {oscillator, output};
    patch.output = synth::NodeId{2};
    patch.cables = {synth::Cable{{synth::NodeId{1}, 0},
                                 {synth::NodeId{2}, 0},
                                 synth::MappingValue::binary32(0.1f),
                                 synth::MappingValue::binary32(0.0f)}};
    const synth::ParameterId level = *synth::ParameterId::from_canonical("level", false, 0);
    patch.macros = {synth::MacroSpec{0,
                                     "Tone",
                                     synth::MappingValue::binary32(0.9f),
                                     {{{synth::NodeId{1}, level}, synth::MappingValue::binary32(0.5f)}}}};
    auto session = sound_design::EditSession::from_patch(patch, 16, 1u << 24);
    EXPECT_TRUE(session.has_value()) << session.error().message();
    return std::move(session).value();
}

// Value texts in each value's own digits: binary32 values as binary32
// (not their widened binary64 digits), a binary32 default in a binary64
// module the same, a frequency without fixed zeros, and a dragged macro with
// the digits the drag can aim at.
TEST(FirstHourFrame, ValueTextsWriteEachValueInItsOwnDigits) {
    testing::HeadlessApp app;
    Harness h({1440.0f, 900.0f});
    AppState state(app.engine, binary32_sound());
    FirstHourFrames f(h, state);
    f.settle();
    ASSERT_TRUE(f.click("graph-node:1"));
    f.state.windows.connections_open = true;
    f.settle();
    struct Case {
        std::string_view element;
        std::string_view text;
    };
    for (const Case c :
         {Case{"parameter:1:level", "0.9"}, Case{"connection-scale:0", "0.1"}, Case{"sound-macro:0", "90%"}}) {
        SCOPED_TRACE(c.element);
        const std::vector<std::string> texts = f.painted(c.element);
        EXPECT_TRUE(std::ranges::count(texts, c.text) == 1) << (texts.empty() ? "" : texts.front());
    }

    // The macro dragged a little way: a percentage with at most one decimal.
    const auto* fader = f.find("sound-macro:0");
    ASSERT_NE(fader, nullptr);
    const gui::Pos2 from{fader->rect.min.x + 0.37f * fader->rect.width(), fader->rect.center().y};
    f.frame({Harness::move(from), Harness::press(from)});
    for (int step = 1; step <= 5; ++step) f.frame({Harness::move({from.x + 3.3f * step, from.y})});
    const std::vector<std::string> dragged = f.painted("sound-macro:0");
    f.frame({Harness::release({from.x + 16.5f, from.y})});
    const bool short_percent = std::ranges::any_of(dragged, [](const std::string& t) {
        const std::size_t point = t.find('.');
        return t.ends_with('%') && (point == std::string::npos || point + 3 == t.size());
    });
    EXPECT_TRUE(short_percent) << (dragged.empty() ? "" : dragged.back());

    // A factory sound's module keeps binary64 values; its unstored resonance
    // shows the binary32 default's digits.
    HeadlessWindow w({1440.0f, 900.0f});
    w.f.settle();
    ASSERT_TRUE(w.f.click("browser-factory:0"));
    w.f.finish_jobs();
    ASSERT_TRUE(w.f.click("graph-node:10"));
    w.f.settle();
    EXPECT_EQ(w.f.painted("parameter:10:resonance"), std::vector<std::string>{"0.2"});

    // The tuning window's key 69 in twelve-tone equal temperament.
    w.state.windows.tuning_open = true;
    w.f.settle();
    EXPECT_TRUE(w.f.paints("Source key 69 = 440 Hz (before master controls)"));
}

}  // namespace
}  // namespace orrin::vale::app
