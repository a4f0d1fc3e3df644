/*
 * Computes intervals that enclose sine and cosine of a phase given in turns. A phase is reduced to
 * its nearest quarter turn, the small remainder goes through a Taylor series, and the result is
 * rotated back by that quarter. Exact quarters skip the series and give exact points. The phasor
 * functions then replace the pair of intervals by a centre and one radius.
 */
#include "orrin/dsp/spectral_proof/trig.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::dsp {
namespace {

using I = RoundedInterval;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPow53 = 9007199254740992.0;

struct PiEnclosures {
    I pi;
    I half_pi;
    I two_pi;
};

const PiEnclosures& pi_enclosures() noexcept {
    // Built once under the thread-safe static initialisation.
    static const PiEnclosures enclosures = [] {
        // Two neighbouring doubles, with pi between them.
        const I pi{orrin::bit_cast<double>(std::uint64_t{0x400921FB54442D18}),
                   orrin::bit_cast<double>(std::uint64_t{0x400921FB54442D19})};
        return PiEnclosures{pi,
                            {step_down(pi.lower * 0.5), step_up(pi.upper * 0.5)},
                            {step_down(pi.lower * 2.0), step_up(pi.upper * 2.0)}};
    }();
    return enclosures;
}

// Exact negation of a finite ordered interval.
I negate_exact(I a) noexcept { return {-a.upper, -a.lower}; }

I require_valid(I a) noexcept {
    check(a.is_finite_and_ordered(), "trigonometric term is not a finite ordered interval");
    return a;
}

using trig_detail::cap_radius;

// Only the low two bits count, so 4 means 0, and -1 cast to unsigned means 3: sine -1, cosine 0.
SinCosEnclosure quarter_turn(std::uint64_t quarter) noexcept {
    switch (quarter & 3) {
        case 0: return {I::point(0.0), I::point(1.0)};
        case 1: return {I::point(1.0), I::point(0.0)};
        case 2: return {I::point(0.0), I::point(-1.0)};
        default: return {I::point(-1.0), I::point(0.0)};
    }
}

// A 128-bit integer as an interval: exact up to 2^53, widened by one step beyond.
I integer_enclosure(__int128 v) noexcept {
    const double t = static_cast<double>(v);
    const __int128 magnitude = v < 0 ? -v : v;
    // Beyond 2^53 not every integer has a double of its own, so the conversion may round and the
    // true value lies within one step of t.
    if (magnitude > static_cast<__int128>(kTwoPow53)) return {step_down(t), step_up(t)};
    return I::point(t);
}

}  // namespace

RoundedInterval pi_enclosure() noexcept { return pi_enclosures().pi; }
RoundedInterval half_pi_enclosure() noexcept { return pi_enclosures().half_pi; }
RoundedInterval two_pi_enclosure() noexcept { return pi_enclosures().two_pi; }

// Expects |x| <= 1, since the square is clamped to that range. Both callers pass at most an eighth
// of a turn, about 0.785.
SinCosEnclosure sin_cos_series(RoundedInterval x) noexcept {
    // a encloses |x|. An interval across zero must start at 0: [-0.1, 0.3] becomes [0, 0.3], which
    // keeps the square from going negative.
    I a;
    if (x.lower >= 0.0)
        a = x;
    else if (x.upper <= 0.0)
        a = {-x.upper, -x.lower};
    else
        a = {0.0, -x.lower > x.upper ? -x.lower : x.upper};
    const I x2 = interval_clamp(interval_mul(a, a), 0.0, 1.0);

    I s = x;
    I sum_s = x;
    I c = I::point(1.0);
    I sum_c = I::point(1.0);
    for (int i = 3; i <= 31; i += 2) {
        // Each term comes from the one before: for i = 3 the sine term is divided by 3 * 2 = 6 and
        // the cosine term by 2 * 1 = 2, with the sign flipped.
        s = require_valid(negate_exact(interval_div(interval_mul(s, x2), I::point(double(i * (i - 1))))));
        c = require_valid(negate_exact(interval_div(interval_mul(c, x2), I::point(double((i - 1) * (i - 2))))));
        sum_s = interval_add(sum_s, s);
        sum_c = interval_add(sum_c, c);
    }
    // Alternating series with shrinking terms: the next term bounds the tail.
    const double rs = interval_div(interval_mul(s, x2), I::point(1056.0)).magnitude();
    // The loop ends on x^31/31! and x^30/30!, so the next divisors are 33 * 32 = 1056 and 32 * 31
    // = 992.
    const double rc = interval_div(interval_mul(c, x2), I::point(992.0)).magnitude();
    check(std::isfinite(rs) && rs >= 0.0 && std::isfinite(rc) && rc >= 0.0,
          "trigonometric series remainder is not finite");
    return {interval_clamp(interval_add(sum_s, {-rs, rs}), -1.0, 1.0),
            interval_clamp(interval_add(sum_c, {-rc, rc}), -1.0, 1.0)};
}

// Adds q quarter turns to the angle. One quarter maps (sin, cos) to (cos, -sin); a q of -1 masks
// to 3 and gives (-cos, sin).
SinCosEnclosure rotate_quadrant(const SinCosEnclosure& e, std::int64_t q) noexcept {
    const auto k = static_cast<std::uint64_t>(q) & 3;
    if (k == 0) return e;
    const I s = require_valid(e.sin);
    const I c = require_valid(e.cos);
    switch (k) {
        case 1: return {c, negate_exact(s)};
        case 2: return {negate_exact(s), negate_exact(c)};
        default: return {negate_exact(c), s};
    }
}

std::optional<SinCosEnclosure> sin_cos_rational_turn(std::int64_t n, std::uint64_t d) noexcept {
    if (d == 0) return std::nullopt;
    const __int128 dd = static_cast<__int128>(d);
    // The remainder takes the sign of n, so a negative one is shifted up to give 0 <= e < d. The
    // 128-bit type leaves room for 8 * e + d with any 64-bit d.
    __int128 e = static_cast<__int128>(n) % dd;
    if (e < 0) e += dd;
    const auto ue = static_cast<unsigned __int128>(e);
    const auto ud = static_cast<unsigned __int128>(d);
    // Rounds 4e/d to the nearest integer. For n = 1 and d = 8, h = 16 / 16 = 1 and m = 4 - 8 = -4,
    // so r is -4/8 of a quarter turn and the result is rotated forward by one quarter. h can reach
    // 4 near a full turn, which the masks wrap to 0.
    const unsigned __int128 h = (8 * ue + ud) / (2 * ud);
    if (4 * ue == h * ud) return quarter_turn(static_cast<std::uint64_t>(h));
    const __int128 m = 4 * e - static_cast<__int128>(h) * dd;
    const I r = interval_mul(interval_div(integer_enclosure(m), integer_enclosure(dd)), half_pi_enclosure());
    return rotate_quadrant(sin_cos_series(r), static_cast<std::int64_t>(h));
}

// Encloses sine and cosine over all phases from a to b: first at a alone, then widened by how far
// they can move.
std::optional<SinCosEnclosure> sin_cos_turns(double a, double b) noexcept {
    if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
    const double f = a - std::trunc(a);
    const double q4 = std::round(4.0 * f);
    // |4f| < 4, so the conversion cannot saturate.
    const auto q = static_cast<std::int32_t>(q4);
    const double u = q * 0.25;
    SinCosEnclosure point;
    // f equals u only on an exact quarter turn, where the series would give needless width.
    if (f == u) {
        point = quarter_turn(static_cast<std::uint64_t>(static_cast<std::int64_t>(q)));
    } else {
        const I w = interval_sub(I::point(f), I::point(u));
        point = rotate_quadrant(sin_cos_series(interval_mul(w, two_pi_enclosure())), q);
    }
    if (a == b) return point;

    const double width = interval_sub(I::point(b), I::point(a)).upper;
    // From a quarter turn of width on, or when the width overflows, the full range is returned
    // instead of an estimate.
    if (!std::isfinite(width) || width >= 0.25) return SinCosEnclosure{{-1.0, 1.0}, {-1.0, 1.0}};
    const I tau = two_pi_enclosure();
    const double p = tau.lower * width;
    const double r = tau.upper * width;
    // Sine and cosine change by at most one per radian, so 2 pi times the width bounds the drift.
    // The step up covers the rounding of the product.
    const double delta = (std::isnan(p) || std::isnan(r)) ? kInf : step_up(p > r ? p : r);
    // A reversed interval gives a negative width and so a negative drift.
    if (!std::isfinite(delta) || delta < 0.0) return std::nullopt;
    return SinCosEnclosure{interval_clamp(interval_add(point.sin, {-delta, delta}), -1.0, 1.0),
                           interval_clamp(interval_add(point.cos, {-delta, delta}), -1.0, 1.0)};
}

Phasor Phasor::from_enclosure(const SinCosEnclosure& e) noexcept {
    const double x = 0.5 * e.cos.upper + 0.5 * e.cos.lower;
    const double y = 0.5 * e.sin.upper + 0.5 * e.sin.lower;
    const double mx = interval_sub(e.cos, I::point(x)).magnitude();
    const double my = interval_sub(e.sin, I::point(y)).magnitude();
    // The sum of the two axis distances is at least the straight-line distance, so the disc covers
    // the whole rectangle.
    const double sum = mx + my;
    return {x, y, cap_radius(std::isnan(sum) ? sum : step_up(sum))};
}

std::optional<Phasor> midpoint_phasor(RoundedInterval s, double a, double b) noexcept {
    // Halving before adding keeps the midpoint of two huge finite ends from overflowing.
    const double m = 0.5 * b + 0.5 * a;
    if (!std::isfinite(m)) return std::nullopt;
    const double rho_a = interval_sub(I::point(m), I::point(a)).magnitude();
    const double rho_b = interval_sub(I::point(b), I::point(m)).magnitude();
    // The midpoint may be rounded, so the two halves can differ and the larger one counts.
    const double rho = rho_a > rho_b ? rho_a : rho_b;
    // Equal ends make sin_cos_turns return before it adds any drift; that is added below from s.
    const auto e = sin_cos_turns(m, m);
    if (!e) return std::nullopt;
    const Phasor p = Phasor::from_enclosure(*e);
    // Stays in force if rho is not finite or a product is NaN, as with an infinite s and a zero
    // rho. Points on the unit circle are at most 2 apart, so this covers them.
    double drift = 4.0;
    if (std::isfinite(rho)) {
        const double lo = s.lower * rho;
        const double hi = s.upper * rho;
        if (!std::isnan(lo) && !std::isnan(hi)) drift = cap_radius(step_up(lo > hi ? lo : hi));
    }
    const double total = p.radius + drift;
    return Phasor{p.x, p.y, cap_radius(std::isnan(total) ? total : step_up(total))};
}

}  // namespace orrin::dsp
