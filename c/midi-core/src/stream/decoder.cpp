/*
 * Assembles channel messages and song positions from single bytes, keeping the partial message in
 * the decoder between calls. Real-time bytes are answered at once, other status bytes choose a
 * mode and restart collection, and data bytes are gathered or dropped according to that mode.
 */
#include "orrin/midi/stream/decoder.hpp"

namespace orrin::midi {

MidiStreamEvent MidiStreamDecoder::push_byte(std::uint8_t byte) noexcept {
    // Real-time bytes may fall anywhere, even inside a message, without disturbing it.
    if (byte >= 0xF8) {
        switch (byte) {
            case 0xF8: return RealTimeMessage::TimingClock;
            case 0xFA: return RealTimeMessage::Start;
            case 0xFB: return RealTimeMessage::Continue;
            case 0xFC: return RealTimeMessage::Stop;
            case 0xFE: return RealTimeMessage::ActiveSensing;
            case 0xFF:
                running_status_ = false;
                collected_ = 0;
                in_sysex_ = false;
                song_position_ = false;
                return RealTimeMessage::SystemReset;
            default: return {};  // F9 and FD are undefined
        }
    }
    if (byte >= 0x80) {
        // Every system common byte, F7 included, ends the running status.
        collected_ = 0;
        status_ = byte;
        running_status_ = byte < 0xF0;
        in_sysex_ = byte == 0xF0;
        song_position_ = byte == 0xF2;
        return {};
    }
    if (in_sysex_) return {};
    if (song_position_) {
        data_[collected_++] = byte;
        if (collected_ < 2) return {};
        collected_ = 0;
        song_position_ = false;
        // The low seven bits arrive first: data bytes 0x00 and 0x08 give 0 | (8 << 7) = 1024.
        return SongPosition{static_cast<std::uint16_t>(data_[0] | (data_[1] << 7))};
    }
    if (!running_status_) return {};
    data_[collected_++] = byte;
    const std::uint8_t high = status_ & 0xF0;
    const std::uint8_t needed = high == 0xC0 || high == 0xD0 ? 1 : 2;
    if (collected_ < needed) return {};
    // Only the count restarts; status_ and running_status_ stay, so the next data byte begins
    // another message of the same status.
    collected_ = 0;
    const std::uint8_t bytes[3] = {status_, data_[0], data_[1]};
    // The span ends after the needed data bytes, which keeps a leftover data_[1] out of two-byte
    // messages and gives decode the exact length it demands.
    const ChannelMessage message = ChannelMessage::decode({bytes, std::size_t{needed} + 1});
    if (message.kind() == ChannelKind::NotChannel) return {};
    return message;
}

}  // namespace orrin::midi
