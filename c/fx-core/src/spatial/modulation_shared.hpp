// What the modulation sub-kinds share: the left and right history lines of
// the modulated-delay effects, built from their planned layout and checked
// against it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "orrin/fx/graph/storage.hpp"
#include "orrin/fx/history/history.hpp"
#include "shared/studio_helpers.hpp"

namespace orrin::fx::spatial {

struct HistoryPair {
    HistoryBuffer left;
    HistoryBuffer right;

    // The two lines of `shape`, which must be a two-line layout planned for `kind`. Allocates.
    static HistoryPair planned(const StorageShape& shape, StudioKind kind);

    void clear() noexcept {
        left.clear();
        right.clear();
    }
    bool silent() const noexcept { return left.is_silent() && right.is_silent(); }
    // Whether `shape` is `kind`'s two-line layout at `sample_rate` with these lines' lengths.
    bool matches(const StorageShape& shape, StudioKind kind, double sample_rate) const noexcept;
    // A state record of `record_bytes` and the two lines.
    StorageSize allocation(std::uint64_t record_bytes) const noexcept;
};

// The planned rate of a line-sized studio shape (the stereo chorus's is clamped).
double planned_line_rate(const StorageShape& shape) noexcept;

// A line short enough for its places to be worked out in 32-bit lanes.
inline bool lane_sized(const HistoryBuffer& line) noexcept { return line.capacity() < (std::uint64_t{1} << 30); }

#if defined(__SSE2__)
// Asks the cache for the samples read_run_ahead will take over n frames
// from a head at `delay` (frame 0's), so that a stretch's first reads of
// lines that dropped out of the cache wait on their lines together. A hint
// alone: nothing it reads reaches a value.
inline void prefetch_run_ahead(const HistoryBuffer& line, double delay, std::size_t n) noexcept {
    const std::uint64_t size = line.capacity();
    if (!(delay >= 2.0 && delay + 2.0 < static_cast<double>(size))) return;
    const std::uint64_t whole = static_cast<std::uint64_t>(delay);
    // Frame 0's oldest sample lies whole + 2 before the write position; the
    // frames' newer samples follow it.
    const std::uint64_t first = (line.write_position() + size - (whole + 2)) % size;
    const float* const samples = line.samples().data();
    constexpr std::uint64_t kLine = 64 / sizeof(float);
    for (std::uint64_t k = 0; k < n + 4 + kLine - 1; k += kLine) {
        const std::uint64_t at = (first + std::min<std::uint64_t>(k, n + 3)) % size;
        // In asm: GCC deletes a loop of nothing but __builtin_prefetch.
        __asm__ volatile("prefetcht0 %0" : : "m"(samples[at]));
    }
}

// A modulated head's reads through a stretch: frame j's at delay d.at(j)
// made j pushes early (history_read_interpolated_ahead's values) into
// out[j], four frames in lanes (frames j and j + 1's delays d.pair(j), the
// same values). The delays glide by far less than a sample a frame, so four
// frames mostly share their whole part: their samples then lie one after
// another in the line and four loads give the formula's rows as they stand.
// Else each frame's samples are gathered and transposed as read_lanes does;
// a delay outside the lane split takes the scalar read. For a lane_sized line.
template <class Delays>
void read_run_ahead(const HistoryBuffer& line, const Delays& d, std::size_t n, float* out) noexcept {
    const __m128i write = _mm_set1_epi32(static_cast<std::int32_t>(line.write_position()));
    const __m128i size = _mm_set1_epi32(static_cast<std::int32_t>(line.capacity()));
    const float* const samples = line.samples().data();
    for (std::size_t j = 0; j < n; j += 4) {
        // A last part of fewer than four frames repeats its last frame's read.
        const std::size_t count = std::min<std::size_t>(4, n - j);
        __m128d d01, d23;
        __m128i pending;
        if (count == 4) {
            d01 = d.pair(j);
            d23 = d.pair(j + 2);
            pending = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(j)), _mm_setr_epi32(0, 1, 2, 3));
        } else {
            const auto frame = [&](std::size_t k) { return j + std::min(k, count - 1); };
            d01 = _mm_setr_pd(d.at(frame(0)), d.at(frame(1)));
            d23 = _mm_setr_pd(d.at(frame(2)), d.at(frame(3)));
            pending = _mm_setr_epi32(static_cast<std::int32_t>(frame(0)), static_cast<std::int32_t>(frame(1)),
                                     static_cast<std::int32_t>(frame(2)), static_cast<std::int32_t>(frame(3)));
        }
        __m128i whole;
        history_detail::Lanes4f t;
        if (!history_detail::split_lanes(d01, d23, whole, t)) {
            for (std::size_t k = 0; k < count; ++k)
                out[j + k] = history_read_interpolated_ahead(line, d.at(j + k), j + k);
            continue;
        }
        check(_mm_movemask_epi8(_mm_cmpgt_epi32(whole, _mm_add_epi32(pending, _mm_set1_epi32(1)))) == 0xFFFF,
              "history read ahead of its line's pending samples");
        // Lane k's four samples, oldest first, from delay e + 2 to e - 1 (e its
        // whole part less its pending pushes): at write - e - 2, or that plus the
        // size where all four lie before the write position's wrap. A lane
        // straddling the wrap or reaching past the line (compared without
        // overflow) reads as read_lanes does.
        const __m128i e = _mm_sub_epi32(whole, pending);
        __m128i at = _mm_sub_epi32(_mm_sub_epi32(write, e), _mm_set1_epi32(2));
        at = _mm_add_epi32(at, _mm_and_si128(_mm_cmplt_epi32(at, _mm_setzero_si128()), size));
        const __m128i straddles = _mm_or_si128(_mm_cmpgt_epi32(e, _mm_sub_epi32(size, _mm_set1_epi32(2))),
                                               _mm_cmpgt_epi32(at, _mm_sub_epi32(size, _mm_set1_epi32(4))));
        __m128 v[4];
        if (_mm_movemask_epi8(straddles) != 0) {
            alignas(16) std::int32_t from[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(from), e);
            for (std::size_t k = 0; k < 4; ++k)
                v[k] = history_detail::cubic_samples(line, static_cast<std::uint64_t>(from[k]));
            _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        } else if (count == 4 && _mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_shuffle_epi32(whole, 0))) == 0xFFFF) {
            // Four frames of one whole part: frame k's samples start at at + k,
            // so the rows y2, y1, y0, y-1 of the four frames lie one sample
            // apart. (A last part's repeated frames do not: they take the
            // gather, which stays inside the line.)
            const float* const p = samples + _mm_cvtsi128_si32(at);
            for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_ps(p + k);
        } else {
            alignas(16) std::int32_t place[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(place), at);
            for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_ps(samples + place[k]);
            _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        }
        const auto lane = [](__m128 x) { return reinterpret_cast<history_detail::Lanes4f>(x); };
        const history_detail::Lanes4f r = history_detail::cubic_of(lane(v[3]), lane(v[2]), lane(v[1]), lane(v[0]), t);
        if (count == 4) {
            _mm_storeu_ps(out + j, reinterpret_cast<__m128>(r));
        } else {
            std::memcpy(out + j, &r, count * sizeof(float));
        }
    }
}

// Delays from a row: frame j's at d[j].
struct DelayRow {
    const double* d;
    double at(std::size_t j) const noexcept { return d[j]; }
    __m128d pair(std::size_t j) const noexcept { return _mm_loadu_pd(d + j); }
};
#endif

}  // namespace orrin::fx::spatial
