/*
 * Returns a pair of interval ends unchanged after checking that both are finite and in order;
 * equal ends are allowed.
 */
#include "orrin/synth/phase_reconstruction/trajectory/polynomial/midpoint/endpoints.hpp"

#include "orrin/base/assert.hpp"

#include <cmath>

namespace orrin::synth {

std::pair<double, double> checked_interval_pair(double lower, double upper) noexcept {
    check(std::isfinite(lower) && std::isfinite(upper) && lower <= upper,
          "fixed midpoint basis has finite ordered endpoints");
    return {lower, upper};
}

}  // namespace orrin::synth
