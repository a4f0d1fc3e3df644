// The TriggerDelay node's frame adapter: per-channel parameters become the
// bank's channel settings, inputs its request, and the bank's frame the
// outputs. An unconnected first trigger carries the note gate; other
// unconnected triggers never fire.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/trigger_delay/bank.hpp"

namespace orrin::synth {

struct TriggerDelayState {
    TriggerDelayBank bank;
    std::uint8_t channel_count = 0;  // n
    std::array<TriggerChannelSettings, kTriggerChannels> channel_settings{};
    std::array<bool, kTriggerChannels> trigger_connected{};
    bool reset_connected = false;
    float rate = 48000.0f;

    // n channels (at most 32; the bank runs one when n is 0); `connected`
    // holds one flag per input port.
    TriggerDelayState(std::size_t channels, std::span<const bool> connected, float rate) noexcept;
};

// Voice reset, and a note start whose "Reset bank on note" row is high: every
// job and edge memory cleared, settings and connections kept.
void trigger_delay_reset(TriggerDelayState& state) noexcept;
void trigger_delay_note_start(TriggerDelayState& state, Parameters p) noexcept;

// "Busy retrigger": 0 ignore and 2 extend kept, every other value restart.
std::uint8_t trigger_policy_from(float stored) noexcept;
// "Coupling": 0 independent, 2 series, every other value parallel.
TriggerCoupling trigger_coupling_from(float stored) noexcept;

}  // namespace orrin::synth
