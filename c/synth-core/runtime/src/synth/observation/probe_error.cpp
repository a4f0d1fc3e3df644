/*
 * Builds probe errors and renders them in two forms, a sentence for people and a variant name for
 * logs. Both switch on the kind, so a new kind needs a case in each.
 */
#include "orrin/synth/observation/probe_error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

ProbeError ProbeError::unknown_tap(std::uint8_t index) noexcept {
    ProbeError e(Kind::UnknownTap);
    // Only this kind has its index read by the two text methods.
    e.index_ = index;
    return e;
}

std::string ProbeError::message() const {
    switch (kind_) {
        case Kind::UnsupportedInstrument: return "instrument does not support modular probes";
        case Kind::EmptySelection: return "select at least one graph signal or parameter";
        case Kind::UnknownTap: return fmt::format("graph probe address {} is unavailable", index_);
        case Kind::VoiceUnavailable: return "selected voice is not audible";
        case Kind::AwaitingRender: return "selected note has not rendered yet";
        case Kind::ActivationExhausted: return "voice activation identities are exhausted";
    }
    // Reached only if the kind holds a value outside the listed cases; the text is then empty.
    return {};
}

std::string ProbeError::debug() const {
    switch (kind_) {
        case Kind::UnsupportedInstrument: return "UnsupportedInstrument";
        case Kind::EmptySelection: return "EmptySelection";
        // Doubled braces print as single ones, so index 7 gives UnknownTap { index: 7 }.
        case Kind::UnknownTap: return fmt::format("UnknownTap {{ index: {} }}", index_);
        case Kind::VoiceUnavailable: return "VoiceUnavailable";
        case Kind::AwaitingRender: return "AwaitingRender";
        case Kind::ActivationExhausted: return "ActivationExhausted";
    }
    return {};
}

}  // namespace orrin::synth
