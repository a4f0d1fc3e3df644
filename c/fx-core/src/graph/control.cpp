/*
 * Smooths control values and runs a stereo low cut, high cut and width stage whose settings glide
 * instead of jumping. Setters only move ramp targets once processing has started; before that they
 * land at once. Each processed frame steps the ramps, then the filters, then the width. The run
 * version steps frame by frame until no ramp moves any more, then finishes with loops specialised
 * for the filters and width in use. Both routes share the filter states in ParameterRamps, so they
 * can be mixed freely.
 */
#include "orrin/fx/graph/control.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx {
namespace {

constexpr double kFilterRampMs = 12.0;

// Aims one filter of the pair at `frequency`.
void aim(RampedOnePole& filter, bool ramped, double frequency, double rate) noexcept {
    // A frequency of 0, a negative one or a non-finite one switches the filter off. The
    // coefficient keeps its old target then, so the cut-off doesn't move while the filter fades
    // out.
    if (frequency > 0.0 && std::isfinite(frequency)) {
        const double top = 0.45 * rate;
        check(top >= 10.0, "ramped filter cut-off range out of order");
        // Gain of a trapezoidal one-pole filter, with tan correcting the frequency warping. At a
        // quarter of the rate t is tan(pi / 4) = 1 and g is 0.5. The 0.45 limit keeps the angle
        // below pi / 2, where tan has its pole.
        const double t = math::tan(std::numbers::pi * std::clamp(frequency, 10.0, top) / rate);
        const double g = t / (1.0 + t);
        if (std::isfinite(g)) filter.coefficient.target = g;
        filter.enable.target = 1.0;
    } else {
        filter.enable.target = 0.0;
    }
    // Before the first frame there is no sound to protect from clicks, so enable and coefficient
    // jump to their targets and old states are dropped.
    if (!ramped) {
        filter.enable.value = filter.enable.target;
        land_ramp(filter.coefficient);
        filter.left = 0.0;
        filter.right = 0.0;
    }
}

// The state is advanced by v twice, once for the low-pass output and once for the next state. Very
// small states are set to 0 so that a decaying tail doesn't linger in slow subnormal numbers. An
// amount of 0 gives x back, which makes enable a crossfade between dry and filtered.
double filter_channel(double x, double& state, double g, double amount, bool high_pass) noexcept {
    const double v = (x - state) * g;
    const double lp = state + v;
    const double next = v + lp;
    state = std::fabs(next) < 1e-24 ? 0.0 : next;
    return high_pass ? x - amount * lp : x + amount * (lp - x);
}

}  // namespace

ControlSlot ControlSlot::planned(const PlannedParameter& parameter, float sample_rate) noexcept {
    return {parameter_ramp_coefficient(parameter.value, parameter.ramp_ms, static_cast<double>(sample_rate)),
            parameter.value, parameter.ramp_ms, parameter.descriptor};
}

double node_param_smoothed(std::span<ControlSlot> slots, std::size_t index) noexcept {
    check(index < slots.size(), "effect slot index out of range");
    return parameter_ramp_step(slots[index].ramp);
}

// Bits are compared because == would call +0 and -0 equal. A value of -0 is reported as not kept,
// even with an identical target.
bool slot_step_keeps_value(const ControlSlot& slot) noexcept {
    const double v = slot.ramp.value;
    return std::isfinite(v) && orrin::bit_cast<std::uint64_t>(v) == orrin::bit_cast<std::uint64_t>(slot.ramp.target) &&
           orrin::bit_cast<std::uint64_t>(v) != orrin::bit_cast<std::uint64_t>(-0.0);
}

ParameterRamps::ParameterRamps(double rate) noexcept : sample_rate(rate) {
    const double c = parameter_ramp_coefficient(0.0, kFilterRampMs, rate).coefficient;
    for (RampedOnePole* f : {&high_pass, &low_pass}) {
        // Both ramps of a filter start at 0 with a shared 12 ms glide, so a filter is off until
        // set_frequency aims it.
        f->coefficient = {0.0, 0.0, c};
        f->enable = {0.0, 0.0, c};
    }
}

void ParameterRamps::set_frequency(bool ramped, double low_cut_hz, double high_cut_hz) noexcept {
    aim(high_pass, ramped, low_cut_hz, sample_rate);
    aim(low_pass, ramped, high_cut_hz, sample_rate);
}

void ParameterRamps::advance(RampedOnePole& filter, WideFrame& frame, bool high_pass) noexcept {
    const double amount = parameter_ramp_step(filter.enable);
    // A fade-out only approaches 0, so below 1e-10 the filter is shut off for good. Clearing the
    // states here lets it start from silence when enabled again.
    if (filter.enable.target == 0.0 && amount <= 1e-10) {
        filter.left = filter.right = 0.0;
        filter.enable.value = filter.enable.target = 0.0;
        return;
    }
    const double g = parameter_ramp_step(filter.coefficient);
    frame.left = filter_channel(frame.left, filter.left, g, amount, high_pass);
    frame.right = filter_channel(frame.right, filter.right, g, amount, high_pass);
}

// A finite rate is raised to at least 8000, which keeps 0.45 * rate above the 10 Hz that aim
// requires. The width ramp reads the corrected rate from ramps, so ramps must be initialised
// first.
RampedFilter::RampedFilter(float sample_rate) noexcept
    : ramps(std::isfinite(sample_rate) ? std::max(static_cast<double>(sample_rate), 8000.0) : 48000.0),
      width(parameter_ramp_coefficient(1.0, kFilterRampMs, ramps.sample_rate)) {}

void RampedFilter::set(double low_cut_hz, double high_cut_hz, double stereo_width) noexcept {
    ramps.set_frequency(started, low_cut_hz, high_cut_hz);
    if (std::isfinite(stereo_width)) {
        width.target = std::clamp(stereo_width, 0.0, 2.0);
        if (!started) width.value = width.target;
    }
}

// A non-finite target is ignored and the last value stays.
void land_ramp(ParameterRamp& ramp) noexcept {
    if (std::isfinite(ramp.target)) ramp.value = ramp.target;
}

void ParameterRamps::settle() noexcept {
    for (RampedOnePole* f : {&high_pass, &low_pass}) {
        f->left = f->right = 0.0;
        land_ramp(f->coefficient);
        land_ramp(f->enable);
    }
}

bool ParameterRamps::silent() const noexcept {
    return high_pass.left == 0.0 && high_pass.right == 0.0 && low_pass.left == 0.0 && low_pass.right == 0.0;
}

// Keeps the targets but ends their glides, and clears started so that the next set takes effect
// without a ramp.
void RampedFilter::reset() noexcept {
    ramps.settle();
    land_ramp(width);
    started = false;
}

WideFrame RampedFilter::process_wide(WideFrame frame) noexcept {
    started = true;
    ParameterRamps::advance(ramps.high_pass, frame, true);
    ParameterRamps::advance(ramps.low_pass, frame, false);
    const double w = parameter_ramp_step(width);
    if (w != 1.0) {
        if (w == 0.0) {
            frame.left = frame.right = (frame.left + frame.right) / 2.0;
        } else {
            // Scales only the difference of the channels and leaves their sum alone. With w = 2,
            // left 1 and right 0, e is 0.5 and the frame becomes 1.5 and -0.5.
            const double e = (w - 1.0) * (frame.left - frame.right) / 2.0;
            frame.left += e;
            frame.right -= e;
        }
    }
    return frame;
}

namespace {

// How a filter of the pair spends a run whose glides no longer move.
enum class FilterHold : std::uint8_t { Moving, Off, On };

// Whether a step gives the value's own bits back: then every later step does
// too. A glide can stop a rounding short of its target.
bool ramp_step_holds(const ParameterRamp& ramp) noexcept {
    ParameterRamp next = ramp;
    parameter_ramp_step(next);
    return orrin::bit_cast<std::uint64_t>(next.value) == orrin::bit_cast<std::uint64_t>(ramp.value);
}

// On needs both enable and coefficient to have stopped, since the held loops read each of them
// once.
FilterHold filter_hold(const RampedOnePole& f) noexcept {
    // Enable resting at 0: every step takes the switched-off path.
    if (f.enable.target == 0.0 && f.enable.value == 0.0) return FilterHold::Off;
    if (f.enable.target != 0.0 && ramp_step_holds(f.enable) && ramp_step_holds(f.coefficient)) {
        return FilterHold::On;
    }
    return FilterHold::Moving;
}

// The width's step on a frame, at a held width other than 1.
template <bool Mono>
[[gnu::always_inline]] inline void widen_held(WideFrame& frame, double w) noexcept {
    if constexpr (Mono) {
        frame.left = frame.right = (frame.left + frame.right) / 2.0;
    } else {
        const double e = (w - 1.0) * (frame.left - frame.right) / 2.0;
        frame.left += e;
        frame.right -= e;
    }
}

// A frame's left and right channel in two binary64 lanes.
using ChannelPair = double __attribute__((vector_size(16)));

// filter_channel's state flush on both channels: the same comparison, a NaN
// kept. The select is taken only where a lane flushes, so the state's chain
// does not wait on the comparison.
[[gnu::always_inline]] inline ChannelPair flushed_states(ChannelPair v) noexcept {
    using Bits = std::uint64_t __attribute__((vector_size(16)));
    // Masking out the sign bit gives the absolute value of both lanes without a branch.
    const ChannelPair magnitude = orrin::bit_cast<ChannelPair>(orrin::bit_cast<Bits>(v) & 0x7FFF'FFFF'FFFF'FFFFull);
    const auto small = magnitude < 1e-24;
    if ((small[0] | small[1]) == 0) return v;
    return small ? ChannelPair{} : v;
}

// filter_channel on both channels in lanes, each lane the same operations.
template <bool HighPass>
[[gnu::always_inline]] inline ChannelPair filter_pair(ChannelPair x, ChannelPair& state, ChannelPair g,
                                                      ChannelPair amount) noexcept {
    const ChannelPair v = (x - state) * g;
    const ChannelPair lp = state + v;
    state = flushed_states(v + lp);
    if constexpr (HighPass) {
        return x - amount * lp;
    } else {
        return x + amount * (lp - x);
    }
}

// The frames through the held pair and width (0 none, 1 mono, 2 other):
// each filter's states kept in registers, left and right in lanes, the same
// operations per frame.
template <bool High, bool Low, int Width>
void filter_held_run(ParameterRamps& r, std::span<WideFrame> frames, double w) noexcept {
    // Coefficients and states are copied to locals for the whole run, which is valid only because
    // no ramp moves any more. The states must be written back below, or the next run would
    // continue from old ones.
    const ChannelPair hg = {r.high_pass.coefficient.value, r.high_pass.coefficient.value};
    const ChannelPair ha = {r.high_pass.enable.value, r.high_pass.enable.value};
    const ChannelPair lg = {r.low_pass.coefficient.value, r.low_pass.coefficient.value};
    const ChannelPair la = {r.low_pass.enable.value, r.low_pass.enable.value};
    ChannelPair hs = {r.high_pass.left, r.high_pass.right}, ls = {r.low_pass.left, r.low_pass.right};
    for (WideFrame& frame : frames) {
        ChannelPair x = {frame.left, frame.right};
        if constexpr (High) x = filter_pair<true>(x, hs, hg, ha);
        if constexpr (Low) x = filter_pair<false>(x, ls, lg, la);
        frame = {x[0], x[1]};
        if constexpr (Width != 0) widen_held<Width == 1>(frame, w);
    }
    r.high_pass.left = hs[0];
    r.high_pass.right = hs[1];
    r.low_pass.left = ls[0];
    r.low_pass.right = ls[1];
}

template <bool High, bool Low>
void filter_held_run(ParameterRamps& r, std::span<WideFrame> frames, double w) noexcept {
    // The width case is picked once per run, so the loop carries no test for it. A width that
    // stopped a rounding short of 1 takes the general case, as it does in process_wide.
    if (w == 1.0) {
        filter_held_run<High, Low, 0>(r, frames, w);
    } else if (w == 0.0) {
        filter_held_run<High, Low, 1>(r, frames, w);
    } else {
        filter_held_run<High, Low, 2>(r, frames, w);
    }
}

}  // namespace

// Gives the same frames as calling process_wide on each one. Work is done in place.
void RampedFilter::process_wide_run(std::span<WideFrame> frames) noexcept {
    std::size_t t = 0;
    FilterHold high = filter_hold(ramps.high_pass);
    FilterHold low = filter_hold(ramps.low_pass);
    // The hold states are refreshed after each frame, so the switch to the fast loops comes at the
    // first frame where both filters and the width are still.
    for (; t < frames.size() && (high == FilterHold::Moving || low == FilterHold::Moving || !ramp_step_holds(width));
         ++t) {
        frames[t] = process_wide(frames[t]);
        high = filter_hold(ramps.high_pass);
        low = filter_hold(ramps.low_pass);
    }
    // Also covers an empty span, which leaves started unchanged.
    if (t == frames.size()) return;
    started = true;
    // A filter switched off clears its states and pins its enable at +0 on every frame.
    for (RampedOnePole* f : {&ramps.high_pass, &ramps.low_pass}) {
        if (filter_hold(*f) == FilterHold::Off) {
            f->left = f->right = 0.0;
            f->enable.value = f->enable.target = 0.0;
        }
    }
    const std::span<WideFrame> rest = frames.subspan(t);
    const double w = width.value;
    if (high == FilterHold::On) {
        low == FilterHold::On ? filter_held_run<true, true>(ramps, rest, w)
                              : filter_held_run<true, false>(ramps, rest, w);
    } else {
        low == FilterHold::On ? filter_held_run<false, true>(ramps, rest, w)
                              : filter_held_run<false, false>(ramps, rest, w);
    }
}

StereoFrame RampedFilter::process(StereoFrame frame) noexcept {
    const WideFrame out = process_wide({frame.left, frame.right});
    return {static_cast<float>(out.left), static_cast<float>(out.right)};
}

}  // namespace orrin::fx
