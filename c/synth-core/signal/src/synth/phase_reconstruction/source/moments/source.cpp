#include "orrin/synth/phase_reconstruction/source/moments/source.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

void MomentSourceState::reset() noexcept {
    point = {};
    bound = {};
    points = {};
    bounds = {};
    if (alignment) *alignment = {};
}

std::expected<DecimatorStepOutput, MomentSourceError> moment_source_step(MomentSourceState& state,
                                                                         const MixtureContext& context,
                                                                         const PrefilterLaw& prefilter,
                                                                         const DecimatorLaw& decimator,
                                                                         const PhaseTrajectory& trajectory) noexcept {
    if (!standard_float_control()) return std::unexpected(MomentSourceError::unsupported_arithmetic());
    const auto moments = integrate_phase_mixture(context, trajectory, state.work);
    if (!moments) return std::unexpected(MomentSourceError::integration_failed(moments.error()));
    const PhaseMixtureWork& work = state.work;

    const auto filtered = prefilter_step(prefilter, state.points, moments->cells, state.bounds);
    if (!filtered) {
        const PrefilterFailure& f = filtered.error();
        if (f.kind == PrefilterFailure::Kind::NonfiniteValue) {
            return std::unexpected(MomentSourceError::prefilter(f.interval_index, work));
        }
        return std::unexpected(MomentSourceError::bounds(MomentBoundFailure::prefilter(f.interval_index), work));
    }

    std::array<double, kBlockCells> values = filtered->values;
    std::array<dsp::RoundedInterval, kBlockCells> enclosures = filtered->enclosures;
    std::optional<AlignmentHistory> alignment;
    if (state.alignment) {
        const auto aligned = align_dense_block(*state.alignment, values, enclosures);
        if (!aligned) {
            const AlignmentFailure& f = aligned.error();
            if (f.kind == AlignmentFailure::Kind::NonfiniteValue) {
                return std::unexpected(MomentSourceError::phase_return(f.failure, work));
            }
            return std::unexpected(MomentSourceError::bounds(MomentBoundFailure::phase_return(f.failure), work));
        }
        values = aligned->values;
        enclosures = aligned->enclosures;
        alignment = aligned->history;
    }

    // The decimator states change only on success, so they go last.
    const auto out = decimator_step(state.point, state.bound, decimator, values, enclosures);
    if (!out) {
        const DecimatorStepFailure& f = out.error();
        if (f.path == DecimatorStepPath::Value) return std::unexpected(MomentSourceError::phase_return(f.failure, work));
        return std::unexpected(MomentSourceError::bounds(MomentBoundFailure::phase_return(f.failure), work));
    }
    // Both cascades check their final outputs, so this holds after a success;
    // kept as the node's own guard of what it hands on.
    const dsp::RoundedInterval hull{std::min(out->value, out->enclosure.lower), std::max(out->value, out->enclosure.upper)};
    if (!std::isfinite(out->value) || !out->enclosure.has_finite_ends() || !hull.has_finite_ends()) {
        return std::unexpected(MomentSourceError::bounds(MomentBoundFailure::output(), work));
    }
    state.points = filtered->points;
    state.bounds = filtered->bounds;
    if (alignment) state.alignment = *alignment;
    return *out;
}

}  // namespace orrin::synth
