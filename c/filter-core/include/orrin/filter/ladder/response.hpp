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

template <class T>
T ladder_slope_blend(const std::array<T, 4>& row, T slope_db) noexcept {
    const T t = std::clamp(std::isfinite(slope_db) ? slope_db : T(24), T(6), T(24)) / T(6) - T(1);
    // t is 0..3, where truncation is floor (a libm call on the baseline).
    const auto i = static_cast<std::size_t>(t);
    check(i <= 3, "assertion failed: slope order index in range");
    return row[i] + (row[std::min<std::size_t>(i, 2) + 1] - row[i]) * (t - T(i));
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
