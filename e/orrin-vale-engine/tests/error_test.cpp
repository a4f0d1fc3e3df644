/*
 * Checks the texts that engine errors carry: message() for the user and debug() for the variant
 * name. It covers the error types themselves, their boxed forms and the helpers that turn a
 * Result's error into plain text.
 */
#include "orrin/service/playback/engine/error.hpp"

#include <gtest/gtest.h>

#include "orrin/synth/recording/error.hpp"

namespace orrin::service {
namespace {

TEST(EngineErrors, SoundFileTooLargeHasItsFixedText) {
    const SoundFileError error = SoundFileError::too_large();
    EXPECT_EQ(error.message(), "sound file exceeds its supported size limit");
    EXPECT_EQ(error.debug(), "TooLarge");
    // Boxing must keep both texts, since callers of the boxed form no longer see the original
    // type.
    const BoxedError boxed = box_sound_file_error(error);
    EXPECT_EQ(boxed.message(), error.message());
    EXPECT_EQ(boxed.debug(), "TooLarge");
}

TEST(EngineErrors, SoundFileShowsWrappedTextUnchanged) {
    const SoundFileError io = SoundFileError::io(IoError("Choose a regular sound file"));
    EXPECT_EQ(io.message(), "Choose a regular sound file");
    const AuthoringError invalid = AuthoringError::invalid("x");
    const SoundFileError design = SoundFileError::design(invalid);
    EXPECT_EQ(design.message(), invalid.message());
    // Only debug() shows the wrapping; message() passes the inner text through with no prefix.
    EXPECT_EQ(design.debug(), "Design(" + invalid.debug() + ")");
}

TEST(EngineErrors, BoxedCodesKeepTheirKindsForms) {
    // The recording error arrives as a bare number, and 6 has to map to TooLarge.
    const BoxedError recording = box_recording_error(6);
    EXPECT_EQ(recording.message(), synth::message(synth::RecordingError::TooLarge));
    EXPECT_EQ(recording.debug(), "TooLarge");
    EXPECT_EQ(non_finite_preview_error().message(), "preview produced non-finite samples");
    const BoxedError authoring = box_authoring_error(AuthoringError::stale());
    EXPECT_EQ(authoring.debug(), "StaleTransaction");
}

// A success keeps its value, such as 4 or 7, while an error becomes its own message as a string.
// Most expectations compare with message() instead of a literal, so rewording an error does not
// break them.
TEST(EngineErrors, ErrorTextPassesSuccessAndTurnsErrorsIntoText) {
    const Result<int, SoundFileError> ok = 4;
    EXPECT_EQ(error_text(ok), 4);
    const Result<int, SoundFileError> refused = fail(SoundFileError::too_large());
    EXPECT_EQ(error_text(refused).error(), "sound file exceeds its supported size limit");

    const auto graph = synth::EffectGraphError::invalid("unknown effect track");
    EXPECT_EQ(effect_graph_text(Result<int, synth::EffectGraphError>(fail(graph))).error(), graph.message());
    const auto replacement = synth::ReplacementError::unknown_track(3);
    EXPECT_EQ(replacement_text(Result<void, synth::ReplacementError>(fail(replacement))).error(),
              replacement.message());
    // A void Result has no value to compare, so success is tested by its truth alone.
    EXPECT_TRUE(replacement_text(Result<void, synth::ReplacementError>()));
    const auto recording = synth::ReplacementRecordingError::recording(synth::RecordingError::TooLarge);
    EXPECT_EQ(replacement_recording_text(Result<int, synth::ReplacementRecordingError>(fail(recording))).error(),
              recording.message());
    EXPECT_EQ(replacement_recording_text(Result<int, synth::ReplacementRecordingError>(7)), 7);
}

}  // namespace
}  // namespace orrin::service
