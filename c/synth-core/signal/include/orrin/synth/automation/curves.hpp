// Step coefficients of a normalised exponential ramp, shared by the contour
// and segment-envelope generators.
#pragma once

#include <cstdint>

namespace orrin::synth {

// The ramp y(0) = 0, y(k+1) = y(k) + growth·y(k) + offset reaches 1 after n
// steps with y(k) = expm1(c·k/n) / expm1(c): curvature c bends it, c = 0 is
// the straight ramp (growth 0, offset 1/n). n = 0 counts as one step.
struct CurveSteps {
    double growth = 0.0;
    double offset = 0.0;
    friend bool operator==(const CurveSteps&, const CurveSteps&) = default;
};

CurveSteps exponential_curve_steps(std::uint64_t steps, float curvature) noexcept;

}  // namespace orrin::synth
