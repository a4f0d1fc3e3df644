// The numbering of the plug-in's 1120 host parameters: the index the host
// enumerates and the id it automates. Control slots 0..=1023 keep their number
// as id; then the five channel controls of each of the 16 channels
// (channel-major: index 1024 + 5c + k, id 0x10000 + 5c + k) and one sustain
// pedal per channel (index 1104 + c, id 0x11000 | c).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orrin::synth_host {

inline constexpr std::uint32_t kHostParameterCount = 1120;
inline constexpr std::uint32_t kControlSlotCount = 1024;
inline constexpr std::uint8_t kChannelCount = 16;
inline constexpr std::uint8_t kChannelControlKindCount = 5;
inline constexpr std::uint32_t kChannelControlCount = kChannelCount * kChannelControlKindCount;
inline constexpr std::uint32_t kFirstChannelControlIndex = kControlSlotCount;
inline constexpr std::uint32_t kFirstSustainIndex = kFirstChannelControlIndex + kChannelControlCount;
inline constexpr std::uint32_t kFirstChannelControlId = 0x10000;
inline constexpr std::uint32_t kFirstSustainId = 0x11000;

enum class ChannelControlKind : std::uint8_t {
    PitchBend = 0,
    ChannelPressure = 1,
    ModulationWheel = 2,
    Timbre = 3,
    BendRange = 4,
};

// The short title: "Pitch bend", "Channel pressure", "Modulation wheel",
// "Timbre", "Bend range".
std::string_view channel_control_name(ChannelControlKind kind) noexcept;
// "semitones" for the bend range, "ratio" otherwise.
std::string_view channel_control_units(ChannelControlKind kind) noexcept;

inline constexpr std::string_view kSustainName = "Sustain";
inline constexpr std::string_view kSustainUnits = "switch";

struct ChannelControlRef {
    ChannelControlKind kind = ChannelControlKind::PitchBend;
    std::uint8_t channel = 0;
    friend constexpr bool operator==(ChannelControlRef, ChannelControlRef) = default;
};

// A channel above 15 (or a kind above 4) is a broken invariant of the caller
// and stops the process.
std::uint32_t channel_control_id(ChannelControlKind kind, std::uint8_t channel) noexcept;
std::uint32_t channel_control_index(ChannelControlKind kind, std::uint8_t channel) noexcept;
// Ids 0x10000..=0x1004F and indexes 1024..=1103; none otherwise.
std::optional<ChannelControlRef> channel_control_of_id(std::uint32_t id) noexcept;
std::optional<ChannelControlRef> channel_control_of_index(std::uint32_t index) noexcept;

std::uint32_t sustain_id(std::uint8_t channel) noexcept;
std::uint32_t sustain_index(std::uint8_t channel) noexcept;
// Ids 0x11000..=0x1100F and indexes 1104..=1119; none otherwise.
std::optional<std::uint8_t> sustain_channel_of_id(std::uint32_t id) noexcept;
std::optional<std::uint8_t> sustain_channel_of_index(std::uint32_t index) noexcept;

// The index of a host parameter id; none for an id outside the three ranges.
std::optional<std::uint32_t> host_parameter_index(std::uint32_t id) noexcept;
// The id of a host parameter index (below 1120; a larger one stops).
std::uint32_t host_parameter_id(std::uint32_t index) noexcept;

// The plain value of a sustain parameter: 1.0 when down (at least 0.5), else 0.0.
double sustain_is_down(double value) noexcept;

}  // namespace orrin::synth_host
