// The FM operator's binary32 phase source. The point law samples a sine at
// the running phase; the reconstructed law needs a prepared phase source plan
// that the node resources do not deliver yet, so asking for it stops.
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

struct FmSource {
    PitchCache cache;
    double phase = 0.0;  // in [0, 1)

    // Start phase frac(start) (non-finite → 0). Any law but the point law
    // stops the process as a broken invariant.
    static FmSource create(PhaseSourceLaw law, float start_phase) noexcept;

    // Inputs frequency, transpose, linear_fm, phase_modulation; rows ratio,
    // transpose, fine, level, index. One sample, then the phase advances by
    // the frequency clamped to ±0.45 × rate (negative runs it backwards; a NaN
    // frequency holds it).
    float next_sample(std::span<const float> inputs, std::span<const float> parameters, float rate) noexcept;

    void restart(double start_phase) noexcept;
};

}  // namespace orrin::synth
