/*
 * Plans the storage of a wavetable mixture and builds the mixture from that plan. mixture_plan
 * divides the reconstruction's storage into four parts, and WavetableMixture::prepare takes the
 * same parts from one reservation. It then builds the level tables and hands them to
 * build_reconstruction_tables, which derives the magnitudes, slopes and error factors of the
 * template. These figures serve as upper bounds, so sums are rounded up and the results must be
 * finite before a template is returned.
 */
#include "orrin/synth/wavetable/reconstruction/mixture/plan.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/wavetable/reconstruction/reads/enclosure.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::synth {
namespace {

using dsp::StorageSize;

double magnitude(const dsp::ValueRange& r) noexcept { return std::max(std::abs(r.lower), std::abs(r.upper)); }

// A few ulps above x: covers the roundings of a short sum of non-negative terms.
double round_up(double x) noexcept {
    // For x >= 0 the result is above zero even when x is 0. Later code relies on this to tell a
    // computed factor from one left at exactly 0.
    return std::nextafter(x * (1.0 + 0x1p-48), std::numeric_limits<double>::infinity());
}

// |dP/du| <= sum k |c_k| on u in [0, 1]; a piece spans 1/N of a cycle.
double table_slope(const dsp::PeriodicTable& table) noexcept {
    double steepest = 0.0;
    for (const dsp::TablePiece& piece : table.pieces()) {
        double s = 0.0;
        // Powers of u are at most 1 on the piece, so the absolute terms can simply be added. With
        // 0.001 at k = 1, 0.0005 at k = 2 and zeros after, s is 0.002; a table of 2048 pieces then
        // has a slope of about 4.096 per cycle.
        for (std::size_t k = 1; k < piece.c.size(); ++k) s += static_cast<double>(k) * std::abs(piece.c[k]);
        steepest = std::max(steepest, s);
    }
    return round_up(steepest * static_cast<double>(table.size()));
}

bool bound_ok(double x) noexcept { return std::isfinite(x) && x >= 0.0; }

std::optional<dsp::SynthesisReservation> take(std::optional<dsp::SynthesisReservation>& share, StorageSize part) {
    // A split that fails means the share and the plan disagree, so it trips a check instead of
    // returning an error.
    auto taken = dsp::split(share, part.bytes, part.allocations);
    check(taken.has_value(), "wavetable mixture share holds its planned parts");
    return std::move(*taken);
}

}  // namespace

Result<MixturePlan, ConstructionShapeError> mixture_plan(const WavetableSpec& spec) {
    auto reconstruction = ReconstructionPlan::plan(spec);
    ORRIN_TRY(reconstruction);
    MixturePlan plan;
    plan.reconstruction = std::move(*reconstruction);
    const ReconstructionPlan& r = plan.reconstruction;
    plan.geometry = StorageSize::of_buffer(8 * r.storage.level_count);
    auto harmonic =
        StorageSize::sum({{r.storage.total_bytes, r.storage.total_allocations}, r.record_scratch, r.records});
    ORRIN_TRY(harmonic);
    plan.harmonic = *harmonic;
    plan.taylor = r.moment_trees;
    plan.reader = r.frame_references;
    ORRIN_ASSIGN_OR_RETURN(auto total, StorageSize::sum({plan.geometry, plan.harmonic, plan.taylor, plan.reader}));
    plan.total = total;
    // prepare compares the reservation with plan.total, so the four parts must account for the
    // whole reconstruction, in bytes and in allocations.
    check(plan.total == StorageSize{r.total_bytes, r.total_allocations},
          "wavetable mixture plan covers its reconstruction");
    return plan;
}

// Derives its bounds from the tables alone; build_reconstruction_tables later adds the reader and
// base errors and widens the blend factors. A checked bound that is negative or not finite gives
// nullopt.
std::optional<MixtureTemplate> mixture_template_from(ReconstructionStorageHandle storage) {
    MixtureTemplate t;
    const auto levels = storage->levels();
    t.frame_count = levels.empty() ? 0 : levels.front().tables.size();
    std::vector<double> level_magnitude;
    double slope = 0.0;
    double frame_step = 0.0;
    for (const ReconstructionLevel& level : levels) {
        t.highest_harmonics.push_back(level.highest_harmonic);
        double m = 0.0;
        for (std::size_t f = 0; f < level.tables.size(); ++f) {
            const double here = magnitude(level.tables[f].cycle_range());
            m = std::max(m, here);
            slope = std::max(slope, table_slope(level.tables[f]));
            if (f + 1 < level.tables.size()) {
                // Two neighbours differ by at most the sum of their magnitudes: 1.0 and 0.8 give
                // just above 1.8. With a single frame this line does not run and frame_step stays
                // 0.
                frame_step = std::max(frame_step, round_up(here + magnitude(level.tables[f + 1].cycle_range())));
            }
        }
        level_magnitude.push_back(m);
    }
    for (std::size_t i = 0; i < level_magnitude.size(); ++i) {
        // The last level has no poorer level to fade into, and its factor of exactly 0 marks that.
        t.crossfade_error_factors.push_back(
            i + 1 < level_magnitude.size() ? round_up(level_magnitude[i] + level_magnitude[i + 1]) : 0.0);
        t.amplitude_scale = std::max(t.amplitude_scale, level_magnitude[i]);
    }
    t.slope_bound = slope;
    t.frame_interpolation_factor = frame_step;
    attach_template_frames(t, std::move(storage));
    const bool finite = bound_ok(t.amplitude_scale) && bound_ok(t.slope_bound) &&
                        bound_ok(t.frame_interpolation_factor) &&
                        std::all_of(t.crossfade_error_factors.begin(), t.crossfade_error_factors.end(), bound_ok);
    if (!finite) return std::nullopt;
    return t;
}

Result<MixtureTemplate, ReconstructionPreparationError> build_reconstruction_tables(
    ReconstructionStorageHandle storage) {
    // Passes a copy of the handle, because the same storage is moved into the template next.
    auto tables = ReconstructionTables::build(storage);
    ORRIN_TRY(tables);
    auto t = mixture_template_from(std::move(storage));
    if (!t) return std::unexpected(ReconstructionPreparationError::Nonfinite);
    // Folds the sources into one worst case for the whole template. bounds[1] limits the first
    // derivative of the series, so slope_bound ends up covering both the tables and the series.
    for (std::size_t i = 0; i < tables->sources().size(); ++i) {
        const SourceErrors& e = tables->errors()[i];
        t->reader_error = std::max(t->reader_error, e.table_error);
        t->base_error = std::max(t->base_error, e.sample_error);
        t->amplitude_scale = std::max(t->amplitude_scale, e.magnitude);
        t->slope_bound = std::max(t->slope_bound, tables->sources()[i].bounds[1]);
    }
    // The blend factors were taken from the tables; the series may lie
    // farther out by the reader error at each of the two blended sources.
    const double widen = round_up(2.0 * t->reader_error);
    for (double& factor : t->crossfade_error_factors) {
        // Zero means that there is no blend and must stay exactly zero; a real pair of neighbours
        // went through round_up and is above it.
        if (factor != 0.0) factor = round_up(factor + widen);
    }
    if (t->frame_interpolation_factor != 0.0)
        t->frame_interpolation_factor = round_up(t->frame_interpolation_factor + widen);
    // Tested a second time because the maxima and the widening can bring in values that
    // mixture_template_from did not see.
    const bool finite = bound_ok(t->amplitude_scale) && bound_ok(t->slope_bound) &&
                        bound_ok(t->frame_interpolation_factor) && bound_ok(t->base_error) &&
                        bound_ok(t->reader_error) &&
                        std::all_of(t->crossfade_error_factors.begin(), t->crossfade_error_factors.end(), bound_ok);
    if (!finite) return std::unexpected(ReconstructionPreparationError::Nonfinite);
    // Moves the tables away, so this has to follow the loop that reads their sources and errors.
    t->tables = ReconstructionTablesHandle(std::nullopt, std::move(*tables));
    return std::move(*t);
}

Result<WavetableMixture, ReconstructionPreparationError> WavetableMixture::prepare(
    SharedBank bank, const MixturePlan& plan, std::optional<dsp::SynthesisReservation> share) {
    if (share && share->size() != plan.total) {
        share.reset();
        stop("complete wavetable mixture reservation");
    }
    const ReconstructionStoragePlan& storage_plan = plan.reconstruction.storage;
    // The storage sizes in the plan hold for one spec, so the bank must have the same id and level
    // count before they are used.
    check(storage_plan.spec != nullptr && bank->id() == storage_plan.spec->id &&
              bank->levels().size() == storage_plan.level_count,
          "wavetable mixture bank matches its plan");
    // Each stage takes its part before it runs, so that a refusal returns the
    // whole share when the parts go.
    auto geometry_share = take(share, plan.geometry);
    auto harmonic_share = take(share, plan.harmonic);
    auto taylor_share = take(share, plan.taylor);
    auto reader_share = take(share, plan.reader);

    // Geometry: the tables are only sound under the standard rounding and
    // underflow controls.
    if (!standard_float_control()) return std::unexpected(ReconstructionPreparationError::UnsupportedArithmetic);

    // Harmonic tables: the band-limited level tables, from their own part.
    auto storage_lease = take(harmonic_share, {storage_plan.total_bytes, storage_plan.total_allocations});
    // The tables get their own lease cut from harmonic_share; what remains there is the part
    // planned for the records and their scratch space.
    ReconstructionStorageHandle storage = ReconstructionStorage::build(storage_plan, std::move(storage_lease));

    // Taylor and reader tables: the records, trees and bounds the integrator reads.
    ORRIN_ASSIGN_OR_RETURN(auto mixture_template, build_reconstruction_tables(std::move(storage)));

    WavetableMixture mixture(std::move(bank), MixtureTemplateHandle(std::nullopt, std::move(mixture_template)));
    // The mixture holds the four shares from here on. On the error returns above they are still
    // locals and end with the call.
    mixture.geometry_share_ = std::move(geometry_share);
    mixture.harmonic_share_ = std::move(harmonic_share);
    mixture.taylor_share_ = std::move(taylor_share);
    mixture.reader_share_ = std::move(reader_share);
    return mixture;
}

}  // namespace orrin::synth
