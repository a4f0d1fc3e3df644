#include "ladder/solver.hpp"

#include "ladder/newton.hpp"
#include "sanitize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::filter::detail {

namespace {

constexpr double kTiny = 1e-30;

void count(std::uint64_t& counter) noexcept {
    if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

}  // namespace

LadderSolution solve_ladder_linear(const LadderLoop& loop, double x, LadderNumerics numerics) noexcept {
    const double one_plus_g = 1.0 + loop.g;
    const double big_g = loop.g / one_plus_g;
    std::array<double, 4> t{};
    for (std::size_t i = 0; i < 4; ++i) t[i] = loop.s[i] / one_plus_g;
    const double sum = big_g * (big_g * (big_g * t[0] + t[1]) + t[2]) + t[3];
    const double g2 = big_g * big_g;
    const double u = (x - loop.k * sum) / (1.0 + loop.k * (g2 * g2));

    LadderSolution solution;
    solution.y[0] = big_g * u + t[0];
    for (std::size_t i = 1; i < 4; ++i) solution.y[i] = big_g * solution.y[i - 1] + t[i];
    const Evaluation ev = evaluate<lanes::Scalar>(loop, x, solution.y, numerics);
    solution.residual = ev.max_abs;
    solution.iterations = 0;
    solution.converged = ev.norm <= tolerance(loop, numerics);
    return solution;
}

void ladder_stage_update(double& y, double& s, std::uint64_t& guards, LadderNumerics numerics) noexcept {
    const double next = 2.0 * y - s;
    if (numerics == LadderNumerics::Binary64) {
        if (!std::isfinite(y)) {
            count(guards);
            y = 0.0;
        } else {
            if (!std::isfinite(next) || std::fabs(next) > kSignalLimit || std::fabs(y) > kSignalLimit) {
                count(guards);
            }
            y = std::clamp(y, -kSignalLimit, kSignalLimit);
        }
        s = std::isfinite(next) ? std::clamp(next, -kSignalLimit, kSignalLimit) : 0.0;
        return;
    }
    if (!std::isfinite(y) || !std::isfinite(next) || std::fabs(y) > kSignalLimit || std::fabs(next) > kSignalLimit) {
        count(guards);
    }
    y = (!std::isfinite(y) || std::fabs(y) < kTiny) ? 0.0 : std::clamp(y, -kSignalLimit, kSignalLimit);
    s = (!std::isfinite(next) || std::fabs(next) < kTiny) ? 0.0 : std::clamp(next, -kSignalLimit, kSignalLimit);
}

}  // namespace orrin::filter::detail
