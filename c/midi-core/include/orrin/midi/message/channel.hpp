// A decoded MIDI channel message packed into 32 bits:
//   bits 0-7 kind, 8-15 channel, 16-23 first data byte, 24-31 second data byte;
//   for pitch bend bits 16-29 hold the 14-bit bend (centre 8192) instead.
#pragma once

#include <cstdint>
#include <span>

namespace orrin::midi {

enum class ChannelKind : std::uint8_t {
    NoteOff = 0,          // 8x
    NoteOn = 1,           // 9x (velocity 0 stays a note on)
    PolyPressure = 2,     // Ax
    ControlChange = 3,    // Bx
    ProgramChange = 4,    // Cx
    ChannelPressure = 5,  // Dx
    PitchBend = 6,        // Ex
    NotChannel = 7,       // the bytes are not one channel message
};

class ChannelMessage {
public:
    constexpr ChannelMessage() noexcept = default;  // kind NotChannel

    static constexpr ChannelMessage from_packed(std::uint32_t packed) noexcept { return ChannelMessage(packed); }

    // For pitch bend `first` is the low and `second` the high 7 bits of the bend.
    static constexpr ChannelMessage make(ChannelKind kind, std::uint8_t channel, std::uint8_t first,
                                         std::uint8_t second = 0) noexcept {
        std::uint32_t data = kind == ChannelKind::PitchBend
                                 ? ((std::uint32_t{first} & 0x7F) | ((std::uint32_t{second} & 0x7F) << 7))
                                 : (std::uint32_t{first} | (std::uint32_t{second} << 8));
        return ChannelMessage(static_cast<std::uint32_t>(kind) | (std::uint32_t{channel} << 8) | (data << 16));
    }

    // Exactly one complete channel message, else kind NotChannel.
    static ChannelMessage decode(std::span<const std::uint8_t> bytes) noexcept;

    // The channel is below 16 and the data fit their widths; false for NotChannel.
    static bool is_valid(ChannelMessage message) noexcept;

    constexpr std::uint32_t packed() const noexcept { return packed_; }
    constexpr ChannelKind kind() const noexcept { return static_cast<ChannelKind>(packed_ & 0xFF); }
    constexpr std::uint8_t channel() const noexcept { return static_cast<std::uint8_t>(packed_ >> 8); }
    constexpr std::uint8_t first() const noexcept { return static_cast<std::uint8_t>(packed_ >> 16); }
    constexpr std::uint8_t second() const noexcept { return static_cast<std::uint8_t>(packed_ >> 24); }
    constexpr std::uint16_t bend() const noexcept { return static_cast<std::uint16_t>(packed_ >> 16); }

    friend constexpr bool operator==(ChannelMessage, ChannelMessage) = default;

private:
    constexpr explicit ChannelMessage(std::uint32_t packed) noexcept : packed_(packed) {}

    std::uint32_t packed_ = static_cast<std::uint32_t>(ChannelKind::NotChannel);
};

}  // namespace orrin::midi
