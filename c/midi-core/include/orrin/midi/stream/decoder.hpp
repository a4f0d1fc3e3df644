// Byte-at-a-time MIDI stream decoding with running status. Any byte sequence is
// accepted: malformed input yields nothing. Constant work per byte, no allocation.
#pragma once

#include <cstdint>
#include <variant>

#include "orrin/midi/message/channel.hpp"

namespace orrin::midi {

enum class RealTimeMessage : std::uint8_t {
    TimingClock = 0,    // F8
    Start = 1,          // FA
    Continue = 2,       // FB
    Stop = 3,           // FC
    ActiveSensing = 4,  // FE
    SystemReset = 5,    // FF
};

// 14-bit song position in sixteenth notes.
struct SongPosition {
    std::uint16_t value = 0;
    friend constexpr bool operator==(SongPosition, SongPosition) = default;
};

using MidiStreamEvent = std::variant<std::monostate, ChannelMessage, RealTimeMessage, SongPosition>;

class MidiStreamDecoder {
public:
    MidiStreamEvent push_byte(std::uint8_t byte) noexcept;

private:
    std::uint8_t collected_ = 0;
    std::uint8_t data_[2] = {0, 0};
    bool running_status_ = false;
    std::uint8_t status_ = 0;
    bool in_sysex_ = false;
    bool song_position_ = false;
};

}  // namespace orrin::midi
