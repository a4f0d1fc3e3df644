// Step coefficients of an exponential curve of n samples: a position y that
// starts at 0 and steps y ← a·y + b reaches 1 after n steps.
#pragma once

#include <cstdint>

namespace orrin::synth {

struct CurveSteps {
    double a = 0.0;
    double b = 1.0;
};

// n = 0 counts as 1; curvature 0 gives (0, 1/n); otherwise
// (expm1(c/n), expm1(c/n) / expm1(c)) with c widened to binary64.
CurveSteps exponential_curve_steps(std::uint64_t samples, float curvature) noexcept;

}  // namespace orrin::synth
