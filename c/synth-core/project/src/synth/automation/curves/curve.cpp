/*
 * Evaluates automation lanes and samples them into timed values. A segment runs from one point up
 * to, but not including, the next, so a point shared by two segments is emitted once and the last
 * point is emitted on its own. lane_command_count and emit_lane share steps_of, which keeps the
 * predicted count equal to what a full emission produces. lane_value_at answers with the sampled,
 * held value, whereas segment_value_at gives the unquantised curve.
 */
#include "orrin/synth/automation/curves/curve.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/saturating.hpp"

namespace orrin::synth {
namespace {

// The ramp between two values at t (0 < t < 1) in binary64, kept inside the
// closed range between them and rounded to the lane's precision.
MappingValue ramp(const AutomationPoint& a, const AutomationPoint& b, double t) noexcept {
    // The exponential form interpolates logarithms: halfway from 100 to 400 it gives 200, where
    // the linear form gives 250.
    const double x = a.value.widened();
    const double y = b.value.widened();
    const double v = a.curve == AutomationCurve::Exponential ? math::exp((1.0 - t) * math::log(x) + t * math::log(y))
                                                             : (1.0 - t) * x + t * y;
    // Rounding in exp and log can land just outside the endpoints. Narrowing after the clamp
    // cannot leave the range again, since the endpoints of a binary32 lane are binary32 values
    // themselves.
    const double clamped = std::clamp(v, std::min(x, y), std::max(x, y));
    if (a.value.is_binary64()) return MappingValue::binary64(clamped);
    return MappingValue::binary32(static_cast<float>(clamped));
}

bool valid_segment(const AutomationPoint& a, const AutomationPoint& b) noexcept {
    const double x = a.value.widened();
    const double y = b.value.widened();
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // Strictly increasing frames keep the unsigned differences from wrapping and the divisor of t
    // above zero.
    if (a.value.precision() != b.value.precision() || a.frame >= b.frame) return false;
    return a.curve != AutomationCurve::Exponential || (x > 0.0 && y > 0.0);
}

std::uint64_t steps_of(const AutomationPoint& a, const AutomationPoint& b, std::uint32_t quantum) noexcept {
    if (a.curve == AutomationCurve::Step) return 1;
    check(quantum != 0, "automation ramp needs a quantum of at least one frame");
    return (b.frame - a.frame - 1) / quantum + 1;
}

}  // namespace

std::optional<MappingValue> segment_value_at(const AutomationPoint& a, const AutomationPoint& b,
                                             std::uint64_t frame) noexcept {
    if (!valid_segment(a, b) || frame < a.frame || frame > b.frame) return std::nullopt;
    if (frame == a.frame) return a.value;
    if (frame == b.frame) return b.value;
    // Returning the stored value for equal endpoints avoids the rounding of a ramp that goes
    // nowhere.
    if (a.curve == AutomationCurve::Step || identical(a.value, b.value)) return a.value;
    const double t = static_cast<double>(frame - a.frame) / static_cast<double>(b.frame - a.frame);
    return ramp(a, b, t);
}

std::optional<MappingValue> lane_value_at(std::span<const AutomationPoint> points, std::uint32_t quantum,
                                          std::uint64_t frame) noexcept {
    const auto after = std::upper_bound(points.begin(), points.end(), frame,
                                        [](std::uint64_t f, const AutomationPoint& p) { return f < p.frame; });
    const std::size_t c = static_cast<std::size_t>(after - points.begin());
    // An empty lane has c == 0 and leaves here, before back() is evaluated.
    if (c == 0 || frame > points.back().frame) return std::nullopt;
    if (c == points.size()) return points.back().value;
    const AutomationPoint& a = points[c - 1];
    const AutomationPoint& b = points[c];
    if (a.curve == AutomationCurve::Step) return a.value;
    check(quantum != 0, "automation ramp needs a quantum of at least one frame");
    // Moves the frame back to the last sampled one, so the result matches the command in force.
    // From a point at frame 1000 with quantum 32, frame 1050 is evaluated at 1032.
    return segment_value_at(a, b, frame - (frame - a.frame) % quantum);
}

// Starts at 1 for the final point and saturates instead of wrapping. Frames must already be
// strictly increasing, as nothing is validated here.
std::uint64_t lane_command_count(std::span<const AutomationPoint> points, std::uint32_t quantum) noexcept {
    std::uint64_t count = 1;
    for (std::size_t i = 1; i < points.size(); ++i) {
        count = saturating_add(count, steps_of(points[i - 1], points[i], quantum));
    }
    return count;
}

bool emit_lane(std::span<const AutomationPoint> points, std::uint32_t quantum,
               FunctionRef<bool(std::uint64_t, MappingValue)> sink) {
    check(!points.empty(), "validated nonempty lane");
    for (std::size_t i = 1; i < points.size(); ++i) {
        const AutomationPoint& a = points[i - 1];
        const AutomationPoint& b = points[i];
        check(valid_segment(a, b), "validated segment");
        const std::uint64_t m = steps_of(a, b, quantum);
        const bool flat = identical(a.value, b.value);
        const double span = static_cast<double>(b.frame - a.frame);
        for (std::uint64_t k = 0; k < m; ++k) {
            const std::uint64_t offset = k * quantum;
            // The first sample is the point's exact value, and ramp only sees t above 0.
            const MappingValue v = k == 0 || flat ? a.value : ramp(a, b, static_cast<double>(offset) / span);
            if (!sink(a.frame + offset, v)) return false;
        }
    }
    return sink(points.back().frame, points.back().value);
}

}  // namespace orrin::synth
