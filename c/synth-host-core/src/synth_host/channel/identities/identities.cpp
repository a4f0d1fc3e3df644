/*
 * Gives each pair of channel and control kind, and the sustain of each channel, a host parameter
 * id and a host parameter index, and maps both back. The pairs share one flat numbering, to which
 * ids and indices add their own first value. The control slots come before them and have the same
 * number as id and as index. Forward lookups check their arguments, while the lookups from a
 * number return nothing outside their range.
 */
#include "orrin/synth_host/channel/identities/identities.hpp"

#include <array>

#include "orrin/base/assert.hpp"

namespace orrin::synth_host {
namespace {

constexpr std::array<std::string_view, kChannelControlKindCount> kNames = {"Pitch bend", "Channel pressure",
                                                                           "Modulation wheel", "Timbre", "Bend range"};

// The kind varies fastest. With five kinds, channel 2 and kind 3 give 2 * 5 + 3 = 13, and
// from_flat turns 13 back into 13 % 5 = 3 and 13 / 5 = 2.
std::uint32_t flat_position(ChannelControlKind kind, std::uint8_t channel) noexcept {
    const auto k = static_cast<std::uint8_t>(kind);
    check(channel < kChannelCount && k < kChannelControlKindCount, "channel control index out of bounds");
    return std::uint32_t{channel} * kChannelControlKindCount + k;
}

// Unchecked, so n must be below kChannelControlCount; both callers test that first.
ChannelControlRef from_flat(std::uint32_t n) noexcept {
    return {static_cast<ChannelControlKind>(n % kChannelControlKindCount),
            static_cast<std::uint8_t>(n / kChannelControlKindCount)};
}

}  // namespace

std::string_view channel_control_name(ChannelControlKind kind) noexcept {
    const auto k = static_cast<std::uint8_t>(kind);
    check(k < kChannelControlKindCount, "channel control kind out of bounds");
    return kNames[k];
}

std::string_view channel_control_units(ChannelControlKind kind) noexcept {
    return kind == ChannelControlKind::BendRange ? "semitones" : "ratio";
}

std::uint32_t channel_control_id(ChannelControlKind kind, std::uint8_t channel) noexcept {
    return kFirstChannelControlId + flat_position(kind, channel);
}

std::uint32_t channel_control_index(ChannelControlKind kind, std::uint8_t channel) noexcept {
    return kFirstChannelControlIndex + flat_position(kind, channel);
}

std::optional<ChannelControlRef> channel_control_of_id(std::uint32_t id) noexcept {
    // The first test keeps the unsigned subtraction from wrapping for an id below the range.
    if (id < kFirstChannelControlId || id - kFirstChannelControlId >= kChannelControlCount) return std::nullopt;
    return from_flat(id - kFirstChannelControlId);
}

std::optional<ChannelControlRef> channel_control_of_index(std::uint32_t index) noexcept {
    if (index < kFirstChannelControlIndex || index - kFirstChannelControlIndex >= kChannelControlCount) {
        return std::nullopt;
    }
    return from_flat(index - kFirstChannelControlIndex);
}

std::uint32_t sustain_id(std::uint8_t channel) noexcept {
    check(channel < kChannelCount, "sustain channel out of bounds");
    // The OR equals an addition only while the bits a channel can set are clear in
    // kFirstSustainId. sustain_channel_of_id subtracts and depends on that.
    return kFirstSustainId | channel;
}

std::uint32_t sustain_index(std::uint8_t channel) noexcept {
    check(channel < kChannelCount, "sustain channel out of bounds");
    return kFirstSustainIndex + channel;
}

std::optional<std::uint8_t> sustain_channel_of_id(std::uint32_t id) noexcept {
    if (id < kFirstSustainId || id - kFirstSustainId >= kChannelCount) return std::nullopt;
    return static_cast<std::uint8_t>(id - kFirstSustainId);
}

std::optional<std::uint8_t> sustain_channel_of_index(std::uint32_t index) noexcept {
    if (index < kFirstSustainIndex || index - kFirstSustainIndex >= kChannelCount) return std::nullopt;
    return static_cast<std::uint8_t>(index - kFirstSustainIndex);
}

// Tries the ranges in turn: control slots, channel controls, sustains. An id in none of them gives
// nullopt, unlike host_parameter_id, which checks its index.
std::optional<std::uint32_t> host_parameter_index(std::uint32_t id) noexcept {
    if (id < kControlSlotCount) return id;
    if (const auto control = channel_control_of_id(id)) {
        return channel_control_index(control->kind, control->channel);
    }
    if (const auto channel = sustain_channel_of_id(id)) return sustain_index(*channel);
    return std::nullopt;
}

std::uint32_t host_parameter_id(std::uint32_t index) noexcept {
    check(index < kHostParameterCount, "host parameter index out of bounds");
    if (index < kControlSlotCount) return index;
    if (const auto control = channel_control_of_index(index)) {
        return channel_control_id(control->kind, control->channel);
    }
    // Slots and channel controls are ruled out by now, so the checked index is taken as a sustain.
    return sustain_id(static_cast<std::uint8_t>(index - kFirstSustainIndex));
}

// Exactly 0.5 is down; NaN fails the comparison and is up.
double sustain_is_down(double value) noexcept { return value >= 0.5 ? 1.0 : 0.0; }

}  // namespace orrin::synth_host
