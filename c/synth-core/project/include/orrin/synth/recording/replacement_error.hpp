// The refusal of storing a snapshot of a prepared replacement in the active
// recording.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/replacement/error.hpp"
#include "orrin/synth/scene/document/error.hpp"

namespace orrin::synth {

// Carries one reason for a refusal as a kind plus, where another layer refused, that layer's own
// error. The static functions are the public way to build one from scratch. A reader looks at the
// kind, then asks the matching accessor for the nested error.
class ReplacementRecordingError {
public:
    enum class Kind : std::uint8_t {
        SnapshotCapacity = 0,
        IdentitiesExhausted = 1,
        SampleRateDiffers = 2,
        Scene = 3,
        Effects = 4,
        Recording = 5,
        Replacement = 6,
    };

    // SnapshotCapacity, IdentitiesExhausted or SampleRateDiffers.
    static ReplacementRecordingError of(Kind kind) noexcept { return ReplacementRecordingError(kind); }
    static ReplacementRecordingError scene(SceneError error);
    // The effects replacement could not be prepared.
    static ReplacementRecordingError effects(EffectGraphError error);
    static ReplacementRecordingError recording(RecordingError error) noexcept;
    static ReplacementRecordingError replacement(ReplacementError error) noexcept;

    Kind kind() const noexcept { return kind_; }
    // Null unless the variant holds a SceneError; the pointer refers into this object, so it must
    // not outlive it. The three accessors below work alike.
    const SceneError* scene_error() const noexcept { return std::get_if<SceneError>(&nested_); }
    const EffectGraphError* effects_error() const noexcept { return std::get_if<EffectGraphError>(&nested_); }
    const RecordingError* recording_error() const noexcept { return std::get_if<RecordingError>(&nested_); }
    const ReplacementError* replacement_error() const noexcept { return std::get_if<ReplacementError>(&nested_); }

    std::string message() const;
    std::string debug() const;

    // Equal only when both the kind and the nested error match.
    friend bool operator==(const ReplacementRecordingError&, const ReplacementRecordingError&) = default;

private:
    // Leaves nested_ at monostate, so an error from `of` gives null from all four accessors.
    explicit ReplacementRecordingError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    // The order differs from Kind: RecordingError has index 2 but Kind::Recording is 5, so never
    // cast index() to Kind.
    std::variant<std::monostate, SceneError, RecordingError, ReplacementError, EffectGraphError> nested_;
};

}  // namespace orrin::synth
