/*
 * Integrates affine cells directly over the stored tables and admits a block only when all its
 * cells meet the accuracy target. read_affine_cells first prepares the table entries, then makes
 * one pass that fixes each cell's segment and tolerance and bounds the total number of pieces, and
 * a second pass that computes the moments. Each cell is tried with tree blocks and, where that can
 * make a difference, again with plain table cells. admit_reader_cell turns the resulting sums into
 * midpoints and radii. One cell that cannot be admitted declines the whole block.
 */
#include "orrin/synth/phase_reconstruction/integration/affine/reader/cells.hpp"

#include <array>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/modular/compile/binding/phase_cell_enclosure.hpp"

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;

RoundedInterval point(double x) noexcept { return RoundedInterval::point(x); }

}  // namespace

std::optional<CellMoments> admit_reader_cell(std::uint8_t packed, const CellMomentSums& moments, double tolerance,
                                             double accuracy_target) noexcept {
    // The comparison with zero would let NaN through, so finiteness is tested first.
    if (!std::isfinite(tolerance) || tolerance < 0.0) return std::nullopt;
    CellMoments row;
    // The row is filled in place, and on failure it is dropped together with whatever was written
    // to it.
    if (!dsp::widen_to_midpoints(packed, moments, tolerance, accuracy_target, row.enclosures, row.midpoints,
                                 row.radii)) {
        return std::nullopt;
    }
    row.panels = 1;
    return row;
}

StageOutcome<MixtureMoments> read_affine_cells(double mixture_bound, const AffineReadContext& context,
                                               const AffinePhase& phase, const MixtureClassification& classification,
                                               std::uint64_t first, std::uint64_t end,
                                               PhaseMixtureWork& work) noexcept {
    using Outcome = StageOutcome<MixtureMoments>;
    if (first >= end || end > kBlockCells) return Outcome::failed(PhaseMixtureFailure::InvalidInterval, first);
    if (!guarded_add(work.reader_affine_attempts, 1)) {
        return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, first);
    }
    const MixtureGeometry& geometry = *context.geometry;
    const double rate = geometry.rate();
    if (!std::isfinite(rate) || !(rate > 0.0)) return Outcome::declined();

    check(classification.count <= 4, "at most four mixture components");
    std::array<ReaderEntry, 4> entries{};
    const std::size_t count = classification.count;
    for (std::size_t i = 0; i < count; ++i) {
        const MixtureTerm& term = classification.terms[i];
        ReaderEntry& e = entries[i];
        // The view is required, but the record fetched below is optional: it holds the moment
        // tree, and without it an entry is integrated cell by cell.
        e.view = context.tables.view(term.level, term.frame);
        if (!e.view) return Outcome::declined();
        e.coefficient = enclosure_product(enclosure_product(point(phase.amplitude), term.frame_entry.weight),
                                          term.level_entry.weight);
        if (!e.coefficient.has_finite_ends()) return Outcome::declined();
        e.record = context.tables.record(term.level, term.frame);
    }
    const std::span<const ReaderEntry> live(entries.data(), count);

    // First pass: every cell's segment and tolerance, and the piece budget.
    const MixtureTemplate& t = geometry.mixture_template();
    const Enclosure magnitude = point(std::abs(phase.amplitude));
    // Both arrays are indexed by the absolute cell number, not by its distance from first, as is
    // out.cells; entries outside the interval keep their initial values.
    std::array<AffineCellSegment, kBlockCells> segments{};
    std::array<double, kBlockCells> tolerances{};
    std::uint64_t pieces = 0;
    for (std::uint64_t j = first; j < end; ++j) {
        const auto segment = affine_cell_segment(phase, j);
        if (!segment) return Outcome::declined();
        segments[j] = *segment;
        // Drift is the table's own error plus the slope bound times the segment's radius. With
        // mixture_bound 0.004, amplitude 0.5, reader_error 0.002, slope_bound 4 and radius 0.0005,
        // drift is 0.004, the sum is 0.006 and the tolerance is 0.00075, each rounded outward.
        const Enclosure drift =
            enclosure_sum(point(t.reader_error), enclosure_product(point(t.slope_bound), point(segment->radius)));
        Enclosure sum = enclosure_sum(point(mixture_bound), enclosure_product(magnitude, drift));
        if (!sum.is_exactly_zero()) sum = enclosure_product(sum, point(0.125));
        const double tolerance = sum.upper;
        // A tolerance already above the target could not be admitted later, so the block declines
        // before any integration is paid for.
        if (!std::isfinite(tolerance) || tolerance < 0.0 || tolerance > context.settings.accuracy_target) {
            return Outcome::declined();
        }
        tolerances[j] = tolerance;
        for (const ReaderEntry& e : live) {
            if (e.coefficient.is_exactly_zero()) continue;
            const auto span = cell_span(segment->start, segment->advance, e.view->size());
            if (!span) return Outcome::declined();
            // Pieces add up over all cells and all entries with a nonzero coefficient, so two
            // entries crossing 5 table cells each add 10 for one block cell.
            pieces += static_cast<std::uint64_t>(span->cells);
            if (pieces > kReaderBlockPieces) return Outcome::declined();
        }
    }
    // Without a tree record, mode 1 does the same work as mode 0, so a second attempt could not
    // change the result.
    bool any_record = false;
    for (const ReaderEntry& e : live) any_record = any_record || (!e.coefficient.is_exactly_zero() && e.record);

    // Second pass: moments with tree blocks first, then plain table cells.
    MixtureMoments out{};
    const std::uint8_t kernel = context.settings.kernel_mode;
    const std::uint8_t packed = packed_flag(kernel);
    for (std::uint64_t i = first; i < end; ++i) {
        // The count before the attempt shows afterwards whether a tree block was tried for this
        // cell.
        const std::uint32_t blocks = work.reader_moment_blocks;
        const auto tried = reader_cell_moments(live, segments[i], i, kernel, work, 1);
        // A failure means that a counter ran out, so it is passed on at once; only a decline or a
        // refused row leads to the plain attempt.
        if (tried.kind == StageOutcome<CellMomentSums>::Kind::Failed) return Outcome::failed(tried.failure, tried.cell);
        if (tried.kind == StageOutcome<CellMomentSums>::Kind::Completed) {
            if (const auto row =
                    admit_reader_cell(packed, tried.value, tolerances[i], context.settings.accuracy_target)) {
                out.cells[i] = *row;
                continue;
            }
        }
        // A changed count means that tree blocks took part in the rejected attempt, so the retry
        // is recorded as a fallback. If the count is unchanged and no entry has a record, the
        // block declines without a retry.
        if (work.reader_moment_blocks != blocks) {
            if (!guarded_add(work.reader_moment_fallbacks, 1)) {
                return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, i);
            }
        } else if (!any_record) {
            return Outcome::declined();
        }
        const auto plain = reader_cell_moments(live, segments[i], i, kernel, work, 0);
        if (plain.kind == StageOutcome<CellMomentSums>::Kind::Failed) return Outcome::failed(plain.failure, plain.cell);
        if (plain.kind == StageOutcome<CellMomentSums>::Kind::Declined) return Outcome::declined();
        const auto row = admit_reader_cell(packed, plain.value, tolerances[i], context.settings.accuracy_target);
        if (!row) return Outcome::declined();
        out.cells[i] = *row;
    }
    // Admissions are counted once the last cell has passed, so a declined block adds nothing to
    // these two counters.
    if (!guarded_add(work.affine_admitted_intervals, end - first) ||
        !guarded_add(work.reader_affine_admitted_intervals, end - first)) {
        return Outcome::failed(PhaseMixtureFailure::WorkBudgetExceeded, first);
    }
    out.candidate_panels = work.candidate_panels;
    return Outcome::completed(out);
}

}  // namespace orrin::synth
