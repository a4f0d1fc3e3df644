/*
 * Edits the points of one automation lane and turns them into numbers a plot can draw. Points stay
 * as user text in LaneDraft: each operation parses what it needs with parse_point and writes
 * results back through write_point_text, so half-typed text can sit beside valid points.
 * lane_preview caches the parsed lane and rebuilds it only while preview_stale is set. drag_to
 * sets that flag itself, but add_point and remove_point do not, so mark_points_edited has to
 * follow them. A drag starts with begin_drag, which stores the limits that drag_to checks on each
 * move.
 */
#include "orrin/vale/views/automation/points/selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/vale/state/tempo_form.hpp"

namespace orrin::vale::views {

namespace {

// Compares b with the room left above a, because testing a + b directly would wrap first. With a
// at the maximum and b = 1 the room is 0, so the maximum comes back.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The index is not checked, so it must be below points.size(). Text that does not parse gives
// nullopt.
std::optional<std::uint64_t> point_frame(const LaneDraft& lane, std::size_t index) {
    auto parsed = parse_point(lane.points[index], lane.binary64);
    if (!parsed) return std::nullopt;
    return parsed->frame;
}

// The frames point `index` may take: strictly between its neighbours.
std::optional<std::pair<std::uint64_t, std::uint64_t>> drag_bounds(const LaneDraft& lane, std::size_t index,
                                                                   LaneRange range) {
    // The lane range limits only a side that has no neighbour. Neighbours at 100 and 200 give 101
    // to 199, while neighbours at 100 and 101 give the inverted pair 101 and 100, which begin_drag
    // rejects.
    std::uint64_t lower = range.first;
    std::uint64_t upper = range.last;
    if (index > 0) {
        const auto previous = point_frame(lane, index - 1);
        if (!previous) return std::nullopt;
        lower = saturating_add(*previous, 1);
    }
    if (index + 1 < lane.points.size()) {
        const auto next = point_frame(lane, index + 1);
        // A next point at frame 0 leaves no earlier frame, and subtracting 1 from it would wrap to
        // the largest frame.
        if (!next || *next == 0) return std::nullopt;
        upper = *next - 1;
    }
    return std::pair{lower, upper};
}

}  // namespace

std::string_view curve_name(std::uint8_t curve) noexcept {
    if (curve == 1) return "Linear";
    return curve == 2 ? "Exponential" : "Step";
}

// Empty when the target has no fixed list to choose from. The id is tested against 0xFF before the
// cast, since 0x101 would otherwise be cut to 1 and find the wrong control.
std::span<const synth::ControlChoice> value_choices(const synth::AutomationTarget& target) noexcept {
    if (!target.is_global() || target.id > 0xFF) return {};
    const auto control = synth::global_control(static_cast<std::uint8_t>(target.id));
    if (!control) return {};
    return synth::ControlLaw::of(*control).choices;
}

// Matches by exact equality, so a number lying between two choices is reported as invalid with the
// user's own text instead of snapping to the nearest label.
std::string choice_closed_text(std::span<const synth::ControlChoice> choices, const DraftPoint& point, bool binary64) {
    if (const auto parsed = parse_point(point, binary64)) {
        const double value = point_value(*parsed);
        for (const synth::ControlChoice& choice : choices) {
            if (choice.value == value) return std::string(choice.label);
        }
    }
    return "Invalid choice: " + point.value;
}

// A generation without an end of its own runs to the end of the project.
std::optional<LaneRange> lane_frame_range(const synth::AutomationTargetIndex& index,
                                          const synth::AutomationTarget& target) {
    const auto span = synth::generation_span(index, target);
    if (!span) return std::nullopt;
    return LaneRange{span->start_frame, span->has_end ? span->end_frame : span->project_end_frame};
}

// Unreadable text falls back to the default step. Zero is raised to 1, because add_point refuses a
// step that does not move past the last point.
std::uint32_t add_point_step(std::string_view quantum_text) noexcept {
    const auto step = app::parse_frame_count(quantum_text);
    if (!step) return kDefaultPointStep;
    return std::max<std::uint32_t>(*step, 1);
}

// Appends a point that repeats the last value one step later, and selects it. With the last point
// at 900, a step of 200 and a range end of 1000, the new point lands on 1000 and the next call
// returns false. An empty lane is refused because there is no value to repeat.
bool add_point(LaneDraft& lane, std::uint64_t range_end, std::uint32_t step) {
    if (lane.points.empty() || lane.points.size() >= kMaxDraftPoints) return false;
    const auto last = parse_point(lane.points.back(), lane.binary64);
    if (!last) return false;
    const std::uint64_t frame = std::min(saturating_add(last->frame, step), range_end);
    if (frame <= last->frame) return false;
    lane.points.push_back(write_point_text({frame, last->value, synth::AutomationCurve::Step}));
    lane.selected_point = lane.points.size() - 1;
    return true;
}

// Keeps at least one point in the lane, which also makes size() - 1 valid after the erase. The
// selection is clamped first in case it lies past the end, and afterwards stays on the same index
// or moves to the new last point.
bool remove_point(LaneDraft& lane) {
    if (lane.points.size() < 2) return false;
    const std::size_t at = std::min(lane.selected_point, lane.points.size() - 1);
    lane.points.erase(lane.points.begin() + static_cast<std::ptrdiff_t>(at));
    lane.selected_point = std::min(at, lane.points.size() - 1);
    // The last point has no segment after it, so a curve it had while it was an inner point is
    // reset.
    lane.points.back().curve = synth::AutomationCurve::Step;
    return true;
}

// Setting keep_points_on_retarget makes retarget convert these points for a new target instead of
// replacing them with a fresh lane. The unapplied flag is set and the error cleared even when no
// lane is open.
void mark_points_edited(AutomationEditorState& editor) {
    if (editor.lane) {
        editor.lane->preview_stale = true;
        editor.lane->keep_points_on_retarget = true;
        if (!editor.lane->points.empty()) {
            editor.lane->selected_point = std::min(editor.lane->selected_point, editor.lane->points.size() - 1);
        }
    }
    editor.unapplied_changes = true;
    editor.error.reset();
}

// Gives all points or none: one unreadable, non-finite or out-of-order point drops the whole
// preview. The flag is cleared before parsing, so a failure is cached too and costs nothing until
// the next edit. The reference is to the lane's own cache, which a later rebuild overwrites.
const std::optional<std::vector<synth::AutomationPoint>>& lane_preview(LaneDraft& lane) {
    if (!lane.preview_stale) return lane.preview;
    lane.preview_stale = false;
    lane.preview.emplace();
    lane.preview->reserve(lane.points.size());
    for (const DraftPoint& text : lane.points) {
        auto point = parse_point(text, lane.binary64);
        if (!point || !std::isfinite(point_value(*point)) ||
            (!lane.preview->empty() && point->frame <= lane.preview->back().frame)) {
            lane.preview.reset();
            break;
        }
        lane.preview->push_back(*point);
    }
    if (lane.preview && lane.preview->empty()) lane.preview.reset();
    return lane.preview;
}

double point_value(const synth::AutomationPoint& point) noexcept {
    return point.value.is_binary64() ? point.value.binary64_value() : static_cast<double>(point.value.binary32_value());
}

// From value 1 at frame 0 to value 4 at frame 100, frame 50 gives 2.5 on a linear segment and 1 *
// 4^0.5 = 2 on an exponential one.
double segment_value(const synth::AutomationPoint& from, const synth::AutomationPoint& to,
                     std::uint64_t frame) noexcept {
    const double a = point_value(from);
    const double b = point_value(to);
    // Also keeps the unsigned subtractions below from wrapping and the division from having a zero
    // divisor.
    if (from.curve == synth::AutomationCurve::Step || to.frame <= from.frame || frame <= from.frame) return a;
    if (frame >= to.frame) return b;
    const double t = static_cast<double>(frame - from.frame) / static_cast<double>(to.frame - from.frame);
    double value = a + (b - a) * t;
    // The ratio needs two positive ends; with a zero or negative end the linear value stands.
    if (from.curve == synth::AutomationCurve::Exponential && a > 0.0 && b > 0.0) value = a * std::pow(b / a, t);
    // Rounding in the formulas could push a result slightly past an end value.
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// Returns how many different segments were interpolated, not how many samples were written. Points
// must be in ascending frame order, since the segment index only moves forward. With points at 0
// and 50, range 0 to 100 and five samples, frames 0 and 25 are interpolated, 50, 75 and 100 hold
// the last value, and the result is 1.
std::size_t sample_lane(std::span<const synth::AutomationPoint> points, LaneRange range, std::span<double> out) {
    if (out.empty() || points.empty()) {
        std::fill(out.begin(), out.end(), points.empty() ? 0.0 : point_value(points.front()));
        return 0;
    }
    std::size_t segment = 0;  // points[segment] is the last point at or before the sample
    std::size_t evaluated = 0;
    // No segment has this index, so the first one interpolated is counted.
    std::size_t counted = std::numeric_limits<std::size_t>::max();
    // A reversed range gives a span of 0 instead of wrapping.
    const double span = static_cast<double>(range.last - std::min(range.first, range.last));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = out.size() == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(out.size() - 1);
        const std::uint64_t frame = range.first + static_cast<std::uint64_t>(std::llround(t * span));
        while (segment + 1 < points.size() && points[segment + 1].frame <= frame) ++segment;
        if (frame < points.front().frame || segment + 1 == points.size()) {
            out[i] = frame < points.front().frame ? point_value(points.front()) : point_value(points[segment]);
            continue;
        }
        if (counted != segment) {
            counted = segment;
            ++evaluated;
        }
        out[i] = segment_value(points[segment], points[segment + 1], frame);
    }
    return evaluated;
}

// An empty or inverted axis and a non-finite value all map to 0. On an axis from -10 to 30, value
// 0 sits at 0.25, and value_at(0.25) leads back to 0.
double ValueAxis::position(double value) const noexcept {
    if (!(maximum > minimum) || !std::isfinite(value)) return 0.0;
    return std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
}

double ValueAxis::value_at(double p) const noexcept { return minimum + std::clamp(p, 0.0, 1.0) * (maximum - minimum); }

// The point is selected even when the drag cannot start, for instance because its text or a
// neighbour's does not parse.
bool begin_drag(LaneDraft& lane, std::size_t index, LaneRange range) {
    if (index >= lane.points.size()) return false;
    auto point = parse_point(lane.points[index], lane.binary64);
    const auto bounds = drag_bounds(lane, index, range);
    lane.selected_point = index;
    if (!point || !bounds || bounds->first > bounds->second) return false;
    lane.drag = PointDrag{index, *point, {range.first, range.last}, bounds->first, bounds->second};
    return true;
}

// Returns true only when new text was written to the point.
bool drag_to(LaneDraft& lane, std::optional<std::pair<float, float>> previous, std::pair<float, float> pointer,
             PlotArea area, ValueAxis axis) {
    if (!lane.drag) return false;
    PointDrag& drag = *lane.drag;
    const LaneRange range{drag.range.first, drag.range.second};
    const auto bounds = drag.index < lane.points.size() ? drag_bounds(lane, drag.index, range) : std::nullopt;
    // Different limits mean a neighbour was edited or the list changed since begin_drag, so the
    // stored index may no longer fit and the drag ends.
    if (!bounds || *bounds != std::pair{drag.lower, drag.upper}) {
        lane.drag.reset();
        return false;
    }
    const auto [x, y] = pointer;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // The axes are handled apart so that a purely vertical move does not round the frame again,
    // and a horizontal one leaves the value alone. Without a previous position both count as
    // moved.
    const bool x_moved = !previous || previous->first != x;
    const bool y_moved = !previous || previous->second != y;
    if (x_moved && area.x1 > area.x0) {
        const double t =
            std::clamp(static_cast<double>(x - area.x0) / static_cast<double>(area.x1 - area.x0), 0.0, 1.0);
        const double offset = std::round(t * static_cast<double>(range.last - std::min(range.first, range.last)));
        const std::uint64_t frame = saturating_add(range.first, static_cast<std::uint64_t>(offset));
        drag.point.frame = std::clamp(frame, drag.lower, drag.upper);
    }
    if (y_moved && area.y1 > area.y0) {
        // Screen y grows downwards, so y1 is the bottom edge and maps to the axis minimum.
        const double p =
            std::clamp(static_cast<double>(area.y1 - y) / static_cast<double>(area.y1 - area.y0), 0.0, 1.0);
        const double value = axis.value_at(lane.binary64 ? p : static_cast<double>(static_cast<float>(p)));
        drag.point.value = lane.binary64 ? synth::MappingValue::binary64(value)
                                         : synth::MappingValue::binary32(static_cast<float>(value));
    }
    if (!x_moved && !y_moved) return false;
    // Only frame and value are copied back, which leaves the curve in the draft as it is.
    const DraftPoint written = write_point_text(drag.point);
    DraftPoint& target = lane.points[drag.index];
    target.frame = written.frame;
    target.value = written.value;
    lane.preview_stale = true;
    return true;
}

}  // namespace orrin::vale::views
