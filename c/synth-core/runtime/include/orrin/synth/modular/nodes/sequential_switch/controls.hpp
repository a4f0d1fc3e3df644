// Settings of the SequentialSwitch node, made safe for the per-sample step.
#pragma once

#include <cstdint>

namespace orrin::synth {

struct SwitchControls {
    float threshold = 0.5f;
    float hysteresis = 0.0f;
    std::uint8_t active_stages = 1;
    std::uint8_t reset_stage = 0;
    std::uint8_t direction = 0;  // 0 forward, 1 reverse, 2 ping-pong

    // Threshold non-finite 0.5, clamped to -16..=16; hysteresis non-finite 0,
    // clamped to 0..=32; 1..=16 active stages; reset stage below the active count.
    static SwitchControls sanitize(float threshold, float hysteresis, std::uint8_t active_stages,
                                   std::uint8_t reset_stage, std::uint8_t direction) noexcept;
};

}  // namespace orrin::synth
