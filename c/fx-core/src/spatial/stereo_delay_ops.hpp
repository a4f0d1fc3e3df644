// The stereo delay: two lines with cross feedback through a low and high cut,
// modulated reads, tempo-synced times and input ducking.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/graph/studio.hpp"
#include "orrin/fx/history/history.hpp"
#include "spatial/state_ops.hpp"

namespace orrin::fx {

struct StereoDelayState {
    std::array<HistoryBuffer, 2> lines;  // left, right
    double sample_rate = 0.0;
    std::uint64_t crossfade_length = 0;
    std::array<DelayCrossfade, 2> crossfades{};  // read delays in samples, both of crossfade_length
    std::array<float, 2> low_cut_states{};
    std::array<float, 2> high_cut_states{};
    double lfo_phase = 0.0;
    double phase_sin = 0.0;
    double phase_cos = 1.0;
    // left_delay_ms, right_delay_ms, feedback, crossfeed, low_cut_hz, high_cut_hz, lfo_rate_hz,
    // mod_depth_ms, stereo_phase, duck_db, duck_release_ms, width, mix, left_beats, right_beats
    std::array<double, 15> controls{};
    // The last positive finite tempo seen; beat times follow it.
    double tempo_bpm = 120.0;
    float duck_envelope = 0.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float duck_amount = 0.0f;
    float low_cut_coefficient = 0.0f;
    float high_cut_coefficient = 0.0f;
    bool started = false;
};

// The delays in samples the two channels aim at: beat times follow `tempo_bpm`
// and every time is held to 1..2000 ms.
std::array<double, 2> stereo_delay_targets(const StereoDelayState& state, double tempo_bpm) noexcept;

namespace detail {

template <>
struct StudioOps<StudioKind::StereoDelay> : StateOps<StereoDelayState> {};

}  // namespace detail
}  // namespace orrin::fx
