// The reconstructed phase source of the FM operators: the last 20 samples'
// controls give a smooth phase trajectory over the middle sample, which is
// oversampled 32 times, read through the sine table and returned to the
// sample rate by the decimator of the phase source plan. The output is
// band-limited and comes ten samples plus the decimator's delay late.
#pragma once

#include "orrin/synth/modular/nodes/sources/phase_history.hpp"
#include "orrin/synth/phase_reconstruction/resources.hpp"
#include "orrin/synth/phase_reconstruction/source/work.hpp"

namespace orrin::synth {

struct ReconstructedPhaseSource {
    PhaseSourceWork work;  // the plan's handle and this source's zeroed work area
    PhaseControlHistory history;

    // Allocates the work area; the rate is held to 8000..1536000 (48000 when
    // not finite).
    static ReconstructedPhaseSource create(PhaseResourceBlock plan, float sample_rate, double start_phase);

    // Sanitises and records one sample's controls; returns its increment.
    double push_controls(const PhaseControls& controls) noexcept { return history.push(controls); }

    // Pushes the controls and gives the reconstructed sample. Binary32
    // controls arrive widened, so one entry serves both arithmetics.
    double next_sample(const PhaseControls& controls) noexcept;

    // Phase to frac(start) (non-finite → 0), history unprimed, work area zeroed.
    void restart(double start_phase) noexcept;

    // Work area and history of a source of the same program; allocates nothing.
    void copy_from(const ReconstructedPhaseSource& other) noexcept;
};

}  // namespace orrin::synth
