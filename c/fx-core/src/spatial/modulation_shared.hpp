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

// A lane group's places ahead of its pushes, for whole parts `whole` read
// `pending` pushes early: e is each whole part less its pending pushes, and a
// lane's four samples, oldest first (from delay e + 2 to e - 1), start at
// write - e - 2, or that plus the size where all four lie before the write
// position's wrap. `straddles` marks a lane straddling the wrap or reaching
// past the line (compared without overflow).
struct GroupPlaces {
    __m128i e, at, straddles;
};
[[gnu::always_inline]] inline GroupPlaces group_places(__m128i whole, __m128i pending, __m128i write,
                                                       __m128i size) noexcept {
    check(_mm_movemask_epi8(_mm_cmpgt_epi32(whole, _mm_add_epi32(pending, _mm_set1_epi32(1)))) == 0xFFFF,
          "history read ahead of its line's pending samples");
    const __m128i e = _mm_sub_epi32(whole, pending);
    __m128i at = _mm_sub_epi32(_mm_sub_epi32(write, e), _mm_set1_epi32(2));
    at = _mm_add_epi32(at, _mm_and_si128(_mm_cmplt_epi32(at, _mm_setzero_si128()), size));
    const __m128i straddles = _mm_or_si128(_mm_cmpgt_epi32(e, _mm_sub_epi32(size, _mm_set1_epi32(2))),
                                           _mm_cmpgt_epi32(at, _mm_sub_epi32(size, _mm_set1_epi32(4))));
    return {e, at, straddles};
}

// The formula's rows y2, y1, y0, y-1 of a lane group whose samples all lie
// inside the line at `at`: with `consecutive` (four frames of one whole part,
// so frame k's samples start at at + k) four loads as they stand, else each
// lane's four samples loaded and transposed.
[[gnu::always_inline]] inline void group_rows(const float* samples, __m128i at, bool consecutive,
                                              __m128 (&v)[4]) noexcept {
    if (consecutive) {
        const float* const p = samples + _mm_cvtsi128_si32(at);
        for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_ps(p + k);
    } else {
        alignas(16) std::int32_t place[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(place), at);
        for (std::size_t k = 0; k < 4; ++k) v[k] = _mm_loadu_ps(samples + place[k]);
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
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
        // A lane straddling the wrap or reaching past the line reads as read_lanes does.
        const auto [e, at, straddles] = group_places(whole, pending, write, size);
        __m128 v[4];
        if (_mm_movemask_epi8(straddles) != 0) {
            alignas(16) std::int32_t from[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(from), e);
            for (std::size_t k = 0; k < 4; ++k)
                v[k] = history_detail::cubic_samples(line, static_cast<std::uint64_t>(from[k]));
            _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        } else {
            // (A last part's repeated frames are not one sample apart: they
            // take the gather, which stays inside the line.)
            group_rows(samples, at,
                       count == 4 && _mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_shuffle_epi32(whole, 0))) == 0xFFFF,
                       v);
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

// prefetch_run_ahead's hints with each line's place stepped on from the last
// and wrapped by one test, where the stretch is shorter than the line: no
// division per cache line.
inline void prefetch_run_ahead_stepped(const HistoryBuffer& line, double delay, std::size_t n) noexcept {
    const std::uint64_t size = line.capacity();
    constexpr std::uint64_t kLine = 64 / sizeof(float);
    if (n + 3 + kLine >= size) {
        prefetch_run_ahead(line, delay, n);
        return;
    }
    if (!(delay >= 2.0 && delay + 2.0 < static_cast<double>(size))) return;
    const std::uint64_t whole = static_cast<std::uint64_t>(delay);
    const std::uint64_t back = whole + 2;
    const std::uint64_t write = line.write_position();
    const std::uint64_t first = write >= back ? write - back : write + size - back;
    const float* const samples = line.samples().data();
    std::uint64_t at = first;
    for (std::uint64_t k = 0; k < n + 3; k += kLine) {
        __asm__ volatile("prefetcht0 %0" : : "m"(samples[at]));
        at += kLine;
        if (at >= size) at -= size;
    }
    // The stretch's newest sample.
    at = first + n + 3;
    if (at >= size) at -= size;
    __asm__ volatile("prefetcht0 %0" : : "m"(samples[at]));
}

// The formula's rows of one lane group at frame j of a stretch (frames j ..
// j + 3, each read its own pushes early), gathered as read_run_ahead gathers
// them, and the fractions into `t`; false where a delay lies outside the lane
// split or a lane straddles the wrap or reaches past the line.
template <class Delays>
[[gnu::always_inline]] inline bool gather_group_ahead(const HistoryBuffer& line, const Delays& d, std::size_t j,
                                                      __m128 (&v)[4], history_detail::Lanes4f& t) noexcept {
    const __m128i size = _mm_set1_epi32(static_cast<std::int32_t>(line.capacity()));
    const __m128i pending = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(j)), _mm_setr_epi32(0, 1, 2, 3));
    __m128i whole;
    if (!history_detail::split_lanes(d.pair(j), d.pair(j + 2), whole, t)) return false;
    const __m128i write = _mm_set1_epi32(static_cast<std::int32_t>(line.write_position()));
    const GroupPlaces places = group_places(whole, pending, write, size);
    if (_mm_movemask_epi8(places.straddles) != 0) return false;
    group_rows(line.samples().data(), places.at,
               _mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_shuffle_epi32(whole, 0))) == 0xFFFF, v);
    return true;
}

// Frames j .. j + count - 1 of two heads read one by one: out of line, so
// that the lane loop keeps its registers.
template <class Delays>
[[gnu::noinline, gnu::cold]] void read_frames_ahead_two(const HistoryBuffer& line_a, const Delays& a, float* out_a,
                                                        const HistoryBuffer& line_b, const Delays& b, float* out_b,
                                                        std::size_t j, std::size_t count) noexcept {
    for (std::size_t k = j; k < j + count; ++k) {
        out_a[k] = history_read_interpolated_ahead(line_a, a.at(k), k);
        out_b[k] = history_read_interpolated_ahead(line_b, b.at(k), k);
    }
}

// The delays a stretch of n frames can read at ahead of its pushes with no
// test per group: for a delay in [low, high), frame j's four samples, oldest
// first, start at start + j - whole (group_places's place, its pending check
// and its wrap test all known to pass). The window lies wholly before the
// write position or wholly past the line's wrap, the side frame 0's delay
// `first` picks; a delay outside it takes group_places's way.
struct AheadWindow {
    double low;
    double high;
    std::int32_t start;
};
inline AheadWindow ahead_window(const HistoryBuffer& line, double first, std::size_t n) noexcept {
    const double write = static_cast<double>(line.write_position());
    const double size = static_cast<double>(line.capacity());
    const double reach = static_cast<double>(n + 1);
    const auto start = static_cast<std::int32_t>(line.write_position());
    // Before the write position: whole parts from n + 1 up to write - 2.
    if (first < write - 1.0) return {reach, write - 1.0, start - 2};
    // Past the wrap: whole parts from write + n + 1 up to size - 2.
    return {write + reach, size - 1.0, start - 2 + static_cast<std::int32_t>(line.capacity())};
}

// Whether four delays all lie in `w`.
[[gnu::always_inline]] inline bool inside_window(__m128d d01, __m128d d23, const AheadWindow& w) noexcept {
    const __m128d low = _mm_set1_pd(w.low);
    const __m128d high = _mm_set1_pd(w.high);
    return (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(d01, low), _mm_cmplt_pd(d01, high))) &
            _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(d23, low), _mm_cmplt_pd(d23, high)))) == 3;
}

// The formula on a lane group's rows v (y2, y1, y0, y-1) at fractions t.
[[gnu::always_inline]] inline __m128 cubic_rows(const __m128 (&v)[4], history_detail::Lanes4f t) noexcept {
    const auto lane = [](__m128 x) { return reinterpret_cast<history_detail::Lanes4f>(x); };
    return reinterpret_cast<__m128>(history_detail::cubic_of(lane(v[3]), lane(v[2]), lane(v[1]), lane(v[0]), t));
}

// read_run_ahead of two heads (`a` on line_a into out_a, `b` on line_b into
// out_b) in one loop, the same values: each group's two formulas side by
// side, so that their latency chains overlap. A group whose delays lie in
// their heads' windows is split as split_lanes splits it (its range test
// known to pass) and placed from the window's start; any other group is
// gathered, and one either head cannot gather, and a last group of fewer
// than four frames, read frame by frame.
template <class Delays>
void read_run_ahead_two(const HistoryBuffer& line_a, const Delays& a, float* out_a, const HistoryBuffer& line_b,
                        const Delays& b, float* out_b, std::size_t n) noexcept {
    if (n == 0) return;
    const AheadWindow wa = ahead_window(line_a, a.at(0), n);
    const AheadWindow wb = ahead_window(line_b, b.at(0), n);
    const float* const samples_a = line_a.samples().data();
    const float* const samples_b = line_b.samples().data();
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const auto split = [](__m128d d01, __m128d d23, __m128i& whole, history_detail::Lanes4f& t) {
        const __m128i w01 = _mm_cvttpd_epi32(d01);
        const __m128i w23 = _mm_cvttpd_epi32(d23);
        whole = _mm_unpacklo_epi64(w01, w23);
        const __m128 f01 = _mm_cvtpd_ps(_mm_sub_pd(d01, _mm_cvtepi32_pd(w01)));
        const __m128 f23 = _mm_cvtpd_ps(_mm_sub_pd(d23, _mm_cvtepi32_pd(w23)));
        t = reinterpret_cast<history_detail::Lanes4f>(_mm_movelh_ps(f01, f23));
    };
    const auto one_run = [](__m128i whole) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_shuffle_epi32(whole, 0))) == 0xFFFF;
    };
    const std::size_t groups = n / 4 * 4;
    for (std::size_t j = 0; j < groups; j += 4) {
        const __m128d a01 = a.pair(j), a23 = a.pair(j + 2), b01 = b.pair(j), b23 = b.pair(j + 2);
        __m128 va[4], vb[4];
        history_detail::Lanes4f ta, tb;
        const bool windowed = inside_window(a01, a23, wa) && inside_window(b01, b23, wb);
        if (windowed) {
            const __m128i step = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(j)), lanes);
            __m128i whole_a, whole_b;
            split(a01, a23, whole_a, ta);
            split(b01, b23, whole_b, tb);
            group_rows(samples_a, _mm_sub_epi32(_mm_add_epi32(_mm_set1_epi32(wa.start), step), whole_a),
                       one_run(whole_a), va);
            group_rows(samples_b, _mm_sub_epi32(_mm_add_epi32(_mm_set1_epi32(wb.start), step), whole_b),
                       one_run(whole_b), vb);
        }
        if (!windowed && (!gather_group_ahead(line_a, a, j, va, ta) || !gather_group_ahead(line_b, b, j, vb, tb))) {
            read_frames_ahead_two(line_a, a, out_a, line_b, b, out_b, j, 4);
            continue;
        }
        _mm_storeu_ps(out_a + j, cubic_rows(va, ta));
        _mm_storeu_ps(out_b + j, cubic_rows(vb, tb));
    }
    if (groups < n) read_frames_ahead_two(line_a, a, out_a, line_b, b, out_b, groups, n - groups);
}
#endif

}  // namespace orrin::fx::spatial
