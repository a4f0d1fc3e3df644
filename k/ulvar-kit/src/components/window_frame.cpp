/*
 * Supplies the parts of a window that draws its own frame: the three control dots, resizing from
 * the edges, an outline and a status bar. window_controls stores the area its dots cover in the
 * context, stamped with the pass number. window_frame_interaction reads it so that a press on a
 * dot near the edge doesn't start a resize, which requires the controls to be drawn earlier in the
 * same pass. Resizing, outline and rounded bottom corners are all dropped while the window is
 * maximized or fullscreen.
 */
#include "orrin/ulvar/kit/components/window_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

namespace {

constexpr float kDotRadius = 6.5f;
constexpr gui::Color32 kGlyph{0, 0, 0, 145};

// An inactive window shows the same grey for all three kinds. A press scales the channels and the
// opacity by 0.8: 0xFF becomes 204, 0x5F becomes 76, and the alpha of 204 is 255 * 0.8.
gui::Color32 dot_color(WindowControlKind kind, bool active, bool pressed) {
    gui::Color32 c = gui::Color32::rgb(0x55, 0x55, 0x5C);
    if (active) {
        switch (kind) {
            case WindowControlKind::Close: c = gui::Color32::rgb(0xFF, 0x5F, 0x57); break;
            case WindowControlKind::Minimize: c = gui::Color32::rgb(0xFE, 0xBC, 0x2E); break;
            case WindowControlKind::Maximize: c = gui::Color32::rgb(0x28, 0xC8, 0x40); break;
        }
    }
    if (!pressed) return c;
    const auto dim = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * 0.8f));
    };
    return {dim(c.r), dim(c.g), dim(c.b), 204};
}

void paint_triangle(gui::Painter& painter, gui::Pos2 c, std::array<gui::Vec2, 3> corners) {
    painter.path({c + corners[0], c + corners[1], c + corners[2]}, true, kGlyph, {});
}

// Draws the symbol inside a dot, with offsets taken from its centre. The maximize symbol is a pair
// of right-angled triangles: their square corners lie at the outside, 2.45 from the centre on both
// axes, when the window can grow, and 0.55 from it when it is maximized, so the arrows turn
// inwards.
void paint_glyph(gui::Painter& painter, gui::Pos2 c, WindowControlKind kind, bool maximized) {
    switch (kind) {
        case WindowControlKind::Close:
            painter.line_segment(c + gui::Vec2{-2.25f, -2.25f}, c + gui::Vec2{2.25f, 2.25f}, {1.1f, kGlyph});
            painter.line_segment(c + gui::Vec2{-2.25f, 2.25f}, c + gui::Vec2{2.25f, -2.25f}, {1.1f, kGlyph});
            break;
        case WindowControlKind::Minimize:
            painter.line_segment(c + gui::Vec2{-2.65f, 0.0f}, c + gui::Vec2{2.65f, 0.0f}, {1.2f, kGlyph});
            break;
        case WindowControlKind::Maximize:
            if (maximized) {
                paint_triangle(painter, c, {{{-0.55f, -2.45f}, {-0.55f, -0.55f}, {-2.45f, -0.55f}}});
                paint_triangle(painter, c, {{{0.55f, 2.45f}, {0.55f, 0.55f}, {2.45f, 0.55f}}});
            } else {
                paint_triangle(painter, c, {{{-2.45f, -0.55f}, {-2.45f, -2.45f}, {-0.55f, -2.45f}}});
                paint_triangle(painter, c, {{{2.45f, 0.55f}, {2.45f, 2.45f}, {0.55f, 2.45f}}});
            }
            break;
    }
}

}  // namespace

// Filled by position, so the order here has to match the fields: close, minimize, maximize,
// restore.
WindowControlLabels window_control_labels(std::uint8_t language) {
    return {kit_text(language, "window.close"), kit_text(language, "window.minimize"),
            kit_text(language, "window.maximize"), kit_text(language, "window.restore")};
}

StyleColors style_metrics(const gui::Context& ctx) {
    // v refers into the object behind this handle, so the handle is held in a local until the
    // colours have been read.
    const auto style = ctx.style();
    const gui::Visuals& v = style->visuals;
    return {v.panel_fill, v.text_color(), v.weak_text_color_or_derived(), v.selection.bg_fill,
            v.widgets.noninteractive.bg_stroke.color};
}

gui::ResizeDirection resize_direction(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::North: return gui::ResizeDirection::North;
        case ResizeEdge::South: return gui::ResizeDirection::South;
        case ResizeEdge::East: return gui::ResizeDirection::East;
        case ResizeEdge::West: return gui::ResizeDirection::West;
        case ResizeEdge::NorthEast: return gui::ResizeDirection::NorthEast;
        case ResizeEdge::SouthEast: return gui::ResizeDirection::SouthEast;
        case ResizeEdge::NorthWest: return gui::ResizeDirection::NorthWest;
        case ResizeEdge::SouthWest: return gui::ResizeDirection::SouthWest;
    }
    // Reached just for a value outside the listed enumerators; the same goes for the default
    // cursor in resize_cursor.
    return gui::ResizeDirection::SouthEast;
}

gui::CursorIcon resize_cursor(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::West:
        case ResizeEdge::East: return gui::CursorIcon::ResizeHorizontal;
        case ResizeEdge::North:
        case ResizeEdge::South: return gui::CursorIcon::ResizeVertical;
        case ResizeEdge::NorthEast:
        case ResizeEdge::SouthWest: return gui::CursorIcon::ResizeNeSw;
        case ResizeEdge::NorthWest:
        case ResizeEdge::SouthEast: return gui::CursorIcon::ResizeNwSe;
    }
    return gui::CursorIcon::Default;
}

// Tells which edge or corner a point grabs, or nothing. Corners reach 12 in both directions and
// are tested before the sides, which reach 7. In an 800 by 600 window at the origin, (10, 10) is
// NorthWest, (5, 590) is SouthWest, (5, 300) is West and (10, 300) is nothing. Points beyond the
// rectangle also match, as no outer limit is tested.
std::optional<ResizeEdge> resize_zone(gui::Rect s, gui::Pos2 p) {
    constexpr float kCorner = 12.0f;
    constexpr float kEdge = 7.0f;
    const bool left = p.x <= s.min.x + kCorner;
    const bool right = p.x >= s.max.x - kCorner;
    const bool top = p.y <= s.min.y + kCorner;
    const bool bottom = p.y >= s.max.y - kCorner;
    // In a window under 24 wide or high both opposite flags can be true, and this order then
    // favours left and top.
    if (left && top) return ResizeEdge::NorthWest;
    if (left && bottom) return ResizeEdge::SouthWest;
    if (right && top) return ResizeEdge::NorthEast;
    if (right && bottom) return ResizeEdge::SouthEast;
    if (p.x <= s.min.x + kEdge) return ResizeEdge::West;
    if (p.x >= s.max.x - kEdge) return ResizeEdge::East;
    if (p.y <= s.min.y + kEdge) return ResizeEdge::North;
    if (p.y >= s.max.y - kEdge) return ResizeEdge::South;
    return std::nullopt;
}

// Draws the dots in the order minimize, maximize, close and returns true when close was clicked.
// Minimizing and maximizing are sent to the viewport directly, while closing is left to the
// caller.
bool window_controls(gui::Ui& ui, const StyleColors& colors, bool maximized, bool active,
                     const WindowControlLabels& labels) {
    gui::Context& ctx = ui.ctx();
    // 55 is two steps of 21 plus one dot of 13, so the last dot ends exactly at the right edge.
    const gui::Response group = ui.allocate_exact_size({55.0f, 26.0f}, gui::Sense::hover());
    const float x0 = group.rect.min.x;
    const float cy = group.rect.center().y;
    constexpr std::array<WindowControlKind, 3> kKinds{WindowControlKind::Minimize, WindowControlKind::Maximize,
                                                      WindowControlKind::Close};
    const gui::TooltipOptions tip{
        .at_pointer = true, .gap = 12.0f, .wrap = false, .min_width = ui.style().spacing.tooltip_width};
    bool close = false;
    gui::Rect hits = group.rect;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        const WindowControlKind kind = kKinds[i];
        const gui::Pos2 c{x0 + 21.0f * static_cast<float>(i) + kDotRadius, cy};
        // Each target is 20 wide at a step of 21, leaving a gap of 1 between neighbours. The outer
        // two reach 3.5 past the group on either side, which is why hits is built from the targets
        // and not from the group.
        const gui::Rect hit{{c.x - 10.0f, cy - 13.0f}, {c.x + 10.0f, cy + 13.0f}};
        hits = i == 0 ? hit : gui::rect_union(hits, hit);
        // The id comes from a fixed name and the kind, independent of the ui, so a second set of
        // controls in the same context would share these ids.
        gui::Response r = ui.interact(hit, gui::id_of("brenik-window-control", static_cast<std::uint8_t>(kind)),
                                      gui::Sense::click_and_focus());
        const std::string_view label = kind == WindowControlKind::Close      ? labels.close
                                       : kind == WindowControlKind::Minimize ? labels.minimize
                                       : maximized                           ? labels.restore
                                                                             : labels.maximize;
        ctx.report_access(r.id, gui::Role::Button, label, r.enabled, false, std::nullopt);

        gui::Painter& painter = ui.painter();
        const bool focus = shows_focus(ui, r);
        painter.circle(c, kDotRadius, dot_color(kind, active, r.pointer_down_on), {});
        painter.circle(c, kDotRadius, {}, {0.75f, gui::Color32{0, 0, 0, static_cast<std::uint8_t>(active ? 36 : 24)}});
        if (focus) painter.circle(c, 5.5f, {}, {1.5f, colors.accent});
        // Pointing anywhere in the group reveals all three symbols, while keyboard focus alone
        // reveals just the focused one.
        if (group.contains_pointer || r.hovered || focus) paint_glyph(painter, c, kind, maximized);

        if (r.clicked()) {
            switch (kind) {
                case WindowControlKind::Maximize: ctx.viewport_command(gui::command::SetMaximized{!maximized}); break;
                case WindowControlKind::Minimize: ctx.viewport_command(gui::command::Minimize{}); break;
                case WindowControlKind::Close: close = true; break;
            }
        }
        gui::on_hover_text(ui, r, label, tip);
    }
    // The pass number lets the reader tell this pass's area from one left behind by an earlier
    // pass.
    ctx_insert_temp(ctx, fixed_id(kWindowControlsRectKey), WindowControlsRect{ctx.pass_number(), hits});
    return close;
}

// Sets the resize cursor near the window's edges and starts a resize on a primary press there. A
// handler, if given, receives the edge in place of the viewport command.
void window_frame_interaction(gui::Context& ctx, std::optional<FunctionRef<void(ResizeEdge)>> handler) {
    struct Read {
        std::optional<gui::Pos2> pointer;
        bool maximized = false;
        bool fullscreen = false;
        bool pressed = false;
        gui::Rect screen;
    };
    // Everything needed is copied out in one read, so the tests below work on a single snapshot.
    const Read in = ctx.input([](const gui::InputState& s) {
        return Read{s.pointer.latest_pos, s.maximized, s.fullscreen,
                    s.pointer.button_pressed(gui::PointerButton::Primary), s.screen_rect};
    });
    if (in.maximized || in.fullscreen || !in.pointer) return;
    // While something is being dragged, passing over an edge must not change the cursor. A new
    // press is let through, since a widget under the pointer may have claimed it as a drag in this
    // same pass.
    if (!in.pressed && gui::dragged_id(ctx)) return;
    const auto controls = ctx_get_temp<WindowControlsRect>(ctx, fixed_id(kWindowControlsRectKey));
    // An area from another pass is ignored, as the controls may have moved or no longer be drawn.
    if (controls && controls->pass == ctx.pass_number() && controls->rect.contains(*in.pointer)) return;
    const auto edge = resize_zone(in.screen, *in.pointer);
    if (!edge) return;
    ctx.set_cursor(resize_cursor(*edge));
    // Hovering stops here, with just the cursor changed.
    if (!in.pressed) return;
    // Drops any drag that a widget began with this press, so it doesn't run alongside the resize.
    gui::stop_dragging(ctx);
    if (handler) {
        (*handler)(*edge);
    } else {
        ctx.viewport_command(gui::command::BeginResize{resize_direction(*edge)});
    }
}

// Outlines the whole window in the foreground layer, above ordinary content. Its corner radius of
// 10 matches the one status_bar uses for its bottom corners, so the two should change together.
void paint_root_hairline(gui::Context& ctx) {
    const ViewportInfo info = ctx_viewport_info(ctx);
    if (info.maximized || info.fullscreen) return;
    const gui::Rect screen = ctx.screen_rect();
    const gui::Rect r{{screen.min.x + 0.5f, screen.min.y + 0.5f}, {screen.max.x - 0.5f, screen.max.y - 0.5f}};
    ctx.painter({gui::Order::Foreground, gui::id_of("brenik-root-hairline")}, screen)
        .rect_stroke(r, gui::CornerRadius::same(10), {1.0f, gui::Color32{26, 26, 26, 26}}, gui::StrokeKind::Inside);
}

// Shows the status line in a bottom panel of fixed height. The panel attaches to the context, not
// to ui, which supplies the theme and the painter for the top border. Its id is the line's salt
// taken as is, so two bars need different salts.
gui::Response status_bar(gui::Ui& ui, const StatusBarOptions& options) {
    const Theme theme = theme_for_ui(ui);
    const ViewportInfo info = ctx_viewport_info(ui.ctx());
    // A maximized or fullscreen window fills its area to the corners, so the radius falls to 0
    // even when rounding is requested.
    const std::uint8_t bottom = options.rounded_bottom && !info.maximized && !info.fullscreen ? 10 : 0;
    gui::Frame frame;
    frame.fill = theme.surface;
    frame.corner_radius = {0, 0, bottom, bottom};
    frame.inner_margin = {14.0f, 12.0f, 0.0f, 0.0f};
    const auto shown = gui::BottomPanel(gui::Id::from_raw(options.line.id_salt))
                           .exact_height(29.0f)
                           .show_separator_line(false)
                           .frame(frame)
                           .show(ui.ctx(), [&](gui::Ui& panel) { status_line(panel, options.line, theme); });
    const gui::Rect r = shown.response.rect;
    // Replaces the panel's own separator, which is switched off above, with a line in the theme's
    // border colour along the top edge.
    ui.painter().line_segment(r.min, {r.max.x, r.min.y}, {1.0f, theme.border});
    return shown.response;
}

}  // namespace orrin::ulvar::kit
