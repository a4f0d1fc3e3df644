/*
 * Builds the errors of track replacement and effect control and turns them into text. A factory
 * sets the kind and just the payload that kind needs; message() and debug() switch on the kind and
 * read the same payload back, so the factories and both switches must agree on which field means
 * what. ReplacementError can carry an effect-control, mapping or storage error inside it, and its
 * texts then come from that inner error.
 */
#include "orrin/synth/replacement/error.hpp"

#include <fmt/format.h>

#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::synth {

// expected_ is the generation the controls were made for and actual_ the current one; swapping the
// arguments would still compile, but the text would name the wrong one as stale.
EffectControlError EffectControlError::stale_generation(std::uint64_t expected, std::uint64_t actual) noexcept {
    EffectControlError e(Kind::StaleGeneration);
    e.expected_ = expected;
    e.actual_ = actual;
    return e;
}

EffectControlError EffectControlError::resource(SynthesisStorageError error) noexcept {
    EffectControlError e(Kind::Resource);
    // storage_ is filled for this kind, and both text functions dereference it without a test, so
    // a Resource error has to be made here and not from the kind alone.
    e.storage_ = error;
    return e;
}

std::string EffectControlError::message() const {
    switch (kind_) {
        case Kind::WrongEngine: return "effect controls belong to a different engine";
        case Kind::StaleGeneration:
            return fmt::format("effect control source generation {} is stale; current is {}", expected_, actual_);
        case Kind::InvalidTopology: return "effect controls require the same complete routing topology";
        case Kind::UnknownParameter: return "effect control address is unavailable";
        case Kind::InvalidValue: return "effect control value is outside its portable physical domain";
        case Kind::InvalidCount: return "effect control batch must contain 1..=256 updates";
        case Kind::DuplicateParameter: return "effect control batch contains a duplicate target";
        case Kind::AlreadyCommitted: return "effect controls were already committed";
        // The inner text is passed on without a prefix, so a reader sees the storage reason
        // itself; debug() does wrap it in the kind's name.
        case Kind::Resource: return std::string(storage_->message());
    }
    return {};
}

std::string EffectControlError::debug() const {
    switch (kind_) {
        case Kind::WrongEngine: return "WrongEngine";
        case Kind::StaleGeneration:
            // Doubled braces print as single ones: generations 3 and 5 give StaleGeneration {
            // expected: 3, actual: 5 }.
            return fmt::format("StaleGeneration {{ expected: {}, actual: {} }}", expected_, actual_);
        case Kind::InvalidTopology: return "InvalidTopology";
        case Kind::UnknownParameter: return "UnknownParameter";
        case Kind::InvalidValue: return "InvalidValue";
        case Kind::InvalidCount: return "InvalidCount";
        case Kind::DuplicateParameter: return "DuplicateParameter";
        case Kind::AlreadyCommitted: return "AlreadyCommitted";
        case Kind::Resource: return fmt::format("Resource({})", storage_->debug());
    }
    // Reached only when the kind matches no case; the text is then empty.
    return {};
}

ReplacementError ReplacementError::effect_controls(EffectControlError error) noexcept {
    ReplacementError e(Kind::EffectControls);
    // nested_ takes three different error types, one for each of the three wrapping factories, so
    // the kind set above must match the type stored here.
    e.nested_ = error;
    return e;
}

ReplacementError ReplacementError::mapping(MappingContinuationError error) noexcept {
    ReplacementError e(Kind::Mapping);
    e.nested_ = error;
    return e;
}

ReplacementError ReplacementError::resource(SynthesisStorageError error) noexcept {
    ReplacementError e(Kind::Resource);
    e.nested_ = error;
    return e;
}

ReplacementError ReplacementError::unknown_track(std::uint64_t track) noexcept {
    ReplacementError e(Kind::UnknownTrack);
    // first_ and second_ are shared by several kinds, and their meaning depends on the kind: here
    // first_ is a track number and second_ goes unused.
    e.first_ = track;
    return e;
}

ReplacementError ReplacementError::latency_exceeded(float samples, float maximum) noexcept {
    ReplacementError e(Kind::LatencyExceeded);
    // Latencies are floats and have their own pair of fields, apart from the integers in first_
    // and second_.
    e.samples_ = samples;
    e.maximum_ = maximum;
    return e;
}

ReplacementError ReplacementError::stale_generation(std::uint64_t expected, std::uint64_t actual) noexcept {
    ReplacementError e(Kind::StaleGeneration);
    // For this kind the shared pair holds the expected and then the actual generation, the order
    // in which both text functions print it.
    e.first_ = expected;
    e.second_ = actual;
    return e;
}

ReplacementError ReplacementError::invalid_group_size(std::uint64_t tracks, std::uint64_t maximum) noexcept {
    ReplacementError e(Kind::InvalidGroupSize);
    // For this kind the pair holds the group's size and then the largest size allowed. The limit
    // travels with the error, so the text quotes what the caller used: 70 tracks against 64 reads
    // as 70 tracks; expected 1..=64.
    e.first_ = tracks;
    e.second_ = maximum;
    return e;
}

ReplacementError ReplacementError::duplicate_track(std::uint64_t track) noexcept {
    ReplacementError e(Kind::DuplicateTrack);
    e.first_ = track;
    return e;
}

std::string ReplacementError::message() const {
    switch (kind_) {
        // The accessor is dereferenced unchecked. It relies on this kind having been built by
        // effect_controls(error), which stores the nested value; the Mapping and Resource cases
        // rely on their factories in the same way.
        case Kind::EffectControls: return effect_controls()->message();
        case Kind::InvalidEffectControlBinding:
            return "source publication has incompatible effects or recording owners";
        case Kind::SourceProgramRefused: return "source program publication or ownership preflight refused the group";
        case Kind::Mapping: return mapping()->message();
        case Kind::Resource: return std::string(storage()->message());
        case Kind::VoiceWorkersUnavailable: return "replacement background voice workers could not be prepared";
        case Kind::InvalidPolicy: return "invalid replacement latency reservation or tail capacity";
        case Kind::AlreadyRunning:
            return "track replacement must be enabled before rendering, sounding notes or publishing telemetry";
        case Kind::UnknownTrack: return fmt::format("track {} does not exist", first_);
        case Kind::LatencyExceeded:
            // Both floats go through plain_number_text, here and in debug(), so the two texts show
            // a latency in the same form.
            return fmt::format("instrument latency {} exceeds reserved native ceiling {}", plain_number_text(samples_),
                               plain_number_text(maximum_));
        case Kind::WrongEngine: return "replacement belongs to another engine stream";
        case Kind::StaleGeneration:
            return fmt::format("track generation differs: expected {}, actual {}", first_, second_);
        case Kind::GenerationExhausted: return "track replacement generation is exhausted";
        case Kind::MpeUnsupported: return "prepared instrument does not support this track's MPE input";
        case Kind::UnmodelledGraph: return "prepared instrument has no graph work model under the active budget";
        case Kind::TailCapacity: return "no reserved old-tail slot is available";
        case Kind::Superseded: return "a newer pending replacement superseded this request";
        case Kind::InvalidGroupSize:
            return fmt::format("replacement group has {} tracks; expected 1..={}", first_, second_);
        case Kind::DuplicateTrack: return fmt::format("replacement group repeats track {}", first_);
        case Kind::IncompatibleEffectState: return "source publication has incompatible retained effect state";
    }
    return {};
}

std::string ReplacementError::debug() const {
    switch (kind_) {
        // Nested errors print inside the kind's name, so a stale effect control appears as
        // EffectControls(StaleGeneration { expected: 3, actual: 5 }).
        case Kind::EffectControls: return fmt::format("EffectControls({})", effect_controls()->debug());
        case Kind::InvalidEffectControlBinding: return "InvalidEffectControlBinding";
        case Kind::SourceProgramRefused: return "SourceProgramRefused";
        case Kind::Mapping: return fmt::format("Mapping({})", mapping()->debug());
        case Kind::Resource: return fmt::format("Resource({})", storage()->debug());
        case Kind::VoiceWorkersUnavailable: return "VoiceWorkersUnavailable";
        case Kind::InvalidPolicy: return "InvalidPolicy";
        case Kind::AlreadyRunning: return "AlreadyRunning";
        case Kind::UnknownTrack: return fmt::format("UnknownTrack {{ track: {} }}", first_);
        case Kind::LatencyExceeded:
            return fmt::format("LatencyExceeded {{ samples: {}, maximum: {} }}", plain_number_text(samples_),
                               plain_number_text(maximum_));
        case Kind::WrongEngine: return "WrongEngine";
        case Kind::StaleGeneration:
            return fmt::format("StaleGeneration {{ expected: {}, actual: {} }}", first_, second_);
        case Kind::GenerationExhausted: return "GenerationExhausted";
        case Kind::MpeUnsupported: return "MpeUnsupported";
        case Kind::UnmodelledGraph: return "UnmodelledGraph";
        case Kind::TailCapacity: return "TailCapacity";
        case Kind::Superseded: return "Superseded";
        case Kind::InvalidGroupSize:
            return fmt::format("InvalidGroupSize {{ tracks: {}, maximum: {} }}", first_, second_);
        case Kind::DuplicateTrack: return fmt::format("DuplicateTrack {{ track: {} }}", first_);
        case Kind::IncompatibleEffectState: return "IncompatibleEffectState";
    }
    // An unmatched kind yields empty text here, as it does in message().
    return {};
}

}  // namespace orrin::synth
