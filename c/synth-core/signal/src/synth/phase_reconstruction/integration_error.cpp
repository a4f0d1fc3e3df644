#include "orrin/synth/phase_reconstruction/integration_error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

std::string_view debug_name(PhaseMixtureFailure failure) noexcept {
    switch (failure) {
        case PhaseMixtureFailure::InvalidInterval: return "InvalidInterval";
        case PhaseMixtureFailure::InvalidTrajectory: return "InvalidTrajectory";
        case PhaseMixtureFailure::NonfiniteEnclosure: return "NonfiniteEnclosure";
        case PhaseMixtureFailure::WorkBudgetExceeded: return "WorkBudgetExceeded";
        case PhaseMixtureFailure::ComponentBudgetExceeded: return "ComponentBudgetExceeded";
        case PhaseMixtureFailure::BoundaryBudgetExceeded: return "BoundaryBudgetExceeded";
        case PhaseMixtureFailure::DepthLimit: return "DepthLimit";
        case PhaseMixtureFailure::PrecisionFloor: return "PrecisionFloor";
        case PhaseMixtureFailure::AccuracyNotMet: return "AccuracyNotMet";
    }
    return "InvalidInterval";
}

std::string PhaseMixtureIntegrationError::message() const {
    // fmt's default form of a double is the shortest text that reads back.
    return fmt::format("moving wavetable integration {} at interval {}, [{}, {}] after {} candidates",
                       debug_name(failure), interval_index, begin, end, work.candidate_panels);
}

}  // namespace orrin::synth
