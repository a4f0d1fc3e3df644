/*
 * Turns one block cell of a linear phase into enclosed moment sums over periodic tables.
 * affine_cell_segment reduces the cell's phase to a start within one turn, a step and an error
 * radius. reader_cell_moments follows that sweep through each entry's table, splitting it at
 * table-cell edges, and adds every piece scaled by the entry's coefficient. Long runs of whole
 * table cells can be taken from a moment tree; the rest is integrated directly. Time runs from 0
 * to 1 within the block cell, and each piece starts at the time where the previous one ended.
 */
#include "orrin/synth/phase_reconstruction/integration/affine/reader/moments.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/dsp/periodic/affine_moments/cell.hpp"
#include "orrin/synth/modular/compile/binding/phase_cell_enclosure.hpp"
#include "orrin/synth/phase_reconstruction/taylor/series.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;

RoundedInterval point(double x) noexcept { return RoundedInterval::point(x); }

// Distance of an enclosure from a point, rounded up; infinite when undefined.
double distance(Enclosure e, double p) noexcept { return dsp::interval_sub(e, point(p)).magnitude(); }

// The shared kernel of direct table-cell integration, built before first use.
const dsp::AffineMomentTable& cell_kernel() noexcept {
    // A function-local static is initialised once, even when threads arrive together, and later
    // calls share the same table.
    static const dsp::AffineMomentTable table = dsp::AffineMomentTable::build();
    return table;
}

// (position - s) / d: the time the sweep reaches `position`, within [0, 1].
Enclosure crossing_time(double position, double s, double d) noexcept {
    Enclosure x = point(position);
    if (s != 0.0) x = dsp::interval_sub(x, point(s));
    if (!x.is_exactly_zero()) x = dsp::interval_div(x, point(d));
    return dsp::interval_clamp(x, 0.0, 1.0);
}

// The remainder takes the sign of the dividend in C++, so a negative cell is lifted by n: with n =
// 8, cell 9 becomes 1 and cell -1 becomes 7. n must not be zero.
std::int64_t reduce(std::int64_t cell, std::uint64_t n) noexcept {
    const auto m = static_cast<std::int64_t>(n);
    const std::int64_t r = cell % m;
    return r < 0 ? r + m : r;
}

}  // namespace

// Start and step become plain doubles, and the radius covers what that loses over the whole cell.
// With phase.start 2.5, increment 8 and cell 3, the offset is 0.75, the start 3.25, the reduced
// start 0.25 and the step 0.25.
std::optional<AffineCellSegment> affine_cell_segment(const AffinePhase& phase, std::uint64_t cell) noexcept {
    check(cell < kBlockCells, "affine segment of a block cell");
    const Enclosure offset = enclosure_scale(point(phase.increment), static_cast<double>(cell) * 0.03125);
    const Enclosure start = enclosure_sum(phase.start, offset);
    const Enclosure advance =
        phase.increment == 0.0 ? Enclosure::zero() : dsp::interval_div(point(phase.increment), point(32.0));
    if (!start.has_finite_ends() || !advance.has_finite_ends()) return std::nullopt;
    const double mid = midpoint_radius(start).mid;
    if (!std::isfinite(mid)) return std::nullopt;
    const double whole = std::floor(mid);
    // A tiny negative midpoint has floor -1, and adding 1 can round to exactly 1.0, so the reduced
    // start lies in the closed range from 0 to 1.
    const double reduced = std::clamp(mid - whole, 0.0, 1.0);
    const Enclosure reduced_start = whole == 0.0 ? start : dsp::interval_sub(start, point(whole));
    const double step = phase.increment * 0.03125;
    // The error in the start and the error in the step are added, which bounds the phase error at
    // any time from 0 to 1 in the cell.
    const double r = dsp::interval_add(point(distance(reduced_start, reduced)), point(distance(advance, step))).upper;
    if (!std::isfinite(step) || !std::isfinite(r) || r < 0.0) return std::nullopt;
    return AffineCellSegment{reduced, step, r};
}

// The sums are updated in place even when the result is false, so a caller that wants to go on
// after a failure must pass a copy.
bool accumulate_scaled_moments(CellMomentSums& sums, Enclosure coefficient, const CellMomentSums& moments) noexcept {
    // The packed accumulation is sums_j + coefficient x moments_j with the
    // exact-zero rules of enclosure_sum and enclosure_product, on every tier.
    dsp::accumulate_scaled_intervals(1, moments, sums, coefficient);
    bool finite = true;
    for (const Enclosure& e : sums) finite = finite && e.has_finite_ends();
    return finite;
}

// Mode 1 tries tree blocks for entries that have a record, and mode 0 integrates every table cell
// directly. Entries without a view or with an exactly zero coefficient are skipped, and with no
// entries left the result is exact zeros. A decline discards the sums gathered so far, but the
// work counters keep their charges.
StageOutcome<CellMomentSums> reader_cell_moments(std::span<const ReaderEntry> entries, const AffineCellSegment& segment,
                                                 std::uint64_t cell, std::uint8_t kernel_mode, PhaseMixtureWork& work,
                                                 std::uint8_t mode) noexcept {
    using Outcome = StageOutcome<CellMomentSums>;
    const auto overflow = [cell] { return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, cell); };
    const bool packed = packed_flag(kernel_mode) != 0;
    CellMomentSums sums{};
    sums.fill(Enclosure::zero());
    // Entries over tables of one size cross their cells alike: the frames, and
    // the span, crossing times and cover fractions of the last entry whose
    // pieces were all direct (at most kShared of them, where no tree block can
    // be tried), which an entry over a table of its size takes as they are.
    dsp::AffineFrameCache frames;
    constexpr std::uint64_t kShared = 8;
    struct Piece {
        Enclosure t1, u0, u1;
    };
    std::array<Piece, kShared> shared;
    std::uint64_t shared_size = 0;  // 0: none
    CellSpan shared_span;

    for (const ReaderEntry& entry : entries) {
        if (!entry.view || entry.coefficient.is_exactly_zero()) continue;
        const std::uint64_t n = entry.view->size();
        // With at most 8 pieces no tree block can be tried: at h = 1 there are at most 6
        // remaining, and the test below needs more than 7. All the pieces are therefore direct and
        // can be shared by index.
        const bool alike = n == shared_size;
        const auto span = alike ? std::optional<CellSpan>(shared_span) : cell_span(segment.start, segment.advance, n);
        if (!span) return Outcome::declined();
        const double s = span->start;
        const double d = span->extent;
        const bool backward = span->direction < 0;
        const auto pieces = static_cast<std::uint64_t>(span->cells);
        const bool skips = mode == 1 && entry.record != nullptr;
        Enclosure t0 = Enclosure::zero();

        std::uint64_t h = 0;
        while (h < pieces) {
            // The unreduced cell number keeps counting across the table's end, so positions stay
            // monotone along the sweep; the reduced number is used for lookup only. From first
            // cell 6 going up, h = 3 gives cell 9, which is table cell 1 when n = 8.
            const std::int64_t unreduced = span->first_cell + static_cast<std::int64_t>(h) * span->direction;
            const std::int64_t table_cell = reduce(unreduced, n);
            const std::uint64_t remaining = pieces - h - 1;  // the last piece may end inside its table cell

            // The first piece may begin inside its table cell, so a block can start only from the
            // second piece on.
            if (h > 0 && remaining > 7 && skips) {
                const dsp::MomentTree& tree = entry.record->tree;
                const auto tc = static_cast<std::uint64_t>(table_cell);
                std::optional<std::size_t> node;
                std::uint64_t cells = 0;
                double end_position = 0.0;
                if (!backward) {
                    // The length is capped at n - tc so that a block does not run past the end of
                    // the table.
                    const dsp::MomentBlock b = tree.block(tc, std::min(n - tc, remaining));
                    if (b.node && b.cells >= 8) {
                        node = b.node;
                        cells = b.cells;
                        end_position = static_cast<double>(unreduced) + static_cast<double>(cells);
                    }
                } else {
                    // Going down, a block must end at the table cell's upper edge.
                    const std::uint64_t c = tc + 1;
                    // This picks the largest power of two that divides c and fits in both c and
                    // remaining. With tc = 23 and remaining = 20, c is 24, v is min(3, 4) = 3 and
                    // f is 8, so the block covers table cells 16 to 23.
                    const auto v =
                        std::min<std::uint64_t>(std::countr_zero(c), std::bit_width(std::min(c, remaining)) - 1);
                    if (v > 2) {
                        const std::uint64_t f = std::uint64_t{1} << v;
                        const dsp::MomentBlock b = tree.block(c - f, f);
                        if (b.node && b.cells == f) {
                            node = b.node;
                            cells = f;
                            end_position = static_cast<double>(unreduced + 1) - static_cast<double>(f);
                        }
                    }
                }
                if (node) {
                    if (!guarded_add(work.reader_cell_boundaries, 1)) return overflow();
                    const Enclosure t1 = crossing_time(end_position, s, d);
                    if (!t1.has_finite_ends()) return Outcome::declined();
                    if (!guarded_add(work.reader_moment_blocks, 1)) return overflow();
                    const auto m = dsp::MomentTree::span_moments(tree.node(*node), backward, t0, t1);
                    bool taken = false;
                    if (m) {
                        if (!guarded_add(work.reader_moment_cells, cells)) return overflow();
                        // The block is added to a copy, so if the sums turn non-finite the direct
                        // path below starts from the untouched sums, with the same h and t0.
                        CellMomentSums trial = sums;
                        if (accumulate_scaled_moments(trial, entry.coefficient, m->entries)) {
                            sums = trial;
                            h += cells;
                            t0 = t1;
                            taken = true;
                        }
                    }
                    if (taken) continue;
                    if (!guarded_add(work.reader_moment_fallbacks, 1)) return overflow();
                }
            }

            // One table cell, integrated directly.
            Enclosure t1 = Enclosure::point(1.0);
            if (h + 1 < pieces) {
                if (!guarded_add(work.reader_cell_boundaries, 1)) return overflow();
                if (alike) {
                    t1 = shared[h].t1;
                } else {
                    // An upward sweep leaves a cell at its upper edge and a downward one at its
                    // lower edge: from cell 5 that is 6 or 5.
                    const double boundary = static_cast<double>(backward ? unreduced : unreduced + 1);
                    t1 = crossing_time(boundary, s, d);
                    if (!t1.has_finite_ends()) return Outcome::declined();
                }
            }
            Enclosure u0, u1;
            if (alike) {
                u0 = shared[h].u0;
                u1 = shared[h].u1;
            } else {
                // The two fractions give the part of the table cell that is swept between t0 and
                // t1.
                const auto from = cell_cover_fraction(s, d, unreduced, t0);
                const auto to = cell_cover_fraction(s, d, unreduced, t1);
                if (!from || !to) return Outcome::declined();
                u0 = *from;
                u1 = *to;
                if (pieces <= kShared) shared[h] = {t1, u0, u1};
            }
            if (!guarded_add(work.reader_cell_pieces, 1)) return overflow();
            // No prepared table-cell moments are kept, so both modes integrate here.
            const auto m =
                dsp::cell_affine_moments(cell_kernel(), entry.view->cells[static_cast<std::size_t>(table_cell)].c,
                                         packed, u0, u1, t0, t1, &frames);
            if (!m) return Outcome::declined();
            if (!accumulate_scaled_moments(sums, entry.coefficient, m->entries)) return Outcome::declined();
            t0 = t1;
            ++h;
        }
        // The size is published only after all its pieces are stored. An entry with more than 8
        // pieces stores none, so an earlier shared size stays valid.
        if (!alike && pieces <= kShared) {
            shared_size = n;
            shared_span = *span;
        }
    }
    return Outcome::completed(sums);
}

}  // namespace orrin::synth
