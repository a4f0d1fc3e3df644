// Why the phase mixture integrator could not integrate a moving wavetable
// read over one interval.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orrin::synth {

enum class PhaseMixtureFailure : std::uint8_t {
    InvalidInterval,
    InvalidTrajectory,
    NonfiniteEnclosure,
    WorkBudgetExceeded,
    ComponentBudgetExceeded,
    BoundaryBudgetExceeded,
    DepthLimit,
    PrecisionFloor,
    AccuracyNotMet,
};

// The variant name ("DepthLimit").
std::string_view debug_name(PhaseMixtureFailure failure) noexcept;

// The integrator's work counters.
struct PhaseMixtureWork {
    std::uint32_t candidate_panels = 0;
    friend bool operator==(const PhaseMixtureWork&, const PhaseMixtureWork&) = default;
};

struct PhaseMixtureIntegrationError {
    PhaseMixtureFailure failure = PhaseMixtureFailure::InvalidInterval;
    std::uint64_t interval_index = 0;
    double begin = 0.0;
    double end = 0.0;
    PhaseMixtureWork work;

    PhaseMixtureFailure kind() const noexcept { return failure; }
    // "moving wavetable integration DepthLimit at interval 12, [0.25, 0.5]
    // after 40 candidates".
    std::string message() const;
    friend bool operator==(const PhaseMixtureIntegrationError&, const PhaseMixtureIntegrationError&) = default;
};

}  // namespace orrin::synth
