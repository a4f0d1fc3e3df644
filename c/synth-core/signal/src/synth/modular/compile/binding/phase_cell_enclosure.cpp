/*
 * Bounds where a phase moving at a constant increment can lie and which table cells it crosses,
 * using outward-rounded intervals so that rounding cannot push the true value outside.
 * phase_tick_enclosure reduces the motion to a start, a step and an error radius, cell_span turns
 * a start and extent into a run of cells, and cell_cover_fraction places a point within one cell.
 * A result that is not finite or is out of range comes back as nullopt.
 */
#include "orrin/synth/modular/compile/binding/phase_cell_enclosure.hpp"

#include <cmath>
#include <limits>

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;

constexpr double kTick = 0.03125;  // one tick in frames
constexpr double kMaxCells = 128.0;

bool finite_bounds(RoundedInterval x) noexcept { return std::isfinite(x.lower) && std::isfinite(x.upper); }

// |x| as an interval of magnitudes.
RoundedInterval magnitude(RoundedInterval x) noexcept {
    if (x.lower >= 0.0) return x;
    if (x.upper <= 0.0) return {-x.upper, -x.lower};
    // An interval across zero has a least magnitude of 0: [-3, 2] becomes [0, 3].
    return {0.0, std::fmax(x.upper, -x.lower)};
}

// A floor as i64: saturating at the ends of the range, NaN as 0.
std::int64_t floor_to_i64(double x) noexcept {
    if (std::isnan(x)) return 0;
    const double f = std::floor(x);
    // The ends are handled before the cast, which is undefined for values outside the 64-bit
    // range.
    if (f <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
    if (f >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(f);
}

bool is_table_size(std::uint64_t n) noexcept { return n >= 8 && n <= 65536 && (n & (n - 1)) == 0; }

}  // namespace

std::optional<PhaseTickEnclosure> phase_tick_enclosure(RoundedInterval anchor, double increment,
                                                       std::uint64_t ticks) noexcept {
    // A tick is a power of two, so this product is exact for counts up to 2^53: 40 ticks are 1.25
    // frames.
    const double m = static_cast<double>(ticks) * kTick;
    const RoundedInterval s = RoundedInterval::point(increment);
    const RoundedInterval p = dsp::interval_add_exact_zero(anchor, dsp::interval_scale(s, m));
    const RoundedInterval q =
        s.is_exactly_zero() ? RoundedInterval::zero() : dsp::interval_div(s, RoundedInterval::point(32.0));
    if (!finite_bounds(p) || !finite_bounds(q)) return std::nullopt;

    // Halving each bound before adding keeps the midpoint of two large bounds from overflowing.
    const double c = 0.5 * p.lower + 0.5 * p.upper;
    const double f = std::floor(c);
    const double d = c - f;
    if (!std::isfinite(d) || d < 0.0) return std::nullopt;
    const double t = increment * kTick;
    // d may be exactly 1: a tiny negative c has floor -1, and c + 1 rounds to 1. The radius still
    // covers it, because e is measured from f and d as they were rounded.
    if (!std::isfinite(t) || d > 1.0) return std::nullopt;

    // E encloses P - c, taken in two exact-point steps so that f and d each
    // cost one outward rounding only when they are not zero.
    RoundedInterval e = p;
    if (f != 0.0) e = dsp::interval_sub(e, RoundedInterval::point(f));
    if (d != 0.0) e = dsp::interval_sub(e, RoundedInterval::point(d));
    RoundedInterval g = q;
    if (t != 0.0) g = dsp::interval_sub(g, RoundedInterval::point(t));
    // Adds the largest start error to the largest error in the per-tick step, so r covers both.
    const double r = dsp::interval_add_exact_zero(magnitude(e), magnitude(g)).upper;
    if (!std::isfinite(r) || r < 0.0) return std::nullopt;
    return PhaseTickEnclosure{d, t, r};
}

std::optional<CellSpan> cell_span(double start, double extent, std::uint64_t table_size) noexcept {
    if (!is_table_size(table_size)) return std::nullopt;
    const double n = static_cast<double>(table_size);
    // The table size is a power of two, so scaling by it normally changes only the exponent and
    // adds no rounding.
    const double a = start * n;
    const double w = extent * n;
    if (!std::isfinite(a) || !std::isfinite(w)) return std::nullopt;
    if (a < 0.0 || a > n || std::fabs(w) > kMaxCells) return std::nullopt;
    // Without motion there is no direction to follow, so the span is the one cell holding a,
    // reported as upward.
    if (w == 0.0) return CellSpan{a, 0.0, floor_to_i64(a), 1, 1};

    const RoundedInterval x = dsp::interval_add_exact_zero(RoundedInterval::point(a), RoundedInterval::point(w));
    if (!finite_bounds(x) || x.lower < -(kMaxCells + 1.0) || x.upper > n + kMaxCells + 1.0) return std::nullopt;

    const bool up = w > 0.0;
    const std::int64_t direction = up ? 1 : -1;
    std::int64_t first = floor_to_i64(a);
    // A window moving down from a cell boundary starts in the cell below it.
    if (!up && std::floor(a) == a) first -= 1;
    // Taking the outer bound includes a cell that rounding might reach. From 2.5 with extent 1.5
    // the end is 4, giving cells 2, 3 and 4; from 3.0 with extent -0.5 both ends are cell 2.
    const std::int64_t end = floor_to_i64(up ? x.upper : x.lower);
    std::int64_t difference = 0;
    std::int64_t k = 0;
    // Multiplying by the direction makes k the number of steps after the first cell, whichever way
    // the window moves.
    if (__builtin_sub_overflow(end, first, &difference) || __builtin_mul_overflow(difference, direction, &k)) {
        return std::nullopt;
    }
    if (k < 0 || k >= 128) return std::nullopt;
    return CellSpan{a, w, first, direction, k + 1};
}

std::optional<RoundedInterval> cell_cover_fraction(double start, double extent, std::int64_t cell,
                                                   RoundedInterval parameter) noexcept {
    // Here start and extent are in cells, not in table lengths as in cell_span. Start 2.5, extent
    // 1.5 and parameter 0.5 reach 3.25, which is about 0.25 in cell 3 and clamps to 1 in cell 2.
    RoundedInterval x = dsp::interval_add_exact_zero(
        RoundedInterval::point(start), dsp::interval_mul_exact_zero(RoundedInterval::point(extent), parameter));
    if (cell != 0) x = dsp::interval_sub(x, RoundedInterval::point(static_cast<double>(cell)));
    if (!finite_bounds(x)) return std::nullopt;
    return dsp::interval_clamp(x, 0.0, 1.0);
}

}  // namespace orrin::synth
