// Trapezoidal (zero-delay-feedback) state-variable filter designs in binary32
// and binary64. Every input is defaulted and clamped, so any parameter value a
// patch, modulation or host produces yields a stable filter; retuning skips the
// tangent when the cutoff is unchanged, so it is cheap enough per sample.
//
// Per-sample update (input x):
//   d = x - ic2eq
//   band = a1 * ic1eq + a2 * d
//   low  = ic2eq + a2 * ic1eq + a3 * d
//   ic1eq = 2 * band - ic1eq;  ic2eq = 2 * low - ic2eq
//   high = x - k * band - low
#pragma once

#include <type_traits>
#include <utility>

namespace orrin::filter {

struct SvfOutputs {
    float band = 0.0f;
    float low = 0.0f;
};

struct SvfOutputs64 {
    double band = 0.0;
    double low = 0.0;
};

// A compiler vector type's outputs: as many independent filters as lanes.
template <class V>
struct SvfLaneOutputs {
    V band;
    V low;
};

template <class T>
struct SvfElement {
    using type = T;
};
template <class T>
requires requires(T v) { v[0]; }
struct SvfElement<T> {
    using type = std::remove_cvref_t<decltype(std::declval<T>()[0])>;
};

template <class T>
using SvfOutputsOf = std::conditional_t<std::is_same_v<T, float>, SvfOutputs,
                                        std::conditional_t<std::is_same_v<T, double>, SvfOutputs64, SvfLaneOutputs<T>>>;

// The update above on coefficients and states the caller holds, so a loop can
// keep them in registers between retunings; tick is this on the design's own.
// T may be a vector type of binary32 or binary64: every lane takes the same
// operations in the same order, so each gives the scalar step's bits.
template <class T>
[[gnu::always_inline]] inline SvfOutputsOf<T> svf_step(T x, T a1, T a2, T a3, T& ic1eq, T& ic2eq) noexcept {
    using E = typename SvfElement<T>::type;
    const T d = x - ic2eq;
    const T band = a1 * ic1eq + a2 * d;
    const T low = ic2eq + a2 * ic1eq + a3 * d;
    ic1eq = E(2) * band - ic1eq;
    ic2eq = E(2) * low - ic2eq;
    return {band, low};
}

struct SvfDesign {
    float sample_rate = 48000.0f;
    float g = 0.0f;
    float cutoff = 1000.0f;
    float k = 2.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    // Owned by the user of the design; the design operations never touch it.
    bool flag = false;

    // Cutoff 1000 Hz, k = 2 (no resonance), states 0.
    static SvfDesign create(float sample_rate) noexcept;

    // k = 1 / clamp(q, 0.25, 32).
    void set_cutoff_q(float cutoff_hz, float q) noexcept;
    // k = 2 - 1.9 * clamp(resonance, 0, 1).
    void set_cutoff_resonance(float cutoff_hz, float resonance) noexcept;

    // One sample of the update above; advances the integrator states.
    SvfOutputs tick(float x) noexcept { return svf_step(x, a1, a2, a3, ic1eq, ic2eq); }

    friend bool operator==(const SvfDesign&, const SvfDesign&) = default;
};

struct SvfDesign64 {
    double sample_rate = 48000.0;
    double cutoff = 1000.0;
    double k = 1.0;
    double g = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double ic1eq = 0.0;
    double ic2eq = 0.0;

    // Cutoff 1000 Hz, k = 1 (Q 1), states 0. The rate is sanitised in binary32.
    static SvfDesign64 create(float sample_rate) noexcept;

    void set_cutoff_q(double cutoff_hz, double q) noexcept;
    void set_cutoff_q_binary32(float cutoff_hz, float q) noexcept;
    // Retunes as a peaking filter with k = 1 / (Q * A), A = 10^(gain / 40);
    // returns A^2 - 1, the band-pass weight of the bell output
    // x + (A^2 - 1) * k * band.
    double set_bell(double cutoff_hz, double q, double gain_db) noexcept;

    SvfOutputs64 tick(double x) noexcept { return svf_step(x, a1, a2, a3, ic1eq, ic2eq); }

    friend bool operator==(const SvfDesign64&, const SvfDesign64&) = default;
};

// Magnitude in dB of the bell that SvfDesign64::set_bell designs, at the probe
// frequency; 0 dB for a probe that is not in (0, rate / 2).
double svf_bell_response_db(float sample_rate, double cutoff_hz, double q, double gain_db, double probe_hz) noexcept;

// A = 10^(gain / 40) as SvfDesign64::set_bell takes it, the gain clamped to
// +-48 dB (0 for NaN): pow(10, svf_bell_exponent(gain)).
double svf_bell_amplitude(double gain_db) noexcept;
double svf_bell_exponent(double gain_db) noexcept;
// SvfDesign64::set_bell with its A given (svf_bell_amplitude of the gain):
// the same design and weight, so that a run can take its A's apart from the
// filter's steps.
double svf_set_bell_amplitude(SvfDesign64& design, double cutoff_hz, double q, double amplitude) noexcept;

// set_cutoff_q on two distinct designs, the tangents of both worked out at once.
void svf_set_cutoff_q_pair(SvfDesign64& first, SvfDesign64& second, double first_cutoff_hz, double second_cutoff_hz,
                           double q) noexcept;

}  // namespace orrin::filter
