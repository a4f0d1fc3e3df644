/*
 * Holds the limits that automation lanes must meet whatever project they belong to, and answers a
 * control's range, label and unit from its descriptor. check_global_lanes and check_structure
 * judge lanes alone and stop at the first fault, while check_lane_values needs a resolved
 * descriptor and a sample rate. LaneIntervals groups lane spans by control and answers overlap and
 * coverage queries. baking_order and automation_document_version derive the bake sequence and the
 * file version from the lanes' targets and values.
 */
#include "orrin/synth/automation/document/checks.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "orrin/base/saturating.hpp"
#include "orrin/synth/automation/admission.hpp"
#include "orrin/synth/automation/curves/curve.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint8_t kPlayModeIndex = 6;

// Gives null for an index past the table, so the cast to GlobalControl runs on in-range values
// only.
const ControlLaw* law_of(std::uint32_t index) noexcept {
    if (index >= kGlobalControlCount) return nullptr;
    return &ControlLaw::of(static_cast<GlobalControl>(index));
}

}  // namespace

// A macro has no row or law behind it, so its range is the constants 0 to 1. The Global case
// leaves the switch and reads law_, as would an added Kind without a case of its own.
double ControlDescriptor::minimum() const noexcept {
    switch (kind_) {
        case Kind::Macro: return 0.0;
        case Kind::Parameter: return parameter_->minimum;
        case Kind::Global: break;
    }
    return law_->minimum;
}

std::string_view ControlDescriptor::label() const noexcept {
    switch (kind_) {
        case Kind::Macro: return "Macro value";
        case Kind::Parameter: return parameter_->label;
        case Kind::Global: break;
    }
    return law_->label;
}

// A parameter's upper bound can depend on the sample rate through capped_maximum; macros and
// globals ignore the argument.
double ControlDescriptor::maximum_at_rate(float sample_rate) const noexcept {
    switch (kind_) {
        case Kind::Macro: return 1.0;
        case Kind::Parameter: return parameter_->capped_maximum(sample_rate);
        case Kind::Global: break;
    }
    return law_->maximum;
}

bool ControlDescriptor::whole_values_only() const noexcept {
    switch (kind_) {
        case Kind::Macro: return false;
        case Kind::Parameter: return parameter_->scale == ParameterScale::Discrete;
        case Kind::Global: break;
    }
    return law_->scale == ControlLaw::kDiscrete;
}

// The parameter's unit number indexes kUnits, so the table must keep the enum's order. A number
// past the twelve entries, a macro, or a global law with an empty unit gives "linear".
std::string_view control_unit_label(const ControlDescriptor& control) noexcept {
    static constexpr std::string_view kUnits[] = {"Hz",  "ms",    "st", "cent",   "linear", "cycles",
                                                  "rad", "count", "dB", "dB/oct", "Q",      "units/s"};
    switch (control.kind_) {
        case ControlDescriptor::Kind::Macro: break;
        case ControlDescriptor::Kind::Parameter: {
            const auto index = static_cast<std::size_t>(control.parameter_->unit);
            return index < std::size(kUnits) ? kUnits[index] : "linear";
        }
        case ControlDescriptor::Kind::Global:
            if (!control.law_->unit.empty()) return control.law_->unit;
            break;
    }
    return "linear";
}

double parameter_maximum_at_rate(const ControlDescriptor& descriptor, float sample_rate) noexcept {
    return descriptor.maximum_at_rate(sample_rate);
}

// A discrete control demands Step on its points as well as whole values, since a ramp from 1 to 3
// would pass through 1.5. An empty lane passes here; check_structure is what refuses it.
Status<AutomationError> check_lane_values(const ControlDescriptor& descriptor, MapPrecision target_precision,
                                          std::span<const AutomationPoint> points, std::uint32_t sample_rate) noexcept {
    const double minimum = descriptor.minimum();
    const double maximum = descriptor.maximum_at_rate(static_cast<float>(sample_rate));
    const bool whole_only = descriptor.whole_values_only();
    for (const AutomationPoint& p : points) {
        const bool fits = p.value.precision() == target_precision &&
                          within_value_law(p.value.widened(), minimum, maximum, whole_only) &&
                          (!whole_only || p.curve == AutomationCurve::Step);
        if (!fits) return fail(AutomationError::InvalidValue);
    }
    return {};
}

// Needs no project, since a global control's law follows from its index. Index 6 gets the same
// TargetUnavailable as an index past the table.
Status<AutomationError> check_global_lanes(std::span<const AutomationLane> lanes) noexcept {
    for (const AutomationLane& lane : lanes) {
        if (!lane.target.is_global()) continue;
        const ControlLaw* law = lane.target.id == kPlayModeIndex ? nullptr : law_of(lane.target.id);
        if (law == nullptr) return fail(AutomationError::TargetUnavailable);
        const bool whole_only = law->scale == ControlLaw::kDiscrete;
        for (const AutomationPoint& p : lane.points) {
            // A binary64 value on a binary32 row, or a binary32 one on the binary64 row, is refused.
            if (p.value.is_binary64() != law->binary64) return fail(AutomationError::InvalidValue);
            if (whole_only && p.curve != AutomationCurve::Step) return fail(AutomationError::InvalidValue);
            if (!law->admits(p.value.widened())) return fail(AutomationError::InvalidValue);
        }
    }
    return {};
}

Status<AutomationError> check_structure(std::span<const AutomationLane> lanes, std::uint32_t quantum) noexcept {
    if (quantum == 0) return fail(AutomationError::InvalidPolicy);
    if (lanes.size() > kMaxAutomationLanes) return fail(AutomationError::TooLarge);
    std::uint64_t points = 0;
    std::uint64_t commands = 0;
    for (const AutomationLane& lane : lanes) {
        // The sum saturates instead of wrapping, so a huge total cannot come round to a small
        // number and pass the limit.
        points = saturating_add(points, lane.points.size());
        if (points > kMaxAutomationPoints) return fail(AutomationError::TooLarge);
        // Must come before back() below, which has nothing to return on an empty vector.
        if (lane.points.empty()) return fail(AutomationError::InvalidPoints);
        for (std::size_t i = 0; i < lane.points.size(); ++i) {
            const AutomationPoint& p = lane.points[i];
            if (!std::isfinite(p.value.widened())) return fail(AutomationError::InvalidPoints);
            if (i > 0) {
                const AutomationPoint& before = lane.points[i - 1];
                // Frames must strictly rise, so 10, 10 is refused like 10, 9, and a lane keeps one
                // precision throughout. LaneIntervals and check_lane take the first and last
                // points as the lane's span and depend on this order.
                if (p.frame <= before.frame || p.value.precision() != before.value.precision()) {
                    return fail(AutomationError::InvalidPoints);
                }
            }
        }
        if (lane.points.back().curve != AutomationCurve::Step) return fail(AutomationError::InvalidPoints);
        if (lane.target.is_macro()) {
            for (const AutomationPoint& p : lane.points) {
                const double v = p.value.widened();
                if (!(v >= 0.0 && v <= 1.0)) return fail(AutomationError::InvalidValue);
            }
        }
        // An exponential segment needs both ends above zero, since it moves by ratio: 0.5 to 2.0
        // passes, 0.0 to 2.0 does not. The curve belongs to the point that starts the segment.
        for (std::size_t i = 1; i < lane.points.size(); ++i) {
            const AutomationPoint& a = lane.points[i - 1];
            if (a.curve == AutomationCurve::Exponential &&
                !(a.value.widened() > 0.0 && lane.points[i].value.widened() > 0.0)) {
                return fail(AutomationError::InvalidValue);
            }
        }
        // Commands are counted from the points and the quantum, so an oversized set of lanes fails
        // before it is baked.
        commands = saturating_add(commands, lane_command_count(lane.points, quantum));
        if (commands > kMaxBakedCommands) return fail(AutomationError::TooLarge);
    }
    return {};
}

namespace {

// Global controls that must bake before the others of their frame: the glide
// law picks which glide pair applies, the override decides whether the
// reference frequency counts.
int global_rank(std::uint32_t index) noexcept {
    if (index == 11) return 0;
    if (index == 18) return 1;
    return 2;
}

}  // namespace

// Track and generation decide first, then the control as cmp_control sees it. Targets that differ
// merely in an index their parameter does not use share one map entry and are tested against each
// other.
bool LaneIntervals::Less::operator()(const AutomationTarget& a, const AutomationTarget& b) const noexcept {
    const auto head = std::tie(a.track, a.generation) <=> std::tie(b.track, b.generation);
    if (head != 0) return head < 0;
    return AutomationTarget::cmp_control(a, b) < 0;
}

LaneIntervals::LaneIntervals(std::span<const AutomationLane> lanes) {
    for (const AutomationLane& lane : lanes) {
        if (lane.points.empty()) continue;
        // Both end frames belong to the interval: a lane with one point at frame 40 becomes 40 to
        // 40.
        intervals_[lane.target].emplace_back(lane.points.front().frame, lane.points.back().frame);
    }
    for (auto& [key, list] : intervals_) std::stable_sort(list.begin(), list.end());
}

Status<AutomationError> LaneIntervals::check_overlaps() const {
    for (const auto& [key, list] : intervals_) {
        // Neighbours are enough after the constructor's sort, because intervals that all end
        // before the next one starts cannot meet further apart. Ends are inclusive, so 0 to 100
        // overlaps 100 to 200 but not 101 to 200.
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (list[i - 1].second >= list[i].first) return fail(AutomationError::Overlap);
        }
    }
    return {};
}

// Judges by a single interval, which requires that check_overlaps would pass. With 0 to 100 and 10
// to 20 both stored, frame 50 would be tested against 10 to 20 alone.
bool LaneIntervals::covers(const AutomationTarget& control, std::uint64_t frame) const {
    const auto found = intervals_.find(control);
    if (found == intervals_.end()) return false;
    const auto& list = found->second;
    // The last interval starting at or before the frame.
    const auto after = std::upper_bound(list.begin(), list.end(), frame,
                                        [](std::uint64_t f, const Interval& i) { return f < i.first; });
    return after != list.begin() && std::prev(after)->second >= frame;
}

Status<AutomationError> check_lane_overlaps(std::span<const AutomationLane> lanes) {
    return LaneIntervals(lanes).check_overlaps();
}

// Reorders global lanes among the positions that global lanes already hold; parameter and macro
// lanes stay where they are. For a parameter lane followed by globals 18, 3 and 11 of one
// generation, the sorted globals are 11, 18, 3 and the result is 0, 3, 1, 2.
std::vector<std::size_t> baking_order(std::span<const AutomationLane> lanes) {
    std::vector<std::size_t> order(lanes.size());
    std::vector<std::size_t> global;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        order[i] = i;
        if (lanes[i].target.is_global()) global.push_back(i);
    }
    std::vector<std::size_t> sorted = global;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
        const AutomationTarget& x = lanes[a].target;
        const AutomationTarget& y = lanes[b].target;
        return std::tuple(x.track, x.generation, global_rank(x.id), x.id) <
               std::tuple(y.track, y.generation, global_rank(y.id), y.id);
    });
    for (std::size_t k = 0; k < global.size(); ++k) order[global[k]] = sorted[k];
    return order;
}

// Tested from the highest version down, because a higher version keeps the fields of the lower
// ones: 2 brings the precision byte, 3 the target tag, 4 the global tag. A lone binary64 parameter
// lane gives 2, and adding a macro lane gives 3.
std::uint32_t automation_document_version(std::span<const AutomationLane> lanes) noexcept {
    const auto any = [&](auto test) { return std::any_of(lanes.begin(), lanes.end(), test); };
    if (any([](const AutomationLane& l) { return l.target.is_global(); })) return 4;
    if (any([](const AutomationLane& l) { return l.target.is_macro(); })) return 3;
    const bool wide = any([](const AutomationLane& l) {
        return std::any_of(l.points.begin(), l.points.end(),
                           [](const AutomationPoint& p) { return p.value.is_binary64(); });
    });
    return wide ? 2 : 1;
}

}  // namespace orrin::synth
