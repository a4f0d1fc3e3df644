// Closed-form integrals of one waveform piece against low-order polynomial
// weights, for the hard-sync wave laws. A piece is a sinusoid of constant
// frequency or a linear function of time over [t0, t1]; the weights are a
// linear function or four cubics (the laws pass the uniform cubic B-spline
// basis). Pure f64 functions: no state, no allocation, no failure; callers
// skip pieces with t0 >= t1.
#pragma once

#include <array>

namespace orrin::synth {

// Four cubics P0..P3, each as coefficients of 1, t, t², t³.
struct CubicSet {
    std::array<std::array<double, 4>, 4> cubics{};

    // The uniform cubic B-spline basis on [0, 1].
    static CubicSet b_spline() noexcept;
    // Coefficients q0..q3 of each cubic re-centred about m = (t0 + t1)/2 in
    // v = (t − m)/H, H = (t1 − t0)/2, so that P(t) = q0 + q1·v + q2·v² + q3·v³.
    std::array<std::array<double, 4>, 4> recentre(double t0, double t1) const noexcept;
};

namespace wave_integral {

// ∫ (c0 + c1·t)·sin(2π·(phase + frequency·(t − m))) dt over [t0, t1]; phase in
// cycles at the midpoint m, frequency in cycles per unit of t.
double linear_sine(double t0, double t1, double phase, double frequency, double c0, double c1) noexcept;
// For each cubic in order, ∫ Pj(t)·sin(2π·(phase + frequency·(t − m))) dt.
std::array<double, 4> cubic_sine(const CubicSet& cubics, double t0, double t1, double phase, double frequency) noexcept;
// For each cubic in order, ∫ Pj(t)·(value + slope·(t − m)) dt.
std::array<double, 4> cubic_linear(const CubicSet& cubics, double t0, double t1, double value, double slope) noexcept;

// The oscillatory factors ∫₀¹ cos(xv), v·sin(xv), v²·cos(xv), v³·sin(xv) dv,
// each from its series near 0 and its closed form elsewhere.
struct OscillatoryFactors {
    double c0, s1, c2, s3;
};
OscillatoryFactors low_order_factors(double x) noexcept;  // c0 and s1 only
OscillatoryFactors cubic_factors(double x) noexcept;      // all four

}  // namespace wave_integral
}  // namespace orrin::synth
