// The transient shaper: a fast and a slow envelope of the (optionally
// low-cut) input per channel; their difference moves the gain toward the
// attack gain on onsets and toward the sustain gain on decays.
#pragma once

#include <array>
#include <span>

#include "orrin/fx/graph/control.hpp"

namespace orrin::fx {

// Controls: attack_gain_db, sustain_gain_db, attack_ms, release_ms,
// stereo_link, low_cut_hz, gain_db, mix.
inline constexpr std::size_t kTransientShaperControls = 8;

struct TransientShaper {
    struct Channel {
        float low_cut = 0.0f;
        float fast = 0.0f;
        float slow = 0.0f;
    };
    std::array<double, kTransientShaperControls> values{};
    std::array<Channel, 2> channels{};
    float sample_rate = 0.0f;
    float fast_coefficient = 0.0f;
    float slow_coefficient = 0.0f;
    float low_cut_coefficient = 0.0f;
    float output_gain = 1.0f;
};

TransientShaper transient_shaper_new(std::span<const double> controls, float rate) noexcept;
void transient_shaper_update(TransientShaper& state, std::span<const double> controls) noexcept;
StereoFrame transient_shaper_process(TransientShaper& state, float left, float right) noexcept;
// The wet sample of `channel` for input `x` given the louder fast and slow envelopes.
float transient_gain(const TransientShaper& state, std::size_t channel, float x, float fast, float slow) noexcept;
void transient_shaper_reset(TransientShaper& state) noexcept;

}  // namespace orrin::fx
