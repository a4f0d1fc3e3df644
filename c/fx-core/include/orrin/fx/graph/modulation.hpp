// The chorus: per channel up to four voices reading one history at delays
// that a sine LFO swings around 1, 1.27, 1.54 and 1.81 times the base delay,
// with the depth and the mix smoothed by their own one-poles.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/history/history.hpp"

namespace orrin::fx {

struct ChorusControls {
    std::uint64_t voices = 3;
    float lfo_rate_hz = 0.8f;
    float depth = 0.5f;
    float spread = 0.7f;
    float mix = 0.35f;
    float base_delay_ms = 14.0f;
    float max_depth_ms = 6.0f;
};

struct OnePoleGlide {
    float value = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
};

struct ChorusChannel {
    HistoryBuffer buffer;  // its own count and write index
    ChorusControls settings;
    float phase = 0.0f;
    float sample_rate = 48000.0f;
    OnePoleGlide depth;  // 25 ms
    OnePoleGlide mix;    // 15 ms
};

struct Chorus {
    ChorusChannel left;
    ChorusChannel right;
    std::array<float, 7> applied{};
};

// The seven values `voices` .. `max_depth_ms`, each defaulted and clamped.
ChorusControls chorus_controls(std::span<const double> values) noexcept;

// Allocates the history of `frames`; never on the render thread.
ChorusChannel chorus_channel_new(std::uint64_t frames, float sample_rate, const ChorusControls& settings);
void chorus_channel_configure(ChorusChannel& channel, const ChorusControls& settings) noexcept;
void chorus_channel_process(ChorusChannel& channel, std::span<float> samples) noexcept;
// One frame of both channels: the bits of chorus_channel_process on each.
void chorus_process(Chorus& chorus, float& left, float& right) noexcept;
void chorus_channel_reset(ChorusChannel& channel) noexcept;

// Needs at least seven values.
Chorus chorus_new(std::uint64_t frames, float sample_rate, std::span<const double> values);
// Reconfigures both channels when a value's binary32 copy differs in any bit.
void chorus_update(Chorus& chorus, std::span<const double> values) noexcept;
bool chorus_at_rest(const Chorus& chorus) noexcept;

}  // namespace orrin::fx
