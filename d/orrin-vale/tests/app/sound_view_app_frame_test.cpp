// The sound view as the application's frame draws it: each real host
// records its elements inside the view's regions, and their actions reach
// the frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "app_state_fixtures.hpp"
#include "library_fixture.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/titlebar.hpp"
#include "wide_voice.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using testing::HeadlessApp;

struct AppSoundViewFrames {
    explicit AppSoundViewFrames(gui::Vec2 size) : h(size) {}
    Harness h;
    HeadlessApp app;
    AppState state = app.state();

    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        return h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(state, ctx); });
    }
    const gui::FullOutput& settle() {
        frame();
        frame();
        return frame();
    }
    const workbench::ElementRecord* find(std::string_view name) const { return state.elements.find(name); }
    bool inside(std::string_view inner, std::string_view outer) const {
        const auto* a = find(inner);
        const auto* b = find(outer);
        return a && b && b->rect.contains(a->rect.min) && b->rect.contains(a->rect.max);
    }
};

TEST(SoundViewAppFrame, EveryHostRecordsItsElementsInsideItsRegion) {
    struct Case {
        gui::Vec2 size;
        bool piano;
        bool browser;
    };
    for (const Case c : {Case{{1440.0f, 1000.0f}, true, true}, Case{{1200.0f, 700.0f}, false, false}}) {
        SCOPED_TRACE(c.size.x);
        AppSoundViewFrames f(c.size);
        for (int i = 0; i < 3; ++i) f.frame();
        // The transport toolbar with the sound header and the choose-sound button.
        for (const char* name : {"transport-toolbar", "audio-toggle", "patch-name", "sound-save"}) {
            EXPECT_NE(f.find(name), nullptr) << name;
        }
        EXPECT_EQ(f.find("sound-choose") != nullptr, !c.browser);
        // The editor pane: the workspace with the scope and the editor body.
        for (const char* name : {"sound-editor-pane", "workspace-sidebar-resize", "output-oscilloscope", "sound-header",
                                 "macro-editor-open", "graph-canvas", "sound-output-effects-panel"}) {
            EXPECT_NE(f.find(name), nullptr) << name;
        }
        EXPECT_TRUE(f.inside("graph-canvas", "sound-editor-pane"));
        EXPECT_TRUE(f.inside("sound-output-effects-panel", "sound-editor-pane"));
        EXPECT_TRUE(f.inside("output-oscilloscope", "sound-editor-pane"));
        EXPECT_TRUE(f.inside("macro-editor-open", "sound-header"));
        // The browser rail from 1320 wide, the docked piano from 730 high.
        EXPECT_EQ(f.find("ov-browser-search") != nullptr, c.browser);
        EXPECT_EQ(f.find("ov-browser-split") != nullptr, c.browser);
        EXPECT_EQ(f.find("piano-keyboard") != nullptr, c.piano);
        if (c.piano) {
            EXPECT_GE(f.find("piano-keyboard")->rect.min.y, f.find("sound-editor-pane")->rect.max.y);
        }
    }
}

TEST(SoundViewAppFrame, ClicksReachTheHostsStates) {
    AppSoundViewFrames f({1440.0f, 1000.0f});
    for (int i = 0; i < 3; ++i) f.frame();
    ASSERT_FALSE(f.state.windows.voice_performance_open);
    const auto* open = f.find("macro-editor-open");
    ASSERT_NE(open, nullptr);
    const gui::Pos2 at = open->rect.center();
    f.frame({Harness::move(at), Harness::press(at), Harness::release(at)});
    f.frame();
    f.frame();
    EXPECT_NE(f.find("macro-editor-window"), nullptr);
    // The docked piano holds the key under the pointer until the release.
    const auto* keys = f.find("piano-keys");
    ASSERT_NE(keys, nullptr);
    const gui::Pos2 key{keys->rect.min.x + 3.0f, keys->rect.max.y - 4.0f};
    f.frame({Harness::move(key), Harness::press(key)});
    EXPECT_TRUE(f.state.panels.piano.pointer_key.has_value());
    f.frame({Harness::release(key)});
    EXPECT_FALSE(f.state.panels.piano.pointer_key.has_value());
}

// The output-effects band holds its heading with the add button and the
// whole height of the strip's slots, from the largest to the minimum screen.
TEST(SoundViewAppFrame, TheOutputEffectsBandShowsTheStripsSlotsWhole) {
    for (const gui::Vec2 size : {gui::Vec2{1440.0f, 1000.0f}, gui::Vec2{1000.0f, 650.0f}}) {
        SCOPED_TRACE(size.x);
        AppSoundViewFrames f(size);
        for (int i = 0; i < 3; ++i) f.frame();
        const auto* chain = f.find("effect-chain");
        ASSERT_NE(chain, nullptr);
        EXPECT_GE(chain->rect.height(), 44.0f);
        EXPECT_TRUE(f.inside("effect-chain", "sound-output-effects-panel"));
        EXPECT_TRUE(f.inside("effect-add", "sound-output-effects-panel"));
        EXPECT_TRUE(f.inside("effects-overview", "sound-output-effects-panel"));
        std::size_t slots = 0;
        for (const workbench::ElementRecord& e : f.state.elements.entries()) {
            if (!e.name.starts_with("effect-preview-node:")) continue;
            ++slots;
            EXPECT_GE(e.rect.min.y, chain->rect.min.y) << e.name;
            EXPECT_LE(e.rect.max.y, chain->rect.max.y) << e.name;
            EXPECT_EQ(e.rect.height(), 32.0f) << e.name;
        }
        EXPECT_GE(slots, 1u);
    }
}

// Every element id of the view contents, one row each, as the application's
// frame records it once the row's state or gesture has brought it up. A
// numbered id takes the number of the box or slot the gesture was made on.
// The library row saves through the library's job thread.
TEST(SoundViewAppFrameConcurrent, EveryContentRecordsItsElementIdThroughTheApplicationsFrame) {
    struct Fixture {
        testing::LibraryApp lib;
        void frame(std::vector<gui::Event> events = {}) {
            lib.h.run_frame(std::move(events), [&](gui::Context& ctx) { frame_update(lib.state, ctx); });
        }
        void settle() {
            for (int i = 0; i < 3; ++i) frame();
        }
        bool click(std::string_view name) {
            settle();
            const auto* e = lib.state.elements.find(name);
            if (e == nullptr) return false;
            const gui::Pos2 at = e->rect.center();
            frame({Harness::move(at), Harness::press(at)});
            frame({Harness::release(at)});
            return true;
        }
        // Right-clicks the recorded elements named `prefix`{number} in turn
        // until one opens a menu recording `menu`{number}; returns the number.
        // Where the elements sit in a clipped `within`, the click lands in
        // the part that shows.
        std::string right_click(std::string_view prefix, std::string_view menu, std::string_view within = {}) {
            settle();
            const auto* clip = within.empty() ? nullptr : lib.state.elements.find(within);
            EXPECT_TRUE(within.empty() || clip) << within;
            std::vector<std::pair<std::string, gui::Pos2>> candidates;
            for (const workbench::ElementRecord& e : lib.state.elements.entries()) {
                if (e.name.starts_with(prefix)) {
                    const gui::Rect shown = clip ? gui::rect_intersect(e.rect, clip->rect) : e.rect;
                    candidates.emplace_back(std::string(e.name.substr(prefix.size())), shown.center());
                }
            }
            for (const auto& [number, at] : candidates) {
                frame({Harness::move(at), Harness::press(at, gui::PointerButton::Secondary)});
                frame({Harness::release(at, gui::PointerButton::Secondary)});
                settle();
                if (lib.state.elements.find(std::string(menu) + number)) return number;
                frame({Harness::key(gui::Key::Escape)});
            }
            ADD_FAILURE() << "no " << prefix << " opens " << menu;
            return {};
        }
    };
    using Open = std::function<std::string(Fixture&)>;
    const Open nothing = [](Fixture&) { return std::string(); };
    const auto flag = [](bool ToolWindows::*open) {
        return Open([open](Fixture& f) {
            f.lib.state.windows.*open = true;
            return std::string();
        });
    };
    const Open module_menu = [](Fixture& f) { return f.right_click("graph-node:", "graph-context-delete:"); };
    // The design's one slot, the input, is fixed and has no menu: a gain
    // effect is added through the strip's palette first.
    const Open slot_menu = [](Fixture& f) {
        EXPECT_TRUE(f.click("effect-add"));
        EXPECT_TRUE(f.click("effect-context-add:gain"));
        for (int i = 0; i < 2000 && f.lib.state.edit.current().effects()->nodes.size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            f.frame();
        }
        f.frame({Harness::key(gui::Key::Escape)});  // the palette stays open over the strip
        return f.right_click("effect-preview-node:", "effect-context-edit:", "effect-chain");
    };
    const Open library_entry = [](Fixture& f) {
        f.lib.select(f.lib.capture("Kept"));
        f.lib.state.panels.sound_metadata.window_open = true;
        return std::string();
    };
    // The slew sequence's step sequencer selected, so that the inspector
    // hosts its editor, and the first row's "View range" menu opened.
    const Open range_menu = [](Fixture& f) {
        apply_action(f.lib.state, actions::LoadFactorySound{18}, f.lib.h.ctx());
        std::optional<std::uint32_t> sequencer;
        for (const synth::NodeSpec& node : f.lib.state.edit.current().patch()->document.nodes) {
            if (node.kind.code() == synth::NodeKindCode::StepSequencer) sequencer = node.id.value;
        }
        EXPECT_TRUE(sequencer.has_value());
        if (!sequencer) return std::string();
        f.lib.state.panels.sound_view.graph.canvas.selected_module = *sequencer;
        const std::string number = std::to_string(*sequencer) + ":0";
        EXPECT_TRUE(f.click("sequencer:range:" + number));
        return number;
    };
    const gui::Vec2 wide{1440.0f, 1000.0f};
    const gui::Vec2 narrow{1200.0f, 700.0f};
    const struct {
        std::string_view id;
        gui::Vec2 screen;
        Open open;
    } rows[] = {
        {"sound-choose", narrow, nothing},              // the factory sounds opener, without the rail
        {"graph-context-targets:", wide, module_menu},  // the module context menu
        {"graph-context-delete:", wide, module_menu},   //
        {"effect-context-edit:", wide, slot_menu},      // the slot menu
        {"effect-delete:", wide, slot_menu},
        {"connections-window", wide, flag(&ToolWindows::connections_open)},
        {"patch-json-inspector", wide, flag(&ToolWindows::document_open)},
        {"ov-browser-search", wide, nothing},        // the browser header
        {"library-move", wide, library_entry},       // the library window's entry row
        {"graph-zoom", wide, nothing},               // the canvas view controls
        {"effects-overview", wide, nothing},         // the effects strip's heading
        {"sequencer:range-min:", wide, range_menu},  // the sequencer's view range menu, through the inspector
        {"sequencer:range-max:", wide, range_menu},
        {"sequencer:range-fit:", wide, range_menu},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Fixture f;
        f.lib.h.set_screen(row.screen);
        const std::string number = row.open(f);
        f.settle();
        const std::string id = std::string(row.id) + number;
        const auto* e = f.lib.state.elements.find(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_TRUE(e->rect.width() > 0.0f && e->rect.height() > 0.0f) << id;
    }
}

// The workbench region is the window the title and status bars leave, within
// the central panel's margins (8 beside, 2 above and below), and the whole
// sound view lies in it.
TEST(SoundViewAppFrame, TheWorkbenchRegionIsTheWindowTheBarsLeave) {
    for (const gui::Vec2 size : {gui::Vec2{1440.0f, 1000.0f}, gui::Vec2{1000.0f, 650.0f}}) {
        SCOPED_TRACE(size.x);
        AppSoundViewFrames f(size);
        f.settle();
        gui::Rect left;
        f.h.run_frame({}, [&](gui::Context& ctx) {
            frame_update(f.state, ctx);
            left = gui::available_screen_rect(ctx);
        });
        const auto* bench = f.find("workbench");
        const auto* title = f.find(workbench::kWindowTitlebarId);
        ASSERT_TRUE(bench && title);
        EXPECT_EQ(left.min.y, title->rect.max.y);
        EXPECT_EQ(bench->rect,
                  (gui::Rect{{left.min.x + 8.0f, left.min.y + 2.0f}, {left.max.x - 8.0f, left.max.y - 2.0f}}));
        EXPECT_EQ(bench->rect.width(), size.x - 16.0f);
        for (const char* name : {"transport-toolbar", "patch-name", "sound-editor-pane", "graph-canvas",
                                 "sound-output-effects-panel", "output-oscilloscope"}) {
            EXPECT_TRUE(f.inside(name, "workbench")) << name;
        }
    }
}

// The selected module's details keep their GUI state under an id of the
// selection and the interface language: another language gives them a
// fresh one, and coming back finds the first again.
TEST(SoundViewAppFrame, TheSelectedDetailsStartAnewInAnotherLanguage) {
    AppSoundViewFrames f({1440.0f, 1000.0f});
    const synth::Patch& design = f.state.edit.current().patch()->document;
    std::optional<std::uint32_t> module;
    for (const synth::NodeSpec& node : design.nodes) {
        if (node.id != design.output) module = node.id.value;
    }
    ASSERT_TRUE(module.has_value());
    f.state.panels.sound_view.graph.canvas.selected_module = *module;
    // The parameter filter's toggle, drawn inside the details.
    const auto toggle = [&]() -> std::optional<gui::Id> {
        f.settle();
        const auto* e = f.find("parameter-filter-toggle");
        return e ? std::optional<gui::Id>(e->id) : std::nullopt;
    };
    const std::optional<gui::Id> english = toggle();
    ASSERT_TRUE(english.has_value());
    f.state.language = ulvar::kit::Language::ChineseSimplified;
    const std::optional<gui::Id> chinese = toggle();
    ASSERT_TRUE(chinese.has_value());
    EXPECT_NE(*chinese, *english);
    f.state.language = ulvar::kit::Language::English;
    EXPECT_EQ(toggle(), english);
}

// The connections window shows and edits its new cable's scale and offset in
// the precision the design gives cables: widened exactly into binary64,
// rounded into binary32. A closed window leaves them as they are.
TEST(SoundViewAppFrame, TheConnectionsWindowBringsItsDraftToTheDesignsMappingPrecision) {
    using synth::MappingValue;
    namespace edits = sound_design::edits;
    struct Case {
        std::uint8_t wide;
        MappingValue scale, offset;
        MappingValue shown_scale, shown_offset;
    };
    const Case cases[] = {
        {1, MappingValue::binary32(0.1f), MappingValue::binary32(-2.5f), MappingValue::binary64(double{0.1f}),
         MappingValue::binary64(-2.5)},
        {0, MappingValue::binary64(0.1), MappingValue::binary64(0.3), MappingValue::binary32(0.1f),
         MappingValue::binary32(0.3f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.wide});
        AppSoundViewFrames f({1440.0f, 1000.0f});
        // A binary32 design first, so that the second case changes the precision back.
        for (const std::uint8_t choice : {std::uint8_t{1}, c.wide}) {
            apply_action(f.state,
                         actions::CommitDesignEdit{"Mapping precision",
                                                   {edits::SelectPrecision{edits::PrecisionChoice::Mapping, choice}}},
                         f.h.ctx());
        }
        ASSERT_EQ(f.state.edit.current().patch()->document.mapping_precision == synth::PrecisionLaw::Binary64,
                  c.wide == 1);
        workbench::CableDraft& draft = f.state.panels.sound_view.connection_draft;
        draft.new_scale = c.scale;
        draft.new_offset = c.offset;
        f.settle();
        EXPECT_EQ(draft.new_scale, c.scale);
        EXPECT_EQ(draft.new_offset, c.offset);
        f.state.windows.connections_open = true;
        const gui::FullOutput& out = f.settle();
        EXPECT_EQ(draft.new_scale, c.shown_scale);
        EXPECT_EQ(draft.new_offset, c.shown_offset);
        const auto* field = f.find("connection-new-scale");
        ASSERT_NE(field, nullptr);
        const gui::AccessNode* node = gui::testing::access_node(out, field->id);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->value, c.wide ? "0.10000000149011612" : "0.1");
    }
}

// The sound header's group in the toolbar: 8 points of margin beside its
// controls and 2 above and below, a 7-point radius, and a 1-point stroke in
// the border colour while the sound is saved, the warning colour at 75 %
// once it is edited.
TEST(SoundViewAppFrame, TheToolbarsSoundGroupFrameMarksAnUnsavedSound) {
    AppSoundViewFrames f({1440.0f, 1000.0f});
    const auto group = [&]() -> std::optional<gui::RectShape> {
        const gui::FullOutput& out = f.settle();
        const auto* name = f.find("patch-name");
        const auto* save = f.find("sound-save");
        if (!name || !save) return std::nullopt;
        const gui::Rect controls = gui::rect_union(name->rect, save->rect);
        for (const gui::ClippedShape& s : out.shapes) {
            const auto* r = std::get_if<gui::RectShape>(&s.shape.kind);
            if (r && r->stroke.width == 1.0f && r->rect.contains(controls.min) && r->rect.contains(controls.max) &&
                r->rect.width() < controls.width() + 20.0f) {
                EXPECT_EQ(controls.min.x - r->rect.min.x, 8.0f);
                EXPECT_EQ(r->rect.max.x - controls.max.x, 8.0f);
                EXPECT_EQ(controls.min.y - r->rect.min.y, 2.0f);
                EXPECT_EQ(r->rect.max.y - controls.max.y, 2.0f);
                return *r;
            }
        }
        return std::nullopt;
    };
    const std::optional<gui::RectShape> saved = group();
    // The application's theme, as the toolbar's region finds it.
    ulvar::kit::Theme theme;
    f.h.run_frame({}, [&](gui::Context& ctx) {
        frame_update(f.state, ctx);
        const gui::Ui probe(ctx, gui::id_of("theme-probe"), gui::LayerId::background(), ctx.screen_rect());
        theme = ulvar::kit::theme_for_ui(probe);
    });
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->corner_radius, gui::CornerRadius::same(7));
    EXPECT_EQ(saved->fill, theme.raised);
    EXPECT_EQ(saved->stroke.color, theme.border);
    apply_action(f.state, actions::CommitDesignEdit{"Rename design", {sound_design::edits::Rename{"Edited"}}},
                 f.h.ctx());
    const std::optional<gui::RectShape> unsaved = group();
    ASSERT_TRUE(unsaved.has_value());
    EXPECT_EQ(unsaved->stroke.color, gui::linear_multiply(theme.warning, 0.75f));
    EXPECT_NE(unsaved->stroke.color, saved->stroke.color);
}

// Once settled, the application's frames over a 128-module sound build no
// text, list or path anew: audio stopped and live, in either language.
TEST(SoundViewAppFrame, ASettledFrameOf128ModulesAllocatesNothing) {
    for (const auto& [live, language] :
         {std::pair{false, ulvar::kit::Language::English}, std::pair{true, ulvar::kit::Language::English},
          std::pair{true, ulvar::kit::Language::ChineseSimplified}}) {
        SCOPED_TRACE(::testing::Message() << (live ? "live " : "stopped ") << static_cast<int>(language));
        AppSoundViewFrames f({1440.0f, 900.0f});
        ui::setup_gui(f.h.ctx());
        f.state.language = language;
        ASSERT_TRUE(commit_design_change(f.state.edit, "Wide design", testing::voice_with_128_modules()));
        refresh_after_design_change(f.state);
        f.app.publish(live);
        for (int i = 0; i < 8; ++i) f.frame();
        ASSERT_NE(f.find("graph-canvas"), nullptr);
        ASSERT_EQ(f.state.edit.current().patch()->document.nodes.size(), 128u);
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        for (int i = 0; i < 3; ++i) f.frame();
        EXPECT_EQ(orrin::testing::thread_heap_counts().allocations - before, 0u);
    }
}

}  // namespace
}  // namespace orrin::vale::app
