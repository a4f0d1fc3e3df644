// The ladder's slope response: a blend of a four-entry response row (low pass
// or high pass) between 6, 12, 18 and 24 dB per octave. Inline: a voice calls
// it once a sample.
#pragma once

#include "orrin/base/assert.hpp"
#include "orrin/filter/ladder/core.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace orrin::filter {

namespace detail {

inline void check_slope_row(std::size_t row) noexcept {
    check(row == kLadderLowPassRow || row == kLadderHighPassRow,
          "assertion failed: slope response needs the low-pass or high-pass row");
}

}  // namespace detail

// Where a slope falls between the row's entries: entry `at` blended towards
// `next` by `fraction`. Worked out once for a slope that holds.
template <class T>
struct LadderSlopeTap {
    std::size_t at = 0;
    std::size_t next = 1;
    T fraction = T(0);
};

template <class T>
LadderSlopeTap<T> ladder_slope_tap(T slope_db) noexcept {
    const T t = std::clamp(std::isfinite(slope_db) ? slope_db : T(24), T(6), T(24)) / T(6) - T(1);
    // t is 0..3, where truncation is floor (a libm call on the baseline);
    // through int, as an unsigned 64-bit conversion takes a branch and a
    // fix-up on the baseline.
    const auto i = static_cast<std::size_t>(static_cast<int>(t));
    check(i <= 3, "assertion failed: slope order index in range");
    return {i, std::min<std::size_t>(i, 2) + 1, t - T(i)};
}

template <class T>
T ladder_slope_blend(const std::array<T, 4>& row, const LadderSlopeTap<T>& tap) noexcept {
    return row[tap.at] + (row[tap.next] - row[tap.at]) * tap.fraction;
}

namespace detail {

template <class T>
T ladder_slope_blend(const std::array<T, 4>& row, T slope_db) noexcept {
    return filter::ladder_slope_blend(row, ladder_slope_tap(slope_db));
}

}  // namespace detail

// Slope in dB per octave: non-finite means 24, clamped to 6..24. The row must
// be the low-pass or the high-pass row.
inline float ladder_slope_response(const LadderResponse& response, std::size_t row, float slope_db) noexcept {
    detail::check_slope_row(row);
    return detail::ladder_slope_blend(response.rows[row], slope_db);
}
inline double ladder_slope_response_binary64(const LadderResponse64& response, std::size_t row,
                                             double slope_db) noexcept {
    detail::check_slope_row(row);
    return detail::ladder_slope_blend(response.rows[row], slope_db);
}

}  // namespace orrin::filter
