// Refusals of performance entry authoring. The wrapped kinds keep their own
// texts.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"
#include "orrin/synth/tempo/error.hpp"

namespace orrin::sound_design {

// A closed set of refusals built through the named factories. Since the constructor is private,
// outside code cannot pair a kind with the wrong payload.
class PerformanceError {
public:
    enum class Kind : std::uint8_t { Edit, Stale, Automation, MusicalClock, Storage };

    // "performance edit: " and `text`.
    static PerformanceError edit(std::string text) { return PerformanceError(Kind::Edit, std::move(text)); }
    // The kind alone says everything here, so the payload is the empty alternative and no text is
    // allocated.
    static PerformanceError stale() noexcept { return PerformanceError(Kind::Stale, std::monostate{}); }
    static PerformanceError automation(synth::AutomationError error) {
        return PerformanceError(Kind::Automation, std::move(error));
    }
    static PerformanceError musical_clock(synth::MusicalClockError error) {
        return PerformanceError(Kind::MusicalClock, std::move(error));
    }
    static PerformanceError storage(synth::SynthesisStorageError error) {
        return PerformanceError(Kind::Storage, std::move(error));
    }

    Kind kind() const noexcept { return kind_; }
    std::string message() const;
    std::string debug() const;

private:
    using Payload = std::variant<std::monostate, std::string, synth::AutomationError, synth::MusicalClockError,
                                 synth::SynthesisStorageError>;
    // Does not check that kind and payload agree, so each factory must. The two orders differ:
    // Edit is kind 0 but its string is alternative 1, while Stale is kind 1 with alternative 0, so
    // never derive one from the other's index.
    PerformanceError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

}  // namespace orrin::sound_design
