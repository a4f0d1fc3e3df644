/*
 * Renders a performance error as text, message() as a sentence and debug() as a tagged form, both
 * by switching on the kind and reading the matching payload. The kind and the payload's
 * alternative must agree, since std::get throws on a mismatch.
 */
#include "orrin/sound_design/performance/entry/error.hpp"

#include <fmt/format.h>

namespace orrin::sound_design {

std::string PerformanceError::message() const {
    switch (kind_) {
        case Kind::Edit: return "performance edit: " + std::get<std::string>(payload_);
        // One text covers both causes, because validation reports a foreign identity and a moved
        // counter by the same error.
        case Kind::Stale: return "performance result belongs to another document or an older revision";
        case Kind::Automation: return std::get<synth::AutomationError>(payload_).message();
        case Kind::MusicalClock: return std::get<synth::MusicalClockError>(payload_).message();
        case Kind::Storage: return std::get<synth::SynthesisStorageError>(payload_).message();
    }
    // Reached only when the kind matches no case above.
    return {};
}

std::string PerformanceError::debug() const {
    switch (kind_) {
        case Kind::Edit: return fmt::format("Edit(\"{}\")", std::get<std::string>(payload_));
        case Kind::Stale: return "Stale";
        case Kind::Automation: return fmt::format("Automation({})", std::get<synth::AutomationError>(payload_).debug());
        case Kind::MusicalClock:
            return fmt::format("MusicalClock(\"{}\")", std::get<synth::MusicalClockError>(payload_).message());
        case Kind::Storage: return fmt::format("Storage({})", std::get<synth::SynthesisStorageError>(payload_).debug());
    }
    return {};
}

}  // namespace orrin::sound_design
