/*
 * Reads a ladder response at a cutoff slope between 6 and 24 dB by interpolating linearly between
 * the four values of a low-pass or high-pass row.
 */
#include "orrin/filter/ladder/response.hpp"

#include "sanitize.hpp"

#include <cmath>

namespace orrin::filter {

namespace {

template <class T>
T blend(const std::array<T, 4>& row, T slope_db) noexcept {
    // Maps 6, 12, 18 and 24 dB to t = 0, 1, 2 and 3; 15 dB gives 1.5, halfway between row[1] and
    // row[2].
    const T t = detail::clamp_or_default(slope_db, T(24), T(6), T(24)) / T(6) - T(1);
    const auto i = static_cast<std::size_t>(std::floor(t));
    check(i <= 3, "assertion failed: slope order index in range");
    // At 24 dB i is 3; the min keeps the upper neighbour at row[3] instead of reading past the
    // end.
    return row[i] + (row[std::min<std::size_t>(i, 2) + 1] - row[i]) * (t - T(i));
}

void check_row(std::size_t row) noexcept {
    check(row == kLadderLowPassRow || row == kLadderHighPassRow,
          "assertion failed: slope response needs the low-pass or high-pass row");
}

}  // namespace

float ladder_slope_response(const LadderResponse& response, std::size_t row, float slope_db) noexcept {
    check_row(row);
    return blend(response.rows[row], slope_db);
}

double ladder_slope_response_binary64(const LadderResponse64& response, std::size_t row, double slope_db) noexcept {
    check_row(row);
    return blend(response.rows[row], slope_db);
}

}  // namespace orrin::filter
