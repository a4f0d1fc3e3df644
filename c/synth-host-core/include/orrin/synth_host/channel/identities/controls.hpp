// The processor-side values of the per-channel expression controls and what
// they give the notes of their channel.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/base/error.hpp"
#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth_host/channel/identities/error.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"

namespace orrin::synth_host {

// The four values a channel's controls give its notes, in the order notes
// carry them: bend in semitones, pressure, modulation, timbre.
struct ChannelExpression {
    float bend_semitones = 0.0f;
    float pressure = 0.0f;
    float modulation = 0.0f;
    float timbre = 0.0f;

    synth::Expression to_engine() const noexcept { return {bend_semitones, pressure, modulation, timbre}; }
    // Component by component with float equality: a NaN is never equal.
    friend constexpr bool operator==(const ChannelExpression&, const ChannelExpression&) = default;
};

// The bend range's default, two semitones: the binary64 value nearest 1/60.
inline constexpr double kDefaultBendRange = 1.0 / 60.0;

// The default of flat position n = 5 channel + kind (n below 80, else stops):
// 0.5 for the pitch bend, 1/60 for the bend range, 0 for the others.
double channel_control_default(std::uint32_t n) noexcept;
double channel_control_default(ChannelControlKind kind) noexcept;

// The plain value of normalized v: 2v - 1 for the pitch bend, 120v for the
// bend range, v otherwise, rounded once to binary32.
float channel_control_plain(ChannelControlKind kind, double normalized) noexcept;

class ChannelControls {
public:
    // Every channel at 0.5, 0, 0, 0, 1/60.
    ChannelControls() noexcept;
    // The values as a saved document holds them, unchecked (the document's
    // own checks refuse a value outside 0..=1).
    static ChannelControls from_values(const std::array<double, kChannelControlCount>& values) noexcept;
    const std::array<double, kChannelControlCount>& values() const noexcept { return values_; }

    // All 80 values equal to their defaults bit for bit.
    bool is_default() const noexcept;
    double value(ChannelControlKind kind, std::uint8_t channel) const noexcept;
    // Stores a finite v within 0..=1; otherwise refuses and keeps the old value.
    Status<HostControlError> set(ChannelControlKind kind, std::uint8_t channel, double normalized) noexcept;
    // Bend = (2b - 1) x (r x 120) in binary64, rounded once to binary32.
    ChannelExpression expression(std::uint8_t channel) const noexcept;

    friend bool operator==(const ChannelControls&, const ChannelControls&) = default;

private:
    std::array<double, kChannelControlCount> values_;  // channel-major, kind order
};

}  // namespace orrin::synth_host
