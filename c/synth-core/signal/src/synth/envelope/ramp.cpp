/*
 * Generates the samples of one envelope segment, from a start level to a target along a straight
 * or exponential curve. start() chooses a law from the endpoints, precision and curvature and
 * prepares its constants; each next() then moves one step and returns the level. Most of the
 * arithmetic uses pairs of doubles, a value and its rounding error, so long ramps gather little
 * drift. Straight and Series compute a level from the step index, while Recurrence and Compensated
 * build on the previous step and must be called in sequence.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/automation/curves.hpp"
#include "orrin/synth/envelope/mseg.hpp"

namespace orrin::synth {

namespace {

using Pair = SegmentRamp::Pair;
using dd::two_sum;

// Levels are scaled by 2^512 inside the evaluation so that the low parts of
// small differences keep full precision.
constexpr double kScale = 0x1p512;
// Scaling by a power of two changes just the exponent, so it adds no rounding within the normal
// range.
constexpr double kUnscale = 0x1p-512;
// Below this curvature the closed form loses precision; the series of
// (e^x - 1) / x takes over.
constexpr double kSeriesLimit = 1.0 / 256.0;
// At the limit of 1/256 the first dropped term, x^14 / 15!, is near 2^-152, below what a pair of
// doubles can resolve.
constexpr int kSeriesTerms = 14;

// Gives the exact error only when |a| >= |b| or a is zero; two_sum has no such condition.
Pair quick_two_sum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Both low parts summed exactly, unlike dd::add.
Pair add_accurate(Pair a, Pair b) noexcept {
    Pair s = two_sum(a.hi, b.hi);
    const Pair t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}

Pair mul(Pair a, Pair b) noexcept {
    Pair p = dd::exact_product(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p.hi, p.lo);
}

Pair mul(Pair a, double b) noexcept {
    Pair p = dd::exact_product(a.hi, b);
    p.lo += a.lo * b;
    return quick_two_sum(p.hi, p.lo);
}

Pair negate(Pair a) noexcept { return {-a.hi, -a.lo}; }

// Long division in three digits: each quotient estimate is taken from the remainder the previous
// one left, which corrects its rounding.
Pair div(Pair a, Pair b) noexcept {
    const double q1 = a.hi / b.hi;
    Pair r = add_accurate(a, negate(mul(b, q1)));
    const double q2 = r.hi / b.hi;
    r = add_accurate(r, negate(mul(b, q2)));
    const double q3 = r.hi / b.hi;
    return add_accurate(quick_two_sum(q1, q2), Pair{q3, 0.0});
}

Pair div(Pair a, double b) noexcept { return div(a, Pair{b, 0.0}); }

// Coefficients 1 / (j + 1)! of the series N(x) = (e^x - 1) / x.
struct SeriesCoefficients {
    Pair c[kSeriesTerms];
    SeriesCoefficients() noexcept {
        c[0] = {1.0, 0.0};
        // Dividing the previous coefficient by j + 1 builds the factorial: 1, 1/2, 1/6 and so on.
        for (int j = 1; j < kSeriesTerms; ++j) c[j] = div(c[j - 1], static_cast<double>(j + 1));
    }
};

const SeriesCoefficients& series_coefficients() noexcept {
    static const SeriesCoefficients coefficients;
    return coefficients;
}

Pair series(Pair x) noexcept {
    const SeriesCoefficients& k = series_coefficients();
    Pair sum = k.c[kSeriesTerms - 1];
    // Horner's scheme from the highest power down, so the smallest terms are added first.
    for (int j = kSeriesTerms - 2; j >= 0; --j) sum = add_accurate(mul(sum, x), k.c[j]);
    return sum;
}

}  // namespace

void SegmentRamp::start(double from, double to, double curve, std::uint64_t steps, MsegPrecision precision) noexcept {
    from_ = from;
    to_ = to;
    curve_ = curve;
    step_ = 0;
    // A zero-length ramp counts as one step, which keeps the divisions by m valid and makes the
    // first next() return the target.
    steps_ = steps == 0 ? 1 : steps;
    accumulator_ = {};
    from_scaled_ = {from * kScale, 0.0};
    // Keeps the rounding error of the difference, which matters when the endpoints differ greatly
    // in size.
    span_scaled_ = two_sum(to * kScale, -from * kScale);
    d_ = b_ = 0.0;
    series_norm_ = {};
    const double m = static_cast<double>(steps_);
    // Compared by bits, so 0.0 and -0.0 count as different endpoints. This comes first because
    // equal endpoints need no curve.
    if (orrin::bit_cast<std::uint64_t>(from) == orrin::bit_cast<std::uint64_t>(to)) {
        law_ = Law::Flat;
    } else if (precision == MsegPrecision::Legacy) {
        law_ = Law::Compensated;
        const CurveSteps k = exponential_curve_steps(steps_, static_cast<float>(curve));
        d_ = k.growth;
        b_ = k.offset;
    } else if (curve == 0.0) {
        law_ = Law::Straight;
    } else if (std::abs(curve) <= kSeriesLimit) {
        law_ = Law::Series;
        series_norm_ = series({curve, 0.0});
    } else {
        law_ = Law::Recurrence;
        const double per_step = curve / m;
        d_ = math::expm1(per_step);
        // Equals expm1(curve / m) / expm1(curve), arranged as ratios near 1 for small arguments.
        // With curve 2 and m 2, d_ is 1.718 and b_ is 0.269: the shape goes 0, 0.269, 1.
        b_ = ((1.0 / m) * (d_ / per_step)) / (math::expm1(curve) / curve);
    }
}

double SegmentRamp::level(Pair shape) const noexcept {
    const Pair v = add_accurate(from_scaled_, mul(span_scaled_, shape));
    return v.hi * kUnscale;
}

double SegmentRamp::next() noexcept {
    if (step_ < steps_) ++step_;
    // The last step returns the target itself, free of accumulated error, and further calls stay
    // there.
    if (law_ == Law::Flat || step_ >= steps_) return to_;
    const double m = static_cast<double>(steps_);
    const double k = static_cast<double>(step_);
    switch (law_) {
        case Law::Straight: {
            // Weights both endpoints before one division: from 0 to 10 in 4 steps, step 1 gives (0
            // * 3 + 10 * 1) / 4 = 2.5.
            const Pair sum = add_accurate(dd::exact_product(from_ * kScale, m - k), dd::exact_product(to_ * kScale, k));
            return div(sum, m).hi * kUnscale;
        }
        case Law::Series: {
            const Pair t = div(Pair{k, 0.0}, m);
            // With t = k / m this is (e^(curve t) - 1) / (e^curve - 1), written through the series
            // to avoid subtracting nearly equal numbers.
            return level(div(mul(t, series(mul(t, curve_))), series_norm_));
        }
        case Law::Recurrence: {
            accumulator_ = add_accurate(add_accurate(accumulator_, mul(accumulator_, d_)), Pair{b_, 0.0});
            const Pair& y = accumulator_;
            // Rounding may carry the shape just outside 0 to 1; returning an endpoint keeps the
            // level between from and to.
            if (y.hi > 1.0 || (y.hi == 1.0 && y.lo > 0.0)) return to_;
            if (y.hi < 0.0 || (y.hi == 0.0 && y.lo < 0.0)) return from_;
            return level(y);
        }
        case Law::Compensated: {
            // y advances by u = A y + B, its rounding error carried in e.
            double& y = accumulator_.hi;
            double& e = accumulator_.lo;
            const double u = d_ * y + b_ - e;
            const double s = y + u;
            e = (s - y) - u;
            y = s;
            return from_ + std::clamp(y, 0.0, 1.0) * (to_ - from_);
        }
        case Law::Flat: break;
    }
    return to_;
}

}  // namespace orrin::synth
