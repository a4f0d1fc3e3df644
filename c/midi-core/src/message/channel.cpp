/*
 * Turns a complete byte sequence into a packed message and checks the fields of a packed one.
 * decode refuses by returning a default-constructed message, while is_valid also serves values
 * from from_packed, which takes any 32 bits unchecked.
 */
#include "orrin/midi/message/channel.hpp"

namespace orrin::midi {

namespace {

// Bytes of a whole message with this status, including the status byte.
constexpr std::size_t message_length(std::uint8_t status) noexcept {
    const std::uint8_t high = status & 0xF0;
    return high == 0xC0 || high == 0xD0 ? 2 : 3;
}

}  // namespace

ChannelMessage ChannelMessage::decode(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.empty() || bytes[0] < 0x80 || bytes[0] > 0xEF) return {};
    const std::uint8_t status = bytes[0];
    if (bytes.size() != message_length(status)) return {};
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i] >= 0x80) return {};
    }
    // High nibbles 8 to E land on enumerators 0 to 6: status 0x93 gives 9 - 8 = 1, NoteOn, and its
    // low nibble gives channel 3.
    const auto kind = static_cast<ChannelKind>((status >> 4) - 8);
    return make(kind, status & 0x0F, bytes[1], bytes.size() == 3 ? bytes[2] : 0);
}

bool ChannelMessage::is_valid(ChannelMessage message) noexcept {
    if (message.channel() >= 16) return false;
    switch (message.kind()) {
        case ChannelKind::NoteOff:
        case ChannelKind::NoteOn:
        case ChannelKind::PolyPressure:
        case ChannelKind::ControlChange: return message.first() < 128 && message.second() < 128;
        case ChannelKind::ProgramChange:
        case ChannelKind::ChannelPressure: return message.first() < 128;
        // bend() reads all 16 upper bits, so a value with bit 30 or 31 set fails here too.
        case ChannelKind::PitchBend: return message.bend() < 16384;
        case ChannelKind::NotChannel: break;
    }
    return false;
}

}  // namespace orrin::midi
