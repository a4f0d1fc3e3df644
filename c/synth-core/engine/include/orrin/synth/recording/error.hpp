// Failures of recording, validating and replaying takes of timed commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orrin::synth {

// Names each failure as a plain code without payload; two free functions turn a code into text,
// message into an owned string and debug into a view that the caller does not own.
enum class RecordingError : std::uint8_t {
    InvalidSampleRate = 0,
    InvalidCapacity = 1,
    StillRecording = 2,
    UnreadCommands = 3,
    InvalidTake = 4,
    IncompleteTake = 5,
    TooLarge = 6,
    InvalidFile = 7,
    UnsupportedVersion = 8,
    SampleRateMismatch = 9,
    FrameOutOfRange = 10,
    ReplayCapacity = 11,
    ReplacementRefused = 12,
    RenderFault = 13,
};

std::string message(RecordingError error);
std::string_view debug(RecordingError error) noexcept;

}  // namespace orrin::synth
