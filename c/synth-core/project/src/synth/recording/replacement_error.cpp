/*
 * Builds and prints the error type that joins failures from scenes, effect graphs, recordings and
 * replacements. The four factories here set kind_ and nested_ together, and message and debug
 * switch on kind_ to pick the matching nested error, so the two have to agree.
 */
#include "orrin/synth/recording/replacement_error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

// Sets nested_ to the type its kind calls for; message and debug dereference scene_error() for
// Scene without a test and count on that pairing.
ReplacementRecordingError ReplacementRecordingError::scene(SceneError error) {
    ReplacementRecordingError e(Kind::Scene);
    e.nested_ = std::move(error);
    return e;
}

ReplacementRecordingError ReplacementRecordingError::effects(EffectGraphError error) {
    ReplacementRecordingError e(Kind::Effects);
    e.nested_ = std::move(error);
    return e;
}

ReplacementRecordingError ReplacementRecordingError::recording(RecordingError error) noexcept {
    ReplacementRecordingError e(Kind::Recording);
    e.nested_ = error;
    return e;
}

ReplacementRecordingError ReplacementRecordingError::replacement(ReplacementError error) noexcept {
    ReplacementRecordingError e(Kind::Replacement);
    e.nested_ = error;
    return e;
}

std::string ReplacementRecordingError::message() const {
    switch (kind_) {
        case Kind::SnapshotCapacity: return "replacement snapshot capacity or byte budget is exhausted";
        case Kind::IdentitiesExhausted: return "replacement recording identities are exhausted";
        case Kind::SampleRateDiffers: return "replacement recording sample rate differs from the prepared engine";
        case Kind::Scene: return scene_error()->message();
        case Kind::Effects: return effects_error()->message();
        // The synth:: prefix is needed because the member message would otherwise hide the free
        // function.
        case Kind::Recording: return synth::message(*recording_error());
        case Kind::Replacement: return replacement_error()->message();
    }
    // Reached only if kind_ holds a value outside the listed kinds; the text is then empty.
    return {};
}

std::string ReplacementRecordingError::debug() const {
    switch (kind_) {
        case Kind::SnapshotCapacity: return "SnapshotCapacity";
        case Kind::IdentitiesExhausted: return "IdentitiesExhausted";
        case Kind::SampleRateDiffers: return "SampleRateDiffers";
        // Wraps the nested text in the kind's name, so nested errors read from the outside in.
        case Kind::Scene: return fmt::format("Scene({})", scene_error()->debug());
        case Kind::Effects: return fmt::format("Effects({})", effects_error()->debug());
        case Kind::Recording: return fmt::format("Recording({})", synth::debug(*recording_error()));
        case Kind::Replacement: return fmt::format("Replacement({})", replacement_error()->debug());
    }
    return {};
}

}  // namespace orrin::synth
