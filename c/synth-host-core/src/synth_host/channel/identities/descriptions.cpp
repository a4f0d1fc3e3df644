/*
 * Describes channel controls to the host and converts their values to and from text. Text output
 * goes from normalized to displayed value and then to digits; text input runs the same path
 * backwards and refuses whatever falls outside the normalized range. The two conversion functions
 * must stay inverses of each other, or a value shown and typed back would move.
 */
#include "orrin/synth_host/channel/identities/descriptions.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "orrin/base/white_space.hpp"
#include "orrin/synth_host/channel/identities/controls.hpp"

namespace orrin::synth_host {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

double channel_control_displayed(ChannelControlKind kind, double v) noexcept {
    switch (kind) {
        case ChannelControlKind::PitchBend: return 2.0 * v - 1.0;
        case ChannelControlKind::BendRange: return 120.0 * v;
        default: return v;
    }
}

// Inverse of channel_control_displayed, without a range check: a typed pitch bend of 0.5 gives
// 0.75, and 3 gives 2, which channel_control_value then refuses.
double channel_control_normalized(ChannelControlKind kind, double d) noexcept {
    switch (kind) {
        case ChannelControlKind::PitchBend: return (d + 1.0) * 0.5;
        case ChannelControlKind::BendRange: return d / 120.0;
        default: return d;
    }
}

ChannelControlInfo channel_control_info(ChannelControlKind kind, std::uint8_t channel) {
    ChannelControlInfo info;
    info.id = channel_control_id(kind, channel);
    info.short_title = channel_control_name(kind);
    // Channels count from 0 in the code and from 1 in the title.
    info.title = fmt::format("Channel {} \u00b7 {}", unsigned{channel} + 1, info.short_title);
    info.units = channel_control_units(kind);
    info.default_normalized = channel_control_default(kind);
    return info;
}

std::string channel_control_text(ChannelControlKind kind, double normalized) {
    // Fixed notation of a finite double below 1e309 with 9 decimals fits.
    std::array<char, 352> buffer;
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       channel_control_displayed(kind, normalized), std::chars_format::fixed, 9);
    if (written.ec != std::errc()) return std::string();
    return std::string(buffer.data(), written.ptr);
}

std::optional<double> channel_control_value(ChannelControlKind kind, std::string_view text) noexcept {
    text = trim_white_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // from_chars also reads "inf", "nan" and a sign after the "+": a decimal
    // number starts with a digit or a point, after at most one minus.
    const std::string_view body = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (body.empty() || !(is_digit(body.front()) || body.front() == '.')) return std::nullopt;
    double d = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
    // The number must use up the whole text, so a trailing unit as in "12 st" is refused.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
    const double v = channel_control_normalized(kind, d);
    // Turns a negative zero, as from "-0", into plain 0.0, whose bits match the zero defaults.
    if (v == 0.0) return 0.0;
    // The range is tested after conversion because it differs by kind: "-1" is valid for
    // PitchBend, where it gives 0, but not for BendRange.
    if (!(std::isfinite(v) && v > 0.0 && v <= 1.0)) return std::nullopt;
    return v;
}

}  // namespace orrin::synth_host
