// The endpoint check of the fixed midpoint basis of a trajectory polynomial.
#pragma once

#include <utility>

namespace orrin::synth {

// (lower, upper) when both are finite and lower <= upper; anything else is a
// broken invariant of the basis and stops the process.
std::pair<double, double> checked_interval_pair(double lower, double upper) noexcept;

}  // namespace orrin::synth
