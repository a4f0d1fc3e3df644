/*
 * Bounds how far the values computed from a periodic table can lie from a short harmonic series.
 * The series coefficients come from an ordinary FFT of the table's samples; from there on they are
 * taken as exact numbers, so their own rounding costs tightness but not validity. Five errors are
 * then bounded in turn: at the samples, in the stored piece coefficients, from interpolation
 * between samples, from evaluating a piece, and from a rounded phase. Their sum is the certified
 * total, and a bound that is not finite means no certificate.
 */
#include "orrin/dsp/periodic/harmonic/certificate.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/periodic/frames/grid.hpp"
#include "orrin/dsp/spectral_proof/fft.hpp"
#include "orrin/fft/prepared/fft.hpp"

namespace orrin::dsp {
namespace {

using I = RoundedInterval;

// Lambda = 493/315 bounds sum_s |L_s(u)| on [0, 1] (largest Bernstein row sum).
const I& lebesgue() {
    static const I v = I::require(1.5650793650793648, 1.5650793650793653, "Lebesgue constant");
    return v;
}
// K8 = 35/32768 = max_u |prod_{m=-3..4} (u - m)| / 8!.
const I& remainder_factor() {
    static const I v = I::require(0.0010681152343749998, 0.0010681152343750002, "remainder factor");
    return v;
}
// gamma = 14u / (1 - 14u), u = 2^-53: the Horner rounding factor of a degree-7 piece.
const I& horner_factor() {
    static const I v = [] {
        // Seven multiplies and seven adds make the 14 roundings; the divisor interval encloses 1 -
        // 14u.
        const I r = interval_div(I::point(7.0 * 0x1p-52), I{0.9999999999999983, 0.9999999999999986});
        return I::require(r.lower, r.upper, "Horner rounding factor");
    }();
    return v;
}
// Absolute term for underflow in a piece's rounding bound.
const I kUnderflowTerm{13 * 0x1p-1074, 15 * 0x1p-1074};

// 2 pi k, from the neighbours one ulp below and two ulps above binary64 2 pi.
I two_pi_times(std::uint64_t k) {
    const double kd = static_cast<double>(k);
    return {step_down(kd * 6.283185307179585), step_up(kd * 6.283185307179588)};
}

std::uint64_t binomial(std::uint64_t n, std::uint64_t k) {
    std::uint64_t r = 1;
    // Each division is exact, since r is C(n - k + i, i) after step i: C(7, 3) goes 5, 15, 35.
    for (std::uint64_t i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

bool finite_non_negative(double v) { return std::isfinite(v) && v >= 0.0; }

}  // namespace

std::array<std::array<RoundedInterval, 8>, 8> stencil_basis_enclosure() {
    std::array<std::array<RoundedInterval, 8>, 8> basis;
    for (std::size_t s = 0; s < 8; ++s) {
        const StencilIntegers ints = stencil_basis_integers(s);
        for (std::size_t k = 0; k < 8; ++k) {
            // from_samples rounds this quotient; here it is enclosed, so the stored coefficients
            // can be compared with the exact ones.
            basis[s][k] = interval_div(I::point(static_cast<double>(ints.numerators[k])),
                                       I::point(static_cast<double>(ints.denominator)));
        }
    }
    return basis;
}

std::vector<HarmonicCoefficient> harmonic_coefficients(std::span<const double> re, std::span<const double> im,
                                                       std::size_t n, std::uint64_t harmonics) {
    check(re.size() == n && im.size() == n && harmonics < n, "harmonic spectrum shorter than requested");
    const double f = 0.5 / static_cast<double>(n);
    std::vector<HarmonicCoefficient> c;
    c.reserve(harmonics);
    for (std::size_t k = 1; k <= harmonics; ++k) {
        // For real samples bins k and n - k are conjugates, so this averages the two and divides
        // by n. Entry k - 1 holds harmonic k. The mean in bin 0 is left out, so in compute it ends
        // up in the sample residual.
        c.push_back({(re[n - k] + re[k]) * f, (im[k] - im[n - k]) * f});
    }
    return c;
}

std::optional<HarmonicCertificate> HarmonicCertificate::compute(const PeriodicTable& table, std::uint64_t harmonics) {
    const std::size_t n = table.size();
    // Staying below n / 2 keeps bins k and n - k apart, so the series fill below never writes one
    // bin twice. An empty table ends here too.
    if (harmonics == 0 || harmonics >= n / 2) return std::nullopt;
    const auto pieces = table.pieces();

    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) x[j] = pieces[j].c[0];
    std::vector<HarmonicCoefficient> coefficients;
    {
        std::vector<double> re = x;
        std::vector<double> im(n, 0.0);
        const orrin::fft::PreparedFft<double> fft(n);
        fft.forward(re, im);
        coefficients = harmonic_coefficients(re, im, n, harmonics);
    }
    for (const auto& c : coefficients) {
        if (!std::isfinite(c.re) || !std::isfinite(c.im)) return std::nullopt;
    }

    // The series at the sample points, by an interval synthesis of the coefficients.
    std::vector<ComplexInterval> series(n, ComplexInterval{I::zero(), I::zero()});
    for (std::size_t k = 1; k <= harmonics; ++k) {
        const auto& c = coefficients[k - 1];
        series[k] = {I::point(c.re), I::point(c.im)};
        // The conjugate partner makes the series real, which is why only the real parts are
        // compared with the samples.
        series[n - k] = {I::point(c.re), I::point(-c.im)};
    }
    if (!interval_fft(series)) return std::nullopt;

    double residual = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        residual = std::max(residual, interval_sub(series[j].re, I::point(x[j])).magnitude());
    }

    const auto basis = stencil_basis_enclosure();
    // C(j, k) / C(7, k): the monomial-to-Bernstein change of basis.
    std::array<std::array<I, 8>, 8> to_bernstein;
    for (std::uint64_t j = 0; j < 8; ++j) {
        for (std::uint64_t k = 0; k <= j; ++k) {
            to_bernstein[j][k] = interval_div(I::point(static_cast<double>(binomial(j, k))),
                                              I::point(static_cast<double>(binomial(7, k))));
        }
    }
    double mismatch = 0.0;
    double rounding = 0.0;
    const std::size_t mask = n - 1;
    for (std::size_t d = 0; d < n; ++d) {
        const auto& c = pieces[d].c;
        std::array<I, 8> delta;
        for (std::size_t k = 0; k < 8; ++k) {
            I exact = I::zero();
            for (std::size_t s = 0; s < 8; ++s) {
                exact = interval_add(exact, interval_mul(basis[s][k], I::point(x[(d + s - 3) & mask])));
            }
            delta[k] = interval_sub(I::point(c[k]), exact);
        }
        for (std::size_t j = 0; j < 8; ++j) {
            I b = I::zero();
            // Bernstein coefficient j of the difference polynomial. The Bernstein basis is
            // non-negative and sums to 1 on [0, 1], so the largest magnitude bounds the polynomial
            // over the whole piece.
            for (std::size_t k = 0; k <= j; ++k) b = interval_add(b, interval_mul(delta[k], to_bernstein[j][k]));
            mismatch = std::max(mismatch, b.magnitude());
        }
        I weight = I::zero();
        // On [0, 1] no power of t exceeds 1, so the sum of |c[k]| bounds the Horner terms.
        for (std::size_t k = 0; k < 8; ++k) weight = interval_add(weight, I::point(std::abs(c[k])));
        const double e = interval_add(interval_mul(weight, horner_factor()), kUnderflowTerm).upper;
        rounding = std::max(rounding, e);
    }

    I s8 = I::zero();
    I s1 = I::zero();
    I s0 = I::zero();
    const I size = I::point(static_cast<double>(n));
    for (std::uint64_t k = 1; k <= harmonics; ++k) {
        const auto& c = coefficients[k - 1];
        // |re| + |im| is at least |c|, and the factor 2 counts the conjugate partner, so m bounds
        // this harmonic's amplitude.
        const I m = interval_mul(interval_add(I::point(std::abs(c.re)), I::point(std::abs(c.im))), I::point(2.0));
        const I w = two_pi_times(k);
        // Angular step per sample. The eighth derivative in sample units brings out omega^8: for k
        // = 1, n = 64 and m = 1 that is about 8.6e-9, and remainder_factor takes it to about
        // 9.2e-12.
        const I omega = interval_div(w, size);
        const I omega2 = interval_mul(omega, omega);
        const I omega4 = interval_mul(omega2, omega2);
        const I omega8 = interval_mul(omega4, omega4);
        s8 = interval_add(s8, interval_mul(m, omega8));
        s1 = interval_add(s1, interval_mul(m, w));
        s0 = interval_add(s0, m);
    }
    const double remainder = interval_mul(s8, remainder_factor()).upper;
    // s1 bounds the slope of the series per unit of phase, so this is its change over a phase
    // error of 2^-53.
    const double g_lo = s1.lower * 0x1p-53;
    const double g_hi = s1.upper * 0x1p-53;
    const double phase = (std::isnan(g_lo) || std::isnan(g_hi)) ? std::numeric_limits<double>::infinity()
                                                                : step_up(g_lo > g_hi ? g_lo : g_hi);
    const double amplitude = s0.upper;

    // Errors at the samples can grow by up to the Lebesgue constant between them, so the residual
    // alone is scaled.
    const I sum = interval_add(
        interval_add(interval_add(interval_add(interval_mul(I::point(residual), lebesgue()), I::point(mismatch)),
                                  I::point(remainder)),
                     I::point(rounding)),
        I::point(phase));
    const double total = sum.upper;

    for (double v : {residual, mismatch, remainder, rounding, phase, total, amplitude}) {
        if (!finite_non_negative(v)) return std::nullopt;
    }
    HarmonicCertificate cert;
    cert.coefficients = std::move(coefficients);
    cert.sample_residual = residual;
    cert.stencil_mismatch = mismatch;
    cert.interpolation_remainder = remainder;
    cert.evaluation_rounding = rounding;
    cert.phase_rounding = phase;
    cert.total = total;
    cert.amplitude = amplitude;
    return cert;
}

std::optional<HarmonicCertificate> FrameGrid::certificate(std::size_t index, std::uint64_t harmonics) const {
    return HarmonicCertificate::compute(frame(index), harmonics);
}

}  // namespace orrin::dsp
