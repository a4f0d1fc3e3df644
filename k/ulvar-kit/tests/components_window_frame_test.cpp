/*
 * Checks the parts of a window that draws its own frame: resize zones at the edges, the minimise,
 * maximise and close dots, the outline, and the status bar with its text line. The widgets leave
 * commands in the frame's output, return a value or call a handler, and the tests read those. The
 * maximised state is written into the input at the start of a frame, before the widgets that
 * depend on it. The controls run before the resize handling in the same pass, because they reserve
 * the area where a press must not resize.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::shapes_of;

constexpr gui::Vec2 kScreen{400, 300};

// Must be called inside the frame and before the widgets that read the flag; the tests use it in
// place of a real window's state.
void set_maximized(gui::Context& ctx, bool maximized) {
    ctx.input_mut([&](gui::InputState& s) { s.maximized = maximized; });
}

std::vector<gui::ResizeDirection> resizes(const gui::FullOutput& out) {
    std::vector<gui::ResizeDirection> found;
    for (const auto& c : out.platform.viewport_commands) {
        if (const auto* r = std::get_if<gui::command::BeginResize>(&c)) found.push_back(r->direction);
    }
    return found;
}

TEST(KitWindowFrame, ZonesCornersTwelveEdgesSeven) {
    const gui::Rect s{{0, 0}, kScreen};
    struct Case {
        gui::Pos2 p;
        std::optional<ResizeEdge> edge;
    };
    // clang-format off
    const Case cases[] = {
        {{5, 5}, ResizeEdge::NorthWest},   {{5, 50}, ResizeEdge::West},      {{10, 50}, std::nullopt},
        {{12, 288}, ResizeEdge::SouthWest}, {{395, 5}, ResizeEdge::NorthEast}, {{388, 288}, ResizeEdge::SouthEast},
        {{393, 150}, ResizeEdge::East},    {{200, 7}, ResizeEdge::North},    {{200, 293}, ResizeEdge::South},
        {{200, 8}, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Limits are inclusive: (12, 288) is 12 from the left and 12 from the bottom and still
        // counts as a corner, and (200, 7) is still an edge while (200, 8) is not. At (10, 50) the
        // point is too far down for the corner and too far in for the edge.
        EXPECT_EQ(resize_zone(s, c.p), c.edge) << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(resize_cursor(ResizeEdge::NorthWest), gui::CursorIcon::ResizeNwSe);
    EXPECT_EQ(resize_cursor(ResizeEdge::SouthWest), gui::CursorIcon::ResizeNeSw);
    EXPECT_EQ(resize_cursor(ResizeEdge::West), gui::CursorIcon::ResizeHorizontal);
    EXPECT_EQ(resize_cursor(ResizeEdge::South), gui::CursorIcon::ResizeVertical);
}

TEST(KitWindowFrame, PressesBeginResizesOutsideTheControlsOfThisPassOnly) {
    Harness h(kScreen);
    bool show_controls = true;
    bool closed = false;
    bool maximized = false;
    std::optional<ResizeEdge> handed;
    bool use_handler = false;
    const auto build = [&](gui::Context& ctx) {
        set_maximized(ctx, maximized);
        if (show_controls) {
            // The controls run first, so that their area is on record when the resize check
            // follows in this pass.
            gui::Ui ui(ctx, gui::id_of("title"), gui::LayerId::background(), {{345, 0}, {400, 26}});
            // The call stands left of || so that it runs in every frame with controls; with closed
            // first, they would vanish once it is true. closed stays true across frames, since the
            // click is reported in a single one.
            closed = window_controls(ui, style_metrics(ctx), maximized, true, window_control_labels(10)) || closed;
        }
        if (use_handler) {
            const auto handler = [&](ResizeEdge e) { handed = e; };
            window_frame_interaction(ctx, FunctionRef<void(ResizeEdge)>(handler));
        } else {
            window_frame_interaction(ctx);
        }
    };
    // Moves first so that the pointer is in place, then presses and releases in frames of their
    // own. The output of the press frame is copied and returned, because a resize begins on the
    // press rather than on the release.
    const auto press_at = [&](gui::Pos2 p) {
        h.run_frame({Harness::move(p)}, build);
        const gui::FullOutput out = h.run_frame({Harness::press(p)}, build);
        h.run_frame({Harness::release(p)}, build);
        return out;
    };
    auto out = press_at({5, 5});
    EXPECT_EQ(resizes(out), std::vector{gui::ResizeDirection::NorthWest});
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::ResizeNwSe);
    EXPECT_EQ(resizes(press_at({5, 50})), std::vector{gui::ResizeDirection::West});
    out = press_at({10, 50});
    EXPECT_TRUE(resizes(out).empty());
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::Default);

    // The close dot sits in the north-east corner zone: a press there clicks
    // it, resizes nothing and asks the window system for nothing.
    out = press_at({393.5f, 5});
    EXPECT_TRUE(out.platform.viewport_commands.empty());
    // closed was set during the release frame inside press_at, whose output is not the one
    // returned.
    EXPECT_TRUE(closed);
    // Without the controls in this pass the same press resizes.
    show_controls = false;
    // The earlier frames left a record of the controls' area, and it must no longer count.
    EXPECT_EQ(resizes(press_at({393.5f, 5})), std::vector{gui::ResizeDirection::NorthEast});

    use_handler = true;
    out = press_at({200, 295});
    EXPECT_TRUE(out.platform.viewport_commands.empty());
    EXPECT_EQ(handed, ResizeEdge::South);

    use_handler = false;
    maximized = true;
    // A maximised window must not be resized from its edges, so the corner that worked at first is
    // now inert.
    out = press_at({5, 5});
    EXPECT_TRUE(out.platform.viewport_commands.empty());
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::Default);
    // Without a pointer position nothing happens.
    maximized = false;
    out = h.run_frame({gui::event::PointerGone{}}, build);
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::Default);
}

// A widget drag that crosses the edge neither resizes nor changes the cursor.
TEST(KitWindowFrame, WidgetDragsPassOverTheZones) {
    Harness h(kScreen);
    gui::Response dragged;
    const auto build = [&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("body"), gui::LayerId::background(), {{0, 0}, kScreen});
        // The widget must claim the drag before the pointer reaches the edge; the square from 50
        // to 150 lies clear of the zones.
        dragged = ui.interact({{50, 50}, {150, 150}}, gui::id_of("knob"), gui::Sense::drag_only());
        window_frame_interaction(ctx);
    };
    h.run_frame({Harness::move({100, 100})}, build);
    h.run_frame({Harness::press({100, 100})}, build);
    auto out = h.run_frame({Harness::move({60, 100})}, build);
    EXPECT_TRUE(dragged.dragged);
    // x = 3 is within the west zone, yet the widget still owns the drag and the cursor stays the
    // default one.
    out = h.run_frame({Harness::move({3, 100})}, build);
    EXPECT_EQ(gui::dragged_id(h.ctx()), gui::id_of("knob"));
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::Default);
    EXPECT_TRUE(out.platform.viewport_commands.empty());
    h.run_frame({Harness::release({3, 100})}, build);
    EXPECT_FALSE(gui::dragged_id(h.ctx()));
}

TEST(KitWindowFrame, ControlsPaintTheirStatesAndActOnClicks) {
    Harness h(kScreen);
    bool maximized = false;
    bool active = true;
    bool closed = false;
    gui::Rect group;
    const auto build = [&](gui::Context& ctx) {
        set_maximized(ctx, maximized);
        gui::Ui ui(ctx, gui::id_of("title"), gui::LayerId::background(), {{100, 100}, {400, 126}});
        // closed is overwritten each frame here, so it has to be read right after the frame of the
        // release.
        closed = window_controls(ui, style_metrics(ctx), maximized, active, window_control_labels(10));
        group = gui::Rect{{100, 100}, {155, 126}};
    };
    const auto dots = [](const gui::FullOutput& out) {
        std::vector<gui::CircleShape> fills, outlines;
        // A dot's filling has radius 6.5 and some opacity; the remaining circles are taken as
        // outlines.
        for (const auto& c : shapes_of<gui::CircleShape>(out)) {
            (c.radius == 6.5f && c.fill.a != 0 ? fills : outlines).push_back(c);
        }
        return std::pair{fills, outlines};
    };
    auto out = h.run_frame(build);
    auto [fills, outlines] = dots(out);
    ASSERT_EQ(fills.size(), 3u);
    // The dots stand 21 apart, at 106.5, 127.5 and 148.5, in the order minimise, maximise, close.
    // 113 is the middle of the row from 100 to 126.
    EXPECT_EQ(fills[0].center, (gui::Pos2{106.5f, 113}));
    EXPECT_EQ(fills[2].center, (gui::Pos2{148.5f, 113}));
    EXPECT_EQ(fills[0].fill, gui::Color32::rgb(0xFE, 0xBC, 0x2E));
    EXPECT_EQ(fills[2].fill, gui::Color32::rgb(0xFF, 0x5F, 0x57));
    EXPECT_EQ(outlines[0].stroke, (gui::Stroke{0.75f, {0, 0, 0, 36}}));
    // No glyph until the pointer enters the group; then all three at once.
    EXPECT_TRUE(shapes_of<gui::LineSegmentShape>(out).empty());
    // (102, 101) is inside the group but on none of the dots: the nearest centre is almost 13
    // away. It is the group that switches the glyphs on.
    out = h.run_frame({Harness::move({102, 101})}, build);
    EXPECT_EQ(shapes_of<gui::LineSegmentShape>(out).size(), 3u);  // minimise 1, close 2
    EXPECT_EQ(shapes_of<gui::PathShape>(out).size(), 2u);         // maximise: two triangles
    EXPECT_EQ(shapes_of<gui::PathShape>(out)[0].points[1], (gui::Pos2{127.5f - 2.45f, 113 - 2.45f}));
    const std::vector<gui::AccessNode>& nodes = out.platform.accessibility;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].name, "Maximize");
    EXPECT_EQ(nodes[1].id, gui::id_of("brenik-window-control", std::uint8_t{2}));

    // Held down: 80 % of the colour. Released on it: a maximise request.
    out = h.run_frame({Harness::move({127.5f, 113}), Harness::press({127.5f, 113})}, build);
    // Index 1 is the maximise dot; the alpha of 204 is 80 % of 255.
    EXPECT_EQ(dots(out).first[1].fill, (gui::Color32{32, 160, 51, 204}));
    out = h.run_frame({Harness::release({127.5f, 113})}, build);
    ASSERT_EQ(out.platform.viewport_commands.size(), 1u);
    // The click asks for the change and does not make it; the test sets maximized by hand
    // afterwards, as the window system would.
    EXPECT_EQ(out.platform.viewport_commands[0], gui::ViewportCommand(gui::command::SetMaximized{true}));

    // Maximised: the restore glyph and label, and a click asks for false.
    maximized = true;
    out = h.run_frame(build);
    EXPECT_EQ(out.platform.accessibility[1].name, "Restore");
    EXPECT_EQ(shapes_of<gui::PathShape>(out)[0].points[1], (gui::Pos2{127.5f - 0.55f, 113 - 0.55f}));
    h.run_frame({Harness::press({127.5f, 113})}, build);
    out = h.run_frame({Harness::release({127.5f, 113})}, build);
    EXPECT_EQ(out.platform.viewport_commands[0], gui::ViewportCommand(gui::command::SetMaximized{false}));

    // Close returns true and asks for nothing; minimise asks to minimise.
    h.run_frame({Harness::move({148.5f, 113}), Harness::press({148.5f, 113})}, build);
    out = h.run_frame({Harness::release({148.5f, 113})}, build);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(out.platform.viewport_commands.empty());
    h.run_frame({Harness::move({106.5f, 113}), Harness::press({106.5f, 113})}, build);
    out = h.run_frame({Harness::release({106.5f, 113})}, build);
    EXPECT_EQ(out.platform.viewport_commands[0], gui::ViewportCommand(gui::command::Minimize{}));

    // Inactive: grey dots with a lighter outline.
    active = false;
    // The pointer leaves the group, so the colours checked are those of inactive controls without
    // hover.
    out = h.run_frame({Harness::move({300, 200})}, build);
    std::tie(fills, outlines) = dots(out);
    for (const auto& f : fills) EXPECT_EQ(f.fill, gui::Color32::rgb(0x55, 0x55, 0x5C));
    EXPECT_EQ(outlines[0].stroke.color, (gui::Color32{0, 0, 0, 24}));

    // The record covers the three hit areas with this pass's number.
    const auto rec = ctx_get_temp<WindowControlsRect>(h.ctx(), fixed_id(kWindowControlsRectKey));
    ASSERT_TRUE(rec);
    // An old record carries an older number, which is how controls no longer shown can be told
    // from present ones.
    EXPECT_EQ(rec->pass, h.ctx().pass_number());
    // The area reaches 10 beyond the outer centres, 106.5 - 10 to 148.5 + 10, over the full height
    // of the row.
    EXPECT_EQ(rec->rect, (gui::Rect{{96.5f, 100}, {158.5f, 126}}));
}

TEST(KitWindowFrame, TooltipAtThePointerOnOneRow) {
    Harness h(kScreen, 0.4);
    const auto build = [&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("title"), gui::LayerId::background(), {{100, 100}, {400, 126}});
        window_controls(ui, style_metrics(ctx), false, true, window_control_labels(5));
    };
    h.run_frame({Harness::move({148.5f, 120})}, build);
    // The pointer rests for two more frames so that the tooltip delay can pass.
    h.run_frame(build);
    const auto& out = h.run_frame(build);
    bool found = false;
    for (const auto& s : out.shapes) {
        const auto* t = std::get_if<gui::TextShape>(&s.shape.kind);
        if (t == nullptr || s.layer.order != gui::Order::Tooltip) continue;
        found = true;
        EXPECT_EQ(t->galley->rows, 1u);
        EXPECT_GE(t->pos.y, 120.0f + 12.0f - 8.0f);  // below the pointer, past the gap
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(window_control_labels(10).restore, "Restore");
    EXPECT_NE(window_control_labels(5).close, "Close");
}

TEST(KitWindowFrame, HairlineAndStatusBarCornersFollowTheWindowState) {
    for (const bool maximized : {false, true}) {
        Harness h(kScreen);
        gui::Response bar;
        const std::string_view parts[] = {"a", "", "b"};
        const auto& out = h.run_frame([&](gui::Context& ctx) {
            // State and theme must be in place before the bar is built, since both decide how it
            // is painted.
            set_maximized(ctx, maximized);
            set_theme(Theme::dark_palette(), ctx);
            gui::Ui ui(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, kScreen});
            bar = status_bar(
                ui, {.line = {.message = "Ready", .readout_parts = parts, .id_salt = 7}, .rounded_bottom = true});
            paint_root_hairline(ctx);
        });
        EXPECT_EQ(bar.rect.height(), 29.0f);
        EXPECT_EQ(bar.rect.max.y, 300.0f);
        bool hairline = false;
        std::optional<gui::CornerRadius> panel;
        for (const auto& s : out.shapes) {
            const auto* r = std::get_if<gui::RectShape>(&s.shape.kind);
            if (r == nullptr) continue;
            if (s.layer.id == gui::id_of("brenik-root-hairline")) {
                hairline = true;
                EXPECT_EQ(r->rect, (gui::Rect{{0.5f, 0.5f}, {399.5f, 299.5f}}));
                EXPECT_EQ(r->stroke, (gui::Stroke{1.0f, {26, 26, 26, 26}}));
                EXPECT_EQ(r->corner_radius, gui::CornerRadius::same(10));
            } else if (r->fill == Theme::dark_palette().surface) {
                panel = r->corner_radius;
            }
        }
        EXPECT_EQ(hairline, !maximized);
        ASSERT_TRUE(panel);
        // Rounded bottom corners are asked for in both runs, but a maximised window gets square
        // ones.
        const std::uint8_t bottom = maximized ? 0 : 10;
        EXPECT_EQ(*panel, (gui::CornerRadius{0, 0, bottom, bottom}));
        const auto lines = shapes_of<gui::LineSegmentShape>(out);
        ASSERT_FALSE(lines.empty());
        // The separator sits on the bar's top edge: 300 - 29 = 271.
        EXPECT_EQ(lines.back().a, (gui::Pos2{0, 271}));
        EXPECT_EQ(lines.back().stroke, (gui::Stroke{1.0f, Theme::dark_palette().border}));
    }
}

TEST(KitStatusLine, ReadoutTakesAtMostHalfAndChipsNeedRoom) {
    std::string text;
    const std::string_view parts[] = {"a", "", "b"};
    // The empty part is dropped together with its separator, and a readout given outright wins
    // over the parts. text is replaced, not appended to.
    status_readout_text({.readout_parts = parts}, text);
    EXPECT_EQ(text, "a \u00B7 b");
    status_readout_text({.readout = "x", .readout_parts = parts}, text);
    EXPECT_EQ(text, "x");

    // A readout wider than half the row is cut to half of it.
    StatusLineGeometry g = status_line_geometry(300, 400, 50, 0);
    // Half of 300 is 150; with the gap of 8 the message ends at 142.
    EXPECT_EQ(g.readout, 150.0f);
    EXPECT_EQ(g.gap, 8.0f);
    EXPECT_EQ(g.message_start, 14.0f);
    EXPECT_EQ(g.message_end, 142.0f);
    // No readout: the message may reach the row's right edge.
    g = status_line_geometry(300, 0, 50, 2);
    EXPECT_EQ(g.gap, 0.0f);
    EXPECT_EQ(g.message_end, 292.0f);
    EXPECT_EQ(g.chip, 84.0f);
    EXPECT_FALSE(g.hover_text);
    // A warning in a row too narrow for a chip of more than 20: no chip, the
    // message still starts 26 in.
    g = status_line_geometry(36, 18, 50, 3);
    EXPECT_LE(g.chip, 20.0f);
    EXPECT_EQ(g.message_start, 26.0f);
    EXPECT_TRUE(g.hover_text);
    // A negative width counts as no room and must not give a negative readout.
    EXPECT_EQ(status_line_geometry(-5, 10, 0, 0).readout, 0.0f);
}

TEST(KitStatusLine, RowHeightMarkerAndHoverText) {
    struct Case {
        float bar_height;
        std::uint8_t kind;
        float width;
        std::optional<std::string_view> detail;
        float expect_height;
        std::size_t chips;
    };
    // The row takes the bar's height up to 29. The last case has a kind that would get a chip, but
    // 20 is too narrow for one.
    const Case cases[] = {
        {40, 0, 300, std::nullopt, 29, 0},
        {20, 4, 300, "more", 20, 1},
        {40, 3, 20, std::nullopt, 29, 0},
    };
    for (const Case& c : cases) {
        testing::WidgetFrames f(0.5);
        gui::Response r;
        const auto build = [&](gui::Ui& ui) {
            gui::Ui bar(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {c.width, c.bar_height}}});
            r = status_line(bar, {.detail = c.detail, .message = "Saved", .kind = c.kind}, f.theme);
        };
        f.frame({Harness::move({10, 5})}, build);
        f.frame(build);
        const auto& out = f.frame(build);
        EXPECT_EQ(r.rect.height(), c.expect_height);
        // The name is the whole message even where the painted text is cut short.
        EXPECT_EQ(out.platform.accessibility.front().name, "Saved");
        std::size_t chips = 0;
        for (const auto& s : out.shapes) {
            const auto* rs = std::get_if<gui::RectShape>(&s.shape.kind);
            // The layer check keeps rectangles of the tooltip out of the count.
            chips += rs != nullptr && s.layer.order == gui::Order::Background &&
                     rs->corner_radius == gui::CornerRadius::same(6);
        }
        EXPECT_EQ(chips, c.chips);
        // Hover text only with a detail (two rows) or an elided message.
        std::optional<std::uint32_t> tip_rows;
        for (const auto& s : out.shapes) {
            const auto* t = std::get_if<gui::TextShape>(&s.shape.kind);
            if (t != nullptr && s.layer.order == gui::Order::Tooltip) tip_rows = t->galley->rows;
        }
        if (c.detail) {
            EXPECT_EQ(tip_rows, 2u);
        } else if (c.width < 100) {
            EXPECT_EQ(tip_rows, 1u);
        } else {
            EXPECT_FALSE(tip_rows);
        }
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
