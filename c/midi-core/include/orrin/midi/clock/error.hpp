// Errors of following a MIDI clock and song position; the follower folds them into its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace orrin::midi {

enum class MidiClockError : std::uint8_t {
    InvalidSettings = 0,
    TimestampsBackwards = 1,
    SongPositionTooWide = 2,
    PositionExhausted = 3,
};

std::string_view message(MidiClockError error) noexcept;

}  // namespace orrin::midi
