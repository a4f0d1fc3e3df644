/*
 * Turns a span of phase into bounds on the values a periodic table takes there. A query that
 * crosses a cycle boundary is split at it, each part is mapped to table pieces, and the touched
 * pieces are evaluated in interval arithmetic over the stretch the span covers. The piece ranges
 * are joined into one hull. Spans that touch too many pieces or cross more than one boundary get
 * no answer, so callers need a fallback such as the range of the whole cycle.
 */
#include "orrin/dsp/periodic/enclosure/hull.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/periodic/entry/table.hpp"

namespace orrin::dsp {
namespace {

using I = RoundedInterval;

// floor(x) as an index, saturating; NaN gives 0.
std::uint64_t floor_index(double x) noexcept {
    if (!(x > 0.0)) return 0;
    // 2^64 and above must be caught first, since converting them to a 64-bit integer is undefined.
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(std::floor(x));
}

double clamp_to(double x, double lo, double hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

}  // namespace

void include_in_hull(std::optional<ValueRange>& hull, RoundedInterval r) noexcept {
    if (!hull) {
        hull = ValueRange{r.lower, r.upper};
        return;
    }
    if (r.lower < hull->lower || std::isnan(hull->lower)) hull->lower = r.lower;
    if (r.upper > hull->upper || std::isnan(hull->upper)) hull->upper = r.upper;
}

RoundedInterval TablePiece::enclose(double a, double b) const noexcept {
    const I t{a, b};
    I r = interval_add(interval_mul(I::point(c[7]), t), I::point(c[6]));
    for (int k = 5; k >= 0; --k) r = interval_add(interval_mul(r, t), I::point(c[static_cast<std::size_t>(k)]));
    return r;
}

std::optional<ValueRange> PeriodicTable::range_in_cycle(double lo, double hi, double cycle) const noexcept {
    check(!pieces_.empty(), "range query on an empty periodic table");
    const std::uint64_t n = pieces_.size();
    const double nd = static_cast<double>(n);
    // Position in units of pieces, counted from the start of the cycle. With n = 16, phases 0.1 to
    // 0.2 lie at about 1.6 to 3.2, so pieces 1 to 3 are read over about [0.6, 1], [0, 1] and [0,
    // 0.2].
    const I pos = interval_mul(interval_sub(I{lo, hi}, I::point(cycle)), I::point(nd));
    const double p = clamp_to(pos.lower, 0.0, nd);
    const double q = clamp_to(pos.upper, 0.0, nd);
    // A position of exactly n floors to n, so the cap keeps it on the last piece.
    const std::uint64_t first = std::min(n - 1, floor_index(p));
    const std::uint64_t last = std::min(n - 1, floor_index(q));
    // At most four pieces (an empty reversed span counts as -1).
    if (last - first + 1 > 4) return std::nullopt;

    std::optional<ValueRange> hull;
    if (floor_index(q) >= first) {
        for (std::uint64_t i = first; i <= last; ++i) {
            const double di = static_cast<double>(i);
            const double start = p > di ? p : di;
            const double end = q < di + 1.0 ? q : di + 1.0;
            if (!std::isfinite(start) || !std::isfinite(end) || end < start) return std::nullopt;
            const I local = interval_clamp(interval_sub(I{start, end}, I::point(di)), 0.0, 1.0);
            include_in_hull(hull, pieces_[i].enclose(local.lower, local.upper));
        }
    }
    // The range reaches the end of the cycle: the next cycle starts at piece 0's value.
    if (q >= nd) include_in_hull(hull, pieces_[0].enclose(0.0, 0.0));
    return hull;
}

std::optional<ValueRange> PeriodicTable::range_over_phase(double lo, double hi) const noexcept {
    const double f = std::floor(lo);
    const double g = std::floor(hi);
    if (f == g) return range_in_cycle(lo, hi, f);
    // A span over one boundary splits there: 0.9 to 1.1 becomes 0.9 to 1 in cycle 0 and 1 to 1.1
    // in cycle 1.
    if (g - f == 1.0 && std::isfinite(lo) && std::isfinite(g) && g >= lo && std::isfinite(hi)) {
        const auto a = range_in_cycle(lo, g, f);
        const auto b = range_in_cycle(g, hi, g);
        if (!a || !b) return std::nullopt;
        return ValueRange{std::min(a->lower, b->lower), std::max(a->upper, b->upper)};
    }
    return std::nullopt;
}

ValueRange PeriodicTable::cycle_range() const noexcept {
    check(!pieces_.empty(), "range query on an empty periodic table");
    std::optional<ValueRange> hull;
    for (const TablePiece& piece : pieces_) include_in_hull(hull, piece.enclose(0.0, 1.0));
    // The check above ensures at least one piece, so the hull holds a value.
    return *hull;
}

}  // namespace orrin::dsp
