/*
 * Builds the errors of the moment source and turns them into text. Each factory sets the kind and
 * the fields that go with it, and message picks its fields by that kind, so a field has meaning
 * only under the matching kind.
 */
#include "orrin/synth/phase_reconstruction/source/moments/errors.hpp"

#include <fmt/format.h>

#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::synth {

std::string MomentBoundFailure::debug() const {
    switch (kind) {
        // Doubled braces print as single ones: index 7 gives "Prefilter { interval_index: 7 }".
        case Kind::Prefilter: return fmt::format("Prefilter {{ interval_index: {} }}", interval_index);
        case Kind::Return: return "Return(" + failure.message() + ")";
        // Shares the final return, which also covers a value outside the listed kinds.
        case Kind::Output: break;
    }
    return "Output";
}

MomentSourceError MomentSourceError::lookup_rate_mismatch(double expected, double actual) noexcept {
    MomentSourceError e;
    e.kind = MomentSourceErrorKind::LookupRateMismatch;
    e.expected = expected;
    e.actual = actual;
    return e;
}

// Takes no work record, unlike the three factories that follow, and leaves that field at its
// default.
MomentSourceError MomentSourceError::integration_failed(const PhaseMixtureIntegrationError& failure) noexcept {
    MomentSourceError e;
    e.kind = MomentSourceErrorKind::Integration;
    e.integration = failure;
    return e;
}

// For a prefilter value that is not finite. A prefilter enclosure that is not finite goes through
// bounds instead, with the same index inside a MomentBoundFailure.
MomentSourceError MomentSourceError::prefilter(std::uint64_t index, const PhaseMixtureWork& work) noexcept {
    MomentSourceError e;
    e.kind = MomentSourceErrorKind::Prefilter;
    e.interval_index = index;
    // Kept for callers that inspect the error; message does not print it.
    e.work = work;
    return e;
}

MomentSourceError MomentSourceError::phase_return(PhaseReturnFailure f, const PhaseMixtureWork& work) noexcept {
    MomentSourceError e;
    e.kind = MomentSourceErrorKind::Return;
    e.failure = f;
    e.work = work;
    return e;
}

MomentSourceError MomentSourceError::bounds(MomentBoundFailure f, const PhaseMixtureWork& work) noexcept {
    MomentSourceError e;
    e.kind = MomentSourceErrorKind::Bounds;
    e.bound = f;
    e.work = work;
    return e;
}

std::string MomentSourceError::message() const {
    switch (kind) {
        // Leaves the switch for the last return, so an unlisted kind gets this same text.
        case MomentSourceErrorKind::UnsupportedArithmetic: break;
        case MomentSourceErrorKind::LookupRateMismatch:
            return fmt::format("moment source requires lookup rate {} Hz, received {} Hz", plain_number_text(expected),
                               plain_number_text(actual));
        case MomentSourceErrorKind::Integration: return integration.message();
        case MomentSourceErrorKind::Prefilter:
            return fmt::format("nonfinite moment prefilter output at dense interval {}", interval_index);
        case MomentSourceErrorKind::Return:
            return fmt::format("nonfinite phase return at {}, lane {}", debug_name(failure.kind()), failure.lane());
        // Nests the text of debug, for example "nonfinite moment source bound at Output".
        case MomentSourceErrorKind::Bounds: return fmt::format("nonfinite moment source bound at {}", bound.debug());
    }
    return "moment source requires supported IEEE rounding and underflow controls";
}

}  // namespace orrin::synth
