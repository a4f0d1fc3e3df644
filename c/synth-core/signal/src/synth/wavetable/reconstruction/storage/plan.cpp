/*
 * Sizes and builds the band-limited table storage for one wavetable. A plan walks the harmonic
 * limits downwards, halving at each level, and sums the bytes and allocations that the tables will
 * take; the build then transforms each source frame once and derives the tables of all levels from
 * those spectra. The fuller reconstruction plan starts from the same storage plan and adds the
 * sizes of the records, references and trees that go with it. Plans hold a pointer to the spec,
 * not a copy, so the spec must outlive the plan until the build has finished.
 */
#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/phase_reconstruction/kernel/mode.hpp"
#include "orrin/synth/wavetable/bank.hpp"

#include <bit>

namespace orrin::synth {

using dsp::StorageLayoutError;
using dsp::StorageSize;

namespace {

// Running byte and allocation totals that turn any 64-bit overflow into
// CapacityOverflow.
class Tally {
public:
    // Failure is sticky: once one sum has wrapped, the short circuit skips further additions and
    // the totals mean nothing. Check ok() before reading size().
    void add(std::uint64_t bytes, std::uint64_t allocations) noexcept {
        ok_ = ok_ && !__builtin_add_overflow(bytes_, bytes, &bytes_) &&
              !__builtin_add_overflow(allocations_, allocations, &allocations_);
    }
    void add(StorageSize s) noexcept { add(s.bytes, s.allocations); }
    // a * b, marking the tally overflowed when it does not fit.
    std::uint64_t mul(std::uint64_t a, std::uint64_t b) noexcept {
        // The result is 0 if the tally had already failed and the wrapped product if this
        // multiplication fails, so only ok() tells a real product from these.
        std::uint64_t r = 0;
        ok_ = ok_ && !__builtin_mul_overflow(a, b, &r);
        return r;
    }
    bool ok() const noexcept { return ok_; }
    StorageSize size() const noexcept { return {bytes_, allocations_}; }

private:
    std::uint64_t bytes_ = 0;
    std::uint64_t allocations_ = 0;
    bool ok_ = true;
};

// N = 32 (H + 1) within the tables' limits, or absent.
std::optional<std::uint64_t> table_length(std::uint64_t h) noexcept {
    // 65504 / 32 is 2047, which gives the longest table, 32 * 2048 = 65536. The test comes before
    // the multiplication, so a huge h cannot wrap it.
    if (h > 65504 / 32) return std::nullopt;
    const std::uint64_t n = 32 * (h + 1);
    // N is a power of two exactly when h + 1 is: 127 gives 4096, while 100 gives 3232 and is
    // refused. Zero passes with N = 32, so callers that need a harmonic must test for it.
    if (!std::has_single_bit(n)) return std::nullopt;
    return n;
}

}  // namespace

Result<ReconstructionStoragePlan, ConstructionShapeError> ReconstructionStorage::plan(const WavetableSpec& spec) {
    if (!WavetableBank::validate(std::span(&spec, 1))) {
        return std::unexpected(StorageLayoutError::InvalidShape);
    }
    ReconstructionStoragePlan plan;
    plan.spec = &spec;
    const std::uint64_t frames = spec.frames.size();
    const std::uint64_t size = spec.frames.front().size();
    Tally tally;
    // Starts just below the source's Nyquist bin. 256 samples give 127, 63, 31, 15, 7, 3, 1, seven
    // levels with the richest first. The shift keeps h + 1 a power of two, so a valid start
    // reaches exactly 1. A size of 0 wraps to a huge h and a size of 2 gives 0; both are refused
    // below.
    for (std::uint64_t h = size / 2 - 1;; h >>= 1) {
        const auto n = table_length(h);
        if (!n || h == 0) {
            return std::unexpected(StorageLayoutError::InvalidShape);
        }
        plan.levels.push_back({frames, 16 * frames, *n, 64 * *n, h, *n});
        // One allocation for each frame's table and one for the list that holds them. With 3
        // frames and N = 4096 this adds 786432 bytes and 4 allocations.
        tally.add(tally.mul(frames, 64 * *n), frames + 1);
        // The list's bytes belong to an allocation counted above. The product needs no check of
        // its own, as the larger frames * 64 * N has already failed the tally if this one could
        // wrap.
        tally.add(16 * frames, 0);
        if (h == 1) break;
    }
    plan.level_count = plan.levels.size();
    plan.level_list_bytes = 24 * plan.level_count;
    tally.add(plan.level_list_bytes, 1);
    if (!tally.ok()) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    plan.total_bytes = tally.size().bytes;
    plan.total_allocations = tally.size().allocations;
    return plan;
}

std::vector<dsp::PeriodicTable> build_level_tables(const StorageLevelPlan& level,
                                                   std::span<const SourceSpectrum> spectra,
                                                   const fft::PreparedFft<double>& transform) {
    const std::uint64_t n = level.table_length;
    std::vector<dsp::PeriodicTable> tables;
    tables.reserve(spectra.size());
    std::vector<double> re(n);
    std::vector<double> im(n);
    for (const SourceSpectrum& source : spectra) {
        const std::uint64_t s = source.re.size();
        // Rescales bins from a transform of length s to one of length n, for example by 16 from
        // 256 to 4096.
        const double scale = static_cast<double>(n) / static_cast<double>(s);
        // Both buffers still hold the previous frame's inverse output, and bins above the highest
        // harmonic are not written below, so they must be cleared each time.
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        // Bin 0 stays zero: every table has zero mean.
        for (std::uint64_t k = 1; k <= level.highest_harmonic; ++k) {
            // The positive bin k and its mirror at the far end are copied together, which keeps
            // the spectrum of a real signal conjugate symmetric. That is why only re is read after
            // the inverse. As n is 32 (h + 1), the two halves cannot meet.
            re[k] = scale * source.re[k];
            im[k] = scale * source.im[k];
            re[n - k] = scale * source.re[s - k];
            im[n - k] = scale * source.im[s - k];
        }
        transform.inverse(re, im);
        tables.push_back(dsp::PeriodicTable::from_samples(n, re));
    }
    return tables;
}

ReconstructionStorageHandle ReconstructionStorage::build(const ReconstructionStoragePlan& plan,
                                                         std::optional<dsp::SynthesisReservation> lease) {
    // A lease must match the plan exactly in bytes and allocations, and it is released before
    // stopping. Without a lease there is nothing to compare.
    if (lease && lease->size() != StorageSize{plan.total_bytes, plan.total_allocations}) {
        lease.reset();
        stop("complete wavetable payload reservation");
    }
    const WavetableSpec& spec = *plan.spec;
    const std::uint64_t size = spec.frames.front().size();
    const fft::PreparedFft<double> source_transform(size);
    std::vector<SourceSpectrum> spectra(spec.frames.size());
    for (std::size_t f = 0; f < spec.frames.size(); ++f) {
        spectra[f].re.assign(spec.frames[f].begin(), spec.frames[f].end());
        spectra[f].im.assign(size, 0.0);
        source_transform.forward(spectra[f].re, spectra[f].im);
    }
    ReconstructionStorage storage;
    storage.levels_.reserve(plan.levels.size());
    for (const StorageLevelPlan& level : plan.levels) {
        // Each level has its own table length, so each needs its own prepared transform; the
        // source spectra are shared and only read.
        const fft::PreparedFft<double> transform(level.transform_size);
        storage.levels_.push_back({build_level_tables(level, spectra, transform), level.highest_harmonic});
    }
    storage.lease_ = std::move(lease);
    storage.id_ = spec.id;
    storage.mode_ = point_kernel_mode();
    return ReconstructionStorageHandle(std::nullopt, std::move(storage));
}

Result<ReconstructionPlan, ConstructionShapeError> ReconstructionPlan::plan(const WavetableSpec& spec) {
    ORRIN_ASSIGN_OR_RETURN(auto storage, ReconstructionStorage::plan(spec));
    ReconstructionPlan plan;
    plan.storage = std::move(storage);
    const std::uint64_t levels = plan.storage.level_count;

    Tally records;
    std::uint64_t richest = 0;
    for (const StorageLevelPlan& level : plan.storage.levels) {
        const std::uint64_t f = level.frames;
        const std::uint64_t h = level.highest_harmonic;
        if (f < 1 || h < 1 || h > 2047) {
            return std::unexpected(StorageLayoutError::InvalidShape);
        }
        richest = std::max(richest, h);
        // 256 bytes a frame plus 16 for each harmonic of each frame. At h = 127 and 3 frames that
        // is 768 + 6096 bytes in 4 allocations.
        records.add(records.mul(256, f), f + 1);
        records.add(records.mul(records.mul(16, h), f), 0);
    }
    records.add(24 * levels, 1);

    Tally references;
    for (const StorageLevelPlan& level : plan.storage.levels) {
        if (level.frames < 1) {
            return std::unexpected(StorageLayoutError::InvalidShape);
        }
        references.add(references.mul(16, level.frames), 1);
    }
    references.add(16 * levels, 1);

    Tally trees;
    for (const StorageLevelPlan& level : plan.storage.levels) {
        const auto n = table_length(level.highest_harmonic);
        if (!n) {
            return std::unexpected(StorageLayoutError::InvalidShape);
        }
        const std::uint64_t f = level.frames;
        trees.add(trees.mul(40, f), f + 1);
        // N is at least 64 here because h is at least 1, so N / 4 - 1 is at least 15 and cannot
        // wrap.
        trees.add(trees.mul(trees.mul(128, f), *n / 4 - 1), 0);
    }
    trees.add(16 * levels, 1);
    // The three tallies are checked before any size is read, since a failed one holds meaningless
    // totals.
    if (!records.ok() || !references.ok() || !trees.ok()) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    plan.records = records.size();
    // One scratch buffer is sized for the richest level, not one for each level.
    plan.record_scratch = StorageSize::of_buffer(384 * richest);
    plan.frame_references = references.size();
    plan.moment_trees = trees.size();

    // Parts that each fit in 64 bits can still overflow when summed, so the total has its own
    // tally.
    Tally total;
    total.add(plan.storage.total_bytes, plan.storage.total_allocations);
    total.add(plan.record_scratch);
    total.add(plan.records);
    total.add(plan.frame_references);
    total.add(plan.moment_trees);
    total.add(StorageSize::of_buffer(8 * levels));
    if (!total.ok()) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    plan.total_bytes = total.size().bytes;
    plan.total_allocations = total.size().allocations;
    return plan;
}

Result<ReconstructionStorageHandle, WavetableError> prepare_reconstruction(const WavetableSpec& spec) {
    ORRIN_TRY(WavetableBank::validate(std::span<const WavetableSpec>(&spec, 1)));
    auto plan = ReconstructionStorage::plan(spec);
    // The spec has just passed validation, so a plan error is treated as a broken invariant and
    // stops instead of being returned.
    if (!plan) stop("validated reconstruction shape");
    return ReconstructionStorage::build(*plan, std::nullopt);
}

}  // namespace orrin::synth
