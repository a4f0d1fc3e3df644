/*
 * Holds the normalized values of all channel controls in one flat array and converts them to the
 * plain values the engine side works with. Values enter one by one through set, which checks them,
 * or as a whole through from_values, which does not. expression combines the stored values of one
 * channel into a single record, with bend and range merged into one figure.
 */
#include "orrin/synth_host/channel/identities/controls.hpp"

#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::synth_host {
namespace {

// Control indices start at kFirstChannelControlIndex among the host parameters, the array at 0.
std::size_t position(ChannelControlKind kind, std::uint8_t channel) noexcept {
    return channel_control_index(kind, channel) - kFirstChannelControlIndex;
}

bool is_normalized(double v) noexcept { return std::isfinite(v) && v >= 0.0 && v <= 1.0; }

}  // namespace

std::string message(HostControlError error) {
    return error == HostControlError::InvalidChannelControl ? "invalid normalized channel control"
                                                            : "invalid normalized sustain state";
}

// Relies on the kinds running fastest in the array: the remainder gives the kind, and every
// channel shares the same defaults.
double channel_control_default(std::uint32_t n) noexcept {
    check(n < kChannelControlCount, "channel control");
    return channel_control_default(static_cast<ChannelControlKind>(n % kChannelControlKindCount));
}

double channel_control_default(ChannelControlKind kind) noexcept {
    switch (kind) {
        case ChannelControlKind::PitchBend: return 0.5;
        case ChannelControlKind::BendRange: return kDefaultBendRange;
        default: return 0.0;
    }
}

// PitchBend maps 0..1 to -1..1, so 0.75 gives 0.5; BendRange maps to 0..120, so 0.1 gives 12.
float channel_control_plain(ChannelControlKind kind, double normalized) noexcept {
    switch (kind) {
        case ChannelControlKind::PitchBend: return static_cast<float>(2.0 * normalized - 1.0);
        case ChannelControlKind::BendRange: return static_cast<float>(120.0 * normalized);
        default: return static_cast<float>(normalized);
    }
}

ChannelControls::ChannelControls() noexcept {
    for (std::uint32_t n = 0; n < kChannelControlCount; ++n) values_[n] = channel_control_default(n);
}

ChannelControls ChannelControls::from_values(const std::array<double, kChannelControlCount>& values) noexcept {
    ChannelControls controls;
    controls.values_ = values;
    return controls;
}

bool ChannelControls::is_default() const noexcept {
    for (std::uint32_t n = 0; n < kChannelControlCount; ++n) {
        // Compared by bits, so a stored -0.0, which set accepts, does not count as the default
        // 0.0.
        if (orrin::bit_cast<std::uint64_t>(values_[n]) != orrin::bit_cast<std::uint64_t>(channel_control_default(n))) {
            return false;
        }
    }
    return true;
}

double ChannelControls::value(ChannelControlKind kind, std::uint8_t channel) const noexcept {
    return values_[position(kind, channel)];
}

Status<HostControlError> ChannelControls::set(ChannelControlKind kind, std::uint8_t channel,
                                              double normalized) noexcept {
    const std::size_t at = position(kind, channel);
    // Refuses before the store, so the old value stays.
    if (!is_normalized(normalized)) return fail(HostControlError::InvalidChannelControl);
    values_[at] = normalized;
    return {};
}

ChannelExpression ChannelControls::expression(std::uint8_t channel) const noexcept {
    const double bend = value(ChannelControlKind::PitchBend, channel);
    const double range = value(ChannelControlKind::BendRange, channel);
    // Bend times range, worked out in double and narrowed once at the end: bend 0.75 and range 0.1
    // give 0.5 * 12 = 6.
    return {static_cast<float>((2.0 * bend - 1.0) * (range * 120.0)),
            static_cast<float>(value(ChannelControlKind::ChannelPressure, channel)),
            static_cast<float>(value(ChannelControlKind::ModulationWheel, channel)),
            static_cast<float>(value(ChannelControlKind::Timbre, channel))};
}

}  // namespace orrin::synth_host
