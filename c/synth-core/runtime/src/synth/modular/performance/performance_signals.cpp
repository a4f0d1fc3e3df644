/*
 * Smooths four performance lanes towards their targets, one value or one block at a time. Two sets
 * of smoothers exist side by side: single-precision lanes, and double-precision ones for channel,
 * note and offset that are summed on reading. Channel values feed both sets, notes and offsets
 * only the double one. Reading advances the smoothers, so the order and number of reads matter.
 */
#include "orrin/synth/modular/performance/performance_signals.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

namespace {

// Moves current and target together, which leaves nothing to glide over.
void jump(Smoother64& s, double value) noexcept {
    s.current = value;
    s.target = value;
}

double step(Smoother64& s) noexcept {
    double value;
    smoother_step(s, value);
    return value;
}

}  // namespace

PerformanceSignals PerformanceSignals::create(float rate) noexcept {
    PerformanceSignals p;
    // fmax turns a NaN rate into 1. At a rate of 48000, frames is 240 and the coefficient is 1 -
    // exp(-1/240), about 0.00416.
    const float frames = std::fmax(rate, 1.0f) * 0.005f;
    const float single = frames <= 0x1p-23f ? 1.0f : 1.0f - math::expf(-1.0f / frames);
    const double f = static_cast<double>(std::fmax(rate, 1.0f)) * 0.005;
    // expm1 keeps the digits that 1 - exp would lose with an exponent near 0.
    const double precise = !std::isfinite(f) || f <= 0x1p-52 ? 1.0 : -math::expm1(-1.0 / f);
    for (std::size_t lane = 0; lane < 4; ++lane) {
        p.lanes[lane].coefficient = single;
        p.channel[lane].coefficient = precise;
        p.note[lane].coefficient = precise;
        p.offsets[lane].coefficient = precise;
    }
    return p;
}

void PerformanceSignals::jump_channel_to_inputs() noexcept {
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const float input = inputs[lane];
        // A non-finite input leaves the lane's smoothers where they were.
        if (!std::isfinite(input)) continue;
        lanes[lane].current = input;
        lanes[lane].target = input;
        jump(channel[lane], input);
    }
}

void PerformanceSignals::reset(bool keep_channel) noexcept {
    offsets_active = false;
    precise = false;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        jump(note[lane], 0.0);
        jump(offsets[lane], 0.0);
    }
    if (!keep_channel) jump_channel_to_inputs();
}

void PerformanceSignals::start_note(bool legato, const std::optional<Values>& expression) noexcept {
    offsets_active = false;
    for (auto& offset : offsets) jump(offset, 0.0);
    if (!expression) {
        // Legato serves as keep_channel, so a tied note does not make the channel values jump.
        // reset also turns precise off.
        reset(legato);
        return;
    }
    if (legato) {
        if (!precise && !wide) {
            // The precise lanes carry on from where the single-precision lanes are.
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const float current = lanes[lane].current;
                if (std::isfinite(current)) jump(channel[lane], current);
                // Must follow the jump, which has just set the target to the current value.
                if (std::isfinite(inputs[lane])) channel[lane].target = inputs[lane];
            }
        }
    } else {
        jump_channel_to_inputs();
    }
    precise = true;
    // The note values are not cleared on this path, so a non-finite entry keeps what the lane had
    // before.
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const float value = (*expression)[lane];
        if (std::isfinite(value)) jump(note[lane], value);
    }
}

void PerformanceSignals::set_channel_targets(const Values& values) noexcept {
    // Non-finite values are stored as well, so later readers of inputs have to test them again.
    inputs = values;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        if (!std::isfinite(values[lane])) continue;
        lanes[lane].target = values[lane];
        channel[lane].target = values[lane];
    }
}

void PerformanceSignals::set_note_targets(const Values& values) noexcept {
    for (std::size_t lane = 0; lane < 4; ++lane) {
        if (std::isfinite(values[lane])) note[lane].target = values[lane];
    }
}

void PerformanceSignals::store_four_finite_targets(const Values& values, bool jump_now) noexcept {
    // After a jump to all zeros the offsets add nothing and can be skipped. A glide stays active
    // even towards zero, since the current values may still be elsewhere.
    if (jump_now) {
        offsets_active = std::any_of(values.begin(), values.end(), [](float v) { return v != 0.0f; });
    } else {
        offsets_active = true;
    }
    for (std::size_t lane = 0; lane < 4; ++lane) {
        if (!std::isfinite(values[lane])) continue;
        if (jump_now) {
            jump(offsets[lane], values[lane]);
        } else {
            offsets[lane].target = values[lane];
        }
    }
}

float PerformanceSignals::step_lane(std::size_t lane) noexcept {
    check(lane < 4, "index out of bounds");
    float value;
    smoother_step(lanes[lane], value);
    return value;
}

// Returns how many rows were filled, 0 for an empty block. Rows from there on are not completed
// for all lanes.
std::size_t PerformanceSignals::step_lanes(std::span<Values> values) noexcept {
    std::array<std::size_t, 4> ends;
    std::size_t moving = values.empty() ? 0 : 1;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        std::size_t s = 0;
        while (s < values.size() && smoother_step(lanes[lane], values[s][lane])) ++s;
        // The row on which smoother_step returns false counts as filled. If that is row 3 in one
        // lane and row 9 in the slowest, the ends are 4 and 10, and the first lane repeats row 3
        // up to row 9.
        ends[lane] = std::min(s + 1, values.size());
        moving = std::max(moving, ends[lane]);
    }
    for (std::size_t lane = 0; lane < 4; ++lane) {
        for (std::size_t s = ends[lane]; s < moving; ++s) values[s][lane] = values[ends[lane] - 1][lane];
    }
    return moving;
}

// Advances the channel and note smoothers by one step per call. Calling smooth_lanes for the same
// frame as well would move the channel twice.
float PerformanceSignals::smooth(std::size_t lane) noexcept {
    check(lane < 4, "index out of bounds");
    double sum = step(channel[lane]) + step(note[lane]);
    if (offsets_active) sum += step(offsets[lane]);
    // Lane 0 may leave the range 0 to 1. The others are clamped after the sum, so 0.8 plus 0.5
    // gives 1.
    return lane == 0 ? static_cast<float>(sum) : static_cast<float>(std::clamp(sum, 0.0, 1.0));
}

double PerformanceSignals::smooth_lanes(std::size_t lane) noexcept {
    check(lane < 4, "index out of bounds");
    dd::Pair sum{step(channel[lane]), 0.0};
    // Unlike in smooth, the note smoothers stand still while precise is off.
    if (precise) {
        sum = dd::add(sum, {step(note[lane]), 0.0});
        if (offsets_active) sum = dd::add(sum, {step(offsets[lane]), 0.0});
    }
    const double total = sum.hi + sum.lo;
    return lane == 0 ? total : std::clamp(total, 0.0, 1.0);
}

}  // namespace orrin::synth
