/*
 * Finds the common latency that a set of tracks is delayed to, and builds the delay line that
 * brings one track there. The target is the highest latency, raised when a track would need a
 * fractional delay, so alignment_target must see all the tracks before track_alignment_delay is
 * called for one.
 */
#include "orrin/synth/latency/alignment.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::synth {

void check_instrument_latency(float latency) noexcept {
    if (!std::isfinite(latency) || latency < 0.0f || latency > kMaxInstrumentLatency) [[unlikely]] {
        stop("invalid instrument latency: " + plain_number_text(latency));
    }
}

float alignment_target(std::span<const float> track_latencies) noexcept {
    float highest = 0.0f;
    for (const float latency : track_latencies) {
        check_instrument_latency(latency);
        if (latency > highest) highest = latency;
    }
    for (const float latency : track_latencies) {
        const float delay = highest - latency;
        // Latencies 10 and 7.5 give a highest of 10 and a delay of 2.5, so the target becomes 42
        // and the delays 32 and 34.5.
        if (delay - std::trunc(delay) != 0.0f) return with_fractional_room(highest);
    }
    return highest;
}

float with_fractional_room(float latency) noexcept {
    const float raised = latency + static_cast<float>(kMinFractionalDelay);
    if (!std::isfinite(raised)) return raised;
    // Rounding may have given fewer than 32 whole samples of room.
    if (raised - latency < static_cast<float>(kMinFractionalDelay)) {
        // One float step is enough, because rounding to nearest misses by at most half a step.
        return std::nextafter(raised, std::numeric_limits<float>::infinity());
    }
    return raised;
}

LatencyDelay track_alignment_delay(float latency, float target) {
    auto line = LatencyDelay::create(nullptr, latency, target);
    // A target below the track's own latency is refused by the plan and fails this check.
    check(line.has_value(), "valid addressable track alignment");
    return std::move(*line);
}

}  // namespace orrin::synth
