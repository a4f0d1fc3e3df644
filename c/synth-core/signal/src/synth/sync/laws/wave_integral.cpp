/*
 * Integrates polynomials, multiplied by a sine or a straight line, over one interval in closed
 * form rather than by sampling. The interval from t0 to t1 is mapped to u in [-1, 1] about its
 * midpoint, where odd integrands vanish; recentre moves the cubics there. The two factor functions
 * supply the averages of powers of u times cos(xu) or sin(xu), and the integrals weight them and
 * multiply by the length 2h. Phase is in cycles, and phase and value are those at the midpoint.
 */
#include "orrin/synth/sync/laws/wave_integral.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <cmath>

namespace orrin::synth {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Series thresholds: below them the closed forms cancel badly.
constexpr double kLowOrderSeriesBelow = 0.125;
constexpr double kCubicSeriesBelow = 0.5;

// One combined sine and cosine evaluation.
struct SinCos {
    double sin, cos;
};
SinCos sincos_of(double x) noexcept {
    double s = 0.0;
    double c = 0.0;
    math::sincos(x, s, c);
    return {s, c};
}

}  // namespace

// Each row holds one basis piece as coefficients of t^0 to t^3. The rows sum to 1 at any t: the
// constants give 1/6 + 2/3 + 1/6 + 0 = 1 and the other columns cancel.
CubicSet CubicSet::b_spline() noexcept {
    return {{{{1.0 / 6.0, -0.5, 0.5, -1.0 / 6.0},
              {2.0 / 3.0, 0.0, -1.0, 0.5},
              {1.0 / 6.0, 0.5, 0.5, -0.5},
              {0.0, 0.0, 0.0, 1.0 / 6.0}}}};
}

// Row j becomes the cubic in u with t = m + h u, so entry n carries h^n. For t^2 on [0, 2], m = h
// = 1 gives 1 + 2u + u^2.
std::array<std::array<double, 4>, 4> CubicSet::recentre(double t0, double t1) const noexcept {
    const double m = (t0 + t1) * 0.5;
    const double h = (t1 - t0) * 0.5;
    std::array<std::array<double, 4>, 4> out{};
    for (std::size_t j = 0; j < 4; ++j) {
        const auto& p = cubics[j];
        out[j][0] = ((p[3] * m + p[2]) * m + p[1]) * m + p[0];
        out[j][1] = ((2.0 * p[2] + 3.0 * m * p[3]) * m + p[1]) * h;
        out[j][2] = (3.0 * m * p[3] + p[2]) * (h * h);
        out[j][3] = h * h * h * p[3];
    }
    return out;
}

namespace wave_integral {

OscillatoryFactors low_order_factors(double x) noexcept {
    OscillatoryFactors f{};
    // x = 0, from a zero length or frequency, takes this branch and gives c0 = 1 and s1 = 0
    // without dividing by x.
    if (std::fabs(x) < kLowOrderSeriesBelow) {
        const double e = x * x;
        // Correctly rounded reciprocals of 3!, 5!, .., 11! and of the S1 divisors.
        f.c0 = ((((((e / 6227020800.0 - 1.0 / 39916800.0) * e + 1.0 / 362880.0) * e - 1.0 / 5040.0) * e + 1.0 / 120.0) *
                     e -
                 1.0 / 6.0) *
                    e +
                1.0);
        f.s1 =
            (((((e / (-518918400.0) + 1.0 / 3991680.0) * e - 1.0 / 45360.0) * e + 1.0 / 840.0) * e - 1.0 / 30.0) * e +
             1.0 / 3.0) *
            x;
        return f;
    }
    const SinCos sc = sincos_of(x);
    f.c0 = sc.sin / x;
    f.s1 = (sc.sin - x * sc.cos) / (x * x);
    return f;
}

OscillatoryFactors cubic_factors(double x) noexcept {
    OscillatoryFactors f = low_order_factors(x);
    if (std::fabs(x) < kCubicSeriesBelow) {
        double c2 = 1.0 / 3.0;
        double s3 = x / 5.0;
        double a = 1.0;
        double b = x;
        const double n = (-x) * x;
        for (int k = 1; k <= 8; ++k) {
            // Here a is (-x^2)^k / (2k)! and b is x (-x^2)^k / (2k + 1)!, each made from the one
            // before. The divisors 2k + 3 and 2k + 5 come from integrating the extra u^2 and u^3;
            // the first step adds -x^2 / 10 to c2.
            a = (n / static_cast<double>((2 * k - 1) * 2 * k)) * a;
            b = (n / static_cast<double>((2 * k + 1) * 2 * k)) * b;
            c2 = a / static_cast<double>(2 * k + 3) + c2;
            s3 = b / static_cast<double>(2 * k + 5) + s3;
        }
        f.c2 = c2;
        f.s3 = s3;
        return f;
    }
    const SinCos sc = sincos_of(x);
    const double r = 1.0 / x;
    f.c2 = r * (2.0 * r * sc.cos + sc.sin - 2.0 * r * r * sc.sin);
    f.s3 = r * (6.0 * r * r * sc.cos + (3.0 * r * sc.sin - sc.cos) - 6.0 * r * r * r * sc.sin);
    return f;
}

double linear_sine(double t0, double t1, double phase, double frequency, double c0, double c1) noexcept {
    const double m = (t0 + t1) * 0.5;
    const double h = (t1 - t0) * 0.5;
    const double x = (frequency * kTwoPi) * h;
    const OscillatoryFactors f = low_order_factors(x);
    const SinCos theta = sincos_of(kTwoPi * phase);
    const double u = (c0 + m * c1) * theta.sin * f.c0;
    return ((h * c1) * theta.cos * f.s1 + u) * (h + h);
}

std::array<double, 4> cubic_sine(const CubicSet& cubics, double t0, double t1, double phase,
                                 double frequency) noexcept {
    const double h = (t1 - t0) * 0.5;
    const double x = (frequency * kTwoPi) * h;
    const OscillatoryFactors f = cubic_factors(x);
    const SinCos theta = sincos_of(kTwoPi * phase);
    const auto q = cubics.recentre(t0, t1);
    std::array<double, 4> out{};
    for (std::size_t j = 0; j < 4; ++j) {
        // sin(theta + xu) splits into sin(theta) cos(xu) + cos(theta) sin(xu), so even powers of u
        // pair with theta.sin and odd ones with theta.cos.
        const double s = (q[j][2] * f.c2 + q[j][0] * f.c0) * theta.sin;
        out[j] = ((q[j][3] * f.s3 + q[j][1] * f.s1) * theta.cos + s) * (2.0 * h);
    }
    return out;
}

std::array<double, 4> cubic_linear(const CubicSet& cubics, double t0, double t1, double value, double slope) noexcept {
    const double h = (t1 - t0) * 0.5;
    const auto q = cubics.recentre(t0, t1);
    std::array<double, 4> out{};
    for (std::size_t j = 0; j < 4; ++j) {
        // The averages of u^2 and u^4 over [-1, 1] are 1/3 and 1/5; odd powers average to zero and
        // are left out.
        out[j] =
            (h * slope * q[j][3] / 5.0 + ((q[j][1] * slope * h + value * q[j][2]) / 3.0 + q[j][0] * value)) * (h + h);
    }
    return out;
}

}  // namespace wave_integral
}  // namespace orrin::synth
