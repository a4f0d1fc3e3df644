// The pieces of a wavetable read shared by the scalar read and the vector
// tier units: the cubic, where a phase lands in a frame, and a run of reads
// laid out one array per quantity so that a tier reads many samples at once.
// Internal linkage throughout: a tier object must export no weak copy.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orrin::synth::wavetable_lanes {
namespace {

// The Catmull-Rom cubic through p0..p3 at t in [0, 1) between p1 and p2, for
// binary32 scalars and lanes alike: contraction is off, so every lane rounds
// as the scalar expression does.
template <class T>
T catmull_rom(T p0, T p1, T p2, T p3, T t) noexcept {
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

// The four samples around a finite phase in a frame of `size` (a power of
// two), with the fraction between the middle two.
struct PhaseTap {
    std::size_t i0 = 0;
    std::size_t i1 = 0;
    std::size_t i2 = 0;
    std::size_t i3 = 0;
    float t = 0.0f;
};

// The remainder by 1 raised by 1 when negative: phase - trunc(phase) is
// exact, so subtracting floor(phase) rounds the same value once and gives the
// same bits without the cost of fmod.
inline PhaseTap phase_tap(double phase, std::size_t size) noexcept {
    PhaseTap at;
    const double g = phase - std::floor(phase);
    const double x = static_cast<double>(size) * g;
    const double k = std::floor(x);
    at.t = static_cast<float>(x - k);
    const std::size_t mask = size - 1;
    const std::size_t base = static_cast<std::size_t>(k);
    at.i0 = (base - 1) & mask;
    at.i1 = base & mask;
    at.i2 = (base + 1) & mask;
    at.i3 = (base + 2) & mask;
    return at;
}

// The entries of a run in groups of two halves of the tier's double width:
// per half the taps (floor, scale, floor, fraction and the first
// neighbours' indices, as phase_tap), then per frame the four neighbours of
// every entry and the cubic, the lines between the frames and towards the
// poorer level, and the level alone or 0 where the run says so. The
// neighbours are loaded as one row per entry and frame, turned into one lane
// per neighbour, unless one of the group's taps wraps around the frame's
// end: then each neighbour is gathered. When every entry reads the same four
// frames (entry 0's rows, the only ones the run then holds), rows and
// neighbours are loaded from the frames' own addresses at the entries'
// indices, all four frames of an entry at once. `Tier` names its lanes and
// their operations.
template <class Tier, class Run>
void read_groups(Run& run, std::size_t count) noexcept {
    constexpr std::size_t half = Tier::kHalf;
    const auto frame_of = [&](std::size_t frame) { return reinterpret_cast<const float*>(run.rows[frame][0]); };
    const float* const shared[4] = {frame_of(0), frame_of(1), frame_of(2), frame_of(3)};
    for (std::size_t at = 0; at < count; at += 2 * half) {
        const typename Tier::Taps low = Tier::taps(run.phases + at, run);
        const typename Tier::Taps high = Tier::taps(run.phases + at + half, run);
        const auto t = Tier::join(low.t, high.t);
        const bool in_rows = !low.wraps && !high.wraps;
        const auto cubic_of = [&](const typename Tier::Neighbours& p) {
            return catmull_rom(p.lane[0], p.lane[1], p.lane[2], p.lane[3], t);
        };
        typename Tier::Lanes cubic[4];
        if (run.shared_rows && in_rows) {
            const typename Tier::Frames p = Tier::shared_neighbours(shared, low.first, high.first);
            for (std::size_t frame = 0; frame < 4; ++frame) cubic[frame] = cubic_of(p.frame[frame]);
        } else if (run.shared_rows) {
            typename Tier::Indices index[4];
            for (int j = 0; j < 4; ++j) index[j] = Tier::index(low.first, high.first, j, run.mask);
            for (std::size_t frame = 0; frame < 4; ++frame) {
                const auto tap = [&](std::size_t j) { return Tier::gather(shared[frame], index[j]); };
                cubic[frame] = catmull_rom(tap(0), tap(1), tap(2), tap(3), t);
            }
        } else if (in_rows) {
            for (std::size_t frame = 0; frame < 4; ++frame) {
                cubic[frame] = cubic_of(Tier::neighbours(run.rows[frame] + at, low.first, high.first));
            }
        } else {
            typename Tier::Offsets low_offset[4], high_offset[4];
            for (int j = 0; j < 4; ++j) {
                low_offset[j] = Tier::offset(low.first, j, run.mask);
                high_offset[j] = Tier::offset(high.first, j, run.mask);
            }
            for (std::size_t frame = 0; frame < 4; ++frame) {
                const auto tap = [&](std::size_t j) {
                    return Tier::join(Tier::gather(run.rows[frame] + at, low_offset[j]),
                                      Tier::gather(run.rows[frame] + at + half, high_offset[j]));
                };
                cubic[frame] = catmull_rom(tap(0), tap(1), tap(2), tap(3), t);
            }
        }
        const auto& [a, b, c, d] = cubic;
        const auto between = Tier::load(run.between + at);
        const auto v = a + (b - a) * between;
        const auto n = c + (d - c) * between;
        const auto mixed = v + (n - v) * Tier::load(run.weight + at);
        Tier::store(run.out + at, Tier::finish(mixed, v, run.alone + at, run.keep + at));
    }
}

}  // namespace

// Up to kCapacity reads of one bank. Per read: a finite phase (0 for a read
// that gives 0, marked by `keep` 0), the addresses of the level's two frames
// and of the next poorer level's two (the level's own when it plays alone,
// marked by `alone` all ones), the weight between the frames and towards the
// poorer level. A tier reads whole groups of its width; the entries past the
// run's end are copies of a valid read. The phases are read through
// `phases`: `phase`, or the caller's own when a whole chunk of them is
// finite. With `shared_rows` only entry 0's rows are held, and they are
// every entry's.
struct ReadRun {
    static constexpr std::size_t kCapacity = 64;  // a multiple of every tier's width
    static constexpr std::size_t kWidest = 16;
    alignas(64) double phase[kCapacity];
    alignas(64) std::uint64_t rows[4][kCapacity];
    alignas(64) float between[kCapacity];
    alignas(64) float weight[kCapacity];
    alignas(64) std::uint32_t alone[kCapacity];
    alignas(64) std::uint32_t keep[kCapacity];
    alignas(64) float out[kCapacity];
    const double* phases = phase;
    double size = 0.0;  // the frames' size
    std::int32_t mask = 0;
    bool shared_rows = false;
};

// Reads `count` entries of a run (a multiple of kWidest) into `out`.
using ReadRunKernel = void (*)(ReadRun& run, std::size_t count) noexcept;
void read_run_avx2(ReadRun& run, std::size_t count) noexcept;
void read_run_avx512f(ReadRun& run, std::size_t count) noexcept;

}  // namespace orrin::synth::wavetable_lanes
