/*
 * Builds observation errors and turns them into text, either a sentence for people or a compact
 * form that names the kind. The kind decides which of the stored values mean anything: the
 * factories below fill just the ones their kind needs, and both text methods switch on the kind
 * before reading them. A probe error is carried whole and formats its own part.
 */
#include "orrin/synth/observation/error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

// Here expected is the rate the observation was set up with and actual the engine's, the order in
// which the message prints them.
ObservationError ObservationError::sample_rate_mismatch(std::uint32_t expected, std::uint32_t actual) noexcept {
    ObservationError e(Kind::SampleRateMismatch);
    e.expected_ = expected;
    e.actual_ = actual;
    return e;
}

// Stores the new generation in the same field that holds the actual rate for a rate mismatch, so
// that field can be read only together with the kind.
ObservationError ObservationError::graph_changed(std::uint64_t actual) noexcept {
    ObservationError e(Kind::GraphChanged);
    e.actual_ = actual;
    return e;
}

ObservationError ObservationError::probe(ProbeError error) noexcept {
    ObservationError e(Kind::Probe);
    e.probe_ = error;
    return e;
}

std::string ObservationError::message() const {
    switch (kind_) {
        case Kind::InvalidPolicy:
            return "observation policy requires 1..=64 packets and 1..=1000000 interval microseconds";
        case Kind::InvalidRate: return "observation sample rate must be 8..=384kHz";
        case Kind::SampleRateMismatch:
            return fmt::format("observation rate {} differs from engine rate {}", expected_, actual_);
        case Kind::RequestExhausted: return "observation request identities are exhausted";
        case Kind::Disconnected: return "observation source stopped";
        case Kind::NoSelection: return "no observation selected";
        case Kind::TrackUnavailable: return "selected audio track is unavailable";
        case Kind::GraphChanged: return fmt::format("audio graph changed to generation {}", actual_);
        case Kind::ClockDiscontinuity: return "observation source clock moved backwards";
        case Kind::ClockAlreadyStarted: return "observation source clock already started";
        case Kind::SourceUnavailable: return "source rendering did not leave a safely observable sample";
        // The probe's sentence is passed through without a prefix, whereas debug wraps it in
        // Probe(...).
        case Kind::Probe: return probe_.message();
    }
    // Reached only if the kind is none of the listed values; the empty string keeps the function
    // defined in that case.
    return {};
}

std::string ObservationError::debug() const {
    switch (kind_) {
        case Kind::InvalidPolicy: return "InvalidPolicy";
        case Kind::InvalidRate: return "InvalidRate";
        case Kind::SampleRateMismatch:
            // Doubled braces are fmt's escape for literal ones, so rates 48000 and 44100 give
            // SampleRateMismatch { expected: 48000, actual: 44100 }.
            return fmt::format("SampleRateMismatch {{ expected: {}, actual: {} }}", expected_, actual_);
        case Kind::RequestExhausted: return "RequestExhausted";
        case Kind::Disconnected: return "Disconnected";
        case Kind::NoSelection: return "NoSelection";
        case Kind::TrackUnavailable: return "TrackUnavailable";
        case Kind::GraphChanged: return fmt::format("GraphChanged {{ actual: {} }}", actual_);
        case Kind::ClockDiscontinuity: return "ClockDiscontinuity";
        case Kind::ClockAlreadyStarted: return "ClockAlreadyStarted";
        case Kind::SourceUnavailable: return "SourceUnavailable";
        case Kind::Probe: return fmt::format("Probe({})", probe_.debug());
    }
    return {};
}

}  // namespace orrin::synth
