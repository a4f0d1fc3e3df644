// Delay lines of the delay-based effects: fixed circular arrays of binary32
// samples with an exact count of non-zero entries (a constant-time silence
// test), the interpolated reads, the line sizing a plan reserves, and the
// crossfades that hide jumps of a read delay.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"

namespace orrin::fx {

using dsp::StorageLayoutError;

namespace history_detail {

// Storage of the lines' samples: carved from 2 MB-aligned areas the kernel is
// asked to back with huge pages (the lines of many effects are read a little
// each block, so their page-table misses count), kept 64-byte aligned and
// next to each other in the order they are made. Allocates and frees under a
// lock; never on the render thread.
void* line_storage_allocate(std::size_t bytes);
void line_storage_free(void* p, std::size_t bytes) noexcept;

template <class T>
struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <class U>
    LineAllocator(const LineAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(line_storage_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { line_storage_free(p, n * sizeof(T)); }
    template <class U>
    friend bool operator==(const LineAllocator&, const LineAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace history_detail

class HistoryBuffer {
public:
    HistoryBuffer() = default;
    // `capacity` zeros, write position 0. Allocates; never on the render thread.
    explicit HistoryBuffer(std::uint64_t capacity);

    // Stores `value` unchanged at the write position and advances it.
    void push(float value) noexcept {
        check(write_position_ < samples_.size(), "history write position inside its line");
        float& slot = samples_[write_position_];
        nonzero_count_ = nonzero_count_ + nonzero(value) - nonzero(slot);
        slot = value;
        if (++write_position_ == samples_.size()) write_position_ = 0;
    }
    // The same line as pushing `values` one by one: a copy in at most two
    // pieces, the non-zero count kept in integer steps (counted in lanes:
    // wrapping integer sums are the same in any order). `values` lies
    // outside the line.
    void push_run(std::span<const float> values) noexcept {
        const std::uint64_t size = samples_.size();
        const auto from = reinterpret_cast<std::uintptr_t>(values.data());
        const auto line = reinterpret_cast<std::uintptr_t>(samples_.data());
        check(values.empty() || from + values.size_bytes() <= line || from >= line + size * sizeof(float),
              "history run pushed from outside its line");
        if (values.size() > size) {
            for (const float v : values) push(v);
            return;
        }
        std::uint64_t count = nonzero_count_;
        std::size_t k = 0;
        while (k < values.size()) {
            const std::size_t piece = std::min<std::uint64_t>(values.size() - k, size - write_position_);
            float* slot = samples_.data() + write_position_;
            count += copy_counting(values.data() + k, slot, piece);
            k += piece;
            write_position_ += piece;
            if (write_position_ == size) write_position_ = 0;
        }
        nonzero_count_ = count;
    }
    void clear() noexcept;
    bool is_silent() const noexcept { return nonzero_count_ == 0; }

    // The sample `delay` whole frames back; delay 0 is the slot about to be
    // overwritten. A delay beyond the capacity stops the process.
    float at(std::uint64_t delay) const noexcept {
        check(delay <= samples_.size() && !samples_.empty(), "history read inside its line");
        const std::uint64_t index =
            write_position_ >= delay ? write_position_ - delay : write_position_ + (samples_.size() - delay);
        return samples_[index];
    }
    // Where the samples `delay + count - 1` .. `delay` frames back start in
    // the line; callers keep 1 <= count and delay + count - 1 at most the capacity.
    std::uint64_t stretch_start(std::uint64_t delay, std::uint64_t count) const noexcept {
        const std::uint64_t oldest = delay + count - 1;
        return write_position_ >= oldest ? write_position_ - oldest : write_position_ + (samples_.size() - oldest);
    }
    // Those samples, oldest first, when they lie in one unwrapped stretch of
    // the line (before or after the write position); else null.
    const float* stretch(std::uint64_t delay, std::uint64_t count) const noexcept {
        if (delay <= write_position_) {
            return count <= write_position_ - delay + 1 ? samples_.data() + (write_position_ - delay - (count - 1))
                                                        : nullptr;
        }
        // Before the write position they end at the line's top end.
        const std::uint64_t size = samples_.size();
        return count != 0 && delay <= size && count - 1 <= size - delay
                   ? samples_.data() + (write_position_ + (size - (delay + count - 1)))
                   : nullptr;
    }

    std::uint64_t capacity() const noexcept { return samples_.size(); }
    std::uint64_t nonzero_count() const noexcept { return nonzero_count_; }
    std::uint64_t write_position() const noexcept { return write_position_; }
    std::span<const float> samples() const noexcept { return samples_; }

private:
    // 1 for anything but a zero of either sign (NaN included): `value != 0`
    // in integer operations.
    static std::uint64_t nonzero(float value) noexcept { return (orrin::bit_cast<std::uint32_t>(value) << 1) != 0; }
    // Copies a[0, n) over b[0, n) (apart) and returns the non-zero entries of
    // a less those b held, modulo 2^64; one pass, no library call for short runs.
    static std::uint64_t copy_counting(const float* a, float* b, std::size_t n) noexcept {
        using Lanes4i = std::int32_t __attribute__((vector_size(16)));
        std::uint64_t d = 0;
        std::size_t i = 0;
        while (n - i >= 4) {
            // Each lane moves by at most 1 a step: 2^20 steps keep it in range.
            const std::size_t end = i + std::min<std::size_t>((n - i) / 4, std::size_t{1} << 20) * 4;
            Lanes4i lanes{};
            for (; i < end; i += 4) {
                Lanes4i x, y;
                std::memcpy(&x, a + i, sizeof x);
                std::memcpy(&y, b + i, sizeof y);
                std::memcpy(b + i, &x, sizeof x);
                // -1 where a zero of either sign: zeros of b less zeros of a.
                lanes += ((x << 1) == 0) - ((y << 1) == 0);
            }
            d += static_cast<std::uint64_t>(std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3]);
        }
        for (; i < n; ++i) {
            d = d + nonzero(a[i]) - nonzero(b[i]);
            b[i] = a[i];
        }
        return d;
    }

    std::vector<float, history_detail::LineAllocator<float>> samples_;
    std::uint64_t nonzero_count_ = 0;
    std::uint64_t write_position_ = 0;
};

namespace history_detail {

struct Split {
    std::uint64_t whole = 0;
    float fraction = 0.0f;
};

// The whole part truncated toward zero (negative and NaN give 0) and the
// remainder rounded to binary32.
inline Split split_delay(double delay) noexcept {
    // Below 2^63 the signed conversions give the same whole part and value in
    // fewer steps than the unsigned ones.
    if (delay >= 1.0 && delay < 9223372036854775808.0) {
        const auto whole = static_cast<std::int64_t>(delay);
        return {static_cast<std::uint64_t>(whole), static_cast<float>(delay - static_cast<double>(whole))};
    }
    std::uint64_t whole = 0;
    if (delay >= 18446744073709551616.0) {
        whole = ~std::uint64_t{0};
    } else if (delay >= 1.0) {
        whole = static_cast<std::uint64_t>(delay);
    }
    return {whole, static_cast<float>(delay - static_cast<double>(whole))};
}

// Four binary32 lanes: the lane reads below take the scalar formulas in them.
using Lanes4f = float __attribute__((vector_size(16)));

// The one cubic and the one linear formula, for a float or for lanes, each
// lane through the same operations in the same order.
template <class F>
inline F cubic_of(F ym1, F y0, F y1, F y2, F t) noexcept {
    const F m0 = (y1 - ym1) * 0.5f;
    const F m1 = (y2 - y0) * 0.5f;
    const F d = y1 - y0;
    return (((m0 + m1 - 2.0f * d) * t + (3.0f * d - 2.0f * m0 - m1)) * t + m0) * t + y0;
}

template <class F>
inline F linear_of(F a, F z, F t) noexcept {
    return a + (z - a) * t;
}

// The reads are inline and take the four (two) samples straight from the line
// when they do not wrap: the same samples, so the same bits.
inline float cubic(const HistoryBuffer& b, Split s) noexcept {
    if (s.whole >= 1) {
        if (const float* p = b.stretch(s.whole - 1, 4)) return cubic_of(p[3], p[2], p[1], p[0], s.fraction);
    }
    return cubic_of(b.at(s.whole - 1), b.at(s.whole), b.at(s.whole + 1), b.at(s.whole + 2), s.fraction);
}

inline float linear(const HistoryBuffer& b, Split s) noexcept {
    float a = 0.0f;
    float z = 0.0f;
    if (const float* p = b.stretch(s.whole, 2)) {
        a = p[1];
        z = p[0];
    } else {
        a = b.at(s.whole);
        z = b.at(s.whole + 1);
    }
    return linear_of(a, z, s.fraction);
}

}  // namespace history_detail

// Four-point Catmull-Rom read; callers keep 2 <= delay and delay + 2 below the capacity.
inline float history_read_interpolated(const HistoryBuffer& buffer, double delay) noexcept {
    return history_detail::cubic(buffer, history_detail::split_delay(delay));
}
// Two-point read; callers keep 1 <= delay and delay + 1 below the capacity.
inline float history_read_linear(const HistoryBuffer& buffer, double delay) noexcept {
    return history_detail::linear(buffer, history_detail::split_delay(delay));
}
// The same reads as above made `pending` pushes early: the value the read
// at `delay` gives once `pending` more samples are pushed. A read reaching
// one of those samples stops the process.
inline float history_read_interpolated_ahead(const HistoryBuffer& buffer, double delay,
                                             std::uint64_t pending) noexcept {
    history_detail::Split s = history_detail::split_delay(delay);
    check(s.whole >= pending + 2, "history read ahead of its line's pending samples");
    s.whole -= pending;
    return history_detail::cubic(buffer, s);
}
inline float history_read_linear_ahead(const HistoryBuffer& buffer, double delay, std::uint64_t pending) noexcept {
    history_detail::Split s = history_detail::split_delay(delay);
    check(s.whole >= pending + 1, "history read ahead of its line's pending samples");
    s.whole -= pending;
    return history_detail::linear(buffer, s);
}
// The reads at one `delay` made 0, 1, .. out.size() - 1 pushes early, into
// `out` in that order: the values of the calls above, straight from the line
// when the stretch does not wrap.
inline void history_read_interpolated_ahead_run(const HistoryBuffer& buffer, double delay,
                                                std::span<float> out) noexcept {
    const history_detail::Split s = history_detail::split_delay(delay);
    const std::uint64_t n = out.size();
    check(n == 0 || s.whole >= n + 1, "history read ahead of its line's pending samples");
    const float* q = n == 0 ? nullptr : buffer.stretch(s.whole - n, n + 3);
    if (q == nullptr) {
        for (std::uint64_t j = 0; j < n; ++j) out[j] = history_read_interpolated_ahead(buffer, delay, j);
        return;
    }
    for (std::uint64_t j = 0; j < n; ++j)
        out[j] = history_detail::cubic_of(q[j + 3], q[j + 2], q[j + 1], q[j], s.fraction);
}
inline void history_read_linear_ahead_run(const HistoryBuffer& buffer, double delay, std::span<float> out) noexcept {
    const history_detail::Split s = history_detail::split_delay(delay);
    const std::uint64_t n = out.size();
    check(n == 0 || s.whole >= n, "history read ahead of its line's pending samples");
    const float* q = n == 0 ? nullptr : buffer.stretch(s.whole - (n - 1), n + 1);
    if (q == nullptr) {
        for (std::uint64_t j = 0; j < n; ++j) out[j] = history_read_linear_ahead(buffer, delay, j);
        return;
    }
    for (std::uint64_t j = 0; j < n; ++j) out[j] = history_detail::linear_of(q[j + 1], q[j], s.fraction);
}
// The whole-sample read `delay` frames back made `pending` pushes early; a
// read reaching one of those samples stops the process.
inline float history_at_ahead(const HistoryBuffer& buffer, std::uint64_t delay, std::uint64_t pending) noexcept {
    check(delay >= pending + 1, "history read ahead of its line's pending samples");
    return buffer.at(delay - pending);
}
// The reads above at one `delay` made 0, 1, .. out.size() - 1 pushes early, into `out` in that order.
inline void history_at_ahead_run(const HistoryBuffer& buffer, std::uint64_t delay, std::span<float> out) noexcept {
    const std::uint64_t n = out.size();
    check(n == 0 || delay >= n, "history read ahead of its line's pending samples");
    if (n == 0) return;
    if (const float* q = buffer.stretch(delay - (n - 1), n)) {
        std::copy_n(q, n, out.begin());
        return;
    }
    // Reads past the line stop in at().
    if (delay > buffer.capacity()) {
        for (std::uint64_t j = 0; j < n; ++j) out[j] = buffer.at(delay - j);
        return;
    }
    // A stretch across the line's end: its two pieces.
    const std::span<const float> all = buffer.samples();
    const std::uint64_t start = buffer.stretch_start(delay - (n - 1), n);
    const std::uint64_t first = all.size() - start;
    std::copy_n(all.data() + start, first, out.begin());
    std::copy_n(all.data(), n - first, out.begin() + static_cast<std::ptrdiff_t>(first));
}

namespace history_detail {

// Four lanes of a scalar read, one by one.
template <float (*Read)(const HistoryBuffer&, double, std::uint64_t) noexcept>
inline void scalar_lanes(const HistoryBuffer* const* lines, const double* delays, std::uint64_t pending,
                         float* out) noexcept {
    for (std::size_t k = 0; k < 4; ++k) out[k] = Read(*lines[k], delays[k], pending);
}

#if defined(__SSE2__)
// Four delays in two pairs split as split_delay splits them, when each lies
// in [1, 2^31): the whole parts into `whole`'s lanes, the fractions into
// `fraction`; else false.
[[gnu::always_inline]] inline bool split_lanes(__m128d d01, __m128d d23, __m128i& whole, Lanes4f& fraction) noexcept {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d top = _mm_set1_pd(2147483648.0);
    const int inside = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(d01, one), _mm_cmplt_pd(d01, top))) &
                       _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(d23, one), _mm_cmplt_pd(d23, top)));
    if (inside != 3) return false;
    const __m128i w01 = _mm_cvttpd_epi32(d01);
    const __m128i w23 = _mm_cvttpd_epi32(d23);
    whole = _mm_unpacklo_epi64(w01, w23);
    const __m128 f01 = _mm_cvtpd_ps(_mm_sub_pd(d01, _mm_cvtepi32_pd(w01)));
    const __m128 f23 = _mm_cvtpd_ps(_mm_sub_pd(d23, _mm_cvtepi32_pd(w23)));
    fraction = reinterpret_cast<Lanes4f>(_mm_movelh_ps(f01, f23));
    return true;
}

// Four delays split as split_delay splits them, when each lies in [1, 2^31)
// (there the truncation to 32 bits is the whole part): the whole parts into
// `whole`, the fractions into `fraction`; else false.
inline bool split_lanes(const double* delays, std::int32_t* whole, Lanes4f& fraction) noexcept {
    // Callers have just stored the delays one by one: a load of each takes it
    // from its store, where one load of two would wait for both to retire.
    // The empty statements keep the compiler from merging the loads.
    __m128d d01 = _mm_load_sd(delays);
    __m128d d23 = _mm_load_sd(delays + 2);
    __asm__("" : "+x"(d01), "+x"(d23));
    d01 = _mm_loadh_pd(d01, delays + 1);
    d23 = _mm_loadh_pd(d23, delays + 3);
    __m128i parts;
    if (!split_lanes(d01, d23, parts, fraction)) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(whole), parts);
    return true;
}

// The four samples of a cubic read at whole part `e`, oldest first.
inline __m128 cubic_samples(const HistoryBuffer& b, std::uint64_t e) noexcept {
    if (const float* p = b.stretch(e - 1, 4)) return _mm_loadu_ps(p);
    return _mm_setr_ps(b.at(e + 2), b.at(e + 1), b.at(e), b.at(e - 1));
}

// The two samples of a linear read at whole part `e`, oldest first, in the low lanes.
inline __m128 linear_samples(const HistoryBuffer& b, std::uint64_t e) noexcept {
    if (const float* p = b.stretch(e, 2)) return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_setr_ps(b.at(e + 1), b.at(e), 0.0f, 0.0f);
}

// Four lanes of the read of `Points` samples (4: history_read_interpolated_ahead,
// 2: history_read_linear_ahead): the delays split at once, each lane's
// samples gathered into its row, oldest first, then the formula in lanes.
// Inline where the reads are made: out of line, the call and the trip of the
// delays through memory cost about as much as the reads.
template <std::size_t Points>
[[gnu::always_inline]] inline void read_lanes(const HistoryBuffer* const* lines, const double* delays,
                                              std::uint64_t pending, float* out) noexcept {
    alignas(16) std::int32_t whole[4];
    Lanes4f t;
    if (!split_lanes(delays, whole, t)) {
        constexpr auto scalar = Points == 4 ? &history_read_interpolated_ahead : &history_read_linear_ahead;
        scalar_lanes<scalar>(lines, delays, pending, out);
        return;
    }
    __m128 v[4];
    // Unrolled, so the rows stay in registers.
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) {
        const auto w = static_cast<std::uint64_t>(whole[k]);
        check(w >= pending + Points / 2, "history read ahead of its line's pending samples");
        v[k] = Points == 4 ? cubic_samples(*lines[k], w - pending) : linear_samples(*lines[k], w - pending);
    }
    const auto lane = [](__m128 x) { return reinterpret_cast<Lanes4f>(x); };
    Lanes4f r;
    if constexpr (Points == 4) {
        // Rows of (y2, y1, y0, y-1) per lane become one row per point.
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        r = cubic_of(lane(v[3]), lane(v[2]), lane(v[1]), lane(v[0]), t);
    } else {
        // Rows of (y1, y0) per lane become one row per point.
        const __m128 z01a01 = _mm_unpacklo_ps(v[0], v[1]);
        const __m128 z23a23 = _mm_unpacklo_ps(v[2], v[3]);
        r = linear_of(lane(_mm_movehl_ps(z23a23, z01a01)), lane(_mm_movelh_ps(z01a01, z23a23)), t);
    }
    _mm_storeu_ps(out, reinterpret_cast<__m128>(r));
}

#else
template <std::size_t Points>
inline void read_lanes(const HistoryBuffer* const* lines, const double* delays, std::uint64_t pending,
                       float* out) noexcept {
    constexpr auto scalar = Points == 4 ? &history_read_interpolated_ahead : &history_read_linear_ahead;
    scalar_lanes<scalar>(lines, delays, pending, out);
}
#endif

template <std::size_t Points, std::size_t N>
inline void reads_in_lanes(const std::array<const HistoryBuffer*, N>& lines, const std::array<double, N>& delays,
                           std::uint64_t pending, std::array<float, N>& out) noexcept {
    static_assert(N % 4 == 0);
    for (std::size_t k = 0; k < N; k += 4)
        read_lanes<Points>(lines.data() + k, delays.data() + k, pending, out.data() + k);
}

}  // namespace history_detail

// The reads of lane k, history_read_interpolated_ahead(*lines[k], delays[k],
// pending), for N lanes at once (N a multiple of 4), with their bits.
template <std::size_t N>
inline void history_read_interpolated_lanes(const std::array<const HistoryBuffer*, N>& lines,
                                            const std::array<double, N>& delays, std::uint64_t pending,
                                            std::array<float, N>& out) noexcept {
    history_detail::reads_in_lanes<4>(lines, delays, pending, out);
}
// The same for history_read_linear_ahead.
template <std::size_t N>
inline void history_read_linear_lanes(const std::array<const HistoryBuffer*, N>& lines,
                                      const std::array<double, N>& delays, std::uint64_t pending,
                                      std::array<float, N>& out) noexcept {
    history_detail::reads_in_lanes<2>(lines, delays, pending, out);
}

// A linear read in which delays below one frame lean toward the not yet stored `input`.
float history_read_with_input(const HistoryBuffer& buffer, float input, double delay) noexcept;
// (cubic, linear) at `base` plus `offset` clamped so the delay stays in
// [2, 2 base - 2]; a base below 2 stops the process.
std::pair<float, float> history_read_modulated(const HistoryBuffer& buffer, double base, double offset) noexcept;

// +0 for a subnormal, anything else unchanged.
inline float flush_subnormal(float value) noexcept {
    const auto bits = orrin::bit_cast<std::uint32_t>(value);
    const bool subnormal = (bits & 0x7F80'0000u) == 0 && (bits & 0x007F'FFFFu) != 0;
    return subnormal ? 0.0f : value;
}

// The planned sizing of a group of 2, 4, 6 or 8 lines.
struct HistoryLine {
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const HistoryLine&, const HistoryLine&) = default;
};

struct HistoryLayout {
    std::array<HistoryLine, 8> lines{};
    std::uint8_t count = 0;
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;

    std::span<const HistoryLine> view() const noexcept { return std::span(lines).first(count); }
    friend bool operator==(const HistoryLayout&, const HistoryLayout&) = default;
};

// Per line ceil(ms x rate x 0.001) + 3 samples of 4 bytes; a line of 2^61
// samples or more, or an overflowing total, is CapacityOverflow, and a line
// count other than 2, 4, 6 or 8 InvalidShape.
Result<HistoryLayout, StorageLayoutError> history_layout(std::span<const double> durations_ms, double sample_rate);

// The lines of `layout`, zero-filled, in line order.
std::vector<HistoryBuffer> allocate_history_lines(const HistoryLayout& layout);

// A crossfade step: the two values being blended and the weight of `to`.
template <class V>
struct FadePoint {
    V from{};
    V to{};
    float weight = 1.0f;
};

// A fade between two values of a read position over `length` frames along
// the smoothstep curve. Seed it idle (`seeded`) so no fade from 0 occurs; a
// new target while running is taken only after the fade ends.
template <class V>
struct BasicCrossfade {
    V from{};
    V to{};
    std::uint64_t progress = 0;  // equal to `length` when idle
    std::uint64_t length = 0;

    static BasicCrossfade seeded(V value, std::uint64_t frames) noexcept { return {value, value, frames, frames}; }

    FadePoint<V> step(V target) noexcept {
        std::uint64_t c = progress;
        if (progress >= length) {
            if (target == to) return {target, target, 1.0f};
            if (length == 0) {
                from = to = target;  // no fade to run: jump
                return {target, target, 1.0f};
            }
            from = to;
            to = target;
            progress = 0;
            c = 0;
        }
        ++progress;
        const float u = static_cast<float>(c) / static_cast<float>(length);
        return {from, to, (3.0f - 2.0f * u) * u * u};
    }
};

using DelayCrossfade = BasicCrossfade<double>;
using DelayPairCrossfade = BasicCrossfade<std::array<double, 2>>;
using TapCrossfade = BasicCrossfade<std::uint64_t>;
using CrossfadePoint = FadePoint<double>;

// 24 ms at `sample_rate`, rounded half away from zero; 0 for a negative or NaN rate.
std::uint64_t crossfade_frames(double sample_rate) noexcept;

// The cubic read blending the two delays of `point`.
inline float read_crossfaded(const CrossfadePoint& point, const HistoryBuffer& buffer) noexcept {
    if (point.weight == 1.0f) return history_read_interpolated(buffer, point.to);
    const float r0 = history_read_interpolated(buffer, point.from);
    const float r1 = history_read_interpolated(buffer, point.to);
    return history_detail::linear_of(r0, r1, point.weight);
}

void clear_histories(std::initializer_list<std::span<HistoryBuffer>> groups) noexcept;
bool histories_silent(std::initializer_list<std::span<const HistoryBuffer>> groups) noexcept;
// Every value equals 0; a NaN is not silent.
bool states_silent(std::initializer_list<std::span<const float>> states) noexcept;

}  // namespace orrin::fx
