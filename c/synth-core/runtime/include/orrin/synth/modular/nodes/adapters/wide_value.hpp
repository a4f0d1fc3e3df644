// The value-holding nodes of the binary64 path: sample-and-hold, the hold
// bank of 1..=32 capture lanes, the sequential switch and the unit delay,
// with the capture rule of the hold-bank lanes in binary32 and binary64.
// Nothing here allocates after construction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>

#include "orrin/synth/modular/nodes/adapters/switch.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

inline constexpr std::size_t kHoldLanes = 32;
// Held and mapped values saturate here.
inline constexpr double kHoldLimit = 1000000.0;

enum class CaptureMode : std::uint8_t { Rising = 0, Falling = 1, Both = 2, TrackHigh = 3, TrackLow = 4 };

// A stored mode saturates to a byte (negative and NaN read 0); 5 and above read 0.
CaptureMode capture_mode_from(double stored) noexcept;

struct HoldLaneSettings {
    float threshold = 0.5f;
    float hysteresis = 0.0f;
    float gain = 1.0f;
    float offset = 0.0f;
    float reset_value = 0.0f;
    CaptureMode mode = CaptureMode::Rising;
};

// What one lane sees in a sample.
template <class T>
struct HoldLaneInput {
    T signal = 0;
    T clock = 0;
    T reset = 0;
    bool clock_connected = false;
    bool reset_connected = false;
};

template <class T>
struct HoldBankInputs {
    std::span<const HoldLaneInput<T>> lanes{};
    T common_clock = 0;
    bool common_clock_connected = true;
    T common_reset = 0;
    bool common_reset_connected = false;
    bool enable = true;
};

template <class T>
struct HoldLaneOutput {
    T raw = 0;
    T value = 0;
    bool sampled = false;
    bool tracking = false;
};

template <class T>
struct HoldBankLanes {
    std::array<bool, kHoldLanes> clock_high{};
    std::array<bool, kHoldLanes> reset_high{};
    std::array<T, kHoldLanes> held{};
    bool common_reset_high = false;
    bool initialized = false;
    std::uint8_t lane_count = 0;
    std::array<HoldLaneOutput<T>, kHoldLanes> outputs{};
    bool any_sampled = false;
    bool any_tracking = false;

    // Levels, held values and outputs cleared: the next step loads every
    // lane's reset value.
    void clear() noexcept;
};

// One sample of the capture rule. Settings beyond `settings.size()` are the
// lane defaults; inputs must cover the lane count.
void hold_bank_lanes_step(HoldBankLanes<float>& lanes, std::span<const HoldLaneSettings> settings,
                          const HoldBankInputs<float>& inputs) noexcept;
void hold_bank_lanes_step(HoldBankLanes<double>& lanes, std::span<const HoldLaneSettings> settings,
                          const HoldBankInputs<double>& inputs) noexcept;

// Lane j's six rows start at 1 + 6j: mode, threshold, hysteresis, gain,
// offset, reset value. Row 0 is "reset on note".
HoldLaneSettings hold_lane_settings(std::span<const float> parameters, std::size_t lane) noexcept;
HoldLaneSettings hold_lane_settings(std::span<const double> parameters, std::size_t lane) noexcept;

struct HoldBankState {
    std::array<HoldLaneInput<double>, kHoldLanes> inputs{};
    bool common_reset_connected = false;
    bool enable = true;
    std::array<HoldLaneSettings, kHoldLanes> settings{};
    HoldBankLanes<double> lanes;
};

namespace value_node {
struct Hold {
    double held = 0.0;
    bool trigger_high = false;
};
struct Bank {
    std::unique_ptr<HoldBankState> state;
};
struct Delay {
    double held = 0.0;
};
}  // namespace value_node

// The node state of the wide value kinds, one variant per kind.
struct ValueNodeState {
    std::variant<value_node::Hold, value_node::Bank, SwitchState, value_node::Delay> value;
};

// For sample_hold, sample_hold_bank (lanes = the kind's count, at most 32),
// sequential_switch and unit_delay; any other kind stops the process.
// `connected` holds one flag per input port.
ValueNodeState value_node_new(parameter_catalog::NodeKindKey kind, std::span<const float> parameters,
                              std::span<const bool> connected);
ValueNodeState value_node_new(parameter_catalog::NodeKindKey kind, std::span<const double> parameters,
                              std::span<const bool> connected);

// One binary64 sample (the rate is not used). A unit delay does nothing
// here: the render moves its value around the node pass.
void value_node_step(ValueNodeState& state, std::span<const double> inputs, std::span<const float> parameters,
                     std::span<double> outputs, float rate) noexcept;
void value_node_step(ValueNodeState& state, std::span<const double> inputs, std::span<const double> parameters,
                     std::span<double> outputs, float rate) noexcept;

void value_node_note_reset(ValueNodeState& state, std::span<const float> parameters) noexcept;
void value_node_note_reset(ValueNodeState& state, std::span<const double> parameters) noexcept;
// A hold bank or switch whose "reset on note" row is >= 0.5 resets.
void value_node_note_start(ValueNodeState& state, std::span<const float> parameters) noexcept;
void value_node_note_start(ValueNodeState& state, std::span<const double> parameters) noexcept;

// Copies into a checkpoint of the same variant without allocating; another
// variant stops the process.
void value_node_copy(ValueNodeState& target, const ValueNodeState& source) noexcept;

}  // namespace orrin::synth
