// Control smoothing shared by the runtime graph and the effect processors: the
// stereo frame, a node's smoothed parameter slot, and the ramped one-pole
// filter pair that several wet paths and sidechains end in.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/fx/graph/descriptor.hpp"

namespace orrin::fx {

using filter::parameter_ramp_advance;
using filter::parameter_ramp_coefficient;
using filter::parameter_ramp_step;
using filter::ParameterRamp;

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
    friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

// A frame while a processor works on it, before the node scrubs it back to binary32.
struct WideFrame {
    double left = 0.0;
    double right = 0.0;
};

// One smoothed parameter of a node. `ramp.value` is the current value the
// processor sees; `ramp.target` what it glides toward.
struct ControlSlot {
    ParameterRamp ramp;
    double base_value = 0.0;  // the planned value, kept even when it is not finite
    double ramp_ms = 0.0;
    EffectParameterDescriptor descriptor;  // adjusted to the graph's rate

    // A slot resting at the planned value (0 when not finite).
    static ControlSlot planned(const PlannedParameter& parameter, float sample_rate) noexcept;
};

// Advances slot `index` one sample and returns its new value; an index
// beyond the list stops the process.
double node_param_smoothed(std::span<ControlSlot> slots, std::size_t index) noexcept;

// Whether a smoothing step leaves the slot's value bits as they are: a
// finite value resting on its target's bits (not -0, which a step makes +0).
bool slot_step_keeps_value(const ControlSlot& slot) noexcept;

// Moves a ramp onto its target when the target is finite.
void land_ramp(ParameterRamp& ramp) noexcept;

// A ramped one-pole filter: its two channel states, its coefficient and its
// enable amount (0 bypassed .. 1 fully in), both gliding.
struct RampedOnePole {
    double left = 0.0;
    double right = 0.0;
    ParameterRamp coefficient;
    ParameterRamp enable;
};

// A high-pass (low cut) and a low-pass (high cut) whose settings glide over
// 12 ms. Both start bypassed.
struct ParameterRamps {
    RampedOnePole high_pass;
    RampedOnePole low_pass;
    double sample_rate = 0.0;

    explicit ParameterRamps(double rate) noexcept;

    // A cut-off counts when finite and above 0 and is kept in 10..=0.45 x rate;
    // one that does not count fades its filter out. Unramped settings apply
    // at once and clear the states.
    void set_frequency(bool ramped, double low_cut_hz, double high_cut_hz) noexcept;

    // One frame through `filter`; a filter fading out switches itself off.
    static void advance(RampedOnePole& filter, WideFrame& frame, bool high_pass) noexcept;
    // Lands both filters' glides on their targets and clears their states.
    void settle() noexcept;
    // Whether the four states are exactly 0.
    bool silent() const noexcept;
};

// The wet-path filter: low cut, high cut, then stereo width (0 mono .. 2).
// Settings jump until the first frame after creation or reset, then glide.
struct RampedFilter {
    ParameterRamps ramps;
    ParameterRamp width;
    bool started = false;

    explicit RampedFilter(float sample_rate) noexcept;

    void set(double low_cut_hz, double high_cut_hz, double stereo_width) noexcept;
    // Lands every glide on its target, clears the states and jumps again on the next settings.
    void reset() noexcept;
    StereoFrame process(StereoFrame frame) noexcept;
    WideFrame process_wide(WideFrame frame) noexcept;
    // `process_wide` over `frames` in place, with its bits and state: frame
    // steps while a glide moves, then one loop with the held settings.
    void process_wide_run(std::span<WideFrame> frames) noexcept;
};

}  // namespace orrin::fx
