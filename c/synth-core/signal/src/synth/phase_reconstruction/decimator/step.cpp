/*
 * Advances the point state and the interval state together, or leaves both as they were. Each undo
 * log must be taken before its state is advanced, since it saves the slots that the call
 * overwrites.
 */
#include "orrin/synth/phase_reconstruction/decimator/step.hpp"

#include "orrin/synth/phase_reconstruction/decimator/bounds/target.hpp"
#include "synth/phase_reconstruction/decimator/undo.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;
using namespace decimator_detail;

std::expected<DecimatorStepOutput, DecimatorStepFailure> decimator_step(
    DecimatorState<double>& point, DecimatorState<RoundedInterval>& bound, const DecimatorLaw& law,
    const std::array<double, 32>& values, const std::array<RoundedInterval, 32>& enclosures) noexcept {
    const UndoLog<double> point_log(point);
    const auto value = integrate_segment_checked(point, law, values);
    if (!value) {
        point_log.restore(point);
        return std::unexpected(DecimatorStepFailure{DecimatorStepPath::Value, value.error()});
    }
    const UndoLog<RoundedInterval> bound_log(bound);
    const auto enclosure = Decimator::advance(bound, law, enclosures);
    if (!enclosure) {
        // The point cascade has already succeeded here, so its state must be rolled back too, or
        // the two histories would be one call apart.
        bound_log.restore(bound);
        point_log.restore(point);
        return std::unexpected(DecimatorStepFailure{DecimatorStepPath::Bound, enclosure.error()});
    }
    return DecimatorStepOutput{*value, *enclosure};
}

// The prefix names the failing path, as in "Bound: PhaseReturnFailure { stage: Input, lane: 3 }".
std::string DecimatorStepFailure::message() const {
    return (kind_ == DecimatorStepPath::Value ? "Value: " : "Bound: ") + failure_.message();
}

}  // namespace orrin::synth
