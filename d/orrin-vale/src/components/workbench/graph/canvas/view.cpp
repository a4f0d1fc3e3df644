/*
 * Moves and scales the view of the graph canvas and sets the link selection. Fitting, revealing,
 * pointer navigation and the zoom control share one pan and zoom, where a screen point relative to
 * the canvas is pan plus graph point times zoom. A fit records the pan and zoom it chose, and a
 * later difference from that record shows that the view has moved since.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"

namespace orrin::vale::workbench {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;
namespace cg = canvas_geometry;

namespace {

bool positive_finite(float value) { return std::isfinite(value) && value > 0.0f; }

// A view move that would leave the range of f32 (a viewport or a pan near
// its limits) is not made.
bool move_pan(Vec2& pan, Vec2 next) {
    if (!next.finite()) return false;
    pan = next;
    return true;
}

// How far to move one side of a box of extent [low, high] into [0, room].
float reveal_shift(float low, float high, float room) {
    const float free = room - (high - low);
    const float margin = std::min(std::max(free, 0.0f) / 2.0f, cg::kRevealMargin);
    if (high - low >= room - 2.0f * margin) return free / 2.0f - low;
    if (high > room - margin) return room - margin - high;
    if (low < margin) return margin - low;
    return 0.0f;
}

}  // namespace

float zoom_factor(const ulvar::gui::InputState& input) noexcept {
    const float a = input.zoom_delta;
    if (!positive_finite(a)) return 1.0f;
    if (input.multi_touch) return a;
    const float b = positive_finite(input.explicit_zoom_delta) ? input.explicit_zoom_delta : 1.0f;
    // Only the part of the zoom beyond the explicit one is damped: a total of 2 with an explicit 1
    // gives 2^0.3, about 1.23, while equal values pass unchanged.
    return b * std::pow(a / b, 0.3f);
}

NavigationInput navigation_input(const ulvar::gui::InputState& input) noexcept {
    NavigationInput out;
    out.zoom_factor = zoom_factor(input);
    out.pointer = input.pointer.latest_pos;
    out.scroll = input.smooth_scroll_delta;
    out.middle_held = input.pointer.button_down(ulvar::gui::PointerButton::Middle);
    out.middle_pressed = input.pointer.button_pressed(ulvar::gui::PointerButton::Middle);
    out.pointer_motion = input.pointer.delta;
    return out;
}

bool GraphCanvasState::fit_all(const synth::Patch& design, Rect canvas) {
    // The negated comparisons refuse a NaN size too.
    if (!(canvas.width() > cg::kSmallestViewport) || !(canvas.height() > cg::kSmallestViewport)) return false;
    if (design.nodes.empty()) return false;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Inverted infinite bounds let the first module set all four sides.
    Rect bounds{{inf, inf}, {-inf, -inf}};
    for (const synth::NodeSpec& module : design.nodes) {
        const auto at = positions.find(module.id.value);
        check(at != positions.end(), "no entry found for key");
        const Pos2 p = at->second;
        bounds = {{std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y)},
                  {std::max(bounds.max.x, p.x + cg::kModuleWidth),
                   std::max(bounds.max.y, p.y + module_height(module.kind).box)}};
    }
    const auto fit = ulvar::data_kit::node_graph::fit_to_view(canvas, bounds);
    if (!fit || !fit->offset.finite()) return false;
    // Keeping the fit zoom also lowers the limit for manual zooming when the design fits only at a
    // smaller scale.
    zoom = fit_zoom = std::max(fit->scale, cg::kFitZoomFloor);
    pan = fit->offset;
    last_fit = LastFit{{canvas.width(), canvas.height()}, pan, zoom};
    return true;
}

bool GraphCanvasState::fit_schedule(const synth::Patch& design, Rect canvas) {
    viewport = {canvas.width(), canvas.height()};
    // A resized canvas is fitted again unless the user has moved the view.
    if (last_fit && last_fit->viewport != viewport && last_fit->pan == pan && last_fit->zoom == zoom) {
        fit_request = true;
    }
    // A failed fit leaves the request standing, so the next call tries again.
    if (!fit_request || !fit_all(design, canvas)) return false;
    fit_request = false;
    return true;
}

void GraphCanvasState::reveal_module(const synth::NodeSpec& module) {
    const auto at = positions.find(module.id.value);
    if (at == positions.end()) return;
    const Vec2 room = usable_viewport(viewport);
    const float height = module_height(module.kind).box;
    const float fits = std::min(room.x / cg::kModuleWidth, room.y / height);
    // A module too large for the room at the current zoom gets the zoom that fits it, but not one
    // below the reveal floor, where it may still overhang.
    if (fits > 0.0f && fits < zoom) zoom = std::max(fits, cg::kRevealZoomFloor);
    const float left = pan.x + at->second.x * zoom;
    const float top = pan.y + at->second.y * zoom;
    const float right = left + cg::kModuleWidth * zoom;
    const float bottom = top + height * zoom;
    if (left >= 0.0f && top >= 0.0f && right <= room.x && bottom <= room.y) return;
    move_pan(pan, pan + Vec2{reveal_shift(left, right, room.x), reveal_shift(top, bottom, room.y)});
}

float GraphCanvasState::lowest_zoom() const noexcept { return std::min(fit_zoom, cg::kLowestWheelZoom); }

bool GraphCanvasState::navigate(const NavigationInput& input, Pos2 origin) {
    const float f = input.zoom_factor;
    bool scrolled = false;
    // Scroll input is ignored in a call that carries a zoom factor.
    if (f != 1.0f) {
        if (input.pointer && std::isfinite(zoom) && zoom >= cg::kFitZoomFloor) {
            const float next = std::min(cg::kHighestZoom, std::max(lowest_zoom(), f * zoom));
            // The graph point under the pointer stays there.
            const Vec2 a = *input.pointer - origin;
            const float ratio = next / zoom;
            // With the pointer at 110, pan 10 and zoom going from 1 to 2, the new pan is 110 - 2 *
            // 100 = -90, and graph point 100 still lands on 110. The zoom is stored only if this
            // pan is accepted, or the view would jump.
            if (move_pan(pan, Vec2{a.x - ratio * (a.x - pan.x), a.y - ratio * (a.y - pan.y)})) {
                zoom = next;
                fit_request = false;
            }
        }
    } else if (input.scroll != Vec2{}) {
        move_pan(pan, pan + input.scroll);
        scrolled = true;
    }
    // Motion from the call in which the button goes down is left out.
    if (input.middle_held && !input.middle_pressed) move_pan(pan, pan + input.pointer_motion);
    return scrolled;
}

void GraphCanvasState::drag_background(Vec2 delta) {
    // A drag during a connection draft leaves the view alone.
    if (draft.idle()) move_pan(pan, pan + delta);
}

bool GraphCanvasState::set_zoom_from_control(float value) {
    // std::clamp passes a NaN value through, so the result is tested before use.
    const float next = std::clamp(value, lowest_zoom(), cg::kHighestZoom);
    // A stored zoom that is not finite is replaced by any control value.
    if (!std::isfinite(next)) return false;
    if (std::isfinite(zoom) && !(std::abs(next - zoom) > 0.00001f)) return false;
    const float old = zoom;
    if (std::isfinite(old) && old >= cg::kFitZoomFloor) {
        const Vec2 c{viewport.x / 2.0f, viewport.y / 2.0f};
        if (!move_pan(pan, Vec2{c.x - (c.x - pan.x) * next / old, c.y - (c.y - pan.y) * next / old})) return false;
    }
    zoom = next;
    fit_request = false;
    return true;
}

void GraphCanvasState::select_link(LinkKind kind, std::uint64_t index, const synth::Patch& design) {
    if (kind == LinkKind::Cable) {
        check(index < design.cables.size(), "link index out of range");
        // The link is stored beside its index so that sync_with_design can tell whether the index
        // still names the same connection. Selecting one kind clears the other.
        selected_cable = CableSelection{index, design.cables[index]};
        selected_route.reset();
    } else {
        check(index < design.modulations.size(), "link index out of range");
        selected_route = RouteSelection{index, design.modulations[index]};
        selected_cable.reset();
    }
    cancel_draft();
}

void GraphCanvasState::cancel_draft() noexcept {
    draft = ConnectionDraft();
    drag_connect = false;
}

}  // namespace orrin::vale::workbench
