// The dynamic equalizer: one bell band whose gain moves from its static gain
// by up to the dynamic range as a band-pass sidechain at the same frequency
// rises over the threshold.
#pragma once

#include <array>
#include <limits>
#include <span>

#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/graph/control.hpp"

namespace orrin::fx {

// Controls: frequency, q, gain_db, range_db, threshold_db, ratio, knee_db,
// attack_ms, release_ms, rms_blend, detector_ms, stereo_link, listen_key.
inline constexpr std::size_t kDynamicEqControls = 13;

struct DynamicEq {
    struct Channel {
        filter::SvfDesign64 detector;  // band-pass sidechain
        filter::SvfDesign64 bell;
        double mean_square = 0.0;
        float amount = 0.0f;  // the smoothed dynamic amount in dB, >= 0
        // The bell's last retune: its inputs, the rate, the cutoff and k it
        // left and its weight. A retune with the same input bits on a bell
        // still at that cutoff and k would leave the bell as it is.
        struct BellMemo {
            double cutoff_hz = 0.0, q = 0.0, gain_db = 0.0, rate = 0.0;
            double cutoff = 0.0, k = std::numeric_limits<double>::quiet_NaN();  // NaN: no retune yet
            double weight = 0.0;
        } memo;
    };
    std::array<Channel, 2> channels;
    std::array<double, kDynamicEqControls> cache{};  // NaN until the first update
    double rms_coefficient = 0.0;
    float sample_rate = 0.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float ratio_term = 0.0f;  // 1 - 1/ratio
};

DynamicEq dynamic_eq_new(std::span<const double> controls, float rate) noexcept;
void dynamic_eq_update(DynamicEq& state, std::span<const double> controls) noexcept;
StereoFrame dynamic_eq_process(DynamicEq& state, float left, float right) noexcept;
// The frames of `in` one after another with the controls held: the frame step's bits and state.
void dynamic_eq_process_run(DynamicEq& state, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
// The target dynamic amount in dB for a sidechain sample and its mean square.
float dynamic_eq_target(const DynamicEq& state, double sample, double mean_square) noexcept;
// The channel's output given its sidechain sample and the larger amount.
float dynamic_eq_band(DynamicEq& state, std::size_t channel, float x, double sidechain, float loudest) noexcept;
void dynamic_eq_reset(DynamicEq& state) noexcept;
bool dynamic_eq_at_rest(const DynamicEq& state) noexcept;

// Sets a design's subnormal integrator states to 0.
void flush_svf_states(filter::SvfDesign64& design) noexcept;

}  // namespace orrin::fx
