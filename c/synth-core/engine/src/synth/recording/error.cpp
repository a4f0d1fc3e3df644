/*
 * Gives each recording error two texts: a sentence for people and the bare enumerator name for
 * diagnostics. Both functions are plain switches over the same enumeration and keep no state, so a
 * new error needs a case in each.
 */
#include "orrin/synth/recording/error.hpp"

namespace orrin::synth {

// Returns an owned string, so the caller may keep or extend it. The limits quoted in these texts
// are literals, not values taken from the checks that raise the errors, and must be changed
// together with them.
std::string message(RecordingError error) {
    switch (error) {
        // The missing spaces before the numbers belong to the fixed texts.
        case RecordingError::InvalidSampleRate: return "recording sample rate must be8..=384kHz";
        case RecordingError::InvalidCapacity: return "recording capacity exceeds16384 commands";
        case RecordingError::StillRecording: return "recording writer is still active";
        case RecordingError::UnreadCommands: return "recording queue has unread commands";
        case RecordingError::InvalidTake: return "take metadata, frame order or execution order is invalid";
        case RecordingError::IncompleteTake: return "take contains an explicit recording gap";
        case RecordingError::TooLarge: return "take exceeds the portable command/byte limit";
        case RecordingError::InvalidFile: return "invalid or truncated performance file";
        case RecordingError::UnsupportedVersion: return "unsupported performance file version";
        case RecordingError::SampleRateMismatch: return "replay engine sample rate does not match the take";
        case RecordingError::FrameOutOfRange: return "replay block extends beyond the take or exhausts its frame clock";
        case RecordingError::ReplayCapacity: return "replay block needs more preallocated command slots";
        case RecordingError::ReplacementRefused:
            return "a saved graph replacement was refused; project replay cannot continue";
        case RecordingError::RenderFault: return "DSP rendering stopped after a committed frame and command prefix";
    }
    // Reached only by a value that matches no case, such as one cast from an integer; the result
    // is then an empty string. Having no default label lets compilers warn when an enumerator is
    // left out.
    return {};
}

// The views point at string literals, which live as long as the program, so nothing is allocated
// and the result needs no owner. A value outside the cases gives an empty view.
std::string_view debug(RecordingError error) noexcept {
    switch (error) {
        case RecordingError::InvalidSampleRate: return "InvalidSampleRate";
        case RecordingError::InvalidCapacity: return "InvalidCapacity";
        case RecordingError::StillRecording: return "StillRecording";
        case RecordingError::UnreadCommands: return "UnreadCommands";
        case RecordingError::InvalidTake: return "InvalidTake";
        case RecordingError::IncompleteTake: return "IncompleteTake";
        case RecordingError::TooLarge: return "TooLarge";
        case RecordingError::InvalidFile: return "InvalidFile";
        case RecordingError::UnsupportedVersion: return "UnsupportedVersion";
        case RecordingError::SampleRateMismatch: return "SampleRateMismatch";
        case RecordingError::FrameOutOfRange: return "FrameOutOfRange";
        case RecordingError::ReplayCapacity: return "ReplayCapacity";
        case RecordingError::ReplacementRefused: return "ReplacementRefused";
        case RecordingError::RenderFault: return "RenderFault";
    }
    return {};
}

}  // namespace orrin::synth
