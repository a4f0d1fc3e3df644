/*
 * Brings the settings of a sequential switch into range.
 */
#include "orrin/synth/modular/nodes/sequential_switch/controls.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

SwitchControls SwitchControls::sanitize(float threshold, float hysteresis, std::uint8_t active_stages,
                                        std::uint8_t reset_stage, std::uint8_t direction) noexcept {
    // Stages come first because the reset stage is limited by them: 0 stages and reset stage 3
    // give 1 and 0. The direction passes through unchanged.
    const auto stages = static_cast<std::uint8_t>(std::clamp<int>(active_stages, 1, 16));
    return {std::isfinite(threshold) ? std::clamp(threshold, -16.0f, 16.0f) : 0.5f,
            std::isfinite(hysteresis) ? std::clamp(hysteresis, 0.0f, 32.0f) : 0.0f, stages,
            std::min<std::uint8_t>(reset_stage, static_cast<std::uint8_t>(stages - 1)), direction};
}

}  // namespace orrin::synth
