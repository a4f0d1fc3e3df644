/*
 * Builds effect graph errors and turns them, along with handoff errors, into text. An
 * EffectGraphError pairs a kind with a payload whose type depends on that kind. of() sets up the
 * pair from a bare kind, then message() and debug() switch on the kind to read the payload back,
 * the first as a sentence and the second as a variant-style name.
 */
#include "orrin/synth/effect/error.hpp"

namespace orrin::synth {

EffectGraphError EffectGraphError::of(Kind kind) noexcept {
    // The storage kinds need a payload of their own type, because message() and debug() fetch it
    // with std::get, which throws when the variant holds another type.
    switch (kind) {
        case Kind::StorageLayout: return EffectGraphError(dsp::StorageLayoutError::InvalidShape);
        case Kind::Storage: return EffectGraphError(dsp::SynthesisResourceError(dsp::StorageLayoutError::InvalidShape));
        case Kind::Invalid: return EffectGraphError(std::string());
        default: return EffectGraphError(kind);
    }
}

const std::string& EffectGraphError::text() const noexcept {
    // The static empty string gives kinds without a text something to refer to. Any other result
    // points into this error and lasts no longer than it does.
    static const std::string kNone;
    const auto* s = std::get_if<std::string>(&payload_);
    return s != nullptr ? *s : kNone;
}

std::string EffectGraphError::message() const {
    switch (kind_) {
        case Kind::StorageLayout: return dsp::message(std::get<dsp::StorageLayoutError>(payload_));
        case Kind::Storage: {
            const auto& e = std::get<dsp::SynthesisResourceError>(payload_);
            // A storage error without a layout cause is reported as an exceeded budget.
            if (auto layout = e.layout()) return dsp::message(*layout);
            return "synthesis memory budget exceeded";
        }
        case Kind::Invalid: return "invalid effect graph: " + text();
        case Kind::LimitExceeded: return "effect graph exceeds its document/node/connection/history limit";
        case Kind::UnsupportedSchema: return "unsupported effect graph schema";
        case Kind::SampleRate: return "effect graph sample rate must be finite8..=384kHz";
        case Kind::UnequalStereoLengths: return "effect block has unequal stereo lengths";
    }
    return "unsupported effect graph schema";
}

std::string EffectGraphError::debug() const {
    switch (kind_) {
        case Kind::StorageLayout:
            return std::get<dsp::StorageLayoutError>(payload_) == dsp::StorageLayoutError::InvalidShape
                       ? "StorageLayout(InvalidShape)"
                       : "StorageLayout(CapacityOverflow)";
        case Kind::Storage: return "Storage(" + std::get<dsp::SynthesisResourceError>(payload_).debug() + ")";
        case Kind::Invalid: return "Invalid(\"" + text() + "\")";
        case Kind::LimitExceeded: return "LimitExceeded";
        case Kind::UnsupportedSchema: return "UnsupportedSchema";
        case Kind::SampleRate: return "SampleRate";
        case Kind::UnequalStereoLengths: return "UnequalStereoLengths";
    }
    return "UnsupportedSchema";
}

EffectsHandoffError effects_handoff_error(std::uint8_t code) noexcept {
    // Codes 0 to 3 are cast as they stand; 4 and above, such as 200, become ForeignSession.
    return code <= 3 ? static_cast<EffectsHandoffError>(code) : EffectsHandoffError::ForeignSession;
}

std::string message(EffectsHandoffError error) {
    switch (error) {
        case EffectsHandoffError::Superseded: return "prepared effects were superseded before installation";
        case EffectsHandoffError::GenerationsExhausted: return "effect generation identities exhausted";
        case EffectsHandoffError::IncompatibleState: return "prepared effects have incompatible retained state";
        // Leaving the switch here lets a value outside the enumerators share this text.
        case EffectsHandoffError::ForeignSession: break;
    }
    return "prepared effects belong to a different audio session";
}

}  // namespace orrin::synth
