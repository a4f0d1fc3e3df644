// How the channel controls describe themselves to the host: the parameter
// information, the value shown for a normalized value and the normalized value
// of a text the host sends back. The controller copies the information's texts
// into the host's record with its own text conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/synth_host/channel/identities/identities.hpp"

namespace orrin::synth_host {

struct ChannelControlInfo {
    std::uint32_t id = 0;
    std::string title;             // "Channel {channel + 1} · {name}"
    std::string_view short_title;  // the kind's name
    std::string_view units;
    std::int32_t step_count = 0;  // continuous
    double default_normalized = 0.0;
    std::int32_t unit_id = 4;
    std::int32_t flags = 1;  // automatable
};

ChannelControlInfo channel_control_info(ChannelControlKind kind, std::uint8_t channel);

// The value the host is shown for normalized v, in binary64: 2v - 1, 120v or
// v; and its inverse.
double channel_control_displayed(ChannelControlKind kind, double normalized) noexcept;
double channel_control_normalized(ChannelControlKind kind, double displayed) noexcept;

// The displayed value in fixed notation with nine decimals.
std::string channel_control_text(ChannelControlKind kind, double normalized);

// The text without surrounding White_Space, read as a decimal number (one
// leading "+" allowed; no hexadecimal, infinity or NaN), mapped back to the
// normalized value and taken only when it is 0 or positive, finite and at most
// 1; none otherwise. "-0" gives 0.
std::optional<double> channel_control_value(ChannelControlKind kind, std::string_view text) noexcept;

}  // namespace orrin::synth_host
