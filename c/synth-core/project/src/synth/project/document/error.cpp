/*
 * Pairs each kind of project failure with its payload and turns the pair into text. Kinds without
 * a payload go through the one-argument constructor, while those with one are built by a named
 * factory that sets kind and payload together. message() and debug() then switch on the kind and
 * dereference the matching accessor without a null test, so they depend on that pairing staying
 * intact.
 */
#include "orrin/synth/project/document/error.hpp"

#include <fmt/format.h>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

// The check compares enumerator order, so kinds that need a payload must be declared after
// BaselineMismatch. One placed before it would pass here and leave message() dereferencing an
// absent payload.
PerformanceProjectError::PerformanceProjectError(Kind kind) noexcept : kind_(kind) {
    check(kind <= Kind::BaselineMismatch, "performance project error kind carries a payload");
}

PerformanceProjectError PerformanceProjectError::scene(SceneError error) {
    return PerformanceProjectError(Kind::Scene, std::move(error));
}

PerformanceProjectError PerformanceProjectError::recording(RecordingError error) noexcept {
    return PerformanceProjectError(Kind::Recording, error);
}

PerformanceProjectError PerformanceProjectError::replacement(ReplacementError error) noexcept {
    return PerformanceProjectError(Kind::Replacement, std::move(error));
}

PerformanceProjectError PerformanceProjectError::effects(EffectGraphError error) {
    return PerformanceProjectError(Kind::Effects, std::move(error));
}

PerformanceProjectError PerformanceProjectError::effect_controls(EffectControlError error) noexcept {
    return PerformanceProjectError(Kind::EffectControls, error);
}

PerformanceProjectError PerformanceProjectError::background(OfflineOutputError error) {
    return PerformanceProjectError(Kind::Background, std::move(error));
}

PerformanceProjectError PerformanceProjectError::observation(ObservationError error) noexcept {
    return PerformanceProjectError(Kind::Observation, std::move(error));
}

// Returns the payload by value, so the result stays usable after this error object is gone.
std::optional<RecordingError> PerformanceProjectError::recording_error() const noexcept {
    const auto* error = std::get_if<RecordingError>(&payload_);
    return error ? std::optional(*error) : std::nullopt;
}

// Only a scene error can supply an underlying error code. It may itself have none, so an empty
// result doesn't show that the kind is something other than Scene.
std::optional<std::error_code> PerformanceProjectError::cause() const noexcept {
    const auto* error = scene_error();
    return error ? error->cause() : std::nullopt;
}

std::string PerformanceProjectError::message() const {
    switch (kind_) {
        case Kind::InvalidFile: return "performance project is invalid or its content binding differs";
        case Kind::UnsupportedVersion: return "unsupported performance project version";
        case Kind::TooLarge: return "performance project exceeds its byte limit";
        case Kind::BaselineMismatch: return "performance must start at frame0 of the saved cold scene";
        case Kind::Scene: return scene_error()->message();
        case Kind::Recording: return synth::message(*recording_error());
        case Kind::Replacement: return replacement_error()->message();
        case Kind::Effects: return effects_error()->message();
        case Kind::EffectControls: return effect_controls_error()->message();
        case Kind::Background: return background_error()->message();
        case Kind::Observation: return observation_error()->message();
    }
    // Every case returns, so this is reached only when kind_ holds a value that no case names. A
    // new kind needs a case both here and in debug().
    stop("performance project error without its payload");
}

// Kinds with a payload wrap the inner debug text in their own name, so a recording error whose
// text is X reads Recording(X).
std::string PerformanceProjectError::debug() const {
    switch (kind_) {
        case Kind::InvalidFile: return "InvalidFile";
        case Kind::UnsupportedVersion: return "UnsupportedVersion";
        case Kind::TooLarge: return "TooLarge";
        case Kind::BaselineMismatch: return "BaselineMismatch";
        case Kind::Scene: return fmt::format("Scene({})", scene_error()->debug());
        case Kind::Recording: return fmt::format("Recording({})", synth::debug(*recording_error()));
        case Kind::Replacement: return fmt::format("Replacement({})", replacement_error()->debug());
        case Kind::Effects: return fmt::format("Effects({})", effects_error()->debug());
        case Kind::EffectControls: return fmt::format("EffectControls({})", effect_controls_error()->debug());
        case Kind::Background: return fmt::format("Background({})", background_error()->debug());
        case Kind::Observation: return fmt::format("Observation({})", observation_error()->debug());
    }
    stop("performance project error without its payload");
}

}  // namespace orrin::synth
