/*
 * Turns cutoff, Q, resonance and bell gain into the coefficients of a state-variable filter, in
 * float and in double. The single setters clean and clamp their inputs, then hand them to retune,
 * which takes a new tangent only when the clamped cutoff moved and does nothing when the damping
 * is unchanged too. The pair and run forms batch their tangents two at a time and write the design
 * directly. A design has to come from create before it is tuned, because both the clamps and the
 * tangent read its sample_rate.
 */
#include "orrin/filter/svf/design.hpp"
#include "orrin/filter/svf/design_runs.hpp"

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "sanitize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace orrin::filter {

namespace {

constexpr float kDefaultCutoff = 1000.0f;
constexpr float kMinimumQ = 0.25f;
constexpr float kMaximumQ = 32.0f;
constexpr double kMaximumBellDb = 48.0;

// With infinity as the maximum, large finite rates pass unchanged. An infinite rate is not finite,
// so it becomes 48 kHz as NaN does, and 4000 becomes 8000.
float sanitize_svf_rate(float rate) noexcept {
    return detail::sanitize_rate(rate, std::numeric_limits<float>::infinity());
}

// Damping is 1/Q. The clamp runs before the division, so Q 0 gives 1/0.25 = 4 rather than
// infinity, and a NaN Q gives 1.
template <class T>
T damping_from_q(T q) noexcept {
    return T(1) / detail::clamp_or_default(q, T(1), T(kMinimumQ), T(kMaximumQ));
}

// The square root of the bell's linear gain: 6 dB gives 10^0.15, about 1.41, whose square is about
// 2.
double bell_amplitude(double gain_db) noexcept { return math::pow(10.0, svf_bell_exponent(gain_db)); }

// Shared by both precisions; pi is T's, the tangent the own kernel's rounded to T.
template <class Design, class T>
void design_coefficients(Design& d, T damping) noexcept {
    d.k = damping;
    // Reads g and k, so both must be current here. With positive g and k the denominator is above
    // 1; for example g = 1, k = 2 gives 1 / (3 * 1 + 1) = 0.25 for a1, a2 and a3 alike.
    d.a1 = T(1) / ((d.k + d.g) * d.g + T(1));
    d.a2 = d.a1 * d.g;
    d.a3 = d.a2 * d.g;
}

// Expects values that are already clamped. The comparisons are exact, so a repeated setting costs
// no tangent and no division.
template <class Design, class T>
void retune(Design& d, T clamped_cutoff, T damping) noexcept {
    if (clamped_cutoff == d.cutoff && damping == d.k) return;
    if (clamped_cutoff != d.cutoff) {
        d.cutoff = clamped_cutoff;
        // The argument is formed in T and widened only for the tangent. svf_cutoff_resonance_run
        // repeats this order of operations, so both round the argument alike.
        d.g = T(math::tan(double(clamped_cutoff * std::numbers::pi_v<T> / d.sample_rate)));
    }
    design_coefficients(d, damping);
}

template <class Design, class T>
Design create_design(float sample_rate, T damping) noexcept {
    Design d;
    d.sample_rate = sanitize_svf_rate(sample_rate);
    d.cutoff = std::min(T(kDefaultCutoff), T(0.45) * d.sample_rate);
    d.g = T(math::tan(double((std::numbers::pi_v<T> * d.cutoff) / d.sample_rate)));
    design_coefficients(d, damping);
    return d;
}

}  // namespace

// Damping 2 is what resonance 0 gives in set_cutoff_resonance.
SvfDesign SvfDesign::create(float sample_rate) noexcept { return create_design<SvfDesign>(sample_rate, 2.0f); }

void SvfDesign::set_cutoff_q(float cutoff_hz, float q) noexcept {
    retune(*this, detail::clamp_cutoff(cutoff_hz, kDefaultCutoff, 0.45f * sample_rate), damping_from_q(q));
}

void SvfDesign::set_cutoff_resonance(float cutoff_hz, float resonance) noexcept {
    const float r = detail::clamp_or_default(resonance, 0.0f, 0.0f, 1.0f);
    // Maps resonance 0 to damping 2, 0.5 to 1.05 and 1 to 0.1, so the damping stays above zero
    // even at full resonance.
    retune(*this, detail::clamp_cutoff(cutoff_hz, kDefaultCutoff, 0.45f * sample_rate), r * -1.9f + 2.0f);
}

// Damping 1 is Q 1, the same value a non-finite Q falls back to.
SvfDesign64 SvfDesign64::create(float sample_rate) noexcept { return create_design<SvfDesign64>(sample_rate, 1.0); }

void SvfDesign64::set_cutoff_q(double cutoff_hz, double q) noexcept {
    retune(*this, detail::clamp_cutoff(cutoff_hz, double(kDefaultCutoff), 0.45 * sample_rate), damping_from_q(q));
}

// Widening float to double is exact, so the clamps see the caller's values unchanged.
void SvfDesign64::set_cutoff_q_binary32(float cutoff_hz, float q) noexcept {
    set_cutoff_q(double(cutoff_hz), double(q));
}

// Tunes the design and returns the linear gain minus 1: 0 at 0 dB, about 0.995 at 6 dB.
double SvfDesign64::set_bell(double cutoff_hz, double q, double gain_db) noexcept {
    return svf_set_bell_amplitude(*this, cutoff_hz, q, bell_amplitude(gain_db));
}

double svf_bell_response_db(float sample_rate, double cutoff_hz, double q, double gain_db, double probe_hz) noexcept {
    const double rate = sanitize_svf_rate(sample_rate);
    // Zero, Nyquist and anything outside them read as 0 dB. This also keeps the tangent below away
    // from its pole at half the rate.
    if (!std::isfinite(probe_hz) || probe_hz <= 0.0 || probe_hz >= rate / 2.0) return 0.0;
    const double a = bell_amplitude(gain_db);
    const double clamped_q = detail::clamp_or_default(q, 1.0, double(kMinimumQ), double(kMaximumQ));
    const double c = detail::clamp_cutoff(cutoff_hz, double(kDefaultCutoff), 0.45 * rate);
    const double g = math::tan(std::numbers::pi * c / rate);
    const double w = math::tan(std::numbers::pi * probe_hz / rate);
    // The factored difference of squares keeps precision near the centre, where g and w almost
    // cancel.
    const double b = (g + w) * (g - w);
    const double cross = g * w / clamped_q;
    // At the centre b is 0 and the ratio is a * a, so the full gain comes out: 6 dB in, 20 *
    // log10(10^0.3) = 6 dB back.
    return 20.0 * math::log10(math::hypot(b, a * cross) / math::hypot(b, cross / a));
}

// Multiplying by 0.025 divides by 40, so the clamped gain of -48 to 48 dB gives an exponent
// between -1.2 and 1.2.
double svf_bell_exponent(double gain_db) noexcept {
    return detail::clamp_or_default(gain_db, 0.0, -kMaximumBellDb, kMaximumBellDb) * 0.025;
}

double svf_bell_amplitude(double gain_db) noexcept { return bell_amplitude(gain_db); }

// The amplitude is not clamped here, so the caller must pass a positive, finite one, such as
// svf_bell_amplitude returns. It divides the damping: Q 1 at amplitude 2 gives 0.5.
double svf_set_bell_amplitude(SvfDesign64& design, double cutoff_hz, double q, double amplitude) noexcept {
    const double clamped_q = detail::clamp_or_default(q, 1.0, double(kMinimumQ), double(kMaximumQ));
    const double c = detail::clamp_cutoff(cutoff_hz, double(kDefaultCutoff), 0.45 * design.sample_rate);
    retune(design, c, 1.0 / (clamped_q * amplitude));
    return amplitude * amplitude - 1.0;
}

void svf_set_cutoff_q_pair(SvfDesign64& first, SvfDesign64& second, double first_cutoff_hz, double second_cutoff_hz,
                           double q) noexcept {
    const double damping = damping_from_q(q);
    const double a = detail::clamp_cutoff(first_cutoff_hz, double(kDefaultCutoff), 0.45 * first.sample_rate);
    const double b = detail::clamp_cutoff(second_cutoff_hz, double(kDefaultCutoff), 0.45 * second.sample_rate);
    // Either one that keeps its cutoff is retune's own work, with no tangent.
    if (a == first.cutoff || b == second.cutoff) {
        retune(first, a, damping);
        retune(second, b, damping);
        return;
    }
    // Each argument uses its own design's rate, so the two designs may run at different rates.
    const double x[2] = {a * std::numbers::pi / first.sample_rate, b * std::numbers::pi / second.sample_rate};
    double g[2];
    math::tan_pair(x, g);
    first.cutoff = a;
    first.g = g[0];
    design_coefficients(first, damping);
    second.cutoff = b;
    second.g = g[1];
    design_coefficients(second, damping);
}

// Writes the coefficients for n successive cutoffs at one resonance and leaves the design at the
// last cutoff. The input and the three outputs must each hold n values; with n = 0 the design
// stays untouched.
void svf_cutoff_resonance_run(SvfDesign& d, const float* cutoff_hz, float resonance, std::size_t n, float* a1,
                              float* a2, float* a3) noexcept {
    if (n == 0) return;
    // The first call may change the damping too; the rest keep it, so each
    // changes the coefficients exactly where its clamped cutoff differs from
    // the one held, to the design of that cutoff.
    d.set_cutoff_resonance(cutoff_hz[0], resonance);
    a1[0] = d.a1;
    a2[0] = d.a2;
    a3[0] = d.a3;
    constexpr std::size_t kChunk = 64;
    float clamped[kChunk];
    double argument[kChunk];
    double tangent[kChunk];
    const float upper = 0.45f * d.sample_rate;
    // Index 0 is already done. With n = 100 the chunks cover 1 to 64 and then 65 to 99, the second
    // holding 35 values.
    for (std::size_t start = 1; start < n; start += kChunk) {
        const std::size_t m = std::min(kChunk, n - start);
        for (std::size_t i = 0; i < m; ++i) {
            clamped[i] = detail::clamp_cutoff(cutoff_hz[start + i], kDefaultCutoff, upper);
            argument[i] = double(clamped[i] * std::numbers::pi_v<float> / d.sample_rate);
        }
        // An odd count repeats its last argument so that the pair loop reads only written values.
        // The slot exists because kChunk is even, so an odd m is at most 63.
        if ((m & 1) != 0) argument[m] = argument[m - 1];
        for (std::size_t i = 0; i < m; i += 2) {
            const double pair[2] = {argument[i], argument[i + 1]};
            double tangents[2];
            math::tan_pair(pair, tangents);
            tangent[i] = tangents[0];
            tangent[i + 1] = tangents[1];
        }
        for (std::size_t i = 0; i < m; ++i) {
            // A cutoff equal to the held one skips the update, and the stores below repeat the
            // current coefficients.
            if (clamped[i] != d.cutoff) {
                d.cutoff = clamped[i];
                d.g = float(tangent[i]);
                design_coefficients(d, d.k);
            }
            a1[start + i] = d.a1;
            a2[start + i] = d.a2;
            a3[start + i] = d.a3;
        }
    }
}

}  // namespace orrin::filter
