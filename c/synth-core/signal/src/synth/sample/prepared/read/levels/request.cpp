/*
 * Turns a step size into a blend weight from 0 to 1 for one lane's level, using a table of step
 * limits per level. The eight-lane and four-lane overloads check the lane index, then hand that
 * lane's level and step to one scalar helper.
 */
#include "orrin/synth/sample/prepared/read/levels/request.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

double level_weight(std::span<const double> limits, std::uint32_t level, double step) noexcept {
    if (level >= limits.size()) {
        return 0.0;
    }
    const double upper = limits[level];
    // Level 0 has no entry before it, so its span starts at 1.0. With limits {2, 4}, level 1 and
    // step 3, the weight is (3 - 2) / (4 - 2) = 0.5.
    const double lower = level == 0 ? 1.0 : limits[level - 1];
    const double r = (step - lower) / (upper - lower);
    // Written so that NaN falls to 0.
    return r > 0.0 ? (r < 1.0 ? r : 1.0) : 0.0;
}

}  // namespace

double sample_level_weight(std::span<const double> step_limits, const std::array<std::uint32_t, 8>& levels,
                           const std::array<double, 8>& steps, std::size_t lane) noexcept {
    check(lane < 8, "sample level lane is below 8");
    return level_weight(step_limits, levels[lane], steps[lane]);
}

double sample_level_weight(std::span<const double> step_limits, const std::array<std::uint32_t, 4>& levels,
                           const std::array<double, 4>& steps, std::size_t lane) noexcept {
    check(lane < 4, "sample level lane is below 4");
    return level_weight(step_limits, levels[lane], steps[lane]);
}

}  // namespace orrin::synth
