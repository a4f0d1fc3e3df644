// The Wavetable node's binary32 phase source. The point law reads the bank at
// the running phase; the `moment20` law integrates it over each sample and
// needs the prepared source reconstruction, moment prefilter and decimator:
// asking for it without them stops the process naming the missing resource.
#pragma once

#include <memory>
#include <span>

#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth/wavetable/bank.hpp"

namespace orrin::synth {

struct MomentWavetableSource;
struct MomentWavetableResources;
struct NodeRuntime;
namespace node_runtime {
struct NodeRun;
}

// Defined with the moment source so that this header stays light.
struct MomentWavetableDelete {
    void operator()(MomentWavetableSource* source) const noexcept;
};

struct WavetableSource {
    dsp::SharedHandle<WavetableBank> bank;
    PitchCache cache;
    double phase = 0.0;  // in [0, 1)
    PhaseSourceLaw law = PhaseSourceLaw::LegacyPoint;
    std::unique_ptr<MomentWavetableSource, MomentWavetableDelete> moment;  // `moment20` only
    WavetableLevelChoice choice;
    PhaseStepCache step;

    // Start phase frac(start) (non-finite → 0). `reconstructed20` stops (the
    // compiler grants it only to FM operators); `moment20` needs `resources`
    // (else it stops with "prepared source reconstruction") and allocates its
    // moment source.
    static WavetableSource create(dsp::SharedHandle<WavetableBank> bank, PhaseSourceLaw law, double start_phase,
                                  const MomentWavetableResources* resources = nullptr, float rate = 48000.0f);

    // Inputs frequency, transpose, linear_fm, phase_modulation,
    // position_offset; rows ratio, transpose, fine, level, frame position,
    // start phase, restart, phase modulation index. The bank read at the phase
    // before the step plus index × phase_modulation / 2π, at frame position
    // row 4 + position_offset, times the level; then the phase advances by
    // the frequency clamped to ±0.45 × rate (negative runs it backwards, a NaN
    // frequency holds it).
    float next_point_sample(std::span<const float> inputs, std::span<const float> parameters, float rate) noexcept;
    // The ordinary graph's entry: a `moment20` wavetable here is a broken
    // invariant (it renders only on the checked route).
    float next_sample(std::span<const float> inputs, std::span<const float> parameters, float rate) noexcept;

    // A moment source restarts too, zeroing its filters and decimators.
    void restart(double start_phase) noexcept;

    // Checkpoint copy from a state of the same program: the law and the
    // presence of a moment source must agree ("checkpoint program binds
    // source law"); nothing is allocated.
    void copy_from(const WavetableSource& other) noexcept;
};

// A Wavetable node over a run of sub-samples: per sub-sample the controls'
// update and the phase recurrence, then the bank's reads of the run at once,
// then the level and the clamp into each sub-sample's row. Every sample has
// the bits of the per-sample step; a `moment20` source stops as there.
void wavetable_run(NodeRuntime& node, const node_runtime::NodeRun& run) noexcept;

}  // namespace orrin::synth
