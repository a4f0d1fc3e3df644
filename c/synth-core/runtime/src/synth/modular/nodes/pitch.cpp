#include "orrin/synth/modular/nodes/pitch.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

float PitchCache::ratio_for(float s) noexcept {
    if (std::bit_cast<std::uint32_t>(s) != std::bit_cast<std::uint32_t>(semitones)) {
        semitones = s;
        ratio = std::exp2(s / 12.0f);
    }
    return ratio;
}

float node_pitch_frequency(PitchCache& cache, std::span<const float> inputs,
                           std::span<const float> parameters) noexcept {
    const float s = std::clamp(inputs[1] + parameters[1] + parameters[2] / 100.0f, -192.0f, 192.0f);
    return inputs[0] * parameters[0] * cache.ratio_for(s) + inputs[2];
}

}  // namespace orrin::synth
