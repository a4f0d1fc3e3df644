// The sound view over stand-in hosts that record where they were drawn.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/service/performance/jobs.hpp"
#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using testing::HeadlessApp;

// One recorded rectangle per host. An empty optional means the host was not called in the latest
// frame, which is how the tests tell a hidden panel from a shown one.
struct Drawn {
    std::optional<gui::Rect> browser, signals, piano, graph, effects;
};

// Keeps everything that must survive from one frame to the next: harness, application state, view
// state and output. A test sets state between calls to frame() and then reads drawn, out and full.
// Members initialise in declaration order, so app has to stay above state, whose initialiser calls
// app.state().
struct SoundViewFrames {
    explicit SoundViewFrames(gui::Vec2 screen) : size(screen), h(screen) {}
    gui::Vec2 size;
    Harness h;
    HeadlessApp app;
    AppState state = app.state();
    SoundViewState sound;
    FrameView view;
    Drawn drawn;
    SoundViewOutput out;
    // Null until the first frame(), and repointed by each later one. A test that compares two
    // frames has to copy the pointed-to output before running the second.
    const gui::FullOutput* full = nullptr;

    // Runs one frame with the given input events. Only input is simulated here: actions the view
    // queues in out are left for the test to apply.
    void frame(std::vector<gui::Event> events = {}) {
        full = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // Cleared inside the frame so that a rectangle from an earlier frame can't pass for
            // one drawn now.
            drawn = {};
            // Builds a host that stores the rectangle it was offered. The inner lambda refers to
            // the Drawn member itself, not to the parameter, so it stays valid after this helper
            // returns.
            const auto at = [](std::optional<gui::Rect>& r) { return [&r](gui::Ui& ui) { r = ui.max_rect(); }; };
            auto browser = at(drawn.browser);
            auto signals = at(drawn.signals);
            auto piano = at(drawn.piano);
            auto graph = at(drawn.graph);
            auto effects = at(drawn.effects);
            const auto none = [](gui::Ui&) {};
            const SoundViewHosts hosts{.transport_toolbar = none,
                                       .tool_windows = [](gui::Context&) {},
                                       .connection_rows = [](gui::Ui&, bool) {},
                                       .sound_browser = browser,
                                       .signals_view = signals,
                                       .docked_piano = piano,
                                       .live_signals = [](gui::Context&, gui::Rect) {},
                                       .macro_strip = none,
                                       .graph_panel = graph,
                                       .output_effects = effects};
            gui::Ui ui(ctx, gui::id_of("sound-view-test"), gui::LayerId::background(), {{0, 0}, size});
            sound_view_frame(ui, view, state, sound, hosts, out);
        });
    }
};

// Each row sits on or just beside a threshold, changing one dimension at a time: 729 against 730
// in height at a fixed width, then 1319 against 1320 in width at a fixed height.
TEST(SoundViewFrame, ThePianoDocksFrom730AndTheBrowserShowsFrom1320) {
    for (const auto& [w, hgt, piano, browser] :
         {std::tuple{1440.0f, 729.0f, false, true}, std::tuple{1440.0f, 730.0f, true, true},
          std::tuple{1319.0f, 900.0f, true, false}, std::tuple{1320.0f, 900.0f, true, true}}) {
        SoundViewFrames f({w, hgt});
        f.frame();
        f.frame();
        const auto* pane = f.out.elements.find("sound-editor-pane");
        ASSERT_NE(pane, nullptr);
        // With the piano docked the editor pane gives up 108 points: at a height of 730 it is 622
        // high. At 729 it keeps the full height.
        EXPECT_EQ(pane->rect.height(), piano ? hgt - 108.0f : hgt) << w << "x" << hgt;
        EXPECT_EQ(f.drawn.piano.has_value(), piano) << w << "x" << hgt;
        if (piano) {
            // The piano's content starts 2 points below the pane's lower edge, so at a height of
            // 730 it begins at 624.
            EXPECT_EQ(f.drawn.piano->min.y, hgt - 108.0f + 2.0f);
        }
        EXPECT_EQ(f.drawn.browser.has_value(), browser) << w << "x" << hgt;
        ASSERT_TRUE(f.drawn.signals);
        if (browser) {
            // The browser is narrower at its threshold width: 211 points at 1320, against 224 at
            // 1440.
            EXPECT_EQ(f.drawn.browser->width(), w == 1320.0f ? 211.0f : 224.0f) << w;
            EXPECT_NE(f.out.elements.find("ov-browser-split"), nullptr);
        }
    }
}

// Calls sound_editor_body directly instead of going through frame(), so the height under test can
// be passed in exactly. It therefore needs its own hosts, which still record into f.drawn.
TEST(SoundViewFrame, TheBodySharesItsHeightBetweenGraphAndEffectsAndConsumesTheFocusRequest) {
    SoundViewFrames f({1000.0f, 600.0f});
    f.h.run_frame([&](gui::Context& ctx) {
        // The surrounding area is 600 high, well above the 349 passed to the body, so the final
        // sum of 300 shows that the argument sets the split and not the space available.
        gui::Ui ui(ctx, gui::id_of("body-test"), gui::LayerId::background(), {{0, 0}, {1000, 600}});
        auto graph = [&](gui::Ui& u) { f.drawn.graph = u.max_rect(); };
        auto effects = [&](gui::Ui& u) { f.drawn.effects = u.max_rect(); };
        const auto none = [](gui::Ui&) {};
        const SoundViewHosts hosts{.transport_toolbar = none,
                                   .tool_windows = [](gui::Context&) {},
                                   .connection_rows = [](gui::Ui&, bool) {},
                                   .sound_browser = none,
                                   .signals_view = none,
                                   .docked_piano = none,
                                   .live_signals = [](gui::Context&, gui::Rect) {},
                                   .macro_strip = none,
                                   .graph_panel = graph,
                                   .output_effects = effects};
        f.sound.effects_focus_request = true;
        workbench::NamedElementList elements;
        sound_editor_body(ui, f.state, f.sound, hosts, elements, 349.0f);  // 48 + 1 + a 300-point body
        EXPECT_NE(elements.find("sound-header"), nullptr);
        EXPECT_NE(elements.find("sound-output-effects-panel"), nullptr);
    });
    // The request is one-shot: drawing the body clears it and turns it into the lasting
    // effects_focus flag.
    EXPECT_FALSE(f.sound.effects_focus_request);
    EXPECT_TRUE(f.sound.effects_focus);
    ASSERT_TRUE(f.drawn.graph && f.drawn.effects);
    // The effects band depends on whether the current effects can be projected as a chain, so the
    // expected height is chosen from the fixture's own design instead of being assumed.
    const bool chain = sound_design::project_effect_chain(*f.state.edit.current().effects()).has_value();
    const SoundBodyBands bands = sound_body_bands(300.0f, chain);
    EXPECT_EQ(bands.effects, chain ? 94.0f : 132.0f);
    EXPECT_EQ(f.drawn.graph->height(), bands.graph);
    EXPECT_EQ(f.drawn.effects->height(), bands.effects);
    // The two bands and a 1-point gap fill the body exactly: 205 + 1 + 94 with a chain, or 167 + 1
    // + 132 without.
    EXPECT_EQ(f.drawn.graph->height() + 1.0f + f.drawn.effects->height(), 300.0f);
}

TEST(SoundViewFrame, TheDocumentWindowsButtonsQueueTheirActionsAndTheSelectionIsKeptValid) {
    SoundViewFrames f({1440.0f, 900.0f});
    // An id expected to match no node in the fixture's design. Drawing the view must replace it
    // with the id of the first node.
    f.sound.selected_module = 999999u;
    f.state.windows.document_open = true;
    for (int i = 0; i < 3; ++i) f.frame();
    const auto& nodes = f.state.edit.current().patch()->document.nodes;
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(f.sound.selected_module, nodes.front().id.value);
    // Clicks a named element at the centre of its last drawn rectangle and returns a copy of the
    // actions from the release frame. Press and release go in separate frames. A missing element
    // gives an empty list, because ASSERT macros can't be used in a lambda that returns a value;
    // the caller's size check then stops the test.
    const auto click = [&](std::string_view name) {
        const auto* e = f.out.elements.find(name);
        EXPECT_NE(e, nullptr) << name;
        if (!e) return std::vector<AppAction>{};
        const gui::Pos2 p = e->rect.center();
        f.frame({Harness::move(p), Harness::press(p)});
        f.frame({Harness::release(p)});
        return f.out.actions;
    };
    const auto refresh = click("view-json-refresh");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::RefreshDocumentText>(refresh[0]));
    // Applied, the refresh puts the design's JSON into the window's text.
    f.state.document_text.clear();
    // Drawing only queues the action, so the test applies it by hand. The text was emptied just
    // before, so whatever it holds afterwards came from this call.
    apply_action(f.state, refresh[0], f.h.ctx());
    f.frame();
    ASSERT_TRUE(f.state.document_text.starts_with("{")) << f.state.document_text.substr(0, 40);
    // Looks for the whole text in the accessibility output of the new frame, which shows that the
    // window presents it and not merely that the state holds it.
    EXPECT_TRUE(std::ranges::any_of(f.full->platform.accessibility,
                                    [&](const gui::AccessNode& n) { return n.value == f.state.document_text; }));
    const auto apply = click("view-json-apply");
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::ApplyDocumentText>(apply[0]));
}

// The drawn form of each line shape (segments, paths, circles): its kind, its
// points and whether it closes.
using ShapeSignature = std::vector<std::tuple<std::size_t, std::size_t, bool>>;

// Segments and paths count only when all their points lie in the rectangle; a circle is judged by
// its centre alone, so its edge may reach outside. The empty-path check matters because all_of is
// true for no points. Other shape kinds return false, which keeps them out of every signature.
bool shape_inside(const gui::Shape& shape, gui::Rect r) {
    const auto in = [&](gui::Pos2 p) { return r.contains(p); };
    if (const auto* l = std::get_if<gui::LineSegmentShape>(&shape.kind)) return in(l->a) && in(l->b);
    if (const auto* p = std::get_if<gui::PathShape>(&shape.kind))
        return !p->points.empty() && std::ranges::all_of(p->points, in);
    if (const auto* c = std::get_if<gui::CircleShape>(&shape.kind)) return in(c->center);
    return false;
}

// Leaves out position, size and colour, so an icon on a button can be matched with the same icon
// drawn elsewhere. A closed path of four points gives its variant index, 4 and true; a segment or
// circle gives its index, 0 and false.
std::tuple<std::size_t, std::size_t, bool> signature_of(const gui::Shape& shape) {
    const auto* p = std::get_if<gui::PathShape>(&shape.kind);
    return {shape.kind.index(), p ? p->points.size() : 0, p && p->closed};
}

// The line shapes inside `r` that `a` has and `b` has not.
ShapeSignature drawn_only_in(const gui::FullOutput& a, const gui::FullOutput& b, gui::Rect r) {
    ShapeSignature only;
    for (const gui::ClippedShape& s : a.shapes) {
        if (!shape_inside(s.shape, r)) continue;
        // Shapes are compared in full here, before being reduced to signatures, so one that merely
        // moved or changed colour counts as different. Repeats aren't counted: a single equal
        // shape in b cancels every copy in a.
        const bool shared =
            std::ranges::any_of(b.shapes, [&](const gui::ClippedShape& t) { return t.shape == s.shape; });
        if (!shared) only.push_back(signature_of(s.shape));
    }
    return only;
}

// Draws the icon alone in a separate harness to get the expected signature, so the tests need no
// hard-coded point counts and follow any change to the icon's artwork.
ShapeSignature icon_signature(kit::KitIcon icon) {
    Harness h({200.0f, 200.0f});
    const gui::LayerId layer{gui::Order::Foreground, gui::id_of("icon-reference")};
    const gui::FullOutput& out = h.run_frame([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("icon-reference"), layer, {{0, 0}, {200, 200}});
        kit::paint_icon(icon, ui.painter(), {{10.0f, 10.0f}, {26.0f, 26.0f}}, gui::Color32::rgb(255, 255, 255));
    });
    ShapeSignature drawn;
    for (const gui::ClippedShape& s : out.shapes) {
        // The layer test drops anything the harness output may hold besides the icon.
        if (s.layer == layer && shape_inside(s.shape, {{0.0f, 0.0f}, {200.0f, 200.0f}})) {
            drawn.push_back(signature_of(s.shape));
        }
    }
    return drawn;
}

TEST(SoundViewFrame, ApplyJsonShowsACheckUntilAJobHoldsTheDesignAndThenALock) {
    SoundViewFrames f({1440.0f, 900.0f});
    f.state.windows.document_open = true;
    for (int i = 0; i < 3; ++i) f.frame();
    // A copy, since the next frame() repoints full. The button's rectangle is copied below for a
    // similar reason: the element list is handed to the view again.
    const gui::FullOutput idle = *f.full;
    const auto* apply = f.out.elements.find("view-json-apply");
    ASSERT_NE(apply, nullptr);
    const gui::Rect button = apply->rect;
    // Nothing in this test fills the job's slot, so the job stays unfinished while the busy frame
    // is drawn.
    f.state.background_job = service::JobHandle<service::PreparationOutcome>(
        std::make_shared<service::JobSlot<service::PreparationOutcome>>(), nullptr);
    f.frame();
    const gui::FullOutput busy = *f.full;
    // The button must not move between the frames, or comparing shapes inside one rectangle would
    // mean nothing.
    ASSERT_EQ(f.out.elements.find("view-json-apply")->rect, button);
    // What vanished from the button is the check, and what appeared is the lock. The comparison
    // runs once in each direction.
    EXPECT_EQ(drawn_only_in(idle, busy, button), icon_signature(kit::KitIcon::Check));
    EXPECT_EQ(drawn_only_in(busy, idle, button), icon_signature(kit::KitIcon::Lock));
    const auto* refresh = f.out.elements.find("view-json-refresh");
    ASSERT_NE(refresh, nullptr);
    // The refresh button gains no line shapes, so the lock is confined to applying.
    EXPECT_TRUE(drawn_only_in(busy, idle, refresh->rect).empty());
    f.state.background_job.reset();
}

TEST(SoundViewFrame, TheToolWindowsOpenAtTheirDefaultSizes) {
    SoundViewFrames f({1440.0f, 900.0f});
    f.state.windows.connections_open = true;
    f.state.windows.document_open = true;
    for (int i = 0; i < 3; ++i) f.frame();
    const auto* connections = f.out.elements.find("connections-window");
    const auto* document = f.out.elements.find("patch-json-inspector");
    ASSERT_TRUE(connections && document);
    EXPECT_EQ(connections->rect.width(), 580.0f);
    EXPECT_EQ(connections->rect.height(), 460.0f);
    EXPECT_EQ(document->rect.width(), 760.0f);
    EXPECT_EQ(document->rect.height(), 560.0f);
    EXPECT_TRUE(f.state.windows.connections_open && f.state.windows.document_open);
}

TEST(SoundViewFrame, AToolWindowsCloseControlClearsItsFlagAndAStoredPlaceOffScreenIsBroughtBack) {
    const struct {
        const char* id;
        bool ToolWindows::*flag;
    } windows[] = {{"connections-window", &ToolWindows::connections_open},
                   {"patch-json-inspector", &ToolWindows::document_open}};
    for (const auto& w : windows) {
        // A new fixture for each window, so the stored place and open flag of one can't affect the
        // other.
        SoundViewFrames f({1440.0f, 900.0f});
        f.state.windows.*w.flag = true;
        // Seeds the remembered position before the first frame, far to the right of and above the
        // screen, as if the window had been left there.
        f.h.ctx().memory().insert_temp(gui::id_of(w.id),
                                       gui::WindowState{{5000.0f, -3000.0f}, gui::Vec2{580.0f, 460.0f}});
        for (int i = 0; i < 3; ++i) f.frame();
        const auto* window = f.out.elements.find(w.id);
        ASSERT_NE(window, nullptr) << w.id;
        const gui::Rect screen{{0.0f, 0.0f}, {1440.0f, 900.0f}};
        EXPECT_TRUE(screen.contains(window->rect.min) && screen.contains(window->rect.max)) << w.id;

        // The close control: the title bar's last square, inside the window's margin.
        const gui::Style& style = *f.h.ctx().style();
        // The control is taken as a square with this side, and the click goes to its centre. With
        // a side of 20 and a right margin of 6, that is 16 points in from the window's right edge.
        const float side = style.spacing.interact_size.y;
        const gui::Pos2 close{window->rect.max.x - style.spacing.window_margin.right - side * 0.5f,
                              window->rect.min.y + style.spacing.window_margin.top + side * 0.5f};
        f.frame({Harness::move(close), Harness::press(close)});
        f.frame({Harness::release(close)});
        EXPECT_FALSE(f.state.windows.*w.flag) << w.id;
        // The flag is cleared during the release frame; one more frame, drawn with the flag off,
        // is needed before the window is gone from the element list.
        f.frame();
        EXPECT_EQ(f.out.elements.find(w.id), nullptr) << w.id;
    }
}

TEST(SoundViewFrame, TheFactorySoundsPopupOpensFromChooseSoundAndRisesWhileHeldOnItsOpener) {
    Harness h({800.0f, 600.0f});
    workbench::NamedElementList elements;
    int listed = 0;
    bool raise_other = false;
    std::optional<gui::Pos2> other_at;
    const gui::LayerId other{gui::Order::Foreground, gui::id_of("another-popup")};
    const auto frame = [&](std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            // Reset in every frame, so a count of 1 means the list's contents were drawn in the
            // latest frame, that is, the popup is open.
            listed = 0;
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                choose_sound_button(ui, elements, false, [&](gui::Ui& menu) {
                    ++listed;
                    for (int i = 0; i < 8; ++i) gui::label(menu, "A factory sound");
                });
            });
            // Another popup over the place where the list opens.
            if (other_at) {
                // Covers 200 by 200 points from the opener's lower left corner, which includes the
                // probe point 8 points across and 90 down.
                gui::Area(other.id).order(gui::Order::Foreground).fixed_pos(*other_at).show(ctx, [](gui::Ui& u) {
                    u.allocate_space({200.0f, 200.0f});
                });
            }
            if (raise_other) ctx.move_layer_to_top(other);
        });
    };
    frame();
    const auto* opener = elements.find("sound-choose");
    ASSERT_NE(opener, nullptr);
    const gui::Pos2 at = opener->rect.center();
    // Inside the open list, below where the opener's hover text shows.
    const gui::Pos2 below{opener->rect.min.x + 8.0f, opener->rect.max.y + 90.0f};
    frame({Harness::move(at), Harness::press(at)});
    frame({Harness::release(at)});
    frame();
    EXPECT_EQ(listed, 1);  // open

    other_at = {opener->rect.min.x, opener->rect.max.y};
    raise_other = true;
    frame();
    // The other popup is raised for a single frame. Left on, this would lift it again each frame
    // and hide whether the press raises the list.
    raise_other = false;
    frame();
    // Establishes the starting point: without the other popup on top here, the final check would
    // prove nothing.
    ASSERT_EQ(h.ctx().layer_under(below), std::optional<gui::LayerId>(other));
    // Held down on its opener, the list comes back on top (and stays open).
    frame({Harness::move(at), Harness::press(at)});
    // No release is sent, so the button is still down in this frame. The list must be drawn while
    // held, not just after a full click.
    frame();
    EXPECT_EQ(listed, 1);
    EXPECT_NE(h.ctx().layer_under(below), std::optional<gui::LayerId>(other));
}

}  // namespace
}  // namespace orrin::vale::app
