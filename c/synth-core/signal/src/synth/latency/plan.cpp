/*
 * Decides how a delay from latency up to target is carried out and how much history it needs. No
 * difference leaves the plan at its defaults, a whole difference needs that many frames, and a
 * fractional one splits into a ring delay plus an interpolating filter.
 */
#include "orrin/synth/latency/plan.hpp"

#include <cmath>

#include "orrin/dsp/delay/fractional.hpp"

namespace orrin::synth {
namespace {

// The history's byte size (frames x 8) must stay addressable.
constexpr std::uint64_t kMaxHistoryFrames = std::uint64_t{1} << 60;

// Casting a float of 2^64 or more to a 64-bit integer is undefined, so it is pinned to the
// maximum, which the history limit in create then refuses.
std::uint64_t saturating_frames(float whole) noexcept {
    return whole >= 18446744073709551616.0f ? UINT64_MAX : static_cast<std::uint64_t>(whole);
}

}  // namespace

Result<LatencyPlan, dsp::StorageLayoutError> LatencyPlan::create(float latency, float target) noexcept {
    using dsp::StorageLayoutError;
    if (!std::isfinite(latency) || latency < 0.0f || latency > kMaxInstrumentLatency || !std::isfinite(target) ||
        latency > target) {
        return fail(StorageLayoutError::InvalidShape);
    }
    LatencyPlan plan;
    plan.latency = latency;
    plan.delay = target - latency;
    if (!(plan.delay > 0.0f)) return plan;
    const std::uint64_t whole = saturating_frames(std::floor(plan.delay));
    const float fraction = plan.delay - std::trunc(plan.delay);
    if (fraction == 0.0f) {
        plan.mode = LatencyMode::Whole;
        plan.history_frames = whole;
    } else {
        if (whole < kMinFractionalDelay) return fail(StorageLayoutError::InvalidShape);
        plan.mode = LatencyMode::Fractional;
        plan.fraction = fraction;
        // The filter adds its own latency, so the ring supplies only the rest. The minimum tested
        // above must be no smaller than that latency, or this unsigned subtraction would wrap.
        plan.buffer_delay = whole - dsp::kFractionalDelayLatency;
        // The buffer delay plus the filter's taps.
        if (__builtin_add_overflow(whole, dsp::kFractionalDelayTaps - dsp::kFractionalDelayLatency,
                                   &plan.history_frames)) {
            return fail(StorageLayoutError::CapacityOverflow);
        }
    }
    // Tested before the multiplication, so the byte count stays below 2^63.
    if (plan.history_frames >= kMaxHistoryFrames) return fail(StorageLayoutError::CapacityOverflow);
    plan.history_bytes = plan.history_frames * 8;
    return plan;
}

}  // namespace orrin::synth
