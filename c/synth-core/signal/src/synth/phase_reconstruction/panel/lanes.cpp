/*
 * Interval arithmetic on the lanes of a panel: integration weights, error bounds, tolerances and
 * the admission of boundary panels. Bounds are taken from the end that keeps them conservative, so
 * error limits use upper ends and tolerance shares use lower ends. bernstein_panel_weights
 * produces the weights from which lane_allowances can derive per-lane tolerances, and lanes_within
 * compares lane radii with such tolerances. BoundaryAdmission is the one part that keeps running
 * totals between calls.
 */
#include "orrin/synth/phase_reconstruction/panel/lanes.hpp"

#include <cmath>
#include <limits>

#include "orrin/synth/phase_reconstruction/records.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {
// The smallest positive double, used where a bound must not vanish through underflow.
constexpr double kEta = 4.9406564584124654e-324;

// A NaN end becomes -inf below and +inf above.
Enclosure point_bounds(double x) noexcept { return RoundedInterval::point(x); }

// With arguments in [0, 1] the de Casteljau values stay in [0, 1], so clamping removes nothing but
// rounding excess.
Enclosure clamp01(Enclosure a) noexcept { return dsp::interval_clamp(a, 0.0, 1.0); }

// The blossom of B_j,7 at seven arguments, each b or e, by de Casteljau.
Enclosure blossom(std::size_t j, std::size_t count_e, Enclosure b, Enclosure one_minus_b, Enclosure e,
                  Enclosure one_minus_e) noexcept {
    // Starts from the unit coefficient of B_j,7 and reduces eight values to one in seven levels,
    // the first count_e of them at e. Updating in place works because p[k] reads p[k + 1] before
    // that is overwritten. For j = 0 and count_e = 0 the result is (1 - b)^7.
    std::array<Enclosure, 8> p{};
    p.fill(RoundedInterval::zero());
    p[j] = {1.0, 1.0};
    for (std::size_t level = 0; level < 7; ++level) {
        const bool use_e = level < count_e;
        const Enclosure x = use_e ? e : b;
        const Enclosure y = use_e ? one_minus_e : one_minus_b;
        for (std::size_t k = 0; k + level < 7; ++k) {
            p[k] = clamp01(enclosure_sum(enclosure_product(y, p[k]), enclosure_product(x, p[k + 1])));
        }
    }
    return p[0];
}
}  // namespace

// Divides the target into an interior and a boundary share, and the latter by the panel limit.
// Target 1, fraction 0.25 and limit 10 give about 0.75, 0.25 and 0.025, taken from the lower ends.
// A fraction of 0 or 1 leaves one share without a positive value and returns nullopt.
std::optional<ToleranceShares> split_tolerance(double accuracy_target, double boundary_fraction,
                                               std::uint32_t boundary_panel_limit) noexcept {
    const Enclosure a = point_bounds(accuracy_target);
    const Enclosure f = point_bounds(boundary_fraction);
    ToleranceShares s;
    s.interior = dsp::interval_mul(a, dsp::interval_sub({1.0, 1.0}, f)).lower;
    s.boundary = dsp::interval_mul(a, f).lower;
    const double n = static_cast<double>(boundary_panel_limit);
    s.per_panel = dsp::interval_div({s.boundary, s.boundary}, {n, n}).lower;
    if (!(s.interior > 0.0 && s.boundary > 0.0 && s.per_panel > 0.0)) return std::nullopt;
    return s;
}

// The new totals are built aside and stored only after every lane has passed, so a refused panel
// changes neither the totals nor the count. Sums take the upper end so that rounding cannot hide
// error already spent.
bool BoundaryAdmission::admit(const Lanes& lanes) noexcept {
    if (admitted >= limit) return false;
    for (const Enclosure& l : lanes) {
        if (!l.has_finite_ends()) return false;
    }
    const LaneValues r = lane_radii(lanes);
    LaneValues next{};
    for (std::size_t j = 0; j < kLanes; ++j) {
        next[j] = dsp::interval_add(point_bounds(totals[j]), point_bounds(r[j])).upper;
        if (r[j] > panel_limit || !std::isfinite(next[j]) || next[j] > total_limit) return false;
    }
    totals = next;
    ++admitted;
    return true;
}

Lanes bernstein_panel_weights(double begin, double end) noexcept {
    Lanes w{};
    if (begin == end) {
        w.fill(RoundedInterval::zero());
        return w;
    }
    if (begin == 0.0 && end == 1.0) {
        // Each degree-7 Bernstein polynomial integrates to exactly 1/8 over [0, 1].
        w.fill({0.125, 0.125});
        return w;
    }
    const Enclosure b{begin, begin};
    const Enclosure e{end, end};
    const Enclosure one_minus_b = dsp::interval_sub({1.0, 1.0}, b);
    const Enclosure one_minus_e = dsp::interval_sub({1.0, 1.0}, e);
    // The integral of a degree-7 polynomial is (e - b) / 8 times the sum of its
    // blossom at (b^(7-i), e^i), i = 0..7.
    const Enclosure d = clamp01(dsp::interval_sub(e, b));
    const Enclosure scale{dsp::step_down(d.lower * 0.125), dsp::step_up(d.upper * 0.125)};
    // For begin 0 and end 0.5, lane 0 sums 0.5^i for i = 0..7 to 1.9921875; times the scale 0.0625
    // this gives about 0.1245, the integral of (1 - x)^7.
    for (std::size_t j = 0; j < kLanes; ++j) {
        Enclosure sum = RoundedInterval::zero();
        for (std::size_t i = 0; i < 8; ++i) sum = enclosure_sum(sum, blossom(j, i, b, one_minus_b, e, one_minus_e));
        w[j] = sum;
    }
    return clamped_lane_weights(w, scale);
}

// The anchor is the lower end of the first control value. If the controls give no values the flag
// keeps its default.
AnchorCache anchor_cache_new(const ControlChannels& controls) noexcept {
    AnchorCache cache;
    const auto values = controls.values_at(16, 0.0, 0.0, 1.0);
    if (values) {
        cache.anchor_flag = 1;
        cache.anchor_value = RoundedInterval::point((*values)[0].lower);
    }
    return cache;
}

// Bounds the error of amplitude times mixture as ea * (scale + K) + |A| * K plus rounding. With
// amplitude 2, error 0.1, scale 1 and K = 0.01 this is 0.101 + 0.02 = 0.121 before the rounding
// terms. A NaN, infinite or negative bound returns nullopt.
std::optional<double> read_error_bound(double amplitude_error, Enclosure amplitude, double scale,
                                       double mixture_bound) noexcept {
    // The interval of |A|: [-3, -1] becomes [1, 3], and an interval that straddles zero starts at
    // 0.
    const Enclosure abs_a = amplitude.lower >= 0.0   ? amplitude
                            : amplitude.upper <= 0.0 ? dsp::interval_neg(amplitude)
                                                     : Enclosure{0.0, amplitude.magnitude()};
    const Enclosure ea = point_bounds(amplitude_error);
    const Enclosure k = point_bounds(mixture_bound);
    const Enclosure o = dsp::interval_add(abs_a, ea);
    const Enclosure r = dsp::interval_add(point_bounds(scale), k);
    // 2^-53 is the relative rounding error of one double operation; kEta, added below, covers
    // underflow, where a relative bound no longer holds.
    const Enclosure u = dsp::interval_scale(dsp::interval_mul(o, r), 0x1p-53);
    const Enclosure k_widened = dsp::interval_add(k, {0.0, 0.0});
    // |A| K: a negative amplitude scales the mixture's error just as much.
    Enclosure s = dsp::interval_add(dsp::interval_mul(ea, r), dsp::interval_mul(abs_a, k_widened));
    s = dsp::interval_add(s, dsp::interval_add(u, {kEta, kEta}));
    const double bound = s.upper;
    if (!(bound == 0.0 || (bound > 0.0 && std::isfinite(bound)))) return std::nullopt;
    return bound;
}

LaneValues lane_radii(const Lanes& lanes) noexcept {
    LaneValues r{};
    for (std::size_t j = 0; j < kLanes; ++j) r[j] = midpoint_radius(lanes[j]).radius;
    return r;
}

LaneValues lane_midpoints(const Lanes& lanes) noexcept {
    LaneValues m{};
    for (std::size_t j = 0; j < kLanes; ++j) m[j] = midpoint_radius(lanes[j]).mid;
    return m;
}

Lanes scale_lanes(const Lanes& lanes, Enclosure s) noexcept {
    Lanes out{};
    for (std::size_t j = 0; j < kLanes; ++j) out[j] = dsp::interval_mul(lanes[j], s);
    return out;
}

Lanes scale_lanes_by_point(const Lanes& lanes, double p) noexcept {
    Lanes out{};
    for (std::size_t j = 0; j < kLanes; ++j) out[j] = enclosure_product(lanes[j], RoundedInterval::point(p));
    return out;
}

Lanes shift_lanes(const Lanes& lanes, Enclosure s) noexcept {
    Lanes out{};
    for (std::size_t j = 0; j < kLanes; ++j) out[j] = enclosure_sum(lanes[j], s);
    return out;
}

LaneValues lane_read_shares(const Lanes& lanes, double q) noexcept {
    LaneValues out{};
    for (std::size_t j = 0; j < kLanes; ++j) {
        const double a = lanes[j].lower * q;
        const double b = lanes[j].upper * q;
        // Zero times infinity gives NaN; the share becomes infinite, which finite_lanes would
        // refuse.
        if (std::isnan(a) || std::isnan(b)) {
            out[j] = std::numeric_limits<double>::infinity();
            continue;
        }
        // Both ends are compared because a negative q swaps their order.
        const double v = dsp::step_up(a > b ? a : b);
        out[j] = v == 0.0 ? kEta : v;
    }
    return out;
}

// Eight times the weight is the lane's fraction of a full panel, so a weight of 0.125 receives
// about the whole tolerance and 0.0625 about half. The smaller product is stepped down to stay on
// the strict side.
LaneValues lane_allowances(const Lanes& weights, double interior_tolerance) noexcept {
    LaneValues out{};
    for (std::size_t j = 0; j < kLanes; ++j) {
        const double lo = dsp::step_down(8.0 * weights[j].lower);
        const double hi = dsp::step_up(8.0 * weights[j].upper);
        const double a = lo * interior_tolerance;
        const double b = hi * interior_tolerance;
        out[j] = dsp::step_down(a < b ? a : b);
    }
    return out;
}

Lanes clamped_lane_weights(const Lanes& lanes, Enclosure scale) noexcept {
    Lanes out{};
    for (std::size_t j = 0; j < kLanes; ++j) {
        const Enclosure v =
            lanes[j].upper == 0.0 || scale.upper == 0.0 ? RoundedInterval::zero() : dsp::interval_mul(lanes[j], scale);
        // A Bernstein lane over part of [0, 1] cannot integrate to more than its full value of
        // 1/8.
        out[j] = dsp::interval_clamp(v, 0.0, 0.125);
    }
    return out;
}

bool lanes_within(const Lanes& lanes, const LaneValues& tolerances) noexcept {
    for (std::size_t j = 0; j < kLanes; ++j) {
        // Written as a negated <= so that a NaN radius or tolerance fails.
        if (!lanes[j].has_finite_ends() || !(midpoint_radius(lanes[j]).radius <= tolerances[j])) return false;
    }
    return true;
}

std::optional<LaneValues> finite_lanes(const LaneValues& values) noexcept {
    for (const double v : values) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    return values;
}

ChannelCoefficients scale_coefficients(const ChannelCoefficients& coefficients, Enclosure x) noexcept {
    ChannelCoefficients out{};
    for (std::size_t k = 0; k < kChannelCoefficients; ++k) out[k] = enclosure_product(coefficients[k], x);
    return out;
}

}  // namespace orrin::synth
