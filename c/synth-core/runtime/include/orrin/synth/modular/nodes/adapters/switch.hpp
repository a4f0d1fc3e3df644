// The stepping rule of the sequential switch: 1..=16 stages stepped by clock
// edges (forward, reverse or ping-pong), a reset edge back to the reset stage
// and a connected address selecting a stage directly. One rule in two
// precisions: the per-voice binary32 path and the binary64 value-node path.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/sequential_switch/controls.hpp"

namespace orrin::synth {

// Parameter rows of the node: active stages, reset stage, direction,
// threshold, hysteresis, reset on note, output gain, output offset, then one
// signed gain per stage.
enum SwitchParameter : std::size_t {
    kSwitchLength = 0,
    kSwitchResetStage = 1,
    kSwitchDirection = 2,
    kSwitchThreshold = 3,
    kSwitchHysteresis = 4,
    kSwitchRetrigger = 5,
    kSwitchGain = 6,
    kSwitchOffset = 7,
    kSwitchChannelGains = 8,
};

// Input ports: clock, reset, enable, address, then the stage inputs; output
// ports: value, index, changed, wrapped, then one flag per stage.
inline constexpr std::size_t kSwitchFirstSignal = 4;
inline constexpr std::size_t kSwitchFirstStageOutput = 4;

struct SwitchConnections {
    bool clock = false;
    bool reset = false;
    bool address = false;
};

struct SwitchState {
    bool ascending = true;
    std::uint8_t direction = 0;
    std::uint8_t stage = 0;
    std::uint8_t count = 1;
    SwitchControls settings;
    bool clock_high = false;
    bool reset_high = false;
    SwitchConnections connections;
};

// The edge inputs of one sample; `enable` is the enable input >= 0.5.
template <class T>
struct SwitchInputs {
    T clock = 0;
    T reset = 0;
    T address = 0;
    bool enable = true;
};

// Parameters 0..2 saturate to a byte (negative and NaN read 0, fractions
// truncated); a direction other than 1 or 2 is 0.
SwitchControls switch_read_settings(std::span<const float> parameters) noexcept;
SwitchControls switch_read_settings(std::span<const double> parameters) noexcept;

SwitchState switch_new(const SwitchControls& settings, SwitchConnections connections) noexcept;
// Re-reads the settings and returns to the reset stage, both levels low.
void switch_note_reset(SwitchState& state, std::span<const float> parameters) noexcept;
void switch_note_reset(SwitchState& state, std::span<const double> parameters) noexcept;

// The packed answer of `switch_step`.
struct SwitchStep {
    std::uint32_t bits = 0;  // stage in 24..31, wrapped 16, changed 8, active 0

    std::uint8_t stage() const noexcept { return static_cast<std::uint8_t>(bits >> 24); }
    bool active() const noexcept { return (bits & 1u) != 0; }
    bool changed() const noexcept { return (bits & (1u << 8)) != 0; }
    bool wrapped() const noexcept { return (bits & (1u << 16)) != 0; }
};

SwitchStep switch_step(SwitchState& state, const SwitchInputs<float>& inputs) noexcept;
SwitchStep switch_step(SwitchState& state, const SwitchInputs<double>& inputs) noexcept;

// Writes value, index, changed, wrapped and the stage flags. `signals` are
// the stage inputs; `parameters` the node's rows.
void switch_write_outputs(SwitchStep step, std::span<const float> signals, std::span<const float> parameters,
                          std::span<float> outputs) noexcept;
void switch_write_outputs(SwitchStep step, std::span<const double> signals, std::span<const float> parameters,
                          std::span<double> outputs) noexcept;
void switch_write_outputs(SwitchStep step, std::span<const double> signals, std::span<const double> parameters,
                          std::span<double> outputs) noexcept;

// The per-voice binary32 kernel: settings re-read from the parameters, the
// edge inputs from ports 0..3 (clock, reset, enable >= 0.5, address), then the
// outputs. The rate is not used.
void switch_node_step(SwitchState& state, std::span<const float> inputs, std::span<const float> parameters,
                      std::span<float> outputs, float rate) noexcept;

}  // namespace orrin::synth
