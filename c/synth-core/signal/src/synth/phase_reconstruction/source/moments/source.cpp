/*
 * Runs one step of the moment source: integrate, prefilter, align if enabled, then decimate, with
 * each value accompanied by an enclosure. The stages come in as callables and each gets the
 * previous one's result. New prefilter and alignment histories are held aside and stored only once
 * everything has succeeded, while the decimator states are changed in place and rolled back on
 * refusal. state.work is handed to the integration and is not rolled back.
 */
#include "orrin/synth/phase_reconstruction/source/moments/source.hpp"

#include <algorithm>
#include <cmath>

#include "synth/phase_reconstruction/decimator/undo.hpp"

namespace orrin::synth {

void MomentSourceState::reset() noexcept {
    point = {};
    bound = {};
    points = {};
    bounds = {};
    // Clears the history but keeps the optional engaged, so a state that aligns goes on aligning
    // after a reset.
    if (alignment) *alignment = {};
}

std::expected<DecimatorStepOutput, MomentSourceError> moment_source_step(
    MomentSourceState& state, const MixtureContext& context, const PrefilterLaw& prefilter,
    const DecimatorLaw& decimator, const PhaseTrajectory& trajectory, const MomentSourceStages& stages) noexcept {
    // Comes before any stage, since the enclosures rely on the rounding and underflow settings.
    if (!standard_float_control()) return std::unexpected(MomentSourceError::unsupported_arithmetic());
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto moments, stages.integrate(context, trajectory, state.work),
                                MomentSourceError::integration_failed);
    // A reference, so the errors below report the work as it stands after the integration.
    const PhaseMixtureWork& work = state.work;

    const auto filtered = stages.prefilter(prefilter, state.points, moments.cells, state.bounds);
    if (!filtered) {
        const PrefilterFailure& f = filtered.error();
        // A bad value and a bad enclosure become different errors; the same split is made after
        // alignment and decimation.
        if (f.kind() == PrefilterFailure::Kind::NonfiniteValue) {
            return std::unexpected(MomentSourceError::prefilter(f.interval_index(), work));
        }
        return std::unexpected(MomentSourceError::bounds(MomentBoundFailure::prefilter(f.interval_index()), work));
    }

    std::array<double, kBlockCells> values = filtered->values;
    std::array<dsp::RoundedInterval, kBlockCells> enclosures = filtered->enclosures;
    // Holds the new history until the end, because the decimation can still refuse the step.
    std::optional<AlignmentHistory> alignment;
    if (state.alignment) {
        const auto aligned = stages.align(*state.alignment, values, enclosures);
        if (!aligned) {
            const AlignmentFailure& f = aligned.error();
            if (f.kind() == AlignmentFailure::Kind::NonfiniteValue) {
                return std::unexpected(MomentSourceError::phase_return(f.failure(), work));
            }
            return std::unexpected(MomentSourceError::bounds(MomentBoundFailure::phase_return(f.failure()), work));
        }
        values = aligned->values;
        enclosures = aligned->enclosures;
        alignment = aligned->history;
    }

    // The decimator states change only on success, so they go last. The logs
    // put them back when the step is refused after the decimators advanced.
    const decimator_detail::UndoLog<double> point_log(state.point);
    const decimator_detail::UndoLog<dsp::RoundedInterval> bound_log(state.bound);
    // Needed only from here on: the earlier failures return directly, as the filter and alignment
    // histories have not been touched by then.
    const auto refuse = [&](const MomentSourceError& e) {
        point_log.restore(state.point);
        bound_log.restore(state.bound);
        return std::unexpected(e);
    };
    const auto out = stages.decimate(state.point, state.bound, decimator, values, enclosures);
    if (!out) {
        const DecimatorStepFailure& f = out.error();
        if (f.kind() == DecimatorStepPath::Value) return refuse(MomentSourceError::phase_return(f.failure(), work));
        return refuse(MomentSourceError::bounds(MomentBoundFailure::phase_return(f.failure()), work));
    }
    // Both cascades check their final outputs, so this holds after a success;
    // kept as the node's own guard of what it hands on.
    const dsp::RoundedInterval hull{std::min(out->value, out->enclosure.lower),
                                    std::max(out->value, out->enclosure.upper)};
    // The hull spans value and enclosure together: 1.5 with [1.6, 1.7] gives [1.5, 1.7]. It is
    // only tested, and the output is returned unchanged.
    if (!std::isfinite(out->value) || !out->enclosure.has_finite_ends() || !hull.has_finite_ends()) {
        return refuse(MomentSourceError::bounds(MomentBoundFailure::output(), work));
    }
    // Nothing after this point can refuse the step, so the histories move forward together with
    // the decimators.
    state.points = filtered->points;
    state.bounds = filtered->bounds;
    if (alignment) state.alignment = *alignment;
    return *out;
}

}  // namespace orrin::synth
