// One output sample of a moment source: the phase mixture integrated over
// the sample's 32 dense intervals, prefiltered, aligned and returned through
// the decimator cascades. Histories and decimator states change only when the
// whole step succeeds. Audio thread: no allocation, lock or atomic.
#pragma once

#include <expected>
#include <optional>

#include "orrin/synth/phase_reconstruction/decimator/laws.hpp"
#include "orrin/synth/phase_reconstruction/decimator/step.hpp"
#include "orrin/synth/phase_reconstruction/integration/integrator.hpp"
#include "orrin/synth/phase_reconstruction/prefilter/filters/filter.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/dense_alignment/history.hpp"
#include "orrin/synth/phase_reconstruction/source/moments/errors.hpp"

namespace orrin::synth {

struct MomentSourceState {
    DecimatorState<double> point{};
    DecimatorState<dsp::RoundedInterval> bound{};
    PointHistory points;
    BoundHistory bounds;
    std::optional<AlignmentHistory> alignment;  // absent: prefilter outputs go straight on
    PhaseMixtureWork work;                      // of the last integration

    // Zeros every history and both decimator states.
    void reset() noexcept;
};

// The four stages of a step. Tests put in stages that fail to reach every
// failure path; plain function pointers, so the real ones cost one indirect
// call each and nothing is allocated.
struct MomentSourceStages {
    decltype(&integrate_phase_mixture) integrate = &integrate_phase_mixture;
    decltype(&prefilter_step) prefilter = &prefilter_step;
    decltype(&align_dense_block) align = &align_dense_block;
    decltype(&decimator_step) decimate = &decimator_step;
};

inline constexpr MomentSourceStages kMomentSourceStages{};

std::expected<DecimatorStepOutput, MomentSourceError> moment_source_step(
    MomentSourceState& state, const MixtureContext& context, const PrefilterLaw& prefilter,
    const DecimatorLaw& decimator, const PhaseTrajectory& trajectory,
    const MomentSourceStages& stages = kMomentSourceStages) noexcept;

}  // namespace orrin::synth
