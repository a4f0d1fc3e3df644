// Small pieces the studio delays and rooms share: the input-ducking follower,
// the mid/side width step, and the sizing checks of the history lines a state
// owns.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <span>
#include <utility>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/fx/graph/storage.hpp"
#include "orrin/fx/history/history.hpp"
#include "shared/studio_helpers.hpp"

namespace orrin::fx::delay_room {

// Every value pushed into a line and every stored state goes through this
// instead of flush_subnormal alone: once a decaying tail falls below about
// 1e-30, its products with interpolation fractions and coefficients turn
// subnormal and cost many times a normal operation, for seconds. Flushing the
// last 300 dB below full scale keeps the frame cost flat and changes nothing audible.
inline constexpr float kTailFloor = 1e-30f;
// Every subnormal lies below the floor, so the one comparison also flushes those (to +0, as
// flush_subnormal does); NaN and larger values pass unchanged.
inline float flush_tail(float value) noexcept { return std::fabs(value) < kTailFloor ? 0.0f : value; }
// The same in four lanes: the magnitude's comparison clears the small lanes' bits.
// In the float unit's and, compare and and-not: on a recurrence's chain its
// result feeds the next subtraction without a move between the integer and float units.
inline history_detail::Lanes4f flush_tail(history_detail::Lanes4f value) noexcept {
#if defined(__SSE2__)
    const auto v = reinterpret_cast<__m128>(value);
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return reinterpret_cast<history_detail::Lanes4f>(
        _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kTailFloor)), v));
#else
    using Bits = std::int32_t __attribute__((vector_size(16)));
    const auto bits = reinterpret_cast<Bits>(value);
    const auto magnitude = reinterpret_cast<history_detail::Lanes4f>(bits & 0x7FFFFFFF);
    return reinterpret_cast<history_detail::Lanes4f>(bits & ~(magnitude < kTailFloor));
#endif
}

// The one-pole coefficient of a low cut at `hz` (0 for 0 Hz, which disables it).
inline float low_cut_coefficient(double hz, double rate) noexcept {
    return static_cast<float>(1.0 - math::exp(-2.0 * std::numbers::pi * hz / rate));
}

// How much a full ducking envelope adds to the divisor of the wet gain.
inline float duck_amount(double duck_db) noexcept { return static_cast<float>(math::pow(10.0, duck_db / 20.0) - 1.0); }

// The louder channel's magnitude (a NaN left level takes the right one).
inline float input_level(float left, float right) noexcept { return std::fmax(std::fabs(left), std::fabs(right)); }

// One step of a follower rising with `attack` and falling with `release`.
inline float follow_envelope(float envelope, float level, float attack, float release) noexcept {
    const float k = level > envelope ? attack : release;
    return flush_tail(envelope + (level - envelope) * k);
}

// Mid/side width: 0 mono, 1 unchanged, 2 twice the side.
template <class F>
inline void apply_width(F& left, F& right, float width) noexcept {
    const F mid = (left + right) * 0.5f;
    const F side = (left - right) * 0.5f * width;
    left = mid + side;
    right = mid - side;
}

// Whether lines, taken in order over the groups, have exactly the planned capacities.
inline bool lines_match(std::initializer_list<std::span<const HistoryBuffer>> groups,
                        std::span<const HistoryLine> planned) noexcept {
    std::size_t k = 0;
    for (const std::span<const HistoryBuffer> group : groups) {
        for (const HistoryBuffer& line : group) {
            if (k >= planned.size() || line.capacity() != planned[k].samples) return false;
            ++k;
        }
    }
    return k == planned.size();
}

// Whether `shape` is the single-copy lines shape of `kind` at `rate` with exactly these lines.
inline bool lines_shape_matches(const StorageShape& shape, StudioKind kind, double rate,
                                std::span<const HistoryBuffer> lines) noexcept {
    const auto* planned = std::get_if<LinesShape>(&shape);
    return planned != nullptr && planned->studio == kind && planned->copies == 1 && planned->sample_rate == rate &&
           lines_match({lines}, planned->layout.view());
}

// A state record of `record_bytes` and the lines it owns, one allocation each.
inline dsp::StorageSize record_with_lines(std::uint64_t record_bytes,
                                          std::initializer_list<std::span<const HistoryBuffer>> groups) noexcept {
    dsp::StorageSize total = dsp::StorageSize::of_record(record_bytes);
    for (const std::span<const HistoryBuffer> group : groups) {
        for (const HistoryBuffer& line : group) {
            const dsp::StorageSize buffer = dsp::StorageSize::of_buffer(line.capacity() * sizeof(float));
            total.bytes += buffer.bytes;
            total.allocations += buffer.allocations;
        }
    }
    return total;
}

// Moves freshly allocated lines of `layout`, from `first` on, into `lines`.
template <std::size_t N>
void take_lines(std::array<HistoryBuffer, N>& lines, std::span<HistoryBuffer> allocated, std::size_t first) noexcept {
    for (std::size_t k = 0; k < N; ++k) lines[k] = std::move(allocated[first + k]);
}

// A control value that is not a number counts as changed.
inline bool changed(double stored, double value) noexcept { return !(stored == value); }

// Non-finite audio counts as silence.
inline float finite_or_zero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

}  // namespace orrin::fx::delay_room
