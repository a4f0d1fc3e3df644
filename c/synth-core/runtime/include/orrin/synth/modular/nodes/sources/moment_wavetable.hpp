// The `moment20` law of the Wavetable node: the last 20 samples' controls
// make a phase trajectory whose middle sample is integrated against the
// rate-bound wavetable mixture, prefiltered, aligned and decimated, so every
// output comes with a certified bound at a fixed added latency. Built once per
// voice (allocates); a step allocates nothing and changes the state only when
// every stage succeeds.
#pragma once

#include <expected>
#include <memory>

#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/modular/nodes/resources/moment_prefilter.hpp"
#include "orrin/synth/modular/nodes/sources/phase_history.hpp"
#include "orrin/synth/phase_reconstruction/resources.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/source.hpp"
#include "orrin/synth/render/source_error.hpp"

namespace orrin::synth {

// What every voice's moment wavetable of one node reads, shared read-only.
struct MomentWavetableResources {
    // Bound to 32 x the voice rate, with its tables; none when binding the
    // prepared mixture failed, and the node reports `failure` when it steps.
    std::optional<dsp::SharedHandle<MixtureGeometry>> reconstruction;
    WavetablePreparationFault failure = WavetablePreparationFault::InvalidRate;
    // The instrument's node resource blocks: the prefilter, and the phase
    // source plan whose decimator law returns the output.
    MomentPrefilterHandle prefilter;
    PhaseResourceBlock source_plan;

    // The mixture bound to `lookup_rate`, or the binding's refusal as a fault.
    static MomentWavetableResources bind(const MixtureTemplateHandle& mixture, double lookup_rate,
                                         MomentPrefilterHandle prefilter, PhaseResourceBlock source_plan);
};

// The trajectory of the window's middle sample (knot 9 to knot 10): phases
// unwrapped outwards from knot 9, linear when every increment is equal.
PhaseTrajectory history_trajectory(const PhaseControlHistory& history) noexcept;

struct MomentWavetableSource {
    MomentWavetableResources resources;
    PhaseControlHistory history;
    MomentSourceState moment;
    PhaseMixtureSettings settings;
    PitchCache cache;

    static std::unique_ptr<MomentWavetableSource> create(MomentWavetableResources resources, float rate,
                                                         double start_phase);

    // The rate the prepared lookup was made for; the node checks it against
    // 32 x its rate before stepping. The reconstruction must be present.
    double lookup_rate() const noexcept { return (*resources.reconstruction)->rate(); }

    // The sample's value (the reconstruction must be present); on failure nothing of the state changes but the
    // moment state's work record, which then holds the failed step's work.
    std::expected<double, MomentSourceError> next_sample(const PhaseControls& controls) noexcept;

    // Phase to frac(start) (non-finite -> 0), history unprimed, every filter,
    // alignment and decimator state zeroed.
    void restart(double start_phase) noexcept;

    // History, filter, alignment, decimator and pitch state of a source of the
    // same program; both must have the alignment block ("checkpoint alignment").
    void copy_from(const MomentWavetableSource& other) noexcept;
};

}  // namespace orrin::synth
