/*
 * Builds band-limited copies of wavetable frames and reads them with interpolation over phase,
 * frame position and level. Specs are validated, a plan counts the storage, and build_from makes
 * levels with fewer and fewer harmonics by clearing bins between a forward and an inverse FFT. A
 * read picks a level from frequency and sample rate and remembers it in a WavetableLevelChoice the
 * caller holds. Longer runs are laid out in chunks of a ReadRun for a kernel chosen by processor
 * tier; unequal level shapes or an unusable rate fall back to single reads.
 */
#include "orrin/synth/wavetable/bank.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <emmintrin.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/fft/prepared/fft.hpp"
#include "synth/wavetable/lanes.hpp"

namespace orrin::synth {
namespace {

// Later code relies on the power of two: the level count comes from the trailing zero bits, and
// the lanes get size - 1 as their mask.
bool valid_frame_size(std::size_t size) noexcept {
    return size >= kMinWavetableFrameSize && size <= kMaxWavetableFrameSize && std::has_single_bit(size);
}

bool valid_frame(std::span<const float> frame, std::size_t size) noexcept {
    if (frame.size() != size) return false;
    // Written as a negated range test so that NaN fails it.
    return std::all_of(frame.begin(), frame.end(), [](float x) { return std::abs(x) <= kWavetableSampleLimit; });
}

// Returns true when the product fits. On overflow out still receives the wrapped value, so it may
// be used only after the result has been tested.
bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept {
    return !__builtin_mul_overflow(a, b, &out);
}
bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept { return !__builtin_add_overflow(a, b, &out); }

}  // namespace

std::string message(WavetableError error) {
    switch (error) {
        case WavetableError::TooManyBanks: return "at most 16 wavetable banks";
        case WavetableError::DuplicateIdentity: return "duplicate wavetable identity";
        case WavetableError::FrameCount: return "expected 1..=32 wavetable frames";
        case WavetableError::FrameSize: return "wavetable frame size must be a power of two in 256..=4096";
        case WavetableError::SourceSamples: return "at most 65536 wavetable source samples";
        // Leaves the switch for the final return, so the function also ends with a text for a
        // value that no case names.
        case WavetableError::FrameContent: break;
    }
    return "wavetable frames must have equal sizes and finite samples in +/-4";
}

// The returned pointers refer into specs, which must outlive them. Specs are checked in identity
// order, so with several bad ones the error reported need not belong to the first in the input.
Result<std::vector<const WavetableSpec*>, WavetableError> WavetableBank::validate(
    std::span<const WavetableSpec> specs) {
    if (specs.size() > kMaxWavetableBanks) return fail(WavetableError::TooManyBanks);
    std::vector<const WavetableSpec*> sorted;
    sorted.reserve(specs.size());
    for (const WavetableSpec& spec : specs) sorted.push_back(&spec);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WavetableSpec* a, const WavetableSpec* b) { return a->id < b->id; });
    // After sorting, equal identities are neighbours, so comparing each entry with the one before
    // finds them.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i - 1]->id == sorted[i]->id) return fail(WavetableError::DuplicateIdentity);
    }
    // The sample total runs over all specs together, whereas plan applies the same limit to one
    // spec.
    std::uint64_t total = 0;
    for (const WavetableSpec* spec : sorted) {
        const std::size_t count = spec->frames.size();
        if (count < 1 || count > kMaxWavetableFrames) return fail(WavetableError::FrameCount);
        const std::size_t size = spec->frames.front().size();
        if (!valid_frame_size(size)) return fail(WavetableError::FrameSize);
        for (const std::vector<float>& frame : spec->frames) {
            total += frame.size();
            // The total is tested before the frame's content, so a frame that both exceeds the
            // total and has a wrong size is reported as SourceSamples.
            if (total > kMaxWavetableSourceSamples) return fail(WavetableError::SourceSamples);
            if (!valid_frame(frame, size)) return fail(WavetableError::FrameContent);
        }
    }
    return sorted;
}

// Works out the exact storage of a bank without building it. It repeats the shape and content
// tests because it can be called with a spec that never went through validate.
Result<WavetableBankPlan, ConstructionShapeError> WavetableBank::plan(const WavetableSpec& spec) {
    const std::uint64_t count = spec.frames.size();
    if (count < 1 || count > kMaxWavetableFrames) return fail(ConstructionShapeError::InvalidShape);
    const std::uint64_t size = spec.frames.front().size();
    // Both factors are already known to be within their maximums when the product is formed,
    // because the tests before it end the evaluation early.
    if (!valid_frame_size(size) || count * size > kMaxWavetableSourceSamples) {
        return fail(ConstructionShapeError::InvalidShape);
    }
    for (const std::vector<float>& frame : spec.frames) {
        if (!valid_frame(frame, size)) return fail(ConstructionShapeError::InvalidShape);
    }
    WavetableBankPlan plan;
    // The plan borrows the spec, which must stay alive and unchanged until build_from has read it.
    plan.spec = &spec;
    // The count matches the halving in build_from: 256 has 8 trailing zero bits, giving 7 levels
    // with top harmonics 127, 63, 31, 15, 7, 3 and 1.
    plan.level_count = static_cast<std::uint64_t>(std::countr_zero(size)) - 1;
    plan.frame_count = count;
    plan.frame_size = size;
    std::uint64_t per_frame = 0;
    std::uint64_t per_level = 0;
    std::uint64_t frames_bytes = 0;
    std::uint64_t frame_allocations = 0;
    // The chain stops at the first overflow. One frame of 256 samples takes 1024 + 16 bytes on
    // each of 7 levels, 7280 in all, plus 7 * 32 for the level list, making 7504 bytes.
    // Allocations are one per frame and one frame list per level, plus the level list: 7 * 2 + 1 =
    // 15. The scratch buffers of build_from are not counted.
    const bool fits =
        multiply(plan.level_count, 32, plan.level_list_bytes) && multiply(count, 16, plan.frame_list_bytes) &&
        multiply(size, 4, plan.frame_bytes) && add(plan.frame_bytes, 16, per_frame) &&
        multiply(count, per_frame, per_level) && multiply(plan.level_count, per_level, frames_bytes) &&
        add(frames_bytes, plan.level_list_bytes, plan.total_bytes) &&
        multiply(plan.level_count, count + 1, frame_allocations) && add(frame_allocations, 1, plan.total_allocations);
    if (!fits) return fail(ConstructionShapeError::CapacityOverflow);
    return plan;
}

// Expects a spec that has passed validation; one that plan refuses ends in stop instead of an
// error result.
WavetableBank WavetableBank::build(const WavetableSpec& spec) {
    const auto planned = plan(spec);
    if (!planned) stop("validated wavetable construction shape");
    return build_from(*planned, std::nullopt);
}

WavetableBank WavetableBank::build_reserved(const WavetableBankPlan& plan, dsp::SynthesisReservation reservation) {
    const dsp::StorageSize size = reservation.size();
    // The reservation has to equal the plan in both bytes and allocations; a larger one is refused
    // too. It is released before stop, and on a match it moves into the bank.
    if (size.bytes != plan.total_bytes || size.allocations != plan.total_allocations) {
        reservation.release();
        stop("complete wavetable payload reservation");
    }
    return build_from(plan, std::move(reservation));
}

WavetableBank WavetableBank::build_from(const WavetableBankPlan& plan,
                                        std::optional<dsp::SynthesisReservation> reservation) {
    const WavetableSpec& spec = *plan.spec;
    const std::size_t size = plan.frame_size;
    const std::size_t count = plan.frame_count;
    const fft::PreparedFft<float> transform(size);

    // The spectra of the source frames, real and imaginary parts side by side.
    std::vector<float> spectra_re(count * size);
    std::vector<float> spectra_im(count * size, 0.0f);
    for (std::size_t f = 0; f < count; ++f) {
        std::copy(spec.frames[f].begin(), spec.frames[f].end(), spectra_re.begin() + f * size);
        // Each source frame is transformed once, in place, and its spectrum then serves all
        // levels.
        transform.forward(std::span(spectra_re).subspan(f * size, size), std::span(spectra_im).subspan(f * size, size));
    }

    WavetableBank bank;
    bank.id_ = spec.id;
    bank.levels_.reserve(plan.level_count);
    std::vector<float> re(size);
    std::vector<float> im(size);
    // The top bin kept on the first level is the one just under half the size, so the bin at size
    // / 2 is cleared on each level.
    std::uint64_t highest = size / 2 - 1;
    for (std::uint64_t l = 0; l < plan.level_count; ++l) {
        WavetableLevel level;
        level.highest_harmonic = highest;
        level.frames.reserve(count);
        for (std::size_t f = 0; f < count; ++f) {
            // The inverse transform overwrites its input, so each level starts again from a copy
            // of the full spectrum.
            std::copy_n(spectra_re.begin() + f * size, size, re.begin());
            std::copy_n(spectra_im.begin() + f * size, size, im.begin());
            // Bin 0 is the mean of the frame; clearing it removes any constant offset from the
            // level.
            re[0] = 0.0f;
            im[0] = 0.0f;
            // Harmonic k also occupies bin size - k, and both halves must be cleared alike for the
            // result to stay real. With 256 bins and highest 3, bins 4 to 252 go, while 1 to 3 and
            // 253 to 255 stay.
            std::fill(re.begin() + highest + 1, re.begin() + (size - highest), 0.0f);
            std::fill(im.begin() + highest + 1, im.begin() + (size - highest), 0.0f);
            transform.inverse(re, im);
            // Just the real part is stored, since the imaginary part of the inverse holds no more
            // than rounding residue.
            level.frames.emplace_back(re.begin(), re.end());
        }
        bank.levels_.push_back(std::move(level));
        // Stops at 1, so highest_harmonic is never zero and can be divided by in choose_level.
        if (highest > 1) highest >>= 1;
    }
    // Levels keep the source's frame count and size.
    bank.same_shapes_ = !bank.levels_.empty();
    bank.reservation_ = std::move(reservation);
    return bank;
}

namespace {

// Four binary32 lanes; each lane rounds exactly as the scalar operations do
// (contraction is off), so a lane gives the scalar bits.
using Quad = float __attribute__((vector_size(16)));

using wavetable_lanes::catmull_rom;
using wavetable_lanes::PhaseTap;

// The two frames around a position with the weight of the second.
struct FrameTap {
    std::size_t first = 0;
    std::size_t second = 0;
    float between = 0.0f;
};

// Maps a position in 0..1 onto the frames; count must be at least 1. With 5 frames, 0.6 gives q of
// about 2.4: frames 2 and 3 with weight 0.4. Position 1 gives frame 4 twice with weight 0, because
// the second index is held at the last frame.
FrameTap frame_tap(float position, std::size_t count) noexcept {
    FrameTap at;
    const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
    const float q = p * static_cast<float>(count - 1);
    // q is ±0 or in (0, 31]: its floor is its truncation, or the zero itself
    // with its sign, without the general floor's range tests.
    const auto whole = static_cast<std::int32_t>(q);
    const float i = q > 0.0f ? static_cast<float>(whole) : q;
    at.first = static_cast<std::size_t>(whole);
    at.second = std::min(at.first + 1, count - 1);
    at.between = q - i;
    return at;
}

Quad load(const float* at) noexcept {
    Quad q;
    // Copying through memcpy permits any address, which matters because a tap can start at any
    // sample of a frame.
    std::memcpy(&q, at, sizeof q);
    return q;
}

float between_frames(float a, float b, float weight) noexcept { return a + (b - a) * weight; }

// Both levels need at least one frame. Comparing the first frames is enough as long as all frames
// within a level have one size.
bool same_shape(const WavetableLevel& a, const WavetableLevel& b) noexcept {
    return a.frames.size() == b.frames.size() && a.frames.front().size() == b.frames.front().size();
}

// Comparing neighbours proves equality for the whole list. An empty list yields false, which lets
// callers use levels.front() after a true result.
bool same_shapes(std::span<const WavetableLevel> levels) noexcept {
    bool same = !levels.empty();
    for (std::size_t l = 1; same && l < levels.size(); ++l) same = same_shape(levels[l - 1], levels[l]);
    return same;
}

// Frames a and b of a level crossfaded towards frames c and d of the next
// poorer one by `weight`, the four cubics in one pass of lanes; `alone`
// gives the level's own value.
float read_rows(const float* a, const float* b, const float* c, const float* d, const PhaseTap& at, float between,
                float weight, bool alone) noexcept {
    Quad p0, p1, p2, p3;
    // Fails when the taps wrap round the end of the frame: for taps 255, 0, 1 and 2 of 256
    // samples, 258 is not 2, and each sample is then fetched by its own index.
    if (at.i0 + 3 == at.i3) {
        // Four neighbours in a row of each frame: four loads turned into
        // one lane per frame.
        const Quad ra = load(a + at.i0), rb = load(b + at.i0), rc = load(c + at.i0), rd = load(d + at.i0);
        // A 4 by 4 transpose in two steps: ab_low becomes a0 b0 a1 b1 and cd_low c0 d0 c1 d1, from
        // which p0 takes a0 b0 c0 d0.
        const Quad ab_low = __builtin_shufflevector(ra, rb, 0, 4, 1, 5);
        const Quad cd_low = __builtin_shufflevector(rc, rd, 0, 4, 1, 5);
        const Quad ab_high = __builtin_shufflevector(ra, rb, 2, 6, 3, 7);
        const Quad cd_high = __builtin_shufflevector(rc, rd, 2, 6, 3, 7);
        p0 = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
        p1 = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
        p2 = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
        p3 = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
    } else {
        p0 = Quad{a[at.i0], b[at.i0], c[at.i0], d[at.i0]};
        p1 = Quad{a[at.i1], b[at.i1], c[at.i1], d[at.i1]};
        p2 = Quad{a[at.i2], b[at.i2], c[at.i2], d[at.i2]};
        p3 = Quad{a[at.i3], b[at.i3], c[at.i3], d[at.i3]};
    }
    const Quad cubic = catmull_rom(p0, p1, p2, p3, Quad{at.t, at.t, at.t, at.t});
    const float v = between_frames(cubic[0], cubic[1], between);
    if (alone) return v;
    const float n = between_frames(cubic[2], cubic[3], between);
    return v + (n - v) * weight;
}

// Level `level` crossfaded towards `next` by `weight`. With `next` null the
// level plays alone.
float read_levels(const WavetableLevel& level, const WavetableLevel* next, float weight, double phase,
                  float position) noexcept {
    // One set of taps serves both levels, so next must have the same frame count and frame size as
    // level.
    const FrameTap at = frame_tap(position, level.frames.size());
    const PhaseTap taps = wavetable_lanes::phase_tap(phase, level.frames.front().size());
    // A level that plays alone stands in for the poorer one, so that all four row pointers stay
    // valid although the second value is not used.
    const WavetableLevel& poorer = next != nullptr ? *next : level;
    return read_rows(level.frames[at.first].data(), level.frames[at.second].data(), poorer.frames[at.first].data(),
                     poorer.frames[at.second].data(), taps, at.between, weight, next == nullptr);
}

// The richest level whose top harmonic stays at or below the limit, and the
// crossfade weight towards the next poorer one (0 for the poorest).
void choose_level(std::span<const WavetableLevel> levels, float f, float sample_rate,
                  WavetableLevelChoice& choice) noexcept {
    // At 48000 Hz the limit is 21600. For 200 Hz, top harmonic 127 reaches 25400 and is refused,
    // while 63 reaches 12600 and is taken.
    const float limit = 0.45f * sample_rate;
    const std::size_t last = levels.size() - 1;
    // The poorest level is the fallback even where its own top harmonic lies above the limit.
    std::size_t chosen = last;
    for (std::size_t l = 0; l < last; ++l) {
        if (limit >= static_cast<float>(levels[l].highest_harmonic) * f) {
            chosen = l;
            break;
        }
    }
    choice.levels = levels.data();
    choice.level_count = levels.size();
    choice.frequency_bits = orrin::bit_cast<std::uint32_t>(f);
    choice.rate_bits = orrin::bit_cast<std::uint32_t>(sample_rate);
    choice.level = chosen;
    choice.weight = 0.0f;
    if (chosen == last) return;
    // The weight runs from 0, where the richer neighbour gives way, to 1, where the next poorer
    // level takes over, so the sound has no step at either end. For 200 Hz on the level with
    // harmonic 63 the bounds are about 170.1 and 342.9, and the weight is about 0.17.
    const float upper = limit / static_cast<float>(levels[chosen].highest_harmonic);
    // The richest level has no richer neighbour to set the lower bound, so its fade covers the
    // upper half of its range and it plays unblended below that.
    const float lower = chosen == 0 ? upper * 0.5f : limit / static_cast<float>(levels[chosen - 1].highest_harmonic);
    const float width = upper - lower;
    // Neighbouring levels with equal top harmonics leave a width of zero; the weight is then 0 and
    // no division takes place.
    choice.weight = width > 0.0f ? std::clamp((f - lower) / width, 0.0f, 1.0f) : 0.0f;
}

// The level for |frequency| (non-finite → 0) and rate, chosen again only
// when the kept choice was made for others.
void keep_level(std::span<const WavetableLevel> levels, float frequency, float sample_rate,
                WavetableLevelChoice& choice) noexcept {
    // The sign is dropped before the comparison, so a frequency passing to its negative keeps the
    // same choice.
    float f = std::abs(frequency);
    if (!std::isfinite(f)) f = 0.0f;
    // Levels are recognised by address and count, not by content, so they must not change in place
    // while a choice made for them is in use.
    if (choice.levels != levels.data() || choice.level_count != levels.size() ||
        choice.frequency_bits != orrin::bit_cast<std::uint32_t>(f) ||
        choice.rate_bits != orrin::bit_cast<std::uint32_t>(sample_rate)) {
        choose_level(levels, f, sample_rate, choice);
    }
}

using wavetable_lanes::ReadRun;

// Rows are kept in a run as integers, so the frames must not move or be freed until the run has
// been read.
std::uint64_t address(const std::vector<float>& frame) noexcept {
    return reinterpret_cast<std::uintptr_t>(frame.data());
}

// The scalar form of a run's reads, one at a time.
void read_run_scalar(ReadRun& run, std::size_t count) noexcept {
    const auto size = static_cast<std::size_t>(run.size);
    for (std::size_t i = 0; i < count; ++i) {
        // With shared rows just entry 0 of each row list is filled in, and all reads of the run
        // use it.
        const std::size_t entry = run.shared_rows ? 0 : i;
        const auto row = [&](std::size_t frame) { return reinterpret_cast<const float*>(run.rows[frame][entry]); };
        const float v = read_rows(row(0), row(1), row(2), row(3), wavetable_lanes::phase_tap(run.phases[i], size),
                                  run.between[i], run.weight[i], run.alone[i] != 0);
        run.out[i] = run.keep[i] != 0 ? v : 0.0f;
    }
}

wavetable_lanes::ReadRunKernel read_run_kernel() noexcept {
    using Kernel = wavetable_lanes::ReadRunKernel;
    // clang-format off
    static constexpr Kernel kScalar = read_run_scalar;
    static constexpr Kernel kAvx2 = wavetable_lanes::read_run_avx2;
    static constexpr Kernel kAvx512f = wavetable_lanes::read_run_avx512f;
    // The two lowest tiers both use the scalar form; the vector kernels are reached only through
    // the entry for their tier.
    static constexpr TierTable<Kernel> kByTier{kScalar, kScalar, kAvx2, kAvx512f};
    // clang-format on
    static const Kernel chosen = kByTier.of(cpu_tier());
    return chosen;
}

}  // namespace

// Reads this level alone, whatever its harmonics. The phase is not tested here;
// WavetableBank::read tests it before calling.
float WavetableLevel::read(double phase, float position) const noexcept {
    return read_levels(*this, nullptr, 0.0f, phase, position);
}

float WavetableBank::read(std::span<const WavetableLevel> levels, double phase, float position, float frequency,
                          float sample_rate) noexcept {
    // This choice lasts for one call, so the level is searched for each time. For a sequence of
    // reads, the overload that takes a choice saves that work while frequency and rate hold still.
    WavetableLevelChoice choice;
    return read(levels, phase, position, frequency, sample_rate, choice);
}

float WavetableBank::read(std::span<const WavetableLevel> levels, double phase, float position, float frequency,
                          float sample_rate, WavetableLevelChoice& choice) noexcept {
    // These early returns come before keep_level, so input that cannot be played leaves the
    // caller's choice as it was.
    if (levels.empty() || !std::isfinite(phase)) return 0.0f;
    if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate)) return 0.0f;
    keep_level(levels, frequency, sample_rate, choice);
    const WavetableLevel& level = levels[choice.level];
    // The poorest level has no successor, so this return also keeps the next line from indexing
    // past the end.
    if (choice.level == levels.size() - 1) return level.read(phase, position);
    const WavetableLevel& next = levels[choice.level + 1];
    // Taps cannot be shared between different shapes, so each level is read with its own and the
    // two values are blended here.
    if (!same_shape(level, next)) {
        const float v = level.read(phase, position);
        return v + (next.read(phase, position) - v) * choice.weight;
    }
    return read_levels(level, &next, choice.weight, phase, position);
}

namespace {

// The frames' addresses of the chosen level and of the next poorer one (the
// level's own when it plays alone), by frame.
struct LevelRows {
    std::size_t level = ~std::size_t{0};  // none taken yet
    // Both arrays stay unset until take has run; the starting value of level matches no index and
    // so forces that on the first entry.
    std::uint64_t rich[kMaxWavetableFrames];
    std::uint64_t poor[kMaxWavetableFrames];
    // What the run's flags hold over their whole capacity from the last
    // one-frequency chunk, so that the next one writes them only on a change.
    bool same_flags = false;
    std::uint32_t weight_bits = 0;
    std::uint32_t alone = 0;

    // Needs a frame count of at most kMaxWavetableFrames and the same count in the poorer level.
    // The last level is entered twice, which keeps the third and fourth rows readable.
    void take(std::span<const WavetableLevel> levels, std::size_t chosen) noexcept {
        const WavetableLevel& own = levels[chosen];
        const WavetableLevel& poorer = chosen + 1 == levels.size() ? own : levels[chosen + 1];
        for (std::size_t f = 0; f < own.frames.size(); ++f) {
            rich[f] = address(own.frames[f]);
            poor[f] = address(poorer.frames[f]);
        }
        level = chosen;
    }
    void tap(ReadRun& run, std::size_t i, const FrameTap& at) const noexcept {
        run.rows[0][i] = rich[at.first];
        run.rows[1][i] = rich[at.second];
        run.rows[2][i] = poor[at.first];
        run.rows[3][i] = poor[at.second];
        run.between[i] = at.between;
    }
};

// Entries [0, n) of a run for the reads at phases, positions and
// `frequency(i)`, in turn. A non-finite phase reads 0 and leaves the
// choice as it is.
template <class Frequency>
void fill_entries(ReadRun& run, std::span<const WavetableLevel> levels, const double* phases, const float* positions,
                  Frequency frequency, float sample_rate, WavetableLevelChoice& choice, LevelRows& rows,
                  std::size_t n) noexcept {
    const std::size_t frames = levels.front().frames.size();
    const std::size_t last = levels.size() - 1;
    // Weights and flags may differ from read to read here, so the uniform values noted by an
    // earlier chunk no longer hold.
    rows.same_flags = false;
    run.shared_rows = false;
    // An earlier chunk may have left this pointing at the caller's phases.
    run.phases = run.phase;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = phases[i];
        const bool finite = std::isfinite(phase);
        // Skipped for a non-finite phase, just as the single read returns before touching the
        // choice, so both ways leave the same choice behind.
        if (finite) keep_level(levels, frequency(i), sample_rate, choice);
        const std::size_t chosen = finite ? choice.level : last;
        if (chosen != rows.level) rows.take(levels, chosen);
        rows.tap(run, i, frame_tap(positions[i], frames));
        // Phase 0 gives the kernel a valid index for a read whose result keep then turns into 0.
        run.phase[i] = finite ? phase : 0.0;
        run.weight[i] = finite ? choice.weight : 0.0f;
        run.alone[i] = chosen == last ? ~std::uint32_t{0} : 0;
        run.keep[i] = finite ? ~std::uint32_t{0} : 0;
    }
}

using Ints = std::int32_t __attribute__((vector_size(16)));

// frame_tap of four positions at once, its operations lane by lane: the
// first frames' indices and the weight towards the second (the first's
// successor, or the last frame itself).
void frame_taps(Quad position, std::size_t count, Ints& first, Quad& between) noexcept {
    // Clearing the sign bit lets one integer comparison find infinities and NaN, whose exponent
    // bits are all ones.
    const Ints magnitude = orrin::bit_cast<Ints>(position) & 0x7fff'ffff;
    const Quad clamped = position < 0.0f ? Quad{} : (1.0f < position ? Quad{} + 1.0f : position);
    // Must come before the integer conversion, which has no defined result for NaN or infinity.
    const Quad p = magnitude < 0x7f80'0000 ? clamped : Quad{};
    const Quad q = p * static_cast<float>(count - 1);
    const Ints whole = __builtin_convertvector(q, Ints);
    const Quad i = q > 0.0f ? __builtin_convertvector(whole, Quad) : q;
    first = whole;
    between = q - i;
}

// fill_entries at one frequency with every phase finite: the level, its
// weight and the flags are the same for every read, so only the frame taps
// are worked out read by read, four at a time; a chunk whose reads all lie
// between the same two frames takes their rows once.
void fill_held_entries(ReadRun& run, std::span<const WavetableLevel> levels, const double* phases,
                       const float* positions, float frequency, float sample_rate, WavetableLevelChoice& choice,
                       LevelRows& rows, std::size_t n) noexcept {
    // The caller must have found all n phases finite, since keep is set for the whole chunk
    // without another test.
    const std::size_t frames = levels.front().frames.size();
    keep_level(levels, frequency, sample_rate, choice);
    if (choice.level != rows.level) rows.take(levels, choice.level);
    // A whole chunk's phases are read where they are; a shorter one's are
    // copied, to be followed by copies of its first read.
    if (n == ReadRun::kCapacity) {
        run.phases = phases;
    } else {
        std::memcpy(run.phase, phases, n * sizeof(double));
        run.phases = run.phase;
    }
    alignas(16) std::int32_t first[ReadRun::kCapacity];
    const std::size_t quads = n / 4 * 4;
    // The second frame follows from the first, so equal first frames share
    // all four rows.
    const auto second_of = [&](std::int32_t f) { return std::min(static_cast<std::size_t>(f) + 1, frames - 1); };
    Ints differs{};
    Ints lead{};
    for (std::size_t i = 0; i < quads; i += 4) {
        Ints a;
        Quad between;
        frame_taps(load(positions + i), frames, a, between);
        if (i == 0) lead = Ints{} + a[0];
        std::memcpy(first + i, &a, sizeof a);
        std::memcpy(run.between + i, &between, sizeof between);
        // Any difference leaves a bit set for good: first frames 2, 2, 3, 2 give 3 ^ 2 = 1 in the
        // third lane, and later equal values cannot clear it.
        differs |= a ^ lead;
    }
    // Reads left over after the groups of four were not compared with lead, so a chunk that has
    // any does not share rows. Six reads have four in the group and two left over.
    bool same = quads == n;
    for (int k = 0; same && k < 4; ++k) same = differs[k] == 0;
    run.shared_rows = same && n != 0;
    // Sharing covers the row addresses alone; the weight between the frames was stored for each
    // read above.
    if (run.shared_rows) {
        const auto f = static_cast<std::size_t>(first[0]), t = second_of(first[0]);
        run.rows[0][0] = rows.rich[f];
        run.rows[1][0] = rows.rich[t];
        run.rows[2][0] = rows.poor[f];
        run.rows[3][0] = rows.poor[t];
    } else {
        for (std::size_t i = 0; i < quads; ++i) {
            const auto f = static_cast<std::size_t>(first[i]), t = second_of(first[i]);
            run.rows[0][i] = rows.rich[f];
            run.rows[1][i] = rows.rich[t];
            run.rows[2][i] = rows.poor[f];
            run.rows[3][i] = rows.poor[t];
        }
        // The leftovers get rows and frame weight from the scalar tap, which works by the same
        // rules as the lanes.
        for (std::size_t i = quads; i < n; ++i) rows.tap(run, i, frame_tap(positions[i], frames));
    }
    const std::uint32_t alone = choice.level == levels.size() - 1 ? ~std::uint32_t{0} : 0;
    const auto weight_bits = orrin::bit_cast<std::uint32_t>(choice.weight);
    // A steady note usually repeats weight and flags from chunk to chunk, and then nothing needs
    // rewriting.
    if (rows.same_flags && rows.weight_bits == weight_bits && rows.alone == alone) return;
    // Fills the whole capacity, not just n entries, so that a longer chunk later can rely on
    // same_flags.
    for (std::size_t i = 0; i < ReadRun::kCapacity; ++i) {
        run.weight[i] = choice.weight;
        run.alone[i] = alone;
        run.keep[i] = ~std::uint32_t{0};
    }
    rows.same_flags = true;
    rows.weight_bits = weight_bits;
    rows.alone = alone;
}

// Whether every one of n phases is finite, two at a time without a branch:
// a NaN compares false.
bool all_finite(const double* phases, std::size_t n) noexcept {
    // Infinity exceeds the largest finite double and so fails the same comparison that NaN fails.
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fff'ffff'ffff'ffff));
    __m128d finite = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        finite = _mm_and_pd(finite, _mm_cmple_pd(_mm_and_pd(_mm_loadu_pd(phases + i), magnitude), largest));
    }
    bool all = _mm_movemask_pd(finite) == 0b11;
    // Handles the odd phase at the end: five phases are tested as two pairs and one single. No
    // phases at all count as finite.
    for (; i < n; ++i) all = all && std::isfinite(phases[i]);
    return all;
}

// same_shapes is tested first because it implies a non-empty list, which front() needs. The frame
// limit protects the fixed arrays of LevelRows.
bool reads_in_lanes(std::span<const WavetableLevel> levels, bool same_shapes, float sample_rate) noexcept {
    return same_shapes && sample_rate > 0.0f && std::isfinite(sample_rate) &&
           levels.front().frames.size() <= kMaxWavetableFrames;
}

// The reads of a run in chunks of the lanes' capacity: `fill(run, done, n)`
// lays out entries [done, done + n), the tier's kernel reads them.
template <class Fill>
void read_chunks(std::span<const WavetableLevel> levels, std::span<float> out, Fill fill) noexcept {
    const std::size_t count = out.size();
    ReadRun run;
    run.size = static_cast<double>(levels.front().frames.front().size());
    // Masking replaces a remainder because the size is a power of two: with 256 samples, index 257
    // & 255 is 1.
    run.mask = static_cast<std::int32_t>(levels.front().frames.front().size() - 1);
    const wavetable_lanes::ReadRunKernel kernel = read_run_kernel();
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(ReadRun::kCapacity, count - done);
        fill(run, done, n);
        // The kernel is given a multiple of the widest lane count. If that were 16, a chunk of 20
        // reads would be passed on as 32.
        const std::size_t whole = (n + ReadRun::kWidest - 1) / ReadRun::kWidest * ReadRun::kWidest;
        // The extra entries repeat the first read, so the lanes beyond n load from valid
        // addresses; their results are not copied out.
        for (std::size_t i = n; i < whole; ++i) {
            run.phase[i] = run.phase[0];
            for (auto& rows : run.rows) rows[i] = rows[0];
            run.between[i] = run.between[0];
            run.weight[i] = run.weight[0];
            run.alone[i] = run.alone[0];
            run.keep[i] = run.keep[0];
        }
        kernel(run, whole);
        std::memcpy(out.data() + done, run.out, n * sizeof(float));
        done += n;
    }
}

}  // namespace

void WavetableBank::read_run(std::span<const WavetableLevel> levels, std::span<const double> phases,
                             std::span<const float> positions, std::span<const float> frequencies, float sample_rate,
                             WavetableLevelChoice& choice, std::span<float> out) noexcept {
    const std::size_t count = out.size();
    check(phases.size() == count && positions.size() == count && frequencies.size() == count, "index out of bounds");
    // The fallback passes the same choice from read to read, so a run can be followed by single
    // reads or by another run.
    if (!reads_in_lanes(levels, same_shapes(levels), sample_rate)) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = read(levels, phases[i], positions[i], frequencies[i], sample_rate, choice);
        }
        return;
    }
    // Lives across the chunks, so a level's addresses are collected again only when the chosen
    // level changes.
    LevelRows rows;
    read_chunks(levels, out, [&](ReadRun& run, std::size_t done, std::size_t n) {
        const float* const f = frequencies.data() + done;
        fill_entries(
            run, levels, phases.data() + done, positions.data() + done, [f](std::size_t i) { return f[i]; },
            sample_rate, choice, rows, n);
    });
}

void WavetableBank::read_run(std::span<const WavetableLevel> levels, std::span<const double> phases,
                             std::span<const float> positions, float frequency, float sample_rate,
                             WavetableLevelChoice& choice, std::span<float> out) noexcept {
    // Compares the shapes on each call; a caller that already knows the answer can use
    // read_held_run directly.
    read_held_run(levels, same_shapes(levels), phases, positions, frequency, sample_rate, choice, out);
}

// same_shapes is taken on trust and must be true just for levels with equal frame counts and
// sizes, because the lanes apply one set of taps to both levels.
void WavetableBank::read_held_run(std::span<const WavetableLevel> levels, bool same_shapes,
                                  std::span<const double> phases, std::span<const float> positions, float frequency,
                                  float sample_rate, WavetableLevelChoice& choice, std::span<float> out) noexcept {
    const std::size_t count = out.size();
    check(phases.size() == count && positions.size() == count, "index out of bounds");
    if (!reads_in_lanes(levels, same_shapes, sample_rate)) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = read(levels, phases[i], positions[i], frequency, sample_rate, choice);
        }
        return;
    }
    LevelRows rows;
    read_chunks(levels, out, [&](ReadRun& run, std::size_t done, std::size_t n) {
        const double* const at = phases.data() + done;
        // Decided chunk by chunk, so one non-finite phase sends its own chunk down the slower path
        // and leaves the others alone.
        const bool finite = all_finite(at, n);
        if (finite) {
            fill_held_entries(run, levels, at, positions.data() + done, frequency, sample_rate, choice, rows, n);
        } else {
            fill_entries(
                run, levels, at, positions.data() + done, [frequency](std::size_t) { return frequency; }, sample_rate,
                choice, rows, n);
        }
    });
}

// Counts sample data alone, so it is less than the plan's total: one frame of 256 on 7 levels
// gives 7168 bytes against 7504.
std::uint64_t WavetableBank::sample_bytes() const noexcept {
    std::uint64_t samples = 0;
    for (const WavetableLevel& level : levels_) {
        for (const std::vector<float>& frame : level.frames) samples += frame.size();
    }
    return 4 * samples;
}

// Validation covers the whole set before anything is built, so an error yields no banks at all.
// The banks come out in identity order, not input order.
Result<std::vector<WavetableBank>, WavetableError> build_wavetable_banks(std::span<const WavetableSpec> specs) {
    ORRIN_ASSIGN_OR_RETURN(auto sorted, WavetableBank::validate(specs));
    std::vector<WavetableBank> banks;
    banks.reserve(sorted.size());
    for (const WavetableSpec* spec : sorted) banks.push_back(WavetableBank::build(*spec));
    return banks;
}

}  // namespace orrin::synth
