// Errors of following a MIDI clock and song position; the follower folds them into its own.
#pragma once

#include <cstdint>
#include <string>

namespace orrin::midi {

enum class MidiClockError : std::uint8_t {
    InvalidSettings = 0,
    TimestampsBackwards = 1,
    SongPositionTooWide = 2,
    PositionExhausted = 3,
};

std::string message(MidiClockError error);

}  // namespace orrin::midi
