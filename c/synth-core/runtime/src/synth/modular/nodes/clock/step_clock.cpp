/*
 * Moves through a sequence of steps and returns the current step's offset with a gate. A patched
 * clock advances it on rising edges; otherwise an internal phase grows by the rate each sample and
 * advances it on reaching the sample rate. While disabled, neither the phase nor the clock's edge
 * memory moves.
 */
#include "orrin/synth/modular/nodes/clock/step_clock.hpp"

#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

std::uint64_t saturating_count(float steps) noexcept {
    // Written as a negated comparison so that NaN gives 0 too; the cast below is only defined
    // within the integer's range.
    if (!(steps > 0.0f)) return 0;
    if (steps >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<std::uint64_t>(steps);
}

}  // namespace

StepClockOutput StepClock::step(float clock, float enable, std::span<const float> parameters, bool clock_connected,
                                float sample_rate) noexcept {
    const std::uint64_t count = saturating_count(parameters[kSteps]);
    check(count != 0, "step sequencer has at least one step");
    index %= count;
    // A count past the stored offsets plays the missing steps at offset 0.
    const auto offset_of = [&](std::uint64_t i) {
        return i < parameters.size() - kFirstOffset ? parameters[kFirstOffset + i] : 0.0f;
    };
    if (!(enable >= 0.5f)) return {offset_of(index), 0.0f};
    const std::uint64_t next = index + 1 == count ? 0 : index + 1;

    if (clock_connected) {
        const bool high = clock >= 0.5f;
        if (high && !last_clock_high) {
            // The first edge plays the current step instead of skipping past it.
            if (started) index = next;
            started = true;
        }
        last_clock_high = high;
        return {offset_of(index), high ? 1.0f : 0.0f};
    }

    const double rate = parameters[kRate];
    const double rate_hz = double(sample_rate);
    // With a rate of 2, a fraction of 0.5 and 48000 Hz, the gate is high for 12000 of a step's
    // 24000 samples.
    const bool gate = phase < double(parameters[kGateFraction]) * rate_hz && rate > 0.0;
    const StepClockOutput out{offset_of(index), gate ? 1.0f : 0.0f};
    // Kahan accumulation of the rate: one step lasts sample rate / rate samples.
    const double y = rate - compensation;
    const double t = phase + y;
    compensation = (t - phase) - y;
    phase = t;
    if (phase >= rate_hz) {
        // Subtracting keeps the overshoot, so steps do not drift.
        phase -= rate_hz;
        index = next;
    }
    return out;
}

StepClockOutput step_clock_step(StepClock& state, Inputs in, Parameters p, bool clock_patched, float rate) noexcept {
    // Input ports: clock, enable.
    return state.step(in[0], in[1], p, clock_patched, rate);
}

}  // namespace orrin::synth
