/*
 * Holds an envelope node as plain values and does the editor's arithmetic: checking parameters,
 * mapping time and level to screen points, placing handles and turning pointer movement back into
 * values. MsegView::from_node_into fills the model from the node and the parameter catalogue, and
 * ViewRange maps it to points for the curves and for handle_layout. MsegDrag runs that mapping in
 * reverse, and its results must pass the same check that segment_edits applies when it lists what
 * changed. Failures come back as nullopt or false, so one unusable number stops the drawing or
 * edit that needed it.
 */
#include "orrin/vale/workbench/mseg_editor/view.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/synth/modular/nodes/contour/contour.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace pv = parameter_value;
using synth::ParameterCode;
using synth::ParameterId;

namespace {

// Boxes of kHandleBox around two centres overlap on both axes.
bool handle_boxes_overlap(gui::Pos2 a, gui::Pos2 b) noexcept {
    // The comparison is strict, so boxes whose centres are exactly one box width apart merely
    // touch and do not count.
    return std::fabs(a.x - b.x) < kHandleBox && std::fabs(a.y - b.y) < kHandleBox;
}

bool finite_rect(gui::Rect r) noexcept {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

// A value differs from the current one unless both are in the same precision
// and equal.
bool value_differs(const ParameterValue& next, const ParameterValue& current) noexcept { return next != current; }

bool same_precision(const ParameterValue& a, bool binary64) noexcept { return is_double(a) == binary64; }

}  // namespace

bool catalog_value_is_valid(const synth::ParameterDescriptor& descriptor, double value) noexcept {
    // NaN compares false with both limits and would slip through the range test, so it is turned
    // away first.
    if (!std::isfinite(value)) return false;
    if (value < static_cast<double>(descriptor.minimum) || value > static_cast<double>(descriptor.maximum)) {
        return false;
    }
    return descriptor.scale != synth::ParameterScale::Discrete || value == std::round(value);
}

bool catalog_value_is_valid(const synth::ParameterDescriptor& descriptor, const ParameterValue& value) noexcept {
    return catalog_value_is_valid(descriptor, widened(value));
}

// Narrowing to float rounds: 0.1 in single precision is no longer equal to 0.1 in double.
ParameterValue in_precision(double value, bool binary64) noexcept {
    if (binary64) return pv::Double{value};
    return pv::Single{static_cast<float>(value)};
}

// Finite values outside the record move to the nearer limit, while NaN and infinities are refused
// rather than clamped. Discrete parameters are not rounded here; catalog_value_is_valid decides
// about those later.
std::optional<ParameterValue> clamp_to_catalog_range(const synth::ParameterDescriptor& descriptor, bool binary64,
                                                     double x) noexcept {
    if (!std::isfinite(x)) return std::nullopt;
    const double clamped =
        std::min(std::max(x, static_cast<double>(descriptor.minimum)), static_cast<double>(descriptor.maximum));
    return in_precision(clamped, binary64);
}

// ---- Ranges ----

ViewRange ViewRange::padded(double x_max, double y_low, double y_high) noexcept {
    // Equal bounds would give a span of zero and a division by zero in to_screen. Both callers
    // fold 0 into the bounds, so equal means a level resting at 0, which -1 to 1 puts in the
    // middle. Otherwise a tenth is added at each end: 0 to 1 becomes -0.1 to 1.1.
    if (y_low == y_high) return {0.0, x_max, -1.0, 1.0};
    const double pad = (y_high - y_low) * 0.1;
    return {0.0, x_max, y_low - pad, y_high + pad};
}

bool ViewRange::is_valid() const noexcept {
    // Finite bounds are not enough, because the span can still overflow: -1e308 to 1e308 has an
    // infinite width.
    return !bounds_not_finite(x_min, x_max, y_min, y_max) && std::isfinite(x_max - x_min) &&
           std::isfinite(y_max - y_min) && x_min < x_max && y_min < y_max;
}

// Maps to a point inside rect, holding anything beyond the range at the edge. With time 0 to 125,
// level -0.1 to 1.1 and a rectangle of 200 by 120 at the origin, time 100 and level 1 land at x
// 160, y 10.
std::optional<gui::Pos2> ViewRange::to_screen(gui::Rect rect, double time, double value) const noexcept {
    if (!finite_rect(rect) || !(rect.max.x > rect.min.x) || !(rect.max.y > rect.min.y)) return std::nullopt;
    if (!std::isfinite(time) || !std::isfinite(value)) return std::nullopt;
    const double nx = std::clamp((time - x_min) / (x_max - x_min), 0.0, 1.0);
    // Measured down from y_max, because screen y grows downwards while levels grow upwards.
    const double ny = std::clamp((y_max - value) / (y_max - y_min), 0.0, 1.0);
    // A zero span can give 0/0, and std::clamp passes NaN through, so the test has to follow the
    // clamping.
    if (!std::isfinite(nx) || !std::isfinite(ny)) return std::nullopt;
    const double width = rect.max.x - rect.min.x, height = rect.max.y - rect.min.y;
    return gui::Pos2{static_cast<float>(rect.min.x + nx * width), static_cast<float>(rect.min.y + ny * height)};
}

// A small outer rectangle can make the inner one empty or inverted. That is not corrected here;
// to_screen refuses such a rectangle, so curves and handles are then left out.
PlotGeometry PlotGeometry::of(ViewRange range, gui::Rect outer) noexcept {
    const gui::Rect inner{{outer.min.x + kPlotInsetX, outer.min.y + kPlotInsetY},
                          {outer.max.x - kPlotInsetX, outer.max.y - kPlotInsetY}};
    return {range, outer, inner};
}

// ---- The view ----

std::optional<ParameterValue> parameter_value_or_default(const synth::NodeSpec& module, ParameterId parameter) {
    const auto key = synth::parameter_catalog::key_of(module.kind);
    const synth::ParameterDescriptor* record = synth::parameter_catalog::descriptor(key, parameter);
    if (record == nullptr) return std::nullopt;
    // A stored value keeps the precision it was stored in. Only a default takes the precision of
    // the parameter map, so that an unset parameter compares and edits like its neighbours.
    if (const auto stored = module.parameters.get(parameter)) {
        if (stored->is_binary64()) return pv::Double{stored->binary64_value()};
        return pv::Single{stored->binary32_value()};
    }
    return in_precision(static_cast<double>(record->default_value),
                        module.parameters.precision() == synth::MapPrecision::Binary64);
}

std::optional<ParameterValue> MsegView::parameter_value(const synth::NodeSpec& module, ParameterId parameter) {
    const auto value = parameter_value_or_default(module, parameter);
    if (!value) return std::nullopt;
    const synth::ParameterDescriptor* record =
        synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(module.kind), parameter);
    // The record can be dereferenced here: the same lookup inside parameter_value_or_default has
    // already returned nullopt for a parameter that has none.
    if (!catalog_value_is_valid(*record, *value)) return std::nullopt;
    return value;
}

// Fills an existing view in place so that its segment storage can be reused between frames. On
// false the view may be half written and must not be read.
bool MsegView::from_node_into(const synth::NodeSpec& module, MsegView& view) {
    if (module.kind.code() != synth::NodeKindCode::FunctionGenerator) return false;
    // A kind without a count reads as 0 and fails the next test, so a filled view has at least one
    // segment.
    const std::size_t count = module.kind.count().value_or(0);
    if (count < 1 || count > kMsegMaxSegments) return false;
    const auto key = synth::parameter_catalog::key_of(module.kind);
    view.segments.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        MsegSegment& segment = view.segments[i];
        const auto index = static_cast<std::uint8_t>(i);
        const ParameterId time{ParameterCode::SegmentTime, index}, value{ParameterCode::SegmentValue, index},
            curve{ParameterCode::SegmentCurve, index};
        const auto d = parameter_value(module, time), v = parameter_value(module, value),
                   k = parameter_value(module, curve);
        // One invalid value rejects the whole node, because each segment starts from the level of
        // the one before it.
        if (!d || !v || !k) return false;
        segment = {*d,
                   *v,
                   *k,
                   synth::parameter_catalog::descriptor(key, time),
                   synth::parameter_catalog::descriptor(key, value),
                   synth::parameter_catalog::descriptor(key, curve)};
    }
    const struct {
        ParameterCode code;
        ParameterValue MsegView::*field;
    } scalars[] = {
        {ParameterCode::InitialValue, &MsegView::initial_value},
        {ParameterCode::TimeScale, &MsegView::time_scale},
        {ParameterCode::Gain, &MsegView::gain},
        {ParameterCode::Offset, &MsegView::offset},
        {ParameterCode::LoopMode, &MsegView::loop_mode},
        {ParameterCode::LoopStart, &MsegView::loop_start},
        {ParameterCode::LoopEnd, &MsegView::loop_end},
        {ParameterCode::SustainPoint, &MsegView::sustain_point},
        {ParameterCode::ReleaseStart, &MsegView::release_start},
        {ParameterCode::Retrigger, &MsegView::retrigger},
    };
    // These values are required too, even those that the drawing code here does not use.
    for (const auto& scalar : scalars) {
        const auto value = parameter_value(module, ParameterId{scalar.code});
        if (!value) return false;
        view.*scalar.field = *value;
    }
    view.kind = key;
    view.module = module.id.value;
    // Two separate precisions: this one decides how the curve shape is computed, the next which
    // precision an edited value must have. They can differ on the same node.
    view.binary64_curve = module.function_numerics == synth::Numerics::Binary64;
    view.binary64_values = module.parameters.precision() == synth::MapPrecision::Binary64;
    return true;
}

// Gives the shape factor at t between 0 and 1 along the segment, which callers use as start +
// shape * (target - start). In the binary32 case the curvature is narrowed first, so the plot uses
// the rounded value.
std::optional<double> MsegView::curve_point_is_finite(double t, const ParameterValue& curvature) const noexcept {
    const double k = widened(curvature);
    if (binary64_curve) return synth::exponential_curve_value(t, k);
    return synth::exponential_shape_value(t, static_cast<float>(k));
}

// A segment stores only its target, so it starts at the previous target, or at initial_value for
// index 0. Callers also rely on the nullopt as their bounds check before they index segments.
std::optional<double> MsegView::start_level(std::size_t index) const noexcept {
    if (index >= segments.size()) return std::nullopt;
    return widened(index == 0 ? initial_value : segments[index - 1].target);
}

std::optional<ViewRange> MsegView::segment_view_range(std::size_t index) const noexcept {
    const auto s = start_level(index);
    if (!s) return std::nullopt;
    const double d = widened(segments[index].duration), v = widened(segments[index].target);
    // Leaves a quarter of the duration free on the right, giving the end handle room to move: 200
    // becomes an axis of 250. A duration of zero has no scale of its own and gets 100.
    const double x_max = d > 0.0 ? 1.25 * d : 100.0;
    // fmin and fmax let a NaN give way to the other value.
    return ViewRange::padded(x_max, std::fmin(std::fmin(*s, v), 0.0), std::fmax(std::fmax(*s, v), 0.0));
}

std::optional<ViewRange> MsegView::overview_range() const noexcept {
    if (segments.empty()) return std::nullopt;
    double total = 0.0;
    double low = std::fmin(0.0, widened(initial_value)), high = std::fmax(0.0, widened(initial_value));
    for (const MsegSegment& segment : segments) {
        total += widened(segment.duration);
        low = std::fmin(low, widened(segment.target));
        high = std::fmax(high, widened(segment.target));
    }
    // The whole envelope needs only a small margin: durations 100 and 300 give an axis up to 420.
    return ViewRange::padded(total > 0.0 ? 1.05 * total : 100.0, low, high);
}

// Adds the points after a segment's start. The start itself must already be in the list, either
// from the caller or as the last point of the previous segment. On failure, points added so far
// remain and the callers clear them.
bool MsegView::append_segment_points(std::vector<gui::Pos2>& points, std::size_t index, gui::Rect rect,
                                     const ViewRange& range, double start_time) const {
    const auto s = start_level(index);
    if (!s) return false;
    const MsegSegment& segment = segments[index];
    const double d = widened(segment.duration), v = widened(segment.target);
    // A segment without duration is one point at the same time as its start, which draws a
    // vertical step.
    if (d == 0.0) {
        const auto at = range.to_screen(rect, start_time, v);
        if (!at) return false;
        points.push_back(*at);
        return true;
    }
    for (std::size_t f = 1; f <= kPointsPerSegment; ++f) {
        const double t = static_cast<double>(f) / static_cast<double>(kPointsPerSegment);
        double value = v;
        // The last sample takes the target directly instead of the computed shape, so the next
        // segment joins it without a rounding gap.
        if (f != kPointsPerSegment) {
            const auto shape = curve_point_is_finite(t, segment.curvature);
            if (!shape) return false;
            value = *s + *shape * (v - *s);
        }
        const auto at = range.to_screen(rect, start_time + t * d, value);
        if (!at) return false;
        points.push_back(*at);
    }
    return true;
}

bool MsegView::segment_curve_points(std::vector<gui::Pos2>& points, std::size_t index, gui::Rect rect,
                                    const ViewRange& range) const {
    // Time starts at 0 for the selected segment, unlike in envelope_points. On failure the list
    // comes back empty, never partly filled.
    points.clear();
    const auto s = start_level(index);
    const auto first = s ? range.to_screen(rect, 0.0, *s) : std::nullopt;
    if (!first) return false;
    points.push_back(*first);
    if (append_segment_points(points, index, rect, range, 0.0)) return true;
    points.clear();
    return false;
}

bool MsegView::envelope_points(std::vector<gui::Pos2>& points, gui::Rect rect, const ViewRange& range) const {
    points.clear();
    const auto first = range.to_screen(rect, 0.0, widened(initial_value));
    if (!first) return false;
    points.push_back(*first);
    double time = 0.0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!append_segment_points(points, i, rect, range, time)) {
            points.clear();
            return false;
        }
        // Each segment starts where the previous one ended, so the durations are summed along the
        // way.
        time += widened(segments[i].duration);
    }
    return true;
}

std::optional<MsegHandleLayout> MsegView::handle_layout(std::size_t index, gui::Rect inner,
                                                        const ViewRange& range) const noexcept {
    const auto s = start_level(index);
    if (!s) return std::nullopt;
    const MsegSegment& segment = segments[index];
    const double d = widened(segment.duration), v = widened(segment.target);
    const auto point = range.to_screen(inner, d, v);
    if (!point) return std::nullopt;
    // The square shares the end point's x and sits 10 below the inner rectangle, so it stays on
    // the time axis whatever the target is.
    MsegHandleLayout layout{*point, {point->x, inner.max.y + 10.0f}, {}, false};
    // With no duration or equal levels the curvature has no visible effect, so there is no
    // diamond. values_at depends on this, since it divides by target minus start.
    if (d > 0.0 && *s != v) {
        const auto shape = curve_point_is_finite(0.5, segment.curvature);
        if (!shape) return std::nullopt;
        const auto diamond = range.to_screen(inner, d / 2.0, *s + *shape * (v - *s));
        if (!diamond) return std::nullopt;
        layout.diamond = *diamond;
        // The diamond gives way when its box would cover part of another handle, as on a very
        // short or nearly flat segment.
        layout.diamond_shown =
            !handle_boxes_overlap(*diamond, layout.point) && !handle_boxes_overlap(*diamond, layout.square);
    }
    return layout;
}

// Calls `change` for each pending value that differs from the segment's;
// false (stopping) at one with the wrong precision or outside its record.
template <class OnChange>
bool each_segment_change(const MsegSegment& segment, bool binary64, const MsegPending& pending, OnChange&& change) {
    const struct {
        const std::optional<ParameterValue>& next;
        const ParameterValue& current;
        const synth::ParameterDescriptor* record;
    } rows[] = {{pending.duration, segment.duration, segment.duration_record},
                {pending.target, segment.target, segment.target_record},
                {pending.curvature, segment.curvature, segment.curvature_record}};
    for (const auto& row : rows) {
        if (!row.next) continue;
        // The precision must match that of the parameter map; an equal number in the other
        // precision is refused, not converted.
        if (row.record == nullptr || !same_precision(*row.next, binary64) ||
            !catalog_value_is_valid(*row.record, *row.next)) {
            return false;
        }
        // A pending value equal to the current one is valid but not reported. Earlier rows may
        // already have been reported when a later one fails, so the caller must discard what it
        // collected.
        if (value_differs(*row.next, row.current)) change(ParameterChange{row.record->parameter, *row.next});
    }
    return true;
}

// nullopt means that a value was invalid, while an empty list means that all were fine and nothing
// changed.
std::optional<std::vector<ParameterChange>> MsegView::segment_edits(std::size_t index,
                                                                    const MsegPending& pending) const {
    if (index >= segments.size()) return std::nullopt;
    std::vector<ParameterChange> changes;
    if (!each_segment_change(segments[index], binary64_values, pending,
                             [&](ParameterChange change) { changes.push_back(change); })) {
        return std::nullopt;
    }
    return changes;
}

// Makes the same walk with a callback that does nothing, so a drag cannot hold values that
// segment_edits would refuse against the same segment.
bool MsegView::segment_edits_valid(std::size_t index, const MsegPending& pending) const noexcept {
    return index < segments.size() &&
           each_segment_change(segments[index], binary64_values, pending, [](const ParameterChange&) {});
}

// Writes without checking: the values are expected to have passed segment_edits_valid, as those
// from values_at have. An index past the end is ignored, which covers a node that has lost
// segments.
void MsegView::apply_pending(std::size_t index, const MsegPending& pending) noexcept {
    if (index >= segments.size()) return;
    MsegSegment& segment = segments[index];
    if (pending.duration) segment.duration = *pending.duration;
    if (pending.target) segment.target = *pending.target;
    if (pending.curvature) segment.curvature = *pending.curvature;
}

// ---- Dragging ----

std::optional<MsegDrag> MsegDrag::start(const MsegView& view, std::size_t index, MsegHandle handle,
                                        const ViewRange& range, gui::Rect inner, gui::Pos2 pointer) {
    // A successful layout also proves that inner has a positive width and height, which values_at
    // later divides by.
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return std::nullopt;
    const auto layout = view.handle_layout(index, inner, range);
    if (!layout) return std::nullopt;
    if (handle == MsegHandle::Diamond && !layout->diamond_shown) return std::nullopt;
    return MsegDrag{view, index, range, inner, pointer, handle};
}

// Computes values from the distance between pointer and origin. The square changes duration, the
// point duration and target, the diamond curvature. An axis that has not moved leaves its member
// empty, so that parameter is not touched.
std::optional<MsegPending> MsegDrag::values_at(gui::Pos2 pointer) const {
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return std::nullopt;
    if (segment >= view.segments.size()) return std::nullopt;
    const MsegSegment& seg = view.segments[segment];
    const double dx = static_cast<double>(pointer.x) - static_cast<double>(origin.x);
    const double dy = static_cast<double>(pointer.y) - static_cast<double>(origin.y);
    const double width = static_cast<double>(inner.max.x) - static_cast<double>(inner.min.x);
    const double height = static_cast<double>(inner.max.y) - static_cast<double>(inner.min.y);
    const bool binary64 = view.binary64_values;
    MsegPending pending;
    if (handle != MsegHandle::Diamond && dx != 0.0) {
        if (seg.duration_record == nullptr) return std::nullopt;
        // Converts pixels to time by the scale of the plot. With an axis of 250 across 500 pixels,
        // moving 40 to the right adds 20, so 200 becomes 220.
        pending.duration = clamp_to_catalog_range(*seg.duration_record, binary64,
                                                  widened(seg.duration) + dx * (range.x_max - range.x_min) / width);
        if (!pending.duration) return std::nullopt;
    }
    if (handle == MsegHandle::Point && dy != 0.0) {
        if (seg.target_record == nullptr) return std::nullopt;
        // Subtracted because moving up makes dy negative and should raise the target.
        pending.target = clamp_to_catalog_range(*seg.target_record, binary64,
                                                widened(seg.target) - dy * (range.y_max - range.y_min) / height);
        if (!pending.target) return std::nullopt;
    }
    if (handle == MsegHandle::Diamond && dy != 0.0) {
        const auto s = view.start_level(segment);
        if (!s || seg.curvature_record == nullptr) return std::nullopt;
        const double v = widened(seg.target);
        const auto shape = [&](double k) {
            return view.curve_point_is_finite(0.5, in_precision(k, view.binary64_curve));
        };
        const auto mid_shape = view.curve_point_is_finite(0.5, seg.curvature);
        if (!mid_shape) return std::nullopt;
        // The level now shown at half time, where the diamond sits. Moving it by h asks for the
        // curvature whose midpoint is m - h.
        const double m = *s + *mid_shape * (v - *s);
        const double h = dy * (range.y_max - range.y_min) / height;
        // A shift too small to alter m in double precision is treated as no movement.
        if (m - h != m) {
            const double k_min = seg.curvature_record->minimum, k_max = seg.curvature_record->maximum;
            const auto low_end = shape(k_max), high_end = shape(k_min);
            if (!low_end || !high_end) return std::nullopt;
            // Turns the wanted level back into a shape factor. From 0 to 1 with m 0.5 and h 0.1
            // this gives 0.4; from 1 to 0 it gives 0.6, so falling segments need no case of their
            // own.
            const double wanted = (m - h - *s) / (v - *s);
            if (std::isnan(wanted)) return std::nullopt;
            // The search relies on the midpoint shape falling as curvature rises, so k_max gives
            // the low end. A level out of reach settles at the nearer end.
            const double y = std::clamp(wanted, *low_end, *high_end);
            double p = k_min, o = k_max;
            // Bisection with p on the side where the shape is too high and o on the side where it
            // is at or below y. Each round halves the gap, and 64 is the upper limit.
            for (int round = 0; round < 64; ++round) {
                double q = (p + o) / 2.0;
                // Tries only curvatures that a binary32 curve can tell apart; otherwise the
                // halving would go on between two neighbouring floats with the same shape.
                if (!view.binary64_curve) q = static_cast<double>(static_cast<float>(q));
                // The midpoint has fallen on an end, so no representable value is left between
                // them.
                if (q == p || q == o) break;
                const auto at = shape(q);
                if (!at) return std::nullopt;
                if (*at <= y) {
                    o = q;
                } else {
                    p = q;
                }
            }
            const auto at_p = shape(p), at_o = shape(o);
            if (!at_p || !at_o) return std::nullopt;
            // Of the two neighbours the one nearer to the wanted shape wins, with p taking a tie.
            // The result is stored in the precision of the parameter map, which may differ from
            // the curve's.
            pending.curvature = in_precision(std::fabs(*at_p - y) <= std::fabs(*at_o - y) ? p : o, binary64);
        }
    }
    // Clamping does not cover discrete steps or rounding on conversion, so the finished values are
    // checked once more. On nullopt the editor drops the drag.
    if (!view.segment_edits_valid(segment, pending)) return std::nullopt;
    return pending;
}

}  // namespace orrin::vale::workbench
