/*
 * Drives the immediate-mode GUI one frame at a time with scripted input and checks the responses,
 * rectangles, layers and remembered state that come back. The usual pattern is a build callback
 * that lays the widgets out afresh on each run and writes its results into captured locals or a
 * small scene struct. Early frames without events establish where things are, later frames aim
 * pointer events at those rectangles, and the checks read what the last run left behind. Frame
 * order therefore matters: popups, menus, areas and scroll offsets carry state from one frame to
 * the next. The closing tests cover steady-state allocation and non-finite sizes.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

// Scans the shapes of a finished frame and stops at the first one on the layer. An area that ran
// its body but painted nothing visible therefore counts as absent, which is how the area and
// tooltip tests tell shown from merely built.
bool on_layer(const FullOutput& out, LayerId layer) {
    for (const auto& s : out.shapes) {
        if (s.layer == layer) return true;
    }
    return false;
}

// --- Responses ----------------------------------------------------------------

struct Scene {
    Response a;
    Response drag;
    Response off;
    std::optional<Response> previous_a;
    // Enter presses still in the input after the buttons have run.
    std::size_t enters_left = 0;
};

// Runs a table of steps against one harness and one scene. Focus, drag and click history carry
// over between steps, so their order is part of the test.
TEST(Responses, ScriptedClicksDragsKeysAndUnion) {
    Harness h;
    Scene s;
    const auto build = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) {
            s.a = button(ui, "Alpha");
            s.drag = ui.allocate_exact_size({100, 40}, Sense::drag_only());
            ui.add_enabled_ui(false, [&](Ui& inner) { s.off = button(inner, "Off"); });
            // Looked up with the id the button has just received, so the lookup has to follow the
            // button in the same build.
            s.previous_a = previous_response(ctx, s.a.id);
            // Counted after the widgets have run, to find out whether a button that reacts to
            // Enter takes the press away from later readers.
            s.enters_left = ctx.input([](const InputState& in) { return in.count_presses(Key::Enter); });
        });
    };
    // A frame without events gives the rectangles that the pointer positions below are taken from.
    // The positions stay valid because the build lays out the same widgets each time.
    h.run_frame(build);
    const Pos2 a = s.a.rect.center(), d = s.drag.rect.center(), off = s.off.rect.center();
    // Press and release arrive within a single frame, and that still has to count as a full click.
    const auto click = [](Pos2 p) { return std::vector<Event>{Harness::press(p), Harness::release(p)}; };
    const auto idle = [&] {
        for (int i = 0; i < 4; ++i) h.run_frame(build);
    };

    // One row of the script: optional idle frames, an optional action on the context, then one
    // frame for each event list, then the check.
    struct Step {
        const char* name;
        // Steps with false here rely on the one before: "drag goes on" needs the button still
        // held, and "space on focused button" needs the focus requested for Enter.
        bool after_idle;  // far enough in time from the step before
        std::function<void()> before;
        std::vector<std::vector<Event>> frames;
        std::function<void()> check;
    };
    // The click lists are built here, from positions already measured, while the checks capture
    // the scene by reference and read it when they run.
    const std::vector<Step> steps = {
        {"click",
         true,
         nullptr,
         {click(a)},
         [&] {
             EXPECT_TRUE(s.a.clicked());
             EXPECT_TRUE(s.a.hovered);
             EXPECT_FALSE(s.a.double_clicked);
             EXPECT_FALSE(s.drag.clicked());
             // The previous pass had no click yet.
             ASSERT_TRUE(s.previous_a);
             EXPECT_FALSE(s.previous_a->clicked());
             // The union counts as clicked although only one of its two parts was. Its rectangle
             // runs from the top left of the button to the bottom of the drag area, which is laid
             // out below it.
             const Response u = s.a.union_with(s.drag);
             EXPECT_TRUE(u.clicked());
             EXPECT_EQ(u.rect.min, s.a.rect.min);
             EXPECT_EQ(u.rect.max.y, s.drag.rect.max.y);
         }},
        {"previous pass",
         false,
         nullptr,
         {{}},
         [&] {
             // This step feeds one frame with no events. The click is gone from the current
             // response and has moved into the previous one, so a click lasts for exactly one
             // pass.
             EXPECT_FALSE(s.a.clicked());
             ASSERT_TRUE(s.previous_a);
             EXPECT_TRUE(s.previous_a->clicked());
             EXPECT_EQ(s.previous_a->rect, s.a.rect);
         }},
        {"double click",
         true,
         nullptr,
         {click(a), click(a)},
         [&] {
             EXPECT_TRUE(s.a.clicked());
             // The two clicks sit in neighbouring frames, one time step apart, and the second one
             // carries the flag.
             EXPECT_TRUE(s.a.double_clicked);
         }},
        {"clicks too far apart",
         true,
         nullptr,
         {click(a), {}, {}, {}, click(a)},
         [&] {
             EXPECT_TRUE(s.a.clicked());
             // Three empty frames lie between the clicks, so they are four time steps apart. The
             // second is still a click, but no longer a double one.
             EXPECT_FALSE(s.a.double_clicked);
         }},
        {"drag starts",
         true,
         nullptr,
         {{Harness::press(d)}, {Harness::move({d.x + 30, d.y + 10})}},
         [&] {
             EXPECT_TRUE(s.drag.dragged);
             EXPECT_TRUE(s.drag.drag_started);
             EXPECT_EQ(s.drag.press_origin, d);
             // The move goes 30 right and 10 down from the press at the centre, and the delta
             // reports just that distance.
             EXPECT_EQ(s.drag.drag_delta(), (Vec2{30, 10}));
             EXPECT_FALSE(s.a.hovered);
         }},
        {"drag goes on",
         false,
         nullptr,
         {{Harness::move({d.x + 40, d.y + 10})}},
         [&] {
             EXPECT_TRUE(s.drag.dragged);
             // The start flag belongs to the first moving frame only, while the dragged flag stays
             // set as long as the drag lasts.
             EXPECT_FALSE(s.drag.drag_started);
             EXPECT_TRUE(s.drag.pointer_down_on);
         }},
        {"drag stops",
         false,
         nullptr,
         {{Harness::release({d.x + 40, d.y + 10})}},
         [&] {
             EXPECT_FALSE(s.drag.dragged);
             EXPECT_TRUE(s.drag.drag_stopped);
             // The release point is 40 right and 10 down from the centre of a 100 by 40 area, so
             // it is still inside. It is no click because the area was allocated to sense drags
             // only.
             EXPECT_FALSE(s.drag.clicked());
         }},
        {"enter on focused button",
         true,
         [&] { h.ctx().request_focus(s.a.id); },
         {{Harness::key(Key::Enter)}},
         [&] {
             EXPECT_TRUE(s.a.has_focus);
             EXPECT_TRUE(s.a.clicked());
             // The button was activated by Enter, yet the press is still counted afterwards:
             // activation does not consume the key.
             EXPECT_EQ(s.enters_left, 1u);
         }},
        {"space on focused button", false, nullptr, {{Harness::key(Key::Space)}}, [&] { EXPECT_TRUE(s.a.clicked()); }},
        {"disabled region",
         true,
         nullptr,
         {click(off)},
         [&] {
             EXPECT_FALSE(s.off.enabled);
             // A disabled widget still reports hovering, but it neither clicks nor takes the
             // focus.
             EXPECT_TRUE(s.off.hovered);
             EXPECT_FALSE(s.off.clicked());
             EXPECT_FALSE(s.off.has_focus);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Four empty frames separate the steps in time, so a click in the step before cannot pair
        // with the next one into a double click.
        if (step.after_idle) idle();
        if (step.before) step.before();
        for (const auto& events : step.frames) h.run_frame(events, build);
        // An ASSERT that fails inside a check returns from that lambda only, so the remaining
        // steps still run. The trace above names the step in the failure message.
        step.check();
    }
}

TEST(Responses, SecondaryClickIsReportedByItsButton) {
    Harness h;
    Response r;
    const auto build = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) { r = ui.allocate_exact_size({50, 20}, Sense::click_only()); });
    };
    h.run_frame(build);
    const Pos2 p = r.rect.center();
    h.run_frame({Harness::press(p, PointerButton::Secondary), Harness::release(p, PointerButton::Secondary)}, build);
    EXPECT_TRUE(r.clicked_by(PointerButton::Secondary));
    // The plain query answers for the primary button, so a secondary click has to leave it false.
    EXPECT_FALSE(r.clicked());
}

// --- Layouts ------------------------------------------------------------------

TEST(Layouts, PlaceItemsByDirectionAlignmentAndWrap) {
    Harness h({400, 300});
    std::vector<Rect> rects;
    h.run_frame([&](Context& ctx) {
        // Built directly on the context instead of inside a panel, so no frame or margin shifts
        // the coordinates and the expected rectangles can be exact.
        Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {400, 300}});
        ui.set_item_spacing({10, 5});
        rects.push_back(ui.allocate_space({50, 20}));  // top-down: at the left
        ui.vertical_centered([&](Ui& c) { rects.push_back(c.allocate_space({100, 10})); });
        ui.with_layout(Layout::top_down_justified(), [&](Ui& c) { rects.push_back(c.allocate_space({10, 10})); });
        ui.horizontal([&](Ui& row) {
            // This rectangle is final as soon as it is returned, before the taller item is placed.
            // Its centring in a height of 18 therefore cannot come from that neighbour.
            rects.push_back(row.allocate_space({30, 10}));
            row.add_space(7);
            rects.push_back(row.allocate_space({30, 18}));
        });
        ui.with_layout(Layout::right_to_left(), [&](Ui& row) { rects.push_back(row.allocate_space({40, 10})); });
        // The scope has its own rectangle 100 wide. Items of 40 with gaps of 10 fit twice (90),
        // while a third would need 140 and has to wrap.
        ui.scope(UiBuilder{.max_rect = Rect{{0, 200}, {100, 300}}, .layout = Layout::horizontal_wrapped()},
                 [&](Ui& row) {
                     for (int i = 0; i < 3; ++i) rects.push_back(row.allocate_space({40, 18}));
                 });
    });
    ASSERT_EQ(rects.size(), 9u);
    EXPECT_EQ(rects[0], (Rect{{0, 0}, {50, 20}}));
    // The row above ends at 20 and the spacing is 5, so this one starts at 25. Its left edge is
    // (400 - 100) / 2 = 150.
    EXPECT_EQ(rects[1], (Rect{{150, 25}, {250, 35}}));  // centred in 400
    EXPECT_EQ(rects[2], (Rect{{0, 40}, {400, 50}}));    // justified
    // The row starts at 55, and an item 10 high centred in 18 gets (18 - 10) / 2 = 4 above it, so
    // 59.
    EXPECT_EQ(rects[3], (Rect{{0, 59}, {30, 69}}));     // centred in a row 18 high
    EXPECT_EQ(rects[4], (Rect{{47, 55}, {77, 73}}));    // after 10 spacing and 7 added
    EXPECT_EQ(rects[5].max.x, 400.0f);                  // right to left
    EXPECT_EQ(rects[6], (Rect{{0, 200}, {40, 218}}));
    EXPECT_EQ(rects[7], (Rect{{50, 200}, {90, 218}}));
    // The second row begins at 200 + 18 + 5 = 223, with the vertical spacing between the rows.
    EXPECT_EQ(rects[8], (Rect{{0, 223}, {40, 241}}));  // wrapped onto the next row
}

TEST(Layouts, WidthsIdsTagsAndStyleCopies) {
    Harness h({400, 300});
    h.run_frame([&](Context& ctx) {
        Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {400, 300}});
        // Kept to compare identity, not contents: a child shares the style until it changes
        // something, and the parent must still hold this same pointer at the end.
        const auto before = ui.style_ptr();
        ui.scope(UiBuilder{}, [&](Ui& c) {
            c.set_max_width(120);
            EXPECT_EQ(c.available_width(), 120.0f);
            c.set_min_width(90);
            c.allocate_space({10, 10});
            // The single item is only 10 wide, so the 90 comes from the minimum width set just
            // before.
            EXPECT_EQ(c.min_rect().width(), 90.0f);
            c.set_item_spacing({1, 2});
            EXPECT_NE(c.style_ptr(), before);  // copied on change
            c.set_tag<int>("ulvar-scoped-theme", 7);
            c.scope(UiBuilder{}, [&](Ui& inner) {
                // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
                ASSERT_NE(inner.find_tag<int>("ulvar-scoped-theme"), nullptr);
                EXPECT_EQ(*inner.find_tag<int>("ulvar-scoped-theme"), 7);
                // A tag is found by name and type together, so asking for the same name as a float
                // gives null instead of reinterpreting the int.
                EXPECT_EQ(inner.find_tag<float>("ulvar-scoped-theme"), nullptr);
                // The nearest value wins: the nested scope sees this 8 and not the 7 set further
                // out.
                inner.set_tag<int>("ulvar-scoped-theme", 8);
                inner.scope(UiBuilder{},
                            [&](Ui& deeper) { EXPECT_EQ(*deeper.find_tag<int>("ulvar-scoped-theme"), 8); });
                EXPECT_EQ(inner.spacing().item_spacing, (Vec2{1, 2}));
            });
        });
        EXPECT_EQ(ui.style_ptr(), before);
        // The next automatic id is the one the next allocation gets.
        const Id next = ui.next_auto_id();
        EXPECT_EQ(ui.allocate_exact_size({1, 1}, Sense::hover()).id, next);
        EXPECT_NE(ui.next_auto_id(), next);
        Id salted = next;
        ui.push_id(salt("row"), [&](Ui& c) { salted = c.id(); });
        // The salted id follows from the parent's id and the salt alone. It does not depend on how
        // many automatic ids were handed out before, so a row keeps its id when items above it
        // come and go.
        EXPECT_EQ(salted, child_id(ui.id(), salt("row")));
    });
}

// A rectangle of zero width or height passes. One that is inverted, infinite or NaN does not.
bool sane(Rect r) { return r.finite() && r.min.x <= r.max.x && r.min.y <= r.max.y; }

// Applies random layout calls with hostile numbers and checks only that the rectangles stay finite
// and the right way round, not where they lie.
TEST(Layouts, RandomSizesNeverGiveANonFiniteRectangle) {
    Harness h({300, 200});
    // The fixed seed makes the generator deliver the same sequence on each run, so a failure can
    // be repeated with the same build.
    std::mt19937 rng(108);
    const float nasty[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           -50.0f,
                           0.0f,
                           1e30f,
                           12.5f,
                           300.0f};
    // About half of the values come from the hostile list. The rest are ordinary sizes from -10 up
    // to 200, so that bad values meet layouts already partly filled.
    const auto pick = [&] {
        return rng() % 2 == 0 ? nasty[rng() % std::size(nasty)] : std::uniform_real_distribution<float>(-10, 200)(rng);
    };
    const Layout layouts[] = {Layout::top_down(),      Layout::top_down(Align::Center), Layout::top_down_justified(),
                              Layout::left_to_right(), Layout::right_to_left(),         Layout::horizontal_wrapped()};
    int checked = 0;
    h.run_frame([&](Context& ctx) {
        for (int round = 0; round < 200; ++round) {
            Ui ui(ctx, id_of("fuzz", round), LayerId::background(), {{0, 0}, {pick(), pick()}});
            // A std::function because the lambda has to call itself for nested layouts.
            const std::function<void(Ui&, int)> fill = [&](Ui& u, int depth) {
                for (int i = 0; i < 12; ++i) {
                    switch (rng() % 8) {
                        case 0: u.add_space(pick()); break;
                        case 1: u.set_min_width(pick()); break;
                        case 2: u.set_max_width(pick()); break;
                        case 3: u.set_item_spacing({pick(), pick()}); break;
                        case 4:
                            // Bounds the recursion: depths 0 to 3 get filled, and at depth 3 this
                            // case does nothing but still reaches the checks below.
                            if (depth < 3) {
                                u.with_layout(layouts[rng() % std::size(layouts)], [&](Ui& c) { fill(c, depth + 1); });
                            }
                            break;
                        case 5:
                            EXPECT_TRUE(sane(u.allocate_exact_size({pick(), pick()}, Sense::click_only()).rect));
                            break;
                        case 6: u.set_width(pick()); break;
                        default: EXPECT_TRUE(sane(u.allocate_space({pick(), pick()}))); break;
                    }
                    // Checked after each operation and not just at the end, so the step that first
                    // spoils the state is the one that fails.
                    EXPECT_TRUE(sane(u.min_rect()));
                    EXPECT_TRUE(sane(u.available_rect()));
                    ++checked;
                }
            };
            fill(ui, 0);
        }
    });
    // Guards against a loop that silently checks nothing. The outermost level alone makes 200 * 12
    // = 2400 checks, and nested layouts add more.
    EXPECT_GT(checked, 2000);
}

// --- Areas --------------------------------------------------------------------

struct Toast {
    std::vector<bool> sizing;
    std::vector<bool> invisible;
    void show(Context& ctx, bool discard) {
        Area(id_of("toast")).order(Order::Foreground).anchor(Align2::right_bottom(), {-10, -10}).show(ctx, [&](Ui& ui) {
            sizing.push_back(ui.is_sizing_pass());
            invisible.push_back(ui.is_invisible());
            ui.painter().rect_filled(ui.allocate_space({120, 30}), {}, Color32::grey(50));
            // Asked for only while measuring. The repeated pass knows the size and so makes no
            // further request.
            if (discard && ui.is_sizing_pass()) ctx.request_discard("measure ulvar_kit::ToastStack before presenting");
        });
    }
};

TEST(Areas, ANewAreaMeasuresInvisiblyThenShows) {
    // Equal to the area's own layer because it is built from the same order and id. Both have to
    // change together with the toast.
    const LayerId layer{Order::Foreground, id_of("toast")};
    {
        Harness h({400, 300});
        Toast t;
        const FullOutput& first = h.run_frame([&](Context& ctx) { t.show(ctx, false); });
        EXPECT_EQ(first.passes, 1u);
        EXPECT_EQ(t.sizing, (std::vector<bool>{true}));
        EXPECT_EQ(t.invisible, (std::vector<bool>{true}));
        // The body did paint a rectangle, but in the invisible measuring pass, so none of it may
        // reach the output.
        EXPECT_FALSE(on_layer(first, layer));
        const auto size = Area::remembered_size(h.ctx(), id_of("toast"));
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, (Vec2{120, 30}));
        EXPECT_TRUE(on_layer(h.run_frame([&](Context& ctx) { t.show(ctx, false); }), layer));
        EXPECT_EQ(t.sizing.back(), false);
        // The far corner is held 10 in from the right and bottom, so the position is 400 - 10 -
        // 120 = 270 and 300 - 10 - 30 = 260.
        EXPECT_EQ(Area::remembered(h.ctx(), id_of("toast"))->pos, (Pos2{270, 260}));
    }
    {
        Harness h({400, 300});
        Toast t;
        // The discard shows it in the same frame, already in place.
        h.ctx().set_max_passes(2);
        const FullOutput& first = h.run_frame([&](Context& ctx) { t.show(ctx, true); });
        EXPECT_EQ(first.passes, 2u);
        EXPECT_TRUE(on_layer(first, layer));
        // One frame, two runs of the body: the first measures and is discarded, the second paints
        // at the known size.
        EXPECT_EQ(t.sizing, (std::vector<bool>{true, false}));
        EXPECT_EQ(Area::remembered(h.ctx(), id_of("toast"))->pos, (Pos2{270, 260}));
    }
}

// --- Popups and menus -----------------------------------------------------------

TEST(Popups, OnlyOneIsOpenAndEscapeOrAnOutsideClickClosesIt) {
    Harness h({400, 300});
    const Id p1 = id_of("p1"), p2 = id_of("p2");
    Response anchor;
    bool shown = false;
    const auto build = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) {
            anchor = button(ui, "Choose");
            // The optional holds a value only when the popup body was shown, which turns it into a
            // plain flag.
            shown = popup_below(ui, p1, anchor, [&](Ui& inner) { inner.allocate_space({80, 40}); }).has_value();
        });
    };
    // Exercises the open state alone, with no popup drawn. Opening the second closes the first,
    // toggling an open one closes it, and the last call leaves the first open for the frames that
    // follow.
    h.run_frame([&](Context& ctx) {
        popup::open(ctx, p1);
        EXPECT_TRUE(popup::is_open(ctx, p1));
        EXPECT_TRUE(any_popup_open(ctx));
        popup::open(ctx, p2);
        EXPECT_FALSE(popup::is_open(ctx, p1));
        EXPECT_TRUE(popup::is_open(ctx, p2));
        popup::toggle(ctx, p2);
        EXPECT_FALSE(any_popup_open(ctx));
        popup::open(ctx, p1);
    });
    h.run_frame(build);
    h.run_frame(build);
    ASSERT_TRUE(shown);
    // Copied by value, so the position stays usable while later frames update the remembered
    // state.
    const AreaState area = *Area::remembered(h.ctx(), p1);
    EXPECT_EQ(area.pos.x, anchor.rect.min.x);
    EXPECT_GT(area.pos.y, anchor.rect.max.y);
    // A click inside keeps it.
    const Pos2 inside{area.pos.x + 20, area.pos.y + 20};
    h.run_frame({Harness::press(inside), Harness::release(inside)}, build);
    EXPECT_TRUE(popup::is_open(h.ctx(), p1));
    h.run_frame({Harness::key(Key::Escape)}, build);
    EXPECT_FALSE(popup::is_open(h.ctx(), p1));

    // Opened again because Escape has closed it. The extra frame draws it before the click, so
    // that it is the click and nothing else that closes it.
    popup::open(h.ctx(), p1);
    h.run_frame(build);
    // Close to the bottom right corner of the 400 by 300 screen, well away from both the button
    // and the popup under it.
    const Pos2 outside{390, 290};
    h.run_frame({Harness::press(outside), Harness::release(outside)}, build);
    EXPECT_FALSE(popup::is_open(h.ctx(), p1));
}

// A menu bar with one menu and one submenu. The enclosing menu is captured at three levels:
// outside the bar, in the bar and in the menu's body.
struct MenuScene {
    Id menu = id_of("file-menu");
    Response heading;
    Response sub;
    std::optional<menu::EnclosingMenu> in_bar;
    std::optional<menu::EnclosingMenu> in_menu;
    std::optional<menu::EnclosingMenu> outside;
    bool sub_body = false;
    void show(Context& ctx) {
        // Cleared at the start of each build, so a true value means the submenu body ran in the
        // latest one and not at some earlier time.
        sub_body = false;
        CentralPanel().show(ctx, [&](Ui& ui) {
            outside = menu::enclosing(ui);
            menu::bar(ui, [&](Ui& bar) {
                in_bar = menu::enclosing(bar);
                heading = button(bar, "File");
                menu::popup_on(bar, heading, menu, [&](Ui& body) {
                    in_menu = menu::enclosing(body);
                    button(body, "Open");
                    sub = menu::submenu_button(body, "Recent", [&](Ui& s) {
                              sub_body = true;
                              button(s, "a.orv");
                          }).first;
                });
            });
        });
    }
};

// Runs the same script twice with a fresh harness each time, differing only in how the submenu
// entry is reached. The rectangle of an entry is known only after a frame in which its menu was
// drawn, hence the frames in between.
TEST(Menus, SubmenusOpenOnHoverAndClickAndTheEnclosingMenuIsFound) {
    for (const bool by_click : {false, true}) {
        SCOPED_TRACE(by_click ? "click" : "hover");
        Harness h({500, 400});
        MenuScene m;
        const auto build = [&](Context& ctx) { m.show(ctx); };
        h.run_frame(build);
        ASSERT_TRUE(m.in_bar);
        EXPECT_TRUE(m.in_bar->bar);
        // Outside the bar there is no enclosing menu at all, which is distinct from finding one
        // whose bar flag is false.
        EXPECT_FALSE(m.outside);
        const Pos2 file = m.heading.rect.center();
        h.run_frame({Harness::press(file), Harness::release(file)}, build);
        EXPECT_TRUE(popup::is_open(h.ctx(), m.menu));
        h.run_frame(build);
        ASSERT_TRUE(m.in_menu);
        EXPECT_EQ(m.in_menu->id, m.menu);
        EXPECT_FALSE(m.in_menu->bar);
        EXPECT_FALSE(m.sub_body);
        const Pos2 recent = m.sub.rect.center();
        if (by_click) {
            h.run_frame({Harness::press(recent), Harness::release(recent)}, build);
        } else {
            h.run_frame({Harness::move(recent)}, build);
        }
        // The open item is recorded in the frame of the hover or click, under an id derived from
        // the entry's own response. The submenu body is looked for one frame later.
        EXPECT_EQ(menu::open_item(h.ctx(), m.menu), menu::submenu_id(m.sub.id));
        h.run_frame(build);
        EXPECT_TRUE(m.sub_body);
        EXPECT_TRUE(popup::is_open(h.ctx(), m.menu));  // a click in the menu keeps it open
    }
}

TEST(Menus, AnOpenItemNotShownForAPassIsDropped) {
    Harness h;
    const Id m = id_of("m"), item = id_of("item");
    h.run_frame([&](Context& ctx) {
        // Marking the menu as shown is what keeps its open item alive into the next pass. The
        // second frame does not mark it, so by the third the item is gone.
        menu::mark_shown(ctx, m);
        menu::set_open_item(ctx, m, item);
    });
    h.run_frame([&](Context& ctx) { EXPECT_EQ(menu::open_item(ctx, m), item); });  // shown the pass before
    h.run_frame([&](Context& ctx) { EXPECT_EQ(menu::open_item(ctx, m), std::nullopt); });
    h.run_frame([&](Context& ctx) {
        menu::mark_shown(ctx, m);
        // Showing the menu again does not bring the old item back: it was dropped, not merely
        // hidden.
        EXPECT_EQ(menu::open_item(ctx, m), std::nullopt);
    });
}

TEST(Menus, EnclosingMenuOfAPlainPopupIsThePopup) {
    Harness h({400, 300});
    const Id p = id_of("plain");
    std::optional<menu::EnclosingMenu> found;
    popup::open(h.ctx(), p);
    // The popup was opened before any frame ran. Two frames are run, and the check reads what the
    // last call of the body found.
    for (int i = 0; i < 2; ++i) {
        h.run_frame([&](Context& ctx) {
            CentralPanel().show(ctx, [&](Ui& ui) {
                const Response r = button(ui, "x");
                popup_below(ui, p, r, [&](Ui& inner) { found = menu::enclosing(inner); });
            });
        });
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, p);
    EXPECT_FALSE(found->bar);
}

// --- Modal --------------------------------------------------------------------

TEST(Modal, BlocksWhatIsBeneathAndGivesABackdropResponse) {
    Harness h({400, 300});
    Response under;
    ModalResponse<std::monostate> first, second;
    bool show_second = false;
    const auto build = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) { under = button(ui, "Beneath"); });
        first = Modal(id_of("dialog")).show(ctx, [&](Ui& ui) { ui.allocate_space({100, 60}); });
        if (show_second) second = Modal(id_of("confirm")).show(ctx, [&](Ui& ui) { ui.allocate_space({50, 30}); });
    };
    h.run_frame(build);
    h.run_frame(build);
    const Pos2 b = under.rect.center();
    h.run_frame({Harness::move(b)}, build);
    h.run_frame({Harness::press(b), Harness::release(b)}, build);
    EXPECT_FALSE(under.hovered);
    EXPECT_FALSE(under.clicked());
    EXPECT_TRUE(first.backdrop_response.clicked());
    // The backdrop reports where it was hit, and its layer is that of the dialog itself rather
    // than a separate one.
    EXPECT_EQ(first.backdrop_response.interact_pos, b);
    EXPECT_EQ(first.backdrop_response.layer, (LayerId{Order::Foreground, id_of("dialog")}));
    EXPECT_EQ(h.ctx().layer_under(b), (LayerId{Order::Foreground, id_of("dialog")}));
    EXPECT_TRUE(first.is_top_modal);
    // A click on the card is not a backdrop click.
    const Pos2 card = first.response.rect.center();
    h.run_frame({Harness::press(card), Harness::release(card)}, build);
    EXPECT_FALSE(first.backdrop_response.clicked());

    show_second = true;
    for (int i = 0; i < 3; ++i) h.run_frame(build);
    // With two modals shown, the one shown later is on top. The first stays open but loses the
    // flag, so a caller can tell which of them should react.
    EXPECT_FALSE(first.is_top_modal);
    EXPECT_TRUE(second.is_top_modal);
}

// --- Panels, scroll areas and tooltips -------------------------------------------

TEST(Panels, BottomPanelIsExactlyItsHeightWithoutASeparator) {
    Harness h({400, 300});
    Response panel;
    Rect central;
    const FullOutput& out = h.run_frame([&](Context& ctx) {
        Frame f = Frame::none();
        f.fill = Color32::rgb(20, 20, 20);
        f.inner_margin = {14, 12, 0, 0};
        Rect content;
        panel = BottomPanel(id_of("status"))
                    .exact_height(29)
                    .frame(f)
                    .show_separator_line(false)
                    .show(ctx, [&](Ui& ui) { content = ui.max_rect(); })
                    .response;
        // The left margin of 14 and the right margin of 12 give 14 to 388. The vertical margins
        // are zero, so the content keeps the full 29.
        EXPECT_EQ(content, (Rect{{14, 271}, {388, 300}}));
        // Read after the panel has been shown, since the panel is what reduces the space left on
        // the screen.
        central = available_screen_rect(ctx);
    });
    EXPECT_EQ(panel.rect, (Rect{{0, 271}, {400, 300}}));
    EXPECT_EQ(central, (Rect{{0, 0}, {400, 271}}));
    // A separator would appear as a line segment, so the frame's output may not contain one on any
    // layer.
    for (const auto& s : out.shapes) EXPECT_FALSE(std::holds_alternative<LineSegmentShape>(s.shape.kind));
}

// A scroll area of equal rows, each 20 high with a gap of 3, so row i starts at 23 * i in the
// content. The tests below take their expected offsets from that.
struct Rows {
    float max_height = 100;
    std::optional<float> min_scrolled;
    int count = 50;
    // The row to bring into view, or -1 for none. It has to be reset after use, or later frames
    // keep asking for the same row.
    int scroll_to = -1;
    ScrollAreaOutput<std::monostate> out;
    std::vector<Rect> rects;
    void show(Context& ctx) {
        rects.clear();
        CentralPanel().frame(Frame::none()).show(ctx, [&](Ui& ui) {
            ui.set_item_spacing({0, 3});
            ScrollArea area = ScrollArea::vertical();
            area.id_salt(salt("rows")).max_height(max_height);
            if (min_scrolled) area.min_scrolled_height(*min_scrolled);
            out = area.show(ui, [&](Ui& inner) {
                for (int i = 0; i < count; ++i) {
                    rects.push_back(inner.allocate_exact_size({inner.available_width(), 20}, Sense::hover()).rect);
                    if (i == scroll_to) inner.scroll_to_rect(rects.back());
                }
            });
        });
    }
};

TEST(ScrollAreas, HeightLimitsAndScrollingARowIntoView) {
    struct Case {
        const char* name;
        float max_height;
        std::optional<float> min_scrolled;
        int count;
        float height;
    };
    // Three rows need 3 * 20 + 2 * 3 = 66, which fits under 100, so the area shrinks to them.
    // Fifty rows overflow a maximum of 30, and then the minimum of 64 wins unless the caller sets
    // it to 0.
    const Case cases[] = {
        {"limited by the maximum", 100, std::nullopt, 50, 100},
        {"content that fits shrinks", 100, std::nullopt, 3, 66},
        {"at least 64 while overflowing", 30, std::nullopt, 50, 64},
        {"no minimum", 30, 0.0f, 50, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so no remembered size or offset leaks from one case into
        // the next.
        Harness h({400, 300});
        Rows rows;
        rows.max_height = c.max_height;
        rows.min_scrolled = c.min_scrolled;
        rows.count = c.count;
        for (int i = 0; i < 2; ++i) h.run_frame([&](Context& ctx) { rows.show(ctx); });
        EXPECT_EQ(rows.out.inner_rect.height(), c.height);
    }
    Harness h({400, 300});
    Rows rows;
    for (int i = 0; i < 2; ++i) h.run_frame([&](Context& ctx) { rows.show(ctx); });
    rows.scroll_to = 10;
    h.run_frame([&](Context& ctx) { rows.show(ctx); });
    rows.scroll_to = -1;
    h.run_frame([&](Context& ctx) { rows.show(ctx); });
    // Row 10 ends at 10 * 23 + 20 = 250 in the content. Less the 100 of the viewport that gives an
    // offset of 150, the least scroll that shows the whole row.
    EXPECT_EQ(rows.out.offset, 10 * 23 + 20 - 100);
    EXPECT_EQ(rows.rects[10].max.y, rows.out.inner_rect.max.y);  // just into view, at the bottom
    // The wheel scrolls where the pointer is.
    const Pos2 p = rows.out.inner_rect.center();
    h.run_frame({Harness::move(p), event::Wheel{{0, -40}, MouseWheelUnit::Point, {}}},
                [&](Context& ctx) { rows.show(ctx); });
    h.run_frame([&](Context& ctx) { rows.show(ctx); });
    // A wheel delta of -40 points moves the content up, so the offset grows by 40. It is read one
    // frame after the event.
    EXPECT_EQ(rows.out.offset, 150 + 40);
}

TEST(ScrollAreas, DraggingTheBarOrPressingBesideTheHandle) {
    // 50 rows of 20 with gaps of 3 in 100 points: a 12-point handle (the
    // style's least) travels 88 points over 1047 points of content.
    const auto offset_at = [](float handle_top) { return handle_top / 88.0f * 1047.0f; };
    Harness h({400, 300});
    Rows rows;
    const auto frame = [&](std::vector<Event> events) {
        h.run_frame(std::move(events), [&](Context& ctx) { rows.show(ctx); });
    };
    frame({});
    frame({});
    const Rect vp = rows.out.inner_rect;
    // The middle of the handle while it rests at the top: 6 is half of its 12 points. Pressing
    // here must not move anything yet.
    const Pos2 grip{vp.max.x - 4, vp.min.y + 6};
    frame({Harness::press(grip)});
    EXPECT_EQ(rows.out.offset, 0.0f);
    frame({Harness::move({grip.x, grip.y + 44})});
    frame({});
    // Half of the 88 points of travel, so half of the content: 523.5.
    EXPECT_FLOAT_EQ(rows.out.offset, offset_at(44));
    // Dragged past the end, the content stops at its last row.
    frame({Harness::move({grip.x, vp.max.y + 200})});
    frame({Harness::release({grip.x, vp.max.y + 200})});
    frame({});
    EXPECT_FLOAT_EQ(rows.out.offset, 1047.0f);
    // A press beside the handle puts the handle's middle under the pointer.
    Harness fresh({400, 300});
    Rows other;
    for (int i = 0; i < 2; ++i) fresh.run_frame([&](Context& ctx) { other.show(ctx); });
    fresh.run_frame({Harness::press({grip.x, vp.min.y + 72})}, [&](Context& ctx) { other.show(ctx); });
    fresh.run_frame([&](Context& ctx) { other.show(ctx); });
    // The press is 72 below the top, so the handle's top edge goes to 66, which gives 66 / 88 *
    // 1047 = 785.25.
    EXPECT_FLOAT_EQ(other.out.offset, offset_at(72 - 6));
}

TEST(Tooltips, ShowAfterTheDelayAtThePointerWithAGap) {
    // The second argument is the time step, so each frame moves the clock by 0.05 seconds and the
    // delay can be counted in frames.
    Harness h({400, 300}, 0.05);
    auto style = std::make_shared<Style>(Style::dark());
    style->tooltip_delay = 0.45f;
    h.ctx().set_style(true, style);
    // The changed style is the dark one, so the preference is pinned to dark for its delay to be
    // the one in use.
    h.ctx().set_theme_preference(ThemePreference::Dark);
    Response r;
    const auto build = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) {
            r = button(ui, "Close");
            on_hover_text(ui, r, "Close", TooltipOptions{.at_pointer = true, .gap = 12, .wrap = false});
        });
    };
    h.run_frame(build);
    const Pos2 p = r.rect.center();
    // Derived from the widget's id in the same way as the tooltip's own area, which gives the test
    // its layer and its remembered position.
    const Id tip = child_id(r.id, "tooltip");
    const LayerId layer{Order::Tooltip, tip};
    const FullOutput& start = h.run_frame({Harness::move(p)}, build);
    ASSERT_TRUE(start.repaint_delay);
    // The delay is stored as a float and 0.45f is not exactly 0.45, hence the tolerance. The
    // request itself matters too: without it, an idle application would not wake up to show the
    // tooltip.
    EXPECT_NEAR(*start.repaint_delay, 0.45, 1e-6);
    // Eight frames of 0.05 seconds after the pointer arrived make 0.40, still too early. The ninth
    // reaches the delay.
    for (int i = 1; i < 9; ++i) EXPECT_FALSE(on_layer(h.run_frame(build), layer)) << i;  // up to 0.40 s
    EXPECT_TRUE(on_layer(h.run_frame(build), layer));                                    // 0.45 s
    EXPECT_EQ(Area::remembered(h.ctx(), tip)->pos, (Pos2{p.x + 12, p.y + 12}));
}

}  // namespace
}  // namespace orrin::ulvar::gui

namespace orrin::ulvar::gui {
namespace {

// Names and values longer than a string's inline buffer take part on purpose:
// the accessibility records must reuse their buffers too.
TEST(Steady, FramesOfContainersAndWidgetsAllocateNothingOnceGalleysAreCached) {
    Context ctx;
    std::string field = "a text value longer than sixteen bytes";
    RawInput raw;
    raw.screen_rect = Rect{{0, 0}, {640, 480}};
    // The same output object is passed to each run, so the buffers it grew in the warm-up frames
    // are there to be reused.
    FullOutput out;
    const Id choices = id_of("choices");
    const auto build = [&](Context& c) {
        BottomPanel(id_of("status")).exact_height(29).show(c, [](Ui& ui) {
            label(ui, "Ready to play the selected sound");
        });
        CentralPanel().show(c, [&](Ui& ui) {
            TextEditOptions edit;
            edit.name = "Name of the selected sound";
            edit.description = "Shown in the library list";
            text_edit(ui, field, edit);
            const Response anchor = button(ui, "Choose");
            popup_below(ui, choices, anchor, [](Ui& inner) { separator(inner); });
            ScrollArea::vertical().max_height(200).show(ui, [](Ui& list) {
                for (int i = 0; i < 40; ++i)
                    button(list, ButtonOptions{.text = "Row with a long accessible name", .selected = i == 3});
            });
            ui.horizontal_wrapped([](Ui& row) {
                for (int i = 0; i < 10; ++i) label(row, "word");
            });
        });
        Modal(id_of("dialog")).show(c, [](Ui& ui) { button(ui, "OK"); });
    };
    // Opened once before the first frame, so the popup's contents take part in the warm-up and in
    // the measured frame alike.
    popup::open(ctx, choices);
    // The warm-up frames may allocate: they fill the text cache and let buffers reach their
    // working size.
    for (int frame = 0; frame < 4; ++frame) {
        raw.time = frame * 0.1;
        raw.events.push_back(event::PointerMoved{{30, 30}});
        ctx.run(raw, build, out);
    }
    raw.time = 0.5;
    // Reserved before the guard exists, so this allocation is not counted.
    raw.events.reserve(4);
    // From here on allocations are counted. Anything added between this line and the check becomes
    // part of the measurement.
    orrin::testing::AllocationGuard guard;
    ctx.run(raw, build, out);
    EXPECT_EQ(guard.counts().allocations, 0u);
}

}  // namespace
}  // namespace orrin::ulvar::gui

namespace orrin::ulvar::gui {
namespace {

// Passes NaN, infinite and negative values through the containers' own options, where the random
// test above covers only the layout calls. Any finite, non-inverted rectangle is accepted.
TEST(BadInput, ContainersCleanNonFiniteAndNegativeSizes) {
    Harness h({400, 300});
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<Rect> rects;
    const auto build = [&](Context& ctx) {
        // A negative height must still give a proper rectangle, which may be empty but not
        // inverted.
        rects.push_back(BottomPanel(id_of("bottom")).exact_height(-5).show(ctx, [](Ui&) {}).response.rect);
        rects.push_back(BottomPanel(id_of("nan")).exact_height(nan).show(ctx, [](Ui&) {}).response.rect);
        CentralPanel().show(ctx, [&](Ui& ui) {
            Frame f = Frame::none();
            f.inner_margin = {nan, inf, -inf, 3};
            f.outer_margin = {inf, nan, 2, nan};
            rects.push_back(f.show(ui, [&](Ui& inner) { inner.allocate_space({nan, inf}); }).response.rect);
            const auto scrolled =
                ScrollArea::vertical().max_height(nan).min_scrolled_height(-inf).show(ui, [](Ui& inner) {
                    // The 1e30 is finite but far larger than any screen, so the scroll area has to
                    // cope with an extreme content size as well as bad limits.
                    inner.allocate_space({10, 1e30f});
                });
            rects.push_back(scrolled.inner_rect);
            Response r = button(ui, ButtonOptions{.text = "x", .min_size = Vec2{nan, -inf}});
            rects.push_back(r.rect);
            on_hover_text(ui, r, "tip", TooltipOptions{.gap = nan, .min_width = inf});
        });
        rects.push_back(Area(id_of("a"))
                            .anchor(Align2::center_center(), {nan, inf})
                            .show(ctx,
                                  [&](Ui& ui) {
                                      ui.allocate_space({inf, nan});
                                  })
                            .response.rect);
        rects.push_back(Area(id_of("b"))
                            .fixed_pos({nan, -inf})
                            .constrain_to({{nan, 0}, {inf, -inf}})
                            .show(ctx, [](Ui&) {})
                            .response.rect);
        rects.push_back(
            Modal(id_of("m")).anchor(Align2::right_bottom(), {inf, nan}).show(ctx, [](Ui&) {}).response.rect);
    };
    // Repeated because areas and scroll areas remember state: a bad value stored in the first
    // frame would show up only in a later one.
    for (int i = 0; i < 3; ++i) {
        rects.clear();
        h.run_frame(build);
        for (const Rect& r : rects)
            EXPECT_TRUE(sane(r)) << r.min.x << " " << r.min.y << " " << r.max.x << " " << r.max.y;
    }
}

}  // namespace
}  // namespace orrin::ulvar::gui
