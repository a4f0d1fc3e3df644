// State-variable filter ticks whose integrator states flush subnormals to 0,
// and the Butterworth low-pass cascades the analysis effects band-limit with.
#pragma once

#include <array>
#include <cmath>
#include <span>

#include "orrin/filter/svf/design.hpp"
#include "orrin/filter/svf/flushed.hpp"

namespace orrin::fx {

// Runs `x` through the low-pass sections in order.
inline double svf_lowpass_cascade(std::span<filter::SvfDesign64> sections, double x) noexcept {
    for (filter::SvfDesign64& s : sections) x = filter::svf_tick_flushed(s, x).low;
    return x;
}

inline void svf_clear_states(std::span<filter::SvfDesign64> sections) noexcept {
    for (filter::SvfDesign64& s : sections) s.ic1eq = s.ic2eq = 0.0;
}

// A Butterworth low-pass of order 2 N as N sections at `cutoff`, with the Qs given.
template <std::size_t N>
std::array<filter::SvfDesign64, N> butterworth_lowpass(float rate, double cutoff,
                                                       const std::array<double, N>& qs) noexcept {
    std::array<filter::SvfDesign64, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = filter::SvfDesign64::create(rate);
        out[i].set_cutoff_q(cutoff, qs[i]);
    }
    return out;
}

// A stereo pair of binary64 filters of one design in two lanes (left,
// right): each lane does the scalar tick's operations in its order.
using SvfPair = filter::Lanes2d;

inline SvfPair svf_both(double v) noexcept { return SvfPair{v, v}; }

struct SvfPairCoefficients {
    SvfPair a1, a2, a3;
};
inline SvfPairCoefficients svf_pair_coefficients(const filter::SvfDesign64& d) noexcept {
    return {svf_both(d.a1), svf_both(d.a2), svf_both(d.a3)};
}

struct SvfPairOutputs {
    SvfPair band, low;
};
// svf_tick_flushed in both lanes.
inline SvfPairOutputs svf_pair_tick(const SvfPairCoefficients& c, SvfPair& ic1, SvfPair& ic2, SvfPair x) noexcept {
    const SvfPair d = x - ic2;
    const SvfPair band = c.a1 * ic1 + c.a2 * d;
    const SvfPair low = ic2 + c.a2 * ic1 + c.a3 * d;
    ic1 = filter::flush_subnormal64(svf_both(2.0) * band - ic1);
    ic2 = filter::flush_subnormal64(svf_both(2.0) * low - ic2);
    return {band, low};
}

// The states of a left and a right filter as one pair, and back.
struct SvfPairStates {
    SvfPair ic1, ic2;
};
inline SvfPairStates svf_pair_states(const filter::SvfDesign64& left, const filter::SvfDesign64& right) noexcept {
    return {SvfPair{left.ic1eq, right.ic1eq}, SvfPair{left.ic2eq, right.ic2eq}};
}
inline void svf_store_pair_states(filter::SvfDesign64& left, filter::SvfDesign64& right,
                                  const SvfPairStates& states) noexcept {
    left.ic1eq = states.ic1[0];
    right.ic1eq = states.ic1[1];
    left.ic2eq = states.ic2[0];
    right.ic2eq = states.ic2[1];
}

inline std::array<filter::SvfDesign64, 4> butterworth8_lowpass(float rate, double cutoff) noexcept {
    return butterworth_lowpass<4>(rate, cutoff,
                                  {0.5097955791041592, 0.6013448869350453, 0.8999762231364156, 2.5629154477415055});
}

inline std::array<filter::SvfDesign64, 6> butterworth12_lowpass(float rate, double cutoff) noexcept {
    return butterworth_lowpass<6>(rate, cutoff,
                                  {0.5043144802900764, 0.541196100146197, 0.6302362070051323, 0.8213398158522908,
                                   1.3065629648763764, 3.830648787770191});
}

}  // namespace orrin::fx
