// The small states the node step computes inline: utility kinds, white noise,
// sample-and-hold and the unit delay.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/nodes/state/node_state.hpp"

namespace orrin::synth {

enum class UtilityKind : std::uint8_t { Performance = 0, Mixer = 1, Vca = 2, Math = 3, Constant = 4, Output = 5 };

struct UtilityState {
    UtilityKind kind = UtilityKind::Performance;
    std::uint8_t operation = 0;  // Math: add, subtract, multiply, minimum, maximum, absolute, clamp
    double curve_expm1 = 0.0;    // Vca: expm1(k)
    double curve_wide = 0.0;     // Vca: k as the binary64 step last saw it
    float curve = 0.0f;          // Vca: k
};

struct NoiseState {
    std::uint32_t state = 1;
    std::uint32_t seed = 1;
};

struct SampleHoldState {
    float held = 0.0f;
    bool trigger_high = false;
};

struct UnitDelayState {
    float held = 0.0f;
};

}  // namespace orrin::synth
