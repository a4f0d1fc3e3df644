// The FM operator's binary32 phase source. The point law samples a sine at
// the running phase; the reconstructed law integrates it over each sample
// with the prepared phase source plan of the node resources.
#pragma once

#include <optional>
#include <span>

#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/modular/nodes/sources/reconstructed_phase.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

struct FmSource {
    PitchCache cache;
    PhaseStepCache step;
    double phase = 0.0;                                     // in [0, 1)
    std::optional<ReconstructedPhaseSource> reconstructed;  // `reconstructed20` only

    // Start phase frac(start) (non-finite → 0). `moment20` stops (the
    // compiler grants it only to wavetables); `reconstructed20` needs `plan`
    // (else it stops with "prepared reconstructed phase source plan") and
    // allocates its work area.
    static FmSource create(PhaseSourceLaw law, float start_phase, const PhaseResourceBlock* plan = nullptr,
                           float rate = 48000.0f);

    // Inputs frequency, transpose, linear_fm, phase_modulation; rows ratio,
    // transpose, fine, level, index. Point law: one sample, then the phase
    // advances by the frequency clamped to ±0.45 × rate (negative runs it
    // backwards; a NaN frequency holds it). Reconstructed law: the same
    // controls through the reconstructed source.
    float next_sample(std::span<const float> inputs, std::span<const float> parameters, float rate) noexcept;

    void restart(double start_phase) noexcept;

    // Checkpoint copy from a source of the same program: both must have the
    // same law ("checkpoint construction source law"); allocates nothing.
    void copy_from(const FmSource& other) noexcept;
};

}  // namespace orrin::synth
