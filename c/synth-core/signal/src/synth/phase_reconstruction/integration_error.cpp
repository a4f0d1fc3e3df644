/*
 * Turns integration failures and their work counters into text. PhaseMixtureIntegrationError
 * offers a short message with one counter and a debug form that embeds the full output of
 * PhaseMixtureWork::debug. Both take the failure's name from debug_name, but they format the
 * interval ends differently.
 */
#include "orrin/synth/phase_reconstruction/integration_error.hpp"

#include <fmt/format.h>

#include <limits>

#include "orrin/base/shortest_digits.hpp"

namespace orrin::synth {

// The views refer to string literals, so they stay valid for the whole run of the program.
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
    // Reached only by a value outside the listed enumerators. With no default case in the switch,
    // a compiler can warn when a new enumerator lacks a name.
    return "InvalidInterval";
}

std::string PhaseMixtureWork::debug() const {
    const PhaseMixtureWork& w = *this;
    // Placeholders are filled by position, so the labels and the argument list must keep the same
    // order. Two swapped counters would still compile and would print under each other's names.
    // Doubled braces print as single ones.
    return fmt::format(
        "PhaseMixtureWork {{ candidate_panels: {}, stable_panels: {}, boundary_panels: {}, component_attempts: {}, "
        "taylor_preparation_failures: {}, taylor_preflight_refinements: {}, taylor_completion_attempts: {}, "
        "taylor_completion_failures: {}, reader_hull_calls: {}, boundary_admitted_panels: {}, zero_components: {}, "
        "affine_attempts: {}, affine_component_attempts: {}, affine_admitted_intervals: {}, affine_harmonics: {}, "
        "affine_series_terms: {}, reader_affine_attempts: {}, reader_cell_pieces: {}, reader_cell_boundaries: {}, "
        "reader_affine_admitted_intervals: {}, reader_polynomial_attempts: {}, "
        "reader_polynomial_component_evaluations: {}, reader_polynomial_radius_evaluations: {}, "
        "reader_polynomial_admitted_panels: {}, reader_polynomial_fallbacks: {}, derivative_anchor_builds: {}, "
        "derivative_anchor_shifts: {}, derivative_anchor_completion_attempts: {}, derivative_anchor_fallbacks: {}, "
        "reader_moment_blocks: {}, reader_moment_cells: {}, reader_moment_fallbacks: {} }}",
        w.candidate_panels, w.stable_panels, w.boundary_panels, w.component_attempts, w.taylor_preparation_failures,
        w.taylor_preflight_refinements, w.taylor_completion_attempts, w.taylor_completion_failures, w.reader_hull_calls,
        w.boundary_admitted_panels, w.zero_components, w.affine_attempts, w.affine_component_attempts,
        w.affine_admitted_intervals, w.affine_harmonics, w.affine_series_terms, w.reader_affine_attempts,
        w.reader_cell_pieces, w.reader_cell_boundaries, w.reader_affine_admitted_intervals,
        w.reader_polynomial_attempts, w.reader_polynomial_component_evaluations, w.reader_polynomial_radius_evaluations,
        w.reader_polynomial_admitted_panels, w.reader_polynomial_fallbacks, w.derivative_anchor_builds,
        w.derivative_anchor_shifts, w.derivative_anchor_completion_attempts, w.derivative_anchor_fallbacks,
        w.reader_moment_blocks, w.reader_moment_cells, w.reader_moment_fallbacks);
}

namespace {
// Debug texts keep ".0" on whole numbers and spell the non-finite values.
std::string debug_number(double x) {
    // NaN is the one value that differs from itself. It and both infinities are handled first, so
    // number_text receives finite values only.
    if (x != x) {
        return "NaN";
    }
    if (x == std::numeric_limits<double>::infinity()) {
        return "inf";
    }
    if (x == -std::numeric_limits<double>::infinity()) {
        return "-inf";
    }
    return std::string(number_text(x).view());
}
}  // namespace

// The ends go to fmt directly, so 0.0 and 1.0 print as 0 and 1. A DepthLimit failure reads, for
// example, "moving wavetable integration DepthLimit at interval 3, [0.25, 0.5] after 40
// candidates".
std::string PhaseMixtureIntegrationError::message() const {
    // fmt's default form of a double is the shortest text that reads back.
    return fmt::format("moving wavetable integration {} at interval {}, [{}, {}] after {} candidates",
                       debug_name(failure), interval_index, begin, end, work.candidate_panels);
}

// The ends pass through debug_number here, so the interval from 0 to 1 shows as 0.0 and 1.0,
// unlike in message. The nested work text brings its own type name and braces.
std::string PhaseMixtureIntegrationError::debug() const {
    return fmt::format(
        "PhaseMixtureIntegrationError {{ failure: {}, interval_index: {}, begin: {}, end: {}, work: {} }}",
        debug_name(failure), interval_index, debug_number(begin), debug_number(end), work.debug());
}

}  // namespace orrin::synth
