/*
 * Encloses polynomial control channels, and their Taylor coefficients about a new point, in
 * intervals. A ChannelView evaluates one polynomial through a table of binomial-scaled
 * coefficients that fills on first use. ControlChannels turns a cell and a span within it into a
 * window and evaluates its four views there, giving an empty optional when a result is not finite.
 * build_cell_controls() checks a piece of a cell, expands the channels about its midpoint and
 * packs the result, which channels_match() can then compare with a set of channels.
 */
#include "orrin/synth/phase_reconstruction/channels.hpp"

#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/dsp/enclosure/packed/horner/evaluate.hpp"
#include "orrin/synth/phase_reconstruction/binomial/coefficients.hpp"

namespace orrin::synth {

using dsp::RoundedInterval;

namespace {
std::size_t shape_cells(TableShape shape) noexcept {
    switch (shape) {
        case TableShape::Full: return kFullTableCells;
        case TableShape::ValueRow: return kValueRowCells;
        case TableShape::SlopeRow: return kSlopeRowCells;
    }
    return 0;
}

bool all_finite(std::span<const Enclosure> list) noexcept {
    for (const Enclosure& e : list) {
        if (!e.has_finite_ends()) {
            return false;
        }
    }
    return true;
}

// One outward step on a nonzero value, as a product with [1, 1] gives.
Enclosure rounded_value(Enclosure v) noexcept {
    return v.is_exactly_zero() ? RoundedInterval::zero() : dsp::interval_mul(v, {1.0, 1.0});
}
}  // namespace

// The view refers to the coefficients and the table without owning them, so both must outlive it
// and its copies. The table must have exactly the size its shape calls for.
ChannelView::ChannelView(const Enclosure* coefficients, std::span<TableCell> table, TableShape shape,
                         std::uint64_t degree) noexcept
    : coefficients_(coefficients), table_(table), shape_(shape), degree_(degree) {
    check(coefficients != nullptr && table.size() == shape_cells(shape) && degree < kChannelCoefficients,
          "channel view shape");
}

// Gives C(k, a) c_k. The method is const but writes through the span, so copies of a view share
// the filled cells. A filled cell is not computed again here, so changed coefficients need a table
// whose filled marks are cleared.
Enclosure ChannelView::table_cell(std::uint64_t k, std::uint64_t a) const noexcept {
    std::size_t position = 0;
    switch (shape_) {
        case TableShape::Full:
            check(a <= k, "channel table order above row");
            // The rows of a triangle lie end to end and row k starts at k(k + 1) / 2, so cell (3,
            // 2) is at 2 + 6 = 8.
            position = a + k * (k + 1) / 2;
            break;
        case TableShape::ValueRow:
            check(a == 0, "value row serves order 0 only");
            position = k;
            break;
        case TableShape::SlopeRow:
            check(a == 1 && k >= 1, "slope row serves order 1 only");
            position = k - 1;
            break;
    }
    check(position < table_.size(), "channel table cell beyond its table");
    TableCell& cell = table_[position];
    if (cell.filled == 1) {
        return cell.value;
    }
    check(k < kChannelCoefficients, "channel table row");
    cell.value = binomial_scale(k, a, coefficients_[k]);
    cell.filled = 1;
    return cell.value;
}

// Horner's rule over the terms C(k, a) c_k x^(k - a), from k = degree down to a, gives the Taylor
// coefficient of order a about x. For 1 + 3x + 2x^2 at x = 2, order 1 starts at C(2, 1) * 2 = 4
// and ends at 4 * 2 + 3 = 11. The table's shape must serve order a.
Enclosure ChannelView::shifted_coefficient(std::uint64_t a, Enclosure x) const noexcept {
    if (!present() || degree_ < a) {
        return RoundedInterval::zero();
    }
    std::uint64_t k = degree_;
    Enclosure acc = table_cell(k, a);
    while (k > a) {
        --k;
        acc = enclosure_sum(enclosure_product(acc, x), table_cell(k, a));
    }
    return acc;
}

Enclosure ChannelView::value_at(Enclosure x) const noexcept {
    if (!present()) {
        return RoundedInterval::zero();
    }
    // A constant comes back as stored, with no table read and no extra rounding step.
    if (degree_ == 0) {
        return coefficients_[0];
    }
    return rounded_value(shifted_coefficient(0, x));
}

// Orders above the degree come out zero. Above degree 0 the table must be Full, since the row
// shapes serve a single order.
ChannelCoefficients ChannelView::taylor_shift(bool packed, Enclosure x) const noexcept {
    ChannelCoefficients acc{};
    if (!present()) {
        return acc;
    }
    if (!packed || degree_ == 0) {
        for (std::uint64_t a = 0; a < kChannelCoefficients; ++a) {
            acc[a] = shifted_coefficient(a, x);
        }
        return acc;
    }
    const std::uint64_t n = degree_;
    // Start from the top row. For 1 + 3x + 2x^2 at x = 2, acc begins as 2, 4, 2; row 1 (3, 3)
    // makes it 7, 11, 2 and row 0 (1) makes it 15, 11, 2.
    for (std::uint64_t i = 0; i <= n; ++i) {
        acc[i] = table_cell(n, i);
    }
    // Row t holds the cells (t, 0..t); entries above t are final once their row
    // has passed, so each acc[a] ends as the Horner value of d_a.
    const std::uint8_t level = dsp::packed_level();
    ChannelCoefficients row{};
    for (std::uint64_t t = n; t-- > 0;) {
        for (std::uint64_t i = 0; i <= t; ++i) {
            row[i] = table_cell(t, i);
        }
        dsp::horner_step(level, std::span<const Enclosure>(row.data(), t + 1), std::span<Enclosure>(acc.data(), t + 1),
                         x);
    }
    return acc;
}

// Rewrites the polynomial in u, where its argument is x + s u, by multiplying order i by s^i. With
// s = 1/2, the orders 15, 11, 2 become 15, 5.5, 0.5.
ChannelCoefficients ChannelView::shift_and_scale(bool packed, Enclosure x, Enclosure s) const noexcept {
    ChannelCoefficients e{};
    if (!present()) {
        return e;
    }
    Enclosure power{1.0, 1.0};
    if (packed && degree_ > 0) {
        const ChannelCoefficients d = taylor_shift(true, x);
        for (std::size_t i = 0; i < kChannelCoefficients; ++i) {
            e[i] = enclosure_product(d[i], power);
            power = enclosure_product(power, s);
        }
        return e;
    }
    for (std::size_t i = 0; i < kChannelCoefficients; ++i) {
        if (degree_ > 0) {
            e[i] = enclosure_product(shifted_coefficient(i, x), power);
        } else {
            e[i] = i == 0 ? coefficients_[0] : RoundedInterval::zero();
        }
        power = enclosure_product(power, s);
    }
    return e;
}

namespace {
bool valid_step(double step) noexcept { return std::isfinite(step) && step > 0.0; }
}  // namespace

// step does not enter the values; it is only checked, so a step the expansions refuse is refused
// here too.
std::optional<std::array<Enclosure, 2>> ControlChannels::values_at(std::uint64_t cell, double lower, double upper,
                                                                   double step) const noexcept {
    if (!valid_step(step)) {
        return std::nullopt;
    }
    const std::optional<Enclosure> w = cell_window(cell, lower, upper);
    if (!w) {
        return std::nullopt;
    }
    const std::array<Enclosure, 2> v{rounded_value(views[0].shifted_coefficient(0, *w)),
                                     rounded_value(views[1].shifted_coefficient(0, *w))};
    if (!all_finite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::array<Enclosure, 4>> ControlChannels::all_values_at(std::uint64_t cell, double lower, double upper,
                                                                       double step) const noexcept {
    const auto first = values_at(cell, lower, upper, step);
    if (!first) {
        return std::nullopt;
    }
    // values_at() succeeded for the same arguments, so the window is dereferenced without another
    // test.
    const Enclosure w = *cell_window(cell, lower, upper);
    const std::array<Enclosure, 4> v{(*first)[0], (*first)[1], views[2].value_at(w), views[3].value_at(w)};
    if (!all_finite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::array<ChannelCoefficients, 2>> ControlChannels::scaled_coefficients(std::uint64_t cell, bool packed,
                                                                                       double lower, double upper,
                                                                                       double step) const noexcept {
    if (!valid_step(step)) {
        return std::nullopt;
    }
    const std::optional<Enclosure> w = cell_window(cell, lower, upper);
    if (!w) {
        return std::nullopt;
    }
    // step is a fraction of a cell and cells are numbered 0 to 31, hence the 32: a step of 0.5
    // gives 1/64. Dividing as intervals keeps the rounding enclosed.
    const Enclosure h = dsp::interval_div({step, step}, {32.0, 32.0});
    std::array<ChannelCoefficients, 2> out{};
    Enclosure power{1.0, 1.0};
    if (packed) {
        const ChannelCoefficients d0 = views[0].taylor_shift(true, *w);
        const ChannelCoefficients d1 = views[1].taylor_shift(true, *w);
        for (std::size_t a = 0; a < kChannelCoefficients; ++a) {
            out[0][a] = enclosure_product(d0[a], power);
            out[1][a] = enclosure_product(d1[a], power);
            power = enclosure_product(power, h);
        }
    } else {
        for (std::size_t a = 0; a < kChannelCoefficients; ++a) {
            out[0][a] = enclosure_product(views[0].shifted_coefficient(a, *w), power);
            out[1][a] = enclosure_product(views[1].shifted_coefficient(a, *w), power);
            power = enclosure_product(power, h);
        }
    }
    if (!all_finite(out[0]) || !all_finite(out[1])) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::array<ChannelCoefficients, 4>> ControlChannels::expand_cell(std::uint64_t cell, bool packed,
                                                                               double lower, double upper,
                                                                               double step) const noexcept {
    const auto ab = scaled_coefficients(cell, packed, lower, upper, step);
    if (!ab) {
        return std::nullopt;
    }
    const Enclosure w = *cell_window(cell, lower, upper);
    const Enclosure h = dsp::interval_div({step, step}, {32.0, 32.0});
    // Channels 2 and 3 use the same window and step as the first two, so the four expansions share
    // one local variable.
    std::array<ChannelCoefficients, 4> out{(*ab)[0], (*ab)[1], views[2].shift_and_scale(packed, w, h),
                                           views[3].shift_and_scale(packed, w, h)};
    if (!all_finite(out[2]) || !all_finite(out[3])) {
        return std::nullopt;
    }
    return out;
}

std::string message(CellControlsError error) {
    switch (error) {
        case CellControlsError::CellIndex: return "cell index outside the block";
        case CellControlsError::PieceOutsideCell: return "cell piece outside the cell or not finite";
        case CellControlsError::ExpansionFailed: return "cell channel expansion failed";
        case CellControlsError::DegeneratePiece: return "degenerate cell piece";
    }
    return "degenerate cell piece";
}

std::expected<CellControls, CellControlsError> build_cell_controls(const ControlChannels& channels, std::uint64_t cell,
                                                                   const std::array<Enclosure, 8>& lane_weights,
                                                                   double lower, double upper) noexcept {
    if (cell > 31) {
        return std::unexpected(CellControlsError::CellIndex);
    }
    if (!std::isfinite(lower) || !(lower < upper) || upper > 1.0 || lower < 0.0 || !std::isfinite(upper)) {
        return std::unexpected(CellControlsError::PieceOutsideCell);
    }
    const double half_width = (upper - lower) * 0.5;
    // lower < upper can still lead to 0, as halving the smallest subnormal rounds to zero, and
    // half_width is a divisor further down.
    if (half_width <= 0.0) {
        return std::unexpected(CellControlsError::DegeneratePiece);
    }
    const double midpoint = 0.5 * upper + 0.5 * lower;
    if (upper < midpoint || std::isinf(half_width) || lower > midpoint) {
        return std::unexpected(CellControlsError::DegeneratePiece);
    }
    // With the midpoint as centre and half_width as step, the local variable runs from about -1 to
    // 1 across the piece.
    const auto expansions = channels.expand_cell(cell, channels.kernel_mode != 0, midpoint, midpoint, half_width);
    if (!expansions) {
        return std::unexpected(CellControlsError::ExpansionFailed);
    }
    const Enclosure m{midpoint, midpoint};
    const Enclosure h{half_width, half_width};
    // The piece 0.25 to 0.75 has midpoint 0.5 and half width 0.25, so its ends map to -1 and 1.
    // Where midpoint or half_width was rounded, the true ends can differ slightly from these, and
    // the intervals cover them.
    const Enclosure lower_normalized = dsp::interval_div(dsp::interval_sub({lower, lower}, m), h);
    const Enclosure upper_normalized = dsp::interval_div(dsp::interval_sub({upper, upper}, m), h);
    if (!lower_normalized.has_finite_ends() || !upper_normalized.has_finite_ends()) {
        return std::unexpected(CellControlsError::DegeneratePiece);
    }
    CellControls c;
    // The copied views refer to the same coefficients and tables as channels, so that storage must
    // outlive the controls.
    c.views = channels.views;
    c.errors = channels.errors;
    c.channel_identity = channels.identity;
    c.cell = cell;
    c.lower = lower;
    c.upper = upper;
    c.midpoint = midpoint;
    c.half_width = half_width;
    c.expansions = *expansions;
    c.lower_normalized = lower_normalized;
    c.upper_normalized = upper_normalized;
    c.lane_weights = lane_weights;
    c.whole_cell = channels.whole_cell;
    c.kernel_mode = channels.kernel_mode;
    return c;
}

// The first absent channel ends the comparison with a match and those after it are not looked at;
// if channel 0 is absent, any controls match.
bool channels_match(const CellControls& controls, const ControlChannels& channels) noexcept {
    for (std::size_t c = 0; c < kControlChannels; ++c) {
        const ChannelView& set = channels.views[c];
        if (!set.present()) {
            return true;
        }
        const ChannelView& own = controls.views[c];
        if (own.coefficients() != set.coefficients() || own.table() != set.table()) {
            return false;
        }
    }
    return true;
}

}  // namespace orrin::synth
