// The expander: a filtered peak/RMS sidechain, three gates (left, right and
// linked) with hysteresis, hold and a soft-knee downward curve, and a fixed
// look-ahead that delays the audio so a gate opens before the onset it saw.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "orrin/filter/dynamics/expander.hpp"
#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::fx {

// Controls: threshold_db, ratio, knee_db, range_db, hysteresis_db,
// attack_ms, hold_ms, release_ms, peak_release_ms, rms_blend, detector_ms,
// low_cut_hz, high_cut_hz, stereo_link, listen_key, mix.
inline constexpr std::size_t kExpanderControls = 16;

// Look-ahead frames of each mode, the same at every rate.
std::uint64_t lookahead_frames(ExpanderLookahead mode) noexcept;

// Delays frames of four values (dry left, dry right, sidechain left, sidechain right) by N frames.
struct LookaheadDelay {
    using Frame = std::array<float, 4>;
    std::unique_ptr<Frame[]> buffer;  // N frames, allocated once
    std::uint64_t nonzero = 0;        // values in the buffer that are not 0
    std::uint64_t frames = 0;
    std::uint64_t write = 0;

    void clear() noexcept;
};

LookaheadDelay lookahead_delay_new(ExpanderLookahead mode);
// Stores `frame` and returns the one that leaves, N frames older; N = 0 passes it.
LookaheadDelay::Frame lookahead_delay_push(LookaheadDelay& delay, const LookaheadDelay::Frame& frame) noexcept;

struct ExpanderState {
    std::array<filter::ExpanderChannelState, 3> gates{};  // left, right, linked
    LookaheadDelay lookahead;
    double sample_rate = 0.0;
    ParameterRamps sidechain;  // low cut, high cut
    std::array<double, 2> peaks{};
    std::array<double, 2> mean_squares{};
    filter::ExpanderSettings settings;  // hold_steps includes the look-ahead
    double peak_decay = 0.0;
    double rms_coefficient = 0.0;
    ParameterRamp listen;  // 4 ms
    std::array<double, kExpanderControls> cache{};
    ExpanderLookahead mode = ExpanderLookahead::Off;
    // Each channel's last reduction (dB) and its gain: a held reduction skips the power law.
    std::array<double, 2> last_reduction_db = {0.0, 0.0};
    std::array<double, 2> last_gain = {1.0, 1.0};

    explicit ExpanderState(double rate) noexcept : sample_rate(rate), sidechain(rate) {}
};

// Allocates the look-ahead buffer.
std::unique_ptr<ExpanderState> expander_new(std::span<const double> controls, ExpanderLookahead mode, double rate);
void expander_update(ExpanderState& state, std::span<const double> controls) noexcept;
StereoFrame expander_process(ExpanderState& state, float left, float right) noexcept;
void expander_reset(ExpanderState& state) noexcept;
bool expander_at_rest(const ExpanderState& state) noexcept;
// One gate step with a level in dB.
void expander_gate_step(filter::ExpanderChannelState& gate, const filter::ExpanderSettings& settings,
                        double level_db) noexcept;

}  // namespace orrin::fx
