/*
 * Caches a semitone value with its ratio, 12 giving 2.0, and passes parameter 2 divided by 100 to
 * the four-argument node_pitch_frequency.
 */
#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <cmath>

namespace orrin::synth {

void PitchCache::recompute(float s) noexcept {
    semitones = s;
    ratio = math::exp2f(s / 12.0f);
}

float node_pitch_frequency(PitchCache& cache, std::span<const float> inputs,
                           std::span<const float> parameters) noexcept {
    return node_pitch_frequency(cache, inputs, parameters, parameters[2] / 100.0f);
}

}  // namespace orrin::synth
