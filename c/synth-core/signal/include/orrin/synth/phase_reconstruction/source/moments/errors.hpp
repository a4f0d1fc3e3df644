// The failures of one moment source step (integrator, prefilter, alignment,
// phase return) and their fixed texts, which the node returns and the engine
// shows.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"
#include "orrin/synth/phase_reconstruction/integration_error.hpp"

namespace orrin::synth {

// What a failing bound was computing.
struct MomentBoundFailure {
    enum class Kind : std::uint8_t { Prefilter, Return, Output };
    Kind kind = Kind::Output;
    std::uint64_t interval_index = 0;  // Prefilter
    PhaseReturnFailure failure;        // Return

    static MomentBoundFailure prefilter(std::uint64_t index) noexcept { return {Kind::Prefilter, index, {}}; }
    static MomentBoundFailure phase_return(PhaseReturnFailure f) noexcept { return {Kind::Return, 0, f}; }
    static MomentBoundFailure output() noexcept { return {}; }

    // "Prefilter { interval_index: 3 }", "Return(PhaseReturnFailure { stage:
    // Halfband2, lane: 1 })", "Output".
    std::string debug() const;
    friend bool operator==(const MomentBoundFailure&, const MomentBoundFailure&) = default;
};

enum class MomentSourceErrorKind : std::uint8_t {
    UnsupportedArithmetic,
    LookupRateMismatch,
    Integration,
    Prefilter,
    Return,
    Bounds,
};

struct MomentSourceError {
    MomentSourceErrorKind kind = MomentSourceErrorKind::UnsupportedArithmetic;
    double expected = 0.0;  // LookupRateMismatch, Hz
    double actual = 0.0;
    PhaseMixtureIntegrationError integration;  // Integration
    std::uint64_t interval_index = 0;          // Prefilter
    PhaseReturnFailure failure;                // Return
    MomentBoundFailure bound;                  // Bounds
    PhaseMixtureWork work;                     // Prefilter, Return, Bounds

    static MomentSourceError unsupported_arithmetic() noexcept { return {}; }
    static MomentSourceError lookup_rate_mismatch(double expected, double actual) noexcept;
    static MomentSourceError integration_failed(const PhaseMixtureIntegrationError& e) noexcept;
    static MomentSourceError prefilter(std::uint64_t index, const PhaseMixtureWork& work) noexcept;
    static MomentSourceError phase_return(PhaseReturnFailure f, const PhaseMixtureWork& work) noexcept;
    static MomentSourceError bounds(MomentBoundFailure f, const PhaseMixtureWork& work) noexcept;

    std::string message() const;
    friend bool operator==(const MomentSourceError&, const MomentSourceError&) = default;
};

}  // namespace orrin::synth
