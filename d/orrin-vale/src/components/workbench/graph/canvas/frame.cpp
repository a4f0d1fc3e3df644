/*
 * Draws the module graph panel and handles its input: toolbar, canvas with module boxes and links,
 * popups, and the details footer. The panel function first syncs the view state with the design,
 * then draws the toolbar, divides the remaining height and paints the canvas. The canvas works in
 * a fixed order: cancel, fit and navigation settle the view first, then links and boxes are drawn
 * and collect hits, and background clicks and port gestures use those hits last. Selection, zoom,
 * pan, positions and drafts live in the canvas state that these functions share. The design is
 * read only, and the action list is handed on to the code that edits it.
 */
#include "orrin/vale/workbench/graph/canvas/frame.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"
#include "orrin/ulvar/kit/animation/cycle.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/graph/add_menus.hpp"
#include "orrin/vale/workbench/graph/canvas/module_menu.hpp"
#include "orrin/vale/workbench/graph/details.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/graph/paint/cable.hpp"
#include "orrin/vale/workbench/graph/paint/glyphs.hpp"
#include "orrin/vale/workbench/graph/paint/module_glyph.hpp"
#include "orrin/vale/workbench/graph/paint/node_body.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace node_graph = ulvar::data_kit::node_graph;
using gui::Color32;
using gui::Pos2;
using gui::Rect;
using gui::Vec2;
namespace cg = canvas_geometry;

namespace {

// Height of a box's clickable header at zoom 1, multiplied by the zoom above that. Below zoom 1
// the whole box is used instead.
constexpr float kHeaderStrip = 30.0f;
constexpr Vec2 kCanvasPopupSize{280.0f, 320.0f};
constexpr float kPickerPopupSide = 320.0f;

// A rectangle smaller than twice the inset comes out inverted, with a negative width or height, so
// the result needs a size test before use.
Rect frame_inset(Rect r, float by) { return {{r.min.x + by, r.min.y + by}, {r.max.x - by, r.max.y - by}}; }

// Rectangles that do not overlap give an inverted result, not an empty one. Callers that need a
// visible area test for a width and height above zero.
Rect frame_clip_to(Rect r, Rect clip) {
    return {{std::max(r.min.x, clip.min.x), std::max(r.min.y, clip.min.y)},
            {std::min(r.max.x, clip.max.x), std::min(r.max.y, clip.max.y)}};
}

// The comparisons are strict, so boxes that only share an edge do not meet. A NaN coordinate also
// gives false.
bool frame_meets(Rect a, Rect b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// When the range is inverted the upper bound is raised to the lower one, because std::clamp
// requires ordered bounds. A non-finite value goes to the lower bound.
float frame_clamp_into(float v, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, std::max(lo, hi)) : lo;
}

// The prefix and the number in a kept buffer, valid until the next call: the
// canvas names an element for each link and box every frame.
// What a canvas frame builds, kept for the next one: a settled frame reuses
// the boxes' map nodes, the links' point lists and the boxes' title texts.
struct CanvasFrameStorage {
    ModuleRects rects;
    // Scratch path that is overwritten for each cable, so a path to be kept has to be copied into
    // its hit.
    CablePath cable;
    std::vector<LinkHit> hits;  // the first `hit_count` are this frame's
    std::size_t hit_count = 0;
    std::string title;
    std::string alternative;

    // The next link's slot, counted once it is kept.
    LinkHit& next_hit() {
        // The vector may grow here and move its elements, so a reference from an earlier call must
        // not be used after this one.
        if (hit_count == hits.size()) hits.emplace_back();
        return hits[hit_count];
    }
    // Only the counted part is returned. Slots after it may hold links of an earlier frame or a
    // route that was given up halfway.
    std::span<const LinkHit> frame_hits() const noexcept { return {hits.data(), hit_count}; }
};

// Shared by whatever canvases are painted on this thread, so the contents have a meaning only
// within a single paint call.
CanvasFrameStorage& canvas_frame_storage() {
    thread_local CanvasFrameStorage storage;
    return storage;
}

// Built from the module number alone, so a box keeps its interaction state, such as a drag in
// progress, when it moves or its place in the design changes.
gui::Id frame_node_gui_id(std::uint32_t module) {
    return gui::id_of(std::string_view("graph-node"), std::uint64_t{module});
}

// The frame's links as drawn, for the background click.
struct LinkPainter {
    gui::Painter& painter;
    bool dark = true;
    bool live = false;
    float phase = 0.0f;
    Color32 selection;

    // Draws the moving signal dots along a link while audio is live. The link number goes into the
    // choice of dot positions together with the shared phase. The halo is drawn first so that the
    // dot lies on top of it.
    void dots(std::span<const Pos2> path, Color32 colour, std::uint32_t link) const {
        if (!live) return;
        const SignalDot c = signal_dot_colours(colour, dark);
        for (const float f : signal_dot_fractions(phase, link)) {
            const auto at = point_along(path, f);
            if (!at || !at->finite()) continue;
            painter.circle(*at, kSignalHaloRadius, c.halo, {});
            painter.circle(*at, kSignalDotRadius, c.dot, {});
        }
    }
};

// Returns true for an empty path as well, since there is no point that fails the test.
bool frame_finite_path(std::span<const Pos2> path) {
    return std::ranges::all_of(path, [](Pos2 p) { return p.finite(); });
}

// Makes a link clickable through one hit rectangle taken from its path, the canvas area and the
// module boxes. A link without a usable rectangle gets no element record and no direct click, but
// the caller still stores its polyline for the nearest-link search.
void frame_record_link(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas, Rect area,
                       const ModuleRects& rects, LinkKind kind, std::uint64_t index, std::span<const Pos2> path,
                       std::string_view hover) {
    const auto hit = cable_hit_rect(path, area, rects);
    // Written as "not greater than zero" so that a NaN size is rejected together with zero and
    // negative ones.
    if (!hit || !hit->finite() || !(hit->width() > 0.0f) || !(hit->height() > 0.0f)) return;
    const gui::Id id =
        gui::id_of(std::string_view(kind == LinkKind::Cable ? "graph-cable" : "graph-modulation"), index);
    gui::Response r = ui.interact(*hit, id, gui::Sense::click_and_focus());
    frame.elements.record(keyed_element_name(kind == LinkKind::Cable ? "graph-cable:" : "graph-modulation:", index), r);
    if (r.clicked()) canvas.select_link(kind, index, frame.design);
    if (r.hovered && !hover.empty()) gui::on_hover_text(ui, r, hover);
}

// The box's hover: its title, what its diagram shows (the response plot's
// caption when it has one) and what a click does.
std::string frame_module_hover_text(const ulvar::kit::Catalog& catalog, std::string_view title,
                                    const synth::NodeKind& kind, std::string_view plot_caption) {
    // The second line has three sources in order: the plot's caption, then for Simplified Chinese
    // a general sentence from the catalog, then the glyph's own caption if the kind has one. The
    // click help is added in every case.
    std::string text(title);
    if (!plot_caption.empty()) {
        text += '\n';
        text += plot_caption;
    } else if (catalog.active == ulvar::kit::Language::ChineseSimplified) {
        text += '\n';
        text += catalog.lookup("Diagram of the current settings; actual audio is shown in the output monitor.");
    } else if (const auto caption = module_glyph_caption(kind)) {
        text += '\n';
        text += *caption;
    }
    text += '\n';
    text += catalog.lookup("Click to edit in the details panel. Right-click for module actions.");
    return text;
}

// The module whose context menu is open, and the point it opened at.
struct FrameModuleMenu {
    // Holds the module's number and not a pointer, because the menu stays open across frames in
    // which the design can change. The module is looked up again on each frame.
    std::uint32_t module = 0;
    Pos2 anchor;
};

gui::Id frame_module_menu_id() { return gui::id_of(std::string_view("graph-module-menu")); }

// Opens a menu of the canvas with what it shows kept beside it.
template <class T>
void frame_open_menu(gui::Context& ctx, gui::Id menu, const T& opened) {
    // Stored under the child id "open" of the menu. The functions that show a menu read it back
    // with the same key and the same type, so these must be changed together.
    ctx.memory().insert_temp(gui::child_id(menu, "open"), opened);
    gui::popup::open(ctx, menu);
    // Opened by a click: above any other popup.
    gui::menu::move_to_top(ctx, menu);
}

// The open menu at `anchor`, closed by Esc or a click outside it and its submenus.
template <class F>
void frame_show_menu(gui::Ui& ui, gui::Id menu, Pos2 anchor, F&& content) {
    gui::Context& ctx = ui.ctx();
    gui::menu::mark_shown(ctx, menu);  // keeps an open submenu
    gui::menu::MenuArea m = gui::menu::menu_area(ui, menu, anchor);
    const auto shown = m.area.show(ctx, [&](gui::Ui& inner) { m.frame.show(inner, content); });
    // Tested after the menu is drawn, because the rectangle that decides what counts as outside is
    // known only then.
    gui::popup::close_on_escape_or_click_outside(ctx, menu, shown.response.rect, shown.response.rect);
}

void frame_open_module_menu(gui::Context& ctx, std::uint32_t module, Pos2 anchor) {
    frame_open_menu(ctx, frame_module_menu_id(), FrameModuleMenu{module, anchor});
}

// The open module menu; closed when its module left the design.
void frame_show_module_menu(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas) {
    gui::Context& ctx = ui.ctx();
    const gui::Id menu = frame_module_menu_id();
    if (!gui::popup::is_open(ctx, menu)) return;
    const auto open = ctx.memory().get_temp<FrameModuleMenu>(gui::child_id(menu, "open"));
    // Missing stored data and a module no longer in the design both lead to a null pointer, and
    // either one closes the menu.
    const synth::NodeSpec* module = open ? find_module(frame.design, open->module) : nullptr;
    if (module == nullptr) {
        gui::popup::close(ctx, menu);
        return;
    }
    frame_show_menu(ui, menu, open->anchor,
                    [&](gui::Ui& body) { graph_module_context_menu(body, frame, canvas, *module); });
}

gui::Id frame_canvas_menu_id() { return gui::id_of(std::string_view("graph-canvas-menu")); }

// A secondary click on the background: the graph point under the pointer is
// kept for adding there, the draft goes idle and the canvas menu opens.
void open_canvas_context_menu(gui::Context& ctx, GraphCanvasState& canvas, Pos2 pointer, Pos2 origin) {
    canvas.context_point = canvas_context_point(canvas, pointer, origin);
    canvas.cancel_draft();
    frame_open_menu(ctx, frame_canvas_menu_id(), pointer);
}

void canvas_context_menu(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas) {
    gui::Context& ctx = ui.ctx();
    const gui::Id menu = frame_canvas_menu_id();
    if (!gui::popup::is_open(ctx, menu)) return;
    // Without a stored anchor the menu falls back to the top left corner of the available area.
    const Pos2 anchor = ctx.memory().get_temp<Pos2>(gui::child_id(menu, "open")).value_or(ui.max_rect().min);
    frame_show_menu(ui, menu, anchor, [&](gui::Ui& body) { graph_add_menu_button(body, frame, canvas); });
}

// The target list of a module in a popup framed with margin 8 and rounding
// 4; true when a target was chosen.
bool frame_target_popup(gui::Context& ctx, gui::Id id, Rect popup, const LinkViewFrame& frame, GraphPanelState& panel,
                        const synth::NodeSpec& module, bool bordered) {
    // Set from inside the nested callbacks, which run during this call, so the value is ready when
    // the function returns.
    bool chosen = false;
    gui::Area(id).order(gui::Order::Foreground).fixed_pos(popup.min).constrain_to(popup).show(ctx, [&](gui::Ui& area) {
        gui::Frame f = gui::Frame::popup(area.style());
        f.inner_margin = gui::Margin::same(8.0f);
        f.corner_radius = gui::CornerRadius::same(4);
        if (bordered) f.stroke.width = 1.0f;
        f.show(area, [&](gui::Ui& inner) {
            // The frame adds a margin of 8 on each side, so the content gets 16 less than the
            // popup. For a popup 280 wide that leaves 264.
            inner.set_max_width(popup.width() - 16.0f);
            inner.set_max_height(popup.height() - 16.0f);
            chosen = graph_target_choices(inner, frame, panel.canvas, panel.target_search, module);
        });
    });
    return chosen;
}

}  // namespace

// Places a popup inside the canvas, shrinking it first and then moving it. With room from (10, 10)
// to (410, 310), a largest size of 280 by 320 and an anchor at (300, 50), the size becomes 280 by
// 300 and the corner moves to (130, 10). Returns nothing when the room left by the inset is not
// finite or too small.
std::optional<Rect> canvas_popup_rect(Rect canvas, Pos2 anchor, Vec2 largest) noexcept {
    const Rect room = frame_inset(canvas, kPopupInset);
    if (!room.finite() || !(room.width() > kPopupSmallestInset) || !(room.height() > kPopupSmallestInset)) {
        return std::nullopt;
    }
    const Vec2 size{std::min(largest.x, room.width()), std::min(largest.y, room.height())};
    const Pos2 at{frame_clamp_into(anchor.x, room.min.x, room.max.x - size.x),
                  frame_clamp_into(anchor.y, room.min.y, room.max.y - size.y)};
    return Rect{at, {at.x + size.x, at.y + size.y}};
}

// Starts just below the control. Near the canvas's lower edge the popup is moved up to fit and can
// then cover the control.
std::optional<Rect> picker_popup_rect(Rect canvas, Rect control) noexcept {
    return canvas_popup_rect(canvas, {control.min.x, control.max.y + kPopupInset},
                             {kPickerPopupSide, kPickerPopupSide});
}

// Divides the height between the canvas and the footer, which gets at most 45 percent. With a
// cable selected, a height of 400 gives the footer its cap of 150 and the canvas 250, while a
// height of 200 gives 90 and 110. With nothing selected the cap is 0 and the canvas takes
// everything.
GraphAreaSplit graph_area_split(float room, const GraphCanvasState& canvas) noexcept {
    const float r = std::isfinite(room) ? std::max(room, 0.0f) : 0.0f;
    // The route is tested first, in the same order as the details, so the height fits what is
    // actually shown.
    const float cap = canvas.selected_route ? 96.0f : canvas.selected_cable ? 150.0f : 0.0f;
    const float inspector = std::min(0.45f * r, cap);
    return {std::max(r - inspector, 0.0f), inspector};
}

// Grows with the zoom but does not shrink below 12, which keeps the label readable: zoom 1.5 gives
// 18 and zoom 0.5 still gives 12.
float picker_label_size(float zoom) noexcept { return std::isfinite(zoom) ? std::max(12.0f * zoom, 12.0f) : 12.0f; }

// Converts a screen point to graph units by undoing the origin, the pan and the zoom. A pointer at
// x 300 with origin 100, pan 50 and zoom 2 gives 75. The lower limit on the scale prevents a
// division by zero.
Pos2 canvas_context_point(const GraphCanvasState& canvas, Pos2 pointer, Pos2 origin) noexcept {
    const float scale = std::max(canvas.zoom, cg::kFitZoomFloor);
    return {(pointer.x - origin.x - canvas.pan.x) / scale, (pointer.y - origin.y - canvas.pan.y) / scale};
}

// The add entry of the canvas's context menu. It is enabled only with an edit session and an
// unlocked frame, and new modules are meant for the point kept when the menu was opened.
void graph_add_menu_button(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas) {
    const sound_design::EditSession* session = frame.session;
    ui.add_enabled_ui(session != nullptr && !frame.locked, [&](gui::Ui& area) {
        const auto shown =
            gui::menu::submenu_button(area, ui::app_key_text(area.ctx(), "graph.add"), [&](gui::Ui& inner) {
                // The same condition again inside the submenu, because the session is dereferenced
                // here and an open submenu should offer nothing once the frame is locked.
                if (session == nullptr || frame.locked) return;
                add_module_menu_frame(inner, *session, canvas, "graph-context-add",
                                      {std::nullopt, canvas.context_point}, frame.elements, frame.actions);
            });
        frame.elements.record("graph-context-add", shown.first);
    });
}

// Draws the target control on a module box and, while it is open, the popup with the target list.
// The open flag is kept in the context's memory per module, since nothing in the panel state
// records it.
void show_parameter_picker(gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel,
                           const synth::NodeSpec& module, Rect control) {
    gui::Context& ctx = ui.ctx();
    const Rect canvas = ui.clip_rect();
    const Rect shown = frame_clip_to(control, canvas);
    // A control scrolled fully out of the canvas ends here, before any interaction. Its popup is
    // not drawn either, while the stored open flag stays as it was.
    if (!shown.finite() || !(shown.width() > 0.0f) || !(shown.height() > 0.0f)) return;
    const gui::Id id = gui::id_of(std::string_view("graph-parameter-picker"), std::uint64_t{module.id.value});
    const gui::Id open_id = gui::id_of(id, std::string_view("popup"));
    const gui::Response r = ui.interact(shown, id, gui::Sense::click_and_focus());
    frame.elements.record(keyed_element_name("graph-target-picker:", module.id.value), r);
    // The value from before this frame's input, kept so that the end of the function can tell
    // whether it has to be written back.
    const bool was_open = ctx.memory().get_temp<bool>(open_id).value_or(false);
    bool open = was_open;
    if (r.clicked()) open = !open;

    const ulvar::kit::Theme theme = ulvar::kit::theme_for_ctx(ctx);
    // Painting is limited to the visible part, while the shapes use the full control rectangle.
    // The label and arrow therefore keep their places when the control is partly cut off.
    gui::Painter painter = ui.painter().with_clip(frame_clip_to(ui.painter().clip(), shown));
    if (open) {
        painter.rect_filled(control, gui::CornerRadius::same(3), theme.accent_tint);
    } else if (r.hovered) {
        painter.rect_filled(control, gui::CornerRadius::same(3), theme.raised);
    }
    const float size = picker_label_size(panel.canvas.zoom);
    // The 24 is the left padding of 4 plus 20 kept free on the right for the arrow. It is cut at 0
    // so that a very narrow control does not ask for a negative width.
    const float label_width = std::max(control.width() - 24.0f, 0.0f);
    const auto label = ctx.fonts().layout_text(ui::app_key_text(ctx, "graph.parameter_target"),
                                               {size, gui::FontFamily::proportional()}, label_width, 1);
    const float c = control.center().y;
    painter
        .with_clip(
            frame_clip_to(painter.clip(), {{control.min.x, control.min.y}, {control.max.x - 20.0f, control.max.y}}))
        .text({control.min.x + 4.0f, c - 0.5f * label->height()}, label, theme.text);
    const gui::Stroke chevron{1.25f, theme.text};
    // Two strokes form a downward arrow 6 wide and 3 high, centred on the control's middle line.
    painter.line_segment({control.max.x - 12.0f, c - 1.5f}, {control.max.x - 9.0f, c + 1.5f}, chevron);
    painter.line_segment({control.max.x - 9.0f, c + 1.5f}, {control.max.x - 6.0f, c - 1.5f}, chevron);

    // Handled before the popup is drawn, so Escape hides it in the same frame. The background
    // above was already painted as open and changes on the next frame.
    if (open && ctx.input([](const gui::InputState& in) { return in.count_presses(gui::Key::Escape) > 0; })) {
        open = false;
    }
    if (open) {
        // If the canvas is too small for a popup, nothing is drawn but the picker stays open and
        // appears once there is room.
        if (const auto popup = picker_popup_rect(canvas, control)) {
            if (frame_target_popup(ctx, gui::id_of(id, std::string_view("area")), *popup, frame, panel, module, true)) {
                open = false;
            }
        }
    }
    // Stored on a change only: a closed picker that never opened keeps no entry.
    if (open != was_open) ctx.memory().insert_temp(open_id, open);
}

// Draws the add, arrange and zoom controls above the canvas. It runs before the canvas is painted,
// so a zoom changed here already applies to this frame's boxes.
void graph_toolbar(gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel,
                   std::optional<std::uint32_t> selected) {
    gui::Frame f = gui::Frame::none();
    f.inner_margin = {12.0f, 12.0f, 4.0f, 4.0f};
    f.show(ui, [&](gui::Ui& row) {
        row.horizontal([&](gui::Ui& controls) {
            controls.set_item_spacing({6.0f, controls.spacing().item_spacing.y});
            const sound_design::EditSession* session = frame.session;
            add_module_arrow(
                controls, session != nullptr && !frame.locked,
                [&](gui::Ui& menu) {
                    if (session == nullptr || frame.locked) return;
                    add_module_menu_frame(menu, *session, panel.canvas, "graph-add", {selected, std::nullopt},
                                          frame.elements, frame.actions);
                },
                frame.elements);
            graph_arrange_buttons(controls, frame, panel.canvas);
            const float stepped =
                graph_zoom_buttons(controls, panel.canvas.zoom, panel.canvas.lowest_zoom(), cg::kHighestZoom);
            // The setter is called only for a real change, so an idle frame does not touch the
            // view.
            if (stepped != panel.canvas.zoom) panel.canvas.set_zoom_from_control(stepped);
            // The zoom, keeping the view's centre.
            double zoom = panel.canvas.zoom;
            const gui::Response r = gui::Slider(zoom, panel.canvas.lowest_zoom(), cg::kHighestZoom)
                                        .id(gui::id_of(std::string_view("graph-zoom")))
                                        .width(140.0f)
                                        .show(controls);
            frame.elements.record("graph-zoom", r);
            if (r.changed) panel.canvas.set_zoom_from_control(static_cast<float>(zoom));
        });
    });
    // Tests whether the key is held, not only pressed, so a draft stays cancelled for as long as
    // Escape is down.
    if (ui.ctx().input([](const gui::InputState& in) { return in.key_down(gui::Key::Escape); })) {
        panel.canvas.cancel_draft();
    }
}

// Paints one frame of the canvas and handles its input. The order of the numbered steps matters:
// view changes come before the box rectangles are computed, and the background steps read what the
// links and modules have collected. Something drawn later lies on top, so cables lie under the
// boxes and the draft cable lies over them.
void paint_graph_canvas(gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel, const ModuleMenu& module_menu,
                        std::uint32_t host_rate) {
    gui::Context& ctx = ui.ctx();
    GraphCanvasState& canvas = panel.canvas;
    const synth::Patch& design = frame.design;

    // 1. The canvas and its surface.
    const Vec2 room = ui.available_size();
    // Claims all the room that is left. Negative or non-finite sizes become 0, so the canvas
    // rectangle itself stays usable.
    const gui::Response area = ui.allocate_exact_size(
        {std::isfinite(room.x) ? std::max(room.x, 0.0f) : 0.0f, std::isfinite(room.y) ? std::max(room.y, 0.0f) : 0.0f},
        gui::Sense::click_and_drag());
    frame.elements.record("graph-canvas", area);
    const Rect rect = area.rect;
    const ulvar::data_kit::NodeGraphStyle style = node_graph::style(ctx);
    const bool dark = ctx.dark_mode();
    const Color32 selection = ctx.style()->visuals.selection.bg_fill;
    // Links and boxes are drawn and made interactive through this child, which is clipped to the
    // canvas so that they do not reach into the toolbar or the footer.
    gui::Ui surface(
        ui, gui::UiBuilder{.max_rect = rect, .id = gui::id_of(std::string_view("graph-canvas-surface")), .clip = rect});
    gui::Painter painter = surface.painter();
    painter.rect_filled(rect, gui::CornerRadius::same(4), style.canvas);
    painter.rect_stroke(rect, gui::CornerRadius::same(4), {1.0f, style.border_colour}, gui::StrokeKind::Inside);
    const Pos2 origin = rect.min;

    // One reading of the pointer for the whole frame, so that every step works from the same
    // state. A non-finite position counts as no pointer, and a non-finite movement as none.
    struct PointerNow {
        std::optional<Pos2> pos;
        bool secondary_pressed = false;
        bool secondary_down = false;
        bool primary_pressed = false;
        bool primary_released = false;
        Vec2 delta;
    };
    const PointerNow pointer = ctx.input([](const gui::InputState& in) {
        const auto finite = [](std::optional<Pos2> p) { return p && p->finite() ? p : std::nullopt; };
        return PointerNow{finite(in.pointer.latest_pos),
                          in.pointer.button_pressed(gui::PointerButton::Secondary),
                          in.pointer.button_down(gui::PointerButton::Secondary),
                          in.pointer.button_pressed(gui::PointerButton::Primary),
                          in.pointer.button_released(gui::PointerButton::Primary),
                          in.pointer.delta.finite() ? in.pointer.delta : Vec2{}};
    });
    const bool pointer_inside = pointer.pos && rect.contains(*pointer.pos);
    // A popup or window over the canvas takes the wheel: only a pointer on the canvas's own layer navigates.
    const bool pointer_on_canvas = pointer_inside && [&] {
        const auto top = ctx.layer_under(*pointer.pos);
        // The wheel also works when no layer is reported under the pointer. Only a different layer
        // on top blocks it.
        return !top || *top == surface.layer();
    }();

    // 2. The cancel latch.
    const bool gesture = !canvas.draft.idle() || canvas.drag_connect;
    if (gesture && pointer.secondary_pressed && pointer_inside) canvas.cancel_latch = true;
    if (canvas.cancel_latch) canvas.cancel_draft();

    // 3.–5. Fit, reveal, navigation.
    canvas.fit_schedule(design, rect);
    if (canvas.reveal_request) {
        const std::uint32_t m = *canvas.reveal_request;
        // Cleared before the lookup, so a request for a module that is not in the design is
        // dropped and not tried again on every frame.
        canvas.reveal_request.reset();
        if (const synth::NodeSpec* module = find_module(design, m)) {
            canvas.selected_module = m;
            canvas.reveal_module(*module);
        }
    }
    if (pointer_on_canvas) {
        ctx.input([&](const gui::InputState& in) { canvas.navigate(navigation_input(in), origin); });
    }

    // 6. Module boxes.
    CanvasFrameStorage& kept = canvas_frame_storage();
    // From here on the boxes are fixed for this frame. Dragging a module below changes its stored
    // position, which shows in the rectangles of the next frame.
    canvas.module_rects_into(kept.rects, design, origin);
    const ModuleRects& rects = kept.rects;
    const bool live = audio_live_flag(ctx);
    const float phase = ulvar::kit::cycle_animation(ctx, gui::id_of(std::string_view("ov-cable-signal-phase")), false,
                                                    live, kSignalPeriod);
    const LinkPainter links{painter, dark, live, phase, selection};
    const float output_phase = ulvar::kit::cycle_animation(ctx, gui::id_of(std::string_view("ov-output-vu-pulse")),
                                                           false, live, kOutputPulsePeriod);
    // Only the count is reset; the slots keep their point lists and with them their allocated
    // storage.
    kept.hit_count = 0;

    // 7. Cables.
    for (std::size_t i = 0; i < design.cables.size(); ++i) {
        const synth::Cable& c = design.cables[i];
        // A cable without endpoints or with a non-finite point is left out completely: no line, no
        // hit and no element record.
        if (!cable_endpoints_into(kept.cable, c, rects, canvas.zoom) || !frame_finite_path(kept.cable.path)) continue;
        const std::span<const Pos2> path = kept.cable.path;
        const synth::NodeSpec* source = find_module(design, c.from.node.value);
        // Has to come before the port is used as an index into the outputs a few lines down.
        check(source != nullptr && c.from.port < source->kind.outputs().size(),
              "called `Result::unwrap()` on an `Err` value");
        // Goes by position alone. The stored copy of the cable is compared in the details, not
        // here.
        const bool selected = canvas.selected_cable && canvas.selected_cable->index == i;
        const auto signal = static_cast<std::uint8_t>(source->kind.outputs()[c.from.port].signal);
        const Color32 colour = selected ? selection : cable_colour(signal);
        const LinkWidths widths = cable_widths(selected);
        // The wider halo goes under the line and is drawn only in the dark theme.
        if (dark) node_graph::stroke_polyline(painter, path, {widths.halo, cable_halo_colour(colour)});
        node_graph::stroke_polyline(painter, path, {widths.line, colour});
        links.dots(path, colour, static_cast<std::uint32_t>(i));
        frame_record_link(surface, frame, canvas, rect, rects, LinkKind::Cable, i, path, {});
        LinkHit& hit = kept.next_hit();
        hit.kind = LinkKind::Cable;
        hit.index = i;
        // Copied, because the path is a view of the scratch buffer that the next cable overwrites.
        hit.polyline.assign(path.begin(), path.end());
        ++kept.hit_count;
    }

    // 8. Modulation routes.
    for (std::size_t j = 0; j < design.modulations.size(); ++j) {
        const synth::ParameterModulation& m = design.modulations[j];
        const auto to = modulation_jack_geometry(design, canvas, origin, m.target.node.value, m.target.parameter);
        const auto from_box = rects.find(m.from.node.value);
        // The jack needs a target the geometry can place, and the source needs a box. If either is
        // missing, the route is skipped before a slot is taken.
        if (!to || from_box == rects.end()) continue;
        const Pos2 from = port_point(from_box->second, m.from.port, EndpointKind::Output, canvas.zoom);
        LinkHit& hit = kept.next_hit();
        // Built straight into the slot's own point list, which saves the copy made for cables. The
        // slot is not counted yet, so a path rejected below is simply overwritten by the next
        // link.
        paint_cable_into(hit.polyline, from, *to, canvas.zoom, rects);
        const std::span<const Pos2> path = hit.polyline;
        if (!frame_finite_path(path)) continue;
        const bool selected = canvas.selected_route && canvas.selected_route->index == j;
        const Color32 colour = selected ? selection : kRouteColour;
        node_graph::dashed_polyline(painter, path, {route_width(selected), colour}, selected);
        // The offset gives routes other dot numbers than cables with the same index, so the two do
        // not run in step.
        links.dots(path, colour, static_cast<std::uint32_t>(j) + kRouteLinkOffset);
        // The hit rectangle can be much larger than the line, so the hover text is built only when
        // the pointer is within 6 of the path itself.
        const bool hovered_text = pointer.pos && node_graph::distance_to_polyline(path, *pointer.pos) <= 6.0f;
        frame_record_link(surface, frame, canvas, rect, rects, LinkKind::Route, j, path,
                          hovered_text ? route_hover_text(frame.catalog, design, j) : std::string());
        hit.kind = LinkKind::Route;
        hit.index = j;
        ++kept.hit_count;
    }

    // 9. Modules.
    PointerRecords records;
    bool over_module = false;
    for (const synth::NodeSpec& module : design.nodes) {
        const Rect box = rects.at(module.id.value);
        // A box outside the canvas is skipped with all its input, jacks and records. Its links
        // were drawn before and may still cross the visible part.
        if (!box.finite() || !frame_meets(box, rect)) continue;
        const bool selected = canvas.selected_module == module.id.value;
        ulvar::data_kit::NodeGraphStyle accent = style;
        accent.border_colour = indexed_accent_colour(static_cast<std::size_t>(module.kind.code()), dark);
        node_graph::paint_node_body(painter, box, selected, accent, selected ? 1.0f : 0.0f);

        const float z = canvas.zoom;
        // Below zoom 1 the whole box can be clicked and dragged, as its parts are small. From zoom
        // 1 up only the header reacts, 45 high at zoom 1.5, which leaves the rest to other
        // controls.
        const Rect strip = z < 1.0f ? box : Rect{box.min, {box.max.x, box.min.y + kHeaderStrip * z}};
        gui::Response r = surface.interact(frame_clip_to(strip, rect), frame_node_gui_id(module.id.value),
                                           gui::Sense::click_and_drag());
        frame.elements.record(keyed_element_name("graph-node:", module.id.value), r);
        // Uses the whole box and not just the header strip, so that a click on the lower part of a
        // box does not count as a background click.
        if (pointer.pos && box.contains(*pointer.pos)) over_module = true;

        // Kept: the body's texts are views and outlive this statement.
        std::string& alternative = kept.alternative;
        // Copied out of the shared name buffer, which later element names in this loop overwrite.
        // Module 7 gives "#7" here and a title that starts with "#7 ".
        alternative.assign(keyed_element_name("#", module.id.value));
        std::string& title = kept.title;
        title.assign(alternative);
        title += ' ';
        title += translated_module_kind_view(frame.catalog, module.kind.code());
        const NodeBodyInput body{box,
                                 rect,
                                 z,
                                 cg::kHeaderHeight,
                                 {title, alternative, {}},
                                 {style.text_colour, style.muted_colour, accent.border_colour, style.border_colour},
                                 std::nullopt};
        const GlyphLook look{accent.border_colour, selected || r.hovered, dark, output_phase};
        // In graph units, measured from the box's top, so each use multiplies it by the zoom.
        const float port_area = module_height(module.kind).port_area;
        // The module's configured response, computed once per compiled patch and rate.
        const ResponsePlot* plot =
            frame.session ? response_plot_cache_get(panel.plots, frame.session->current().patch(), module.id.value,
                                                    frame.session->current().patch()->document, host_rate)
                          : nullptr;
        if (z < 1.0f) {
            // The compact content: the kind tag and number over the diagram, which keeps above the jacks' rail.
            (void)paint_module_box(painter, module, box, rect, z, look, box.height() - port_area * z, plot);
        } else {
            // The diagram lies between the header and the port area's end, 4 units from each and
            // 24 from the sides, all scaled with the zoom.
            const Rect glyph{{box.min.x + 24.0f * z, box.min.y + (cg::kHeaderHeight + 4.0f) * z},
                             {box.max.x - 24.0f * z, box.min.y + (port_area - 4.0f) * z}};
            gui::Painter glyph_painter = painter.with_clip(frame_clip_to(painter.clip(), box));
            if (plot) {
                paint_module_response(glyph_painter, glyph, *plot, look);
            } else {
                paint_module_glyph(glyph_painter, glyph, module.kind, look);
            }
            (void)paint_node_body(ctx, painter, body);  // the title over the glyph
        }

        // The secondary click that cancelled a gesture must not also open the module's menu.
        const bool right_click = r.clicked_by(gui::PointerButton::Secondary) && !canvas.cancel_latch;
        // Any of these selects the module and drops an open draft, so the selection is already
        // right when a drag begins or the menu opens.
        if (r.clicked() || r.drag_started || r.double_clicked || right_click) {
            canvas.selected_module = module.id.value;
            canvas.cancel_draft();
            panel.effects_focus = false;
        }
        if (r.dragged && !canvas.cancel_latch) {
            auto& at = canvas.positions[module.id.value];
            // Positions are in graph units and the movement is in screen units: at zoom 2 a move
            // of 10 shifts the module by 5. The lower limit avoids dividing by zero.
            const float scale = std::max(z, 0.001f);
            at = {at.x + pointer.delta.x / scale, at.y + pointer.delta.y / scale};
        }
        if (right_click) {
            // The menu needs a point even when the pointer has no valid position, and the box's
            // corner serves then.
            frame_open_module_menu(ctx, module.id.value, pointer.pos.value_or(box.min));
            if (module_menu) module_menu(surface, r, module);
        }
        if (r.hovered) {
            gui::on_hover_text(surface, r,
                               frame_module_hover_text(frame.catalog, title, module.kind, plot ? plot->caption : ""));
        }

        const BoxEdgeInput edges{&design, &canvas, &module, box, rect, z, frame.locked, &frame.catalog};
        // Also adds to the pointer records, so it must run for each visible box before the
        // gestures are handled.
        paint_parameter_jacks(surface, edges, frame.elements, records);
        if (kind_has_modulatable_parameter(module.kind)) {
            // The rail's top row, above the jack.
            const float rail = box.min.y + module_height(module.kind).port_area * z;
            // A row 19 units high that starts 2 below the top of the rail, inset 24 on both sides
            // and scaled like the rest of the box.
            const Rect control{{box.min.x + 24.0f * z, rail + 2.0f * z}, {box.max.x - 24.0f * z, rail + 21.0f * z}};
            show_parameter_picker(surface, frame, panel, module, control);
        }
    }

    // 10. A background click picks the nearest link or clears the selection.
    if (area.clicked() && !over_module && !records.hovered && pointer.pos) {
        // Searches the polylines collected above, so links without a hit rectangle can be picked
        // too. If no link qualifies, both link selections and the draft are cleared, while the
        // selected module stays.
        if (const auto pick = nearest_link(kept.frame_hits(), *pointer.pos)) {
            canvas.select_link(pick->kind, pick->index, design);
        } else {
            canvas.selected_cable.reset();
            canvas.selected_route.reset();
            canvas.cancel_draft();
        }
    }

    // 11. Endpoint gestures.
    if (!canvas.cancel_latch) {
        handle_port_press(canvas, design, records, {pointer.primary_pressed, pointer.primary_released, frame.locked},
                          frame.actions);
    }

    // 12. A background drag pans while no draft is open.
    if (area.dragged && canvas.draft.idle() && !canvas.drag_connect) {
        canvas.drag_background(pointer.delta);
    }

    // 13. The canvas's own menu, for adding modules.
    if (!canvas.cancel_latch) {
        if (area.clicked_by(gui::PointerButton::Secondary) && !over_module && pointer.pos) {
            open_canvas_context_menu(ctx, canvas, *pointer.pos, origin);
        }
        // Called after the click is handled, so a menu opened in this frame is also drawn in it.
        // It comes inside the latch test, so the menu is not drawn while a gesture is being
        // cancelled.
        canvas_context_menu(surface, frame, canvas);
    }

    // 14. The draft's cable to the pointer or to the endpoint that can end it.
    paint_connection_draft_cable(painter, canvas, design, origin, pointer.pos, records.hovered);

    // The module context menu over the boxes; its target item opens the picker below.
    frame_show_module_menu(surface, frame, canvas);

    // 15. The canvas's parameter picker popup.
    if (canvas.picker_request) {
        const synth::NodeSpec* module = find_module(design, canvas.picker_request->module);
        if (module == nullptr) {
            canvas.picker_request.reset();
        } else if (const auto popup = canvas_popup_rect(rect, canvas.picker_request->anchor, kCanvasPopupSize)) {
            const gui::Id id =
                gui::id_of(std::string_view("graph-context-parameter-picker"), std::uint64_t{module->id.value});
            if (frame_target_popup(ctx, id, *popup, frame, panel, *module, false)) canvas.picker_request.reset();
        }
    }
    // The latch holds through the frame of the release, so that its click is suppressed too.
    if (!pointer.secondary_down) canvas.cancel_latch = false;
    // The dots and the output pulse move with time, so frames are needed while audio is live even
    // without input.
    if (live) ctx.request_repaint();
}

// Runs the whole panel for one frame. The state is brought in line with the design first, because
// the toolbar, the canvas and the details all look up modules and links through it.
void graph_canvas_panel(gui::Ui& ui, const LinkViewFrame& frame, GraphPanelState& panel, const GraphPanelInput& input,
                        const ModuleMenu& module_menu) {
    GraphCanvasState& canvas = panel.canvas;
    // 1.–3.
    const float top = ui.available_rect().min.y;
    // Taken before the sync, so the comparison at the end notices a selection changed by the sync
    // as well as one changed by a click.
    const std::optional<std::uint32_t> before = canvas.selected_module;
    canvas.sync_with_design(frame.design, input.identity);
    if (!input.job_running) canvas.pending_placement.reset();
    // 4.–6.
    graph_toolbar(ui, frame, panel, before);
    const float used = ui.available_rect().min.y - top;
    // What is left of the given height after the toolbar and one item gap. A height of 600 with 44
    // used and a gap of 6 leaves 550.
    const float room = std::max(input.height - used - ui.style().spacing.item_spacing.y, 0.0f);
    // Decided before the canvas handles its clicks, so a link selected in this frame gets its
    // footer on the next one.
    const GraphAreaSplit split = graph_area_split(room, canvas);
    // 7.
    const Rect canvas_rect{ui.available_rect().min,
                           {ui.available_rect().max.x, ui.available_rect().min.y + split.canvas}};
    ui.scope(gui::UiBuilder{.max_rect = canvas_rect}, [&](gui::Ui& area) {
        area.set_max_height(split.canvas);
        paint_graph_canvas(area, frame, panel, module_menu, input.host_rate);
    });
    // Both callbacks are named locals, so they last until the end of the function and cover either
    // place where the details are drawn.
    const auto cable = [&](gui::Ui& u, synth::MappingValue& scale, synth::MappingValue& offset) {
        cable_inspector(u, frame, canvas, scale, offset);
    };
    const auto route = [&](gui::Ui& u, std::string_view unit, synth::MappingValue& depth, synth::MappingValue& offset) {
        modulation_route_inspector(u, frame, canvas, unit, depth, offset);
    };
    const MappingInspectors inspectors{cable, route};
    // With no link selected there is no footer: an open draft's prompt lies
    // over the canvas's foot, so that the canvas keeps its size mid-gesture.
    if (split.inspector <= 0.0f && !canvas.draft.idle()) {
        const Rect foot{{canvas_rect.min.x + kPromptInset, canvas_rect.max.y - kDraftPromptRoom},
                        {canvas_rect.max.x - kPromptInset, canvas_rect.max.y - kPromptInset}};
        // A separate child with its own rectangle and clip, so the prompt takes no room in the
        // panel's layout.
        gui::Ui prompt(
            ui,
            gui::UiBuilder{.max_rect = foot, .id = gui::id_of(std::string_view("graph-draft-prompt")), .clip = foot});
        connection_details(prompt, frame.design, canvas, frame.actions, inspectors);
    }
    // 8.
    if (split.inspector > 0.0f) {
        const auto out = gui::ScrollArea::vertical()
                             .id(gui::id_of(std::string_view("graph-connection-inspector")))
                             .max_height(split.inspector)
                             .min_scrolled_width(64.0f)
                             .auto_shrink(false, true)
                             .show(ui, [&](gui::Ui& inner) {
                                 // The link editors are disabled while a job runs, but the details
                                 // stay visible.
                                 inner.scope(gui::UiBuilder{.enabled = !input.job_running}, [&](gui::Ui& body) {
                                     connection_details(body, frame.design, canvas, frame.actions, inspectors);
                                 });
                             });
        const gui::Id bounds = gui::id_of(out.id, std::string_view("bounds"));
        // Sensed for hover only, so that the record covers the visible footer without taking
        // clicks meant for the editors inside it.
        frame.elements.record("graph-footer", ui.interact(out.inner_rect, bounds, gui::Sense::hover()));
    }
    // 9.
    if (canvas.selected_module != before) {
        panel.parameter_filter.clear();
        panel.selected_parameter.reset();
    }
}

}  // namespace orrin::vale::workbench
