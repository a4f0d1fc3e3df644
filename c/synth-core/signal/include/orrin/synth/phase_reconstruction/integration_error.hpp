// Why the phase mixture integrator could not integrate a moving wavetable
// read over one interval, and the work counters its stages raise.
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

// The integrator's work counters; every call restarts them at zero. Budgets
// and tests read them, so each stage moves exactly its own counters.
struct PhaseMixtureWork {
    std::uint32_t candidate_panels = 0;
    std::uint32_t stable_panels = 0;
    std::uint32_t boundary_panels = 0;
    std::uint32_t component_attempts = 0;
    std::uint32_t taylor_preparation_failures = 0;
    std::uint32_t taylor_preflight_refinements = 0;
    std::uint32_t taylor_completion_attempts = 0;
    std::uint32_t taylor_completion_failures = 0;
    std::uint32_t reader_hull_calls = 0;
    std::uint32_t boundary_admitted_panels = 0;
    std::uint64_t zero_components = 0;
    std::uint32_t affine_attempts = 0;
    std::uint32_t affine_component_attempts = 0;
    std::uint32_t affine_admitted_intervals = 0;
    std::uint32_t affine_harmonics = 0;
    std::uint32_t affine_series_terms = 0;
    std::uint32_t reader_affine_attempts = 0;
    std::uint32_t reader_cell_pieces = 0;
    std::uint32_t reader_cell_boundaries = 0;
    std::uint32_t reader_affine_admitted_intervals = 0;
    std::uint32_t reader_polynomial_attempts = 0;
    std::uint32_t reader_polynomial_component_evaluations = 0;
    std::uint32_t reader_polynomial_radius_evaluations = 0;
    std::uint32_t reader_polynomial_admitted_panels = 0;
    std::uint32_t reader_polynomial_fallbacks = 0;
    std::uint32_t derivative_anchor_builds = 0;
    std::uint32_t derivative_anchor_shifts = 0;
    std::uint32_t derivative_anchor_completion_attempts = 0;
    std::uint32_t derivative_anchor_fallbacks = 0;
    std::uint32_t reader_moment_blocks = 0;
    std::uint32_t reader_moment_cells = 0;
    std::uint32_t reader_moment_fallbacks = 0;

    // "PhaseMixtureWork { candidate_panels: 0, ... }" with all 32 fields in order.
    std::string debug() const;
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
    // "PhaseMixtureIntegrationError { failure: DepthLimit, interval_index: 12,
    // begin: 0.25, end: 0.5, work: PhaseMixtureWork { ... } }".
    std::string debug() const;
    friend bool operator==(const PhaseMixtureIntegrationError&, const PhaseMixtureIntegrationError&) = default;
};

}  // namespace orrin::synth
