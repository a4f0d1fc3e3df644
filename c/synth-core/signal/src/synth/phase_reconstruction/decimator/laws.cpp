/*
 * Builds the tap tables for the decimator as Kaiser-windowed sinc values and scales them so that a
 * constant input passes at unit gain, up to rounding. Only one side of each symmetric filter is
 * stored, outermost tap first.
 */
#include "orrin/synth/phase_reconstruction/decimator/laws.hpp"

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/phase_reconstruction/kernel/mode.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

// I0 by its power series in q = (x / 2)^2, to double precision or 63 terms.
double bessel_i0_series(double q) noexcept {
    double term = 1.0;
    double sum = 1.0;
    for (int i = 1; i <= 63; ++i) {
        // Each term follows from the last by q / i^2, so no factorial is formed.
        term = (q / static_cast<double>(i * i)) * term;
        sum = sum + term;
        if (term < sum * 2.220446049250313e-16) {
            break;
        }
    }
    return sum;
}

// The Kaiser window with beta 10 at r in [-1, 1].
double kaiser(double r) noexcept {
    // Rounding could make 1 - r * r slightly negative at the ends; the max keeps the square root
    // real.
    const double x = std::sqrt(std::max(1.0 - r * r, 0.0)) * 10.0;
    return bessel_i0_series(x * x * 0.25) / bessel_i0_series(25.0);
}

}  // namespace

DecimatorLaw build_decimator_law() noexcept {
    DecimatorLaw law;
    std::array<double, 16> raw{};
    double s = 0.0;
    for (int j = 0; j < 16; ++j) {
        // Offsets are the odd numbers -31 to -1, so the sinc never divides by zero.
        const double n = 2.0 * j - 31.0;
        raw[j] = kaiser(n * 0.03125) * (math::sin(n * 1.5707963267948966) / (n * 3.141592653589793));
        s = s + raw[j];
    }
    for (int j = 0; j < 16; ++j) {
        // Each tap serves two values, so a side sum of 0.25 gives 0.5, and the centre's 0.5
        // completes the gain of 1.
        law.halfband[j] = raw[j] * (0.25 / s);
    }
    std::array<double, 65> w{};
    double side = 0.0;
    for (int j = 0; j <= 64; ++j) {
        const double n = static_cast<double>(j) - 64.0;
        // At offset 0 the quotient would be 0 / 0, so its limit 1.36659280431156 / pi = 0.435 is
        // used.
        const double ideal = j == 64 ? 0.435 : math::sin(n * 1.36659280431156) / (n * 3.141592653589793);
        w[j] = ideal * kaiser(n * 0.015625);
        if (j < 64) {
            side = side + w[j];
        }
    }
    const double total = side * 2.0 + w[64];
    for (int j = 0; j <= 64; ++j) {
        law.final_return[j] = w[j] / total;
    }
    law.mode = point_kernel_mode();
    law.wide_intervals = dsp::packed_level() != 0 ? 1 : 0;
    return law;
}

}  // namespace orrin::synth
