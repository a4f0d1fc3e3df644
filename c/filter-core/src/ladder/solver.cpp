/*
 * Solves the ladder's feedback loop directly when it has no saturation, then evaluates the loop
 * equations at the result, so the residual and convergence flag are measured, not assumed.
 */
#include "ladder/solver.hpp"

#include "ladder/newton.hpp"
#include "sanitize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::filter::detail {

LadderSolution solve_ladder_linear(const LadderLoop& loop, double x, LadderNumerics numerics) noexcept {
    const double one_plus_g = 1.0 + loop.g;
    const double big_g = loop.g / one_plus_g;
    std::array<double, 4> t{};
    for (std::size_t i = 0; i < 4; ++i) t[i] = loop.s[i] / one_plus_g;
    // The last stage's output for u = 0. Each stage is y = G * previous + t, so y[3] = G^4 * u +
    // sum; putting that into u = x - k * y[3] gives the division below.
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

}  // namespace orrin::filter::detail
