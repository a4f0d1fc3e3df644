// Failures of assembling, validating, reading and writing a performance
// project. Wrapped errors keep their own text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/replacement/error.hpp"
#include "orrin/synth/scene/document/error.hpp"

namespace orrin::synth {

// Carries one failure as a kind plus, for failures that come from another subsystem, that
// subsystem's own error value in a variant. The static factories build the wrapped kinds, while a
// plain kind converts implicitly, so a function can return it directly. Callers branch on the kind
// or probe the typed accessors, which give null or an empty optional when a different payload is
// held.
class PerformanceProjectError {
public:
    enum class Kind : std::uint8_t {
        InvalidFile = 0,
        UnsupportedVersion = 1,
        TooLarge = 2,
        BaselineMismatch = 3,
        Scene = 4,
        Effects = 5,
        EffectControls = 6,
        Recording = 7,
        Replacement = 8,
        Background = 9,
        Observation = 10,
    };
    using enum Kind;

    // The kinds without a payload: 0..=3.
    PerformanceProjectError(Kind kind) noexcept;
    static PerformanceProjectError scene(SceneError error);
    static PerformanceProjectError recording(RecordingError error) noexcept;
    static PerformanceProjectError replacement(ReplacementError error) noexcept;
    // An effects setup of the project that cannot be prepared.
    static PerformanceProjectError effects(EffectGraphError error);
    // Effect-control bindings that do not bind to the setup in force.
    static PerformanceProjectError effect_controls(EffectControlError error) noexcept;
    static PerformanceProjectError background(OfflineOutputError error);
    static PerformanceProjectError observation(ObservationError error) noexcept;

    Kind kind() const noexcept { return kind_; }
    // Points into this object, so the pointer must not outlive the error or an assignment to it.
    // The other pointer accessors follow the same rule.
    const SceneError* scene_error() const noexcept { return std::get_if<SceneError>(&payload_); }
    // Handed out by value, so unlike the pointer accessors the result does not refer into this
    // object.
    std::optional<RecordingError> recording_error() const noexcept;
    const ReplacementError* replacement_error() const noexcept { return std::get_if<ReplacementError>(&payload_); }
    const EffectGraphError* effects_error() const noexcept { return std::get_if<EffectGraphError>(&payload_); }
    const EffectControlError* effect_controls_error() const noexcept {
        return std::get_if<EffectControlError>(&payload_);
    }
    const OfflineOutputError* background_error() const noexcept { return std::get_if<OfflineOutputError>(&payload_); }
    const ObservationError* observation_error() const noexcept { return std::get_if<ObservationError>(&payload_); }
    // Only a wrapped scene error can have a cause.
    std::optional<std::error_code> cause() const noexcept;

    std::string message() const;
    std::string debug() const;

    // Compares the kind first, then the payload. InvalidFile and TooLarge carry no payload and so
    // differ by kind alone.
    friend bool operator==(const PerformanceProjectError&, const PerformanceProjectError&) = default;

private:
    using Payload = std::variant<std::monostate, SceneError, RecordingError, ReplacementError, EffectGraphError,
                                 EffectControlError, OfflineOutputError, ObservationError>;
    // Private, so outside callers cannot pair a kind with an unrelated payload.
    PerformanceProjectError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
    // Stored separately because the variant's index cannot stand in for it: Recording is kind 7,
    // but RecordingError is alternative 2.
    Kind kind_;
    Payload payload_;
};

}  // namespace orrin::synth
