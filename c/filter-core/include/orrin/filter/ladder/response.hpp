// The ladder's slope response: a blend of a four-entry response row (low pass
// or high pass) between 6, 12, 18 and 24 dB per octave.
#pragma once

#include "orrin/filter/ladder/core.hpp"

#include <cstddef>

namespace orrin::filter {

// Slope in dB per octave: non-finite means 24, clamped to 6..24. The row must
// be the low-pass or the high-pass row.
float ladder_slope_response(const LadderResponse& response, std::size_t row, float slope_db) noexcept;
double ladder_slope_response_binary64(const LadderResponse64& response, std::size_t row, double slope_db) noexcept;

}  // namespace orrin::filter
