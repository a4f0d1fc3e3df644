/*
 * Maps a clock error to fixed text through a switch without a default; a value outside the
 * enumerators, which a cast can produce, reaches the final return instead.
 */
#include "orrin/midi/clock/error.hpp"

namespace orrin::midi {

std::string message(MidiClockError error) {
    switch (error) {
        case MidiClockError::InvalidSettings: return "invalid MIDI clock rate, initial tempo or timeout";
        case MidiClockError::TimestampsBackwards:
            return "MIDI clock timestamps moved backwards or repeated a timing pulse";
        case MidiClockError::SongPositionTooWide: return "MIDI song position must fit 14 bits";
        case MidiClockError::PositionExhausted: return "MIDI clock position counter is exhausted";
    }
    return "unknown MIDI clock error";
}

}  // namespace orrin::midi
