/*
 * Turns the stored level tables into what a reader needs for each level and frame: harmonic
 * coefficients, Taylor bounds, error figures, a view of the pieces and a moment tree.
 * ReconstructionTables::build fills parallel vectors in one order, level by level and frame by
 * frame, and source and reader_record index them by that order. The sources share one derivative
 * factor table sized for the richest level. A failure in any stage ends the build with an error
 * naming that stage.
 */
#include "orrin/synth/wavetable/reconstruction/mixture/tables.hpp"

#include "orrin/base/assert.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;

bool bound_ok(double x) noexcept { return std::isfinite(x) && x >= 0.0; }

double magnitude(const dsp::ValueRange& r) noexcept { return std::max(std::abs(r.lower), std::abs(r.upper)); }

// The moment tree builder reads cells as plain coefficient arrays.
std::vector<dsp::CellCoefficients> cells_of(const dsp::PeriodicTable& table) {
    std::vector<dsp::CellCoefficients> cells;
    cells.reserve(table.size());
    for (const dsp::TablePiece& piece : table.pieces()) cells.push_back(piece.c);
    return cells;
}

}  // namespace

// Entry j bounds the j-th derivative divided by j!, summed over the harmonics as 2(|re| + |im|) *
// (2 pi k)^j / j!. Coefficient i belongs to harmonic k = i + 1. A lone first harmonic with re =
// 0.5 and im = 0 gives about 1, 6.283 and 19.74 for j = 0, 1 and 2.
std::array<double, kTaylorOrders> harmonic_taylor_bounds(std::span<const dsp::HarmonicCoefficient> coefficients,
                                                         RoundedInterval two_pi) noexcept {
    std::array<RoundedInterval, kTaylorOrders> sums{};
    sums.fill(RoundedInterval::zero());
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        const auto& c = coefficients[i];
        // An exactly zero harmonic adds exactly nothing: a zero source keeps zero bounds.
        if (c.re == 0.0 && c.im == 0.0) continue;
        const RoundedInterval w = dsp::interval_mul(two_pi, RoundedInterval::point(static_cast<double>(i + 1)));
        RoundedInterval term = dsp::interval_scale(
            dsp::interval_add(RoundedInterval::point(std::abs(c.re)), RoundedInterval::point(std::abs(c.im))), 2.0);
        for (std::size_t j = 0; j < kTaylorOrders; ++j) {
            sums[j] = dsp::interval_add(sums[j], term);
            // Steps from one order to the next by multiplying by w and dividing by j + 1, which
            // builds the power and the factorial together without forming either alone.
            term = dsp::interval_div(dsp::interval_mul(term, w), RoundedInterval::point(static_cast<double>(j + 1)));
        }
    }
    std::array<double, kTaylorOrders> bounds{};
    for (std::size_t j = 0; j < kTaylorOrders; ++j) {
        // A NaN upper end is no bound at all; keep it visible to the caller.
        bounds[j] = std::isnan(sums[j].upper) ? std::numeric_limits<double>::infinity() : sums[j].upper;
    }
    return bounds;
}

// With 5 frames, level 2 and frame 3 lie at index 13. The frame is tested on its own because frame
// 5 would otherwise land in the next level. The pointer refers into this object and is good only
// while its vectors are.
const HarmonicSource* ReconstructionTables::source(std::uint64_t level, std::uint64_t frame) const noexcept {
    if (level >= levels_ || frame >= frames_) return nullptr;
    return &sources_[level * frames_ + frame];
}

const ReaderRecord* ReconstructionTables::reader_record(std::uint64_t level, std::uint64_t frame) const noexcept {
    if (level >= levels_ || frame >= frames_) return nullptr;
    return &records_[level * frames_ + frame];
}

Result<ReconstructionTables, ReconstructionPreparationError> ReconstructionTables::build(
    ReconstructionStorageHandle storage) {
    ReconstructionTables out(storage);
    const auto levels = storage->levels();
    out.levels_ = levels.size();
    out.frames_ = levels.empty() ? 0 : levels.front().tables.size();
    for (const ReconstructionLevel& level : levels) {
        // The index level * frames_ + frame assumes equal frame counts; one odd level would shift
        // the entries after it.
        check(level.tables.size() == out.frames_, "reconstruction levels hold every frame");
    }
    // Takes the front level as the richest, so that one factor table reaches far enough for the
    // poorer levels too.
    const std::uint64_t richest = levels.empty() ? 0 : levels.front().highest_harmonic;
    auto factors = DerivativeFactorTable::build(richest, richest * DerivativeFactorTable::kRowBytes, std::nullopt);
    if (!factors) return std::unexpected(ReconstructionPreparationError::TaylorPreparation);
    // Kept on the heap so that the address stored in the records stays the same when out is moved
    // to the caller.
    out.factors_ = std::make_unique<DerivativeFactorTable>(std::move(*factors));

    const std::size_t count = out.levels_ * out.frames_;
    out.coefficients_.reserve(count);
    out.sources_.reserve(count);
    out.views_.reserve(count);
    out.errors_.reserve(count);
    out.records_.reserve(count);
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const ReconstructionLevel& level = levels[l];
        std::vector<std::vector<dsp::CellCoefficients>> cells;
        cells.reserve(level.tables.size());
        for (const dsp::PeriodicTable& table : level.tables) {
            auto certificate = dsp::HarmonicCertificate::compute(table, level.highest_harmonic);
            if (!certificate) return std::unexpected(ReconstructionPreparationError::HarmonicPreparation);
            // Uses the same exact test as harmonic_taylor_bounds, so a source flagged zero also
            // has zero bounds.
            const bool zero = std::all_of(certificate->coefficients.begin(), certificate->coefficients.end(),
                                          [](const dsp::HarmonicCoefficient& c) { return c.re == 0.0 && c.im == 0.0; });
            HarmonicSource record;
            record.factors = out.factors_.get();
            record.phase_scale = out.factors_->two_pi();
            record.zero = zero ? 1 : 0;
            record.bounds = harmonic_taylor_bounds(certificate->coefficients, out.factors_->two_pi());
            // An infinite bound fails here, which includes the NaN sums that
            // harmonic_taylor_bounds turned into infinity.
            if (!std::all_of(record.bounds.begin(), record.bounds.end(), bound_ok)) {
                return std::unexpected(ReconstructionPreparationError::TaylorPreparation);
            }
            // |series| <= |table| + the table's distance from it, and <= the coefficient sum.
            const double through_table = std::nextafter(magnitude(table.cycle_range()) + certificate->total,
                                                        std::numeric_limits<double>::infinity());
            // Keeps the smaller of two valid limits. A table magnitude of 1.0 with a distance of
            // 0.001 gives just above 1.001, which wins over a coefficient sum of 1.2.
            out.errors_.push_back(
                {certificate->total, certificate->sample_residual, std::min(through_table, certificate->amplitude)});
            out.coefficients_.push_back(std::move(certificate->coefficients));
            // Read back from the stored element, since the certificate's own coefficients were
            // moved away on the line above.
            record.coefficients = out.coefficients_.back();
            out.sources_.push_back(record);
            out.views_.push_back(ReaderView{table.pieces()});
            cells.push_back(cells_of(table));
        }
        // One level at a time: the cell copies of a large table are freed
        // before the next level's are made.
        std::vector<dsp::MomentTreeFrame> frames(cells.begin(), cells.end());
        const std::uint64_t n = level.tables.empty() ? 0 : level.tables.front().size();
        // For n = 64 the count is 2 * 8 - 1 = 15. Below 8 pieces n / 8 is 0 and the unsigned
        // subtraction would wrap, so the count is set to 0.
        const dsp::MomentTreePlan plan{l, out.frames_, n, n >= 8 ? 2 * (n / 8) - 1 : 0, n};
        const dsp::MomentTreeSource source{l, frames};
        auto trees = dsp::build_moment_trees({&plan, 1}, {&source, 1});
        if (!trees) return std::unexpected(ReconstructionPreparationError::ReaderPreparation);
        // One plan and one source went in, so the front entry holds this level's trees. Appending
        // them in order keeps the records in step with sources_.
        for (dsp::MomentTree& tree : trees->front()) out.records_.push_back(ReaderRecord{std::move(tree)});
    }
    // A missing tree would make reader_record return the wrong entry or read past the end.
    check(out.records_.size() == count, "a reader record per level and frame");
    return out;
}

}  // namespace orrin::synth
