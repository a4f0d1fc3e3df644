#include "orrin/filter/ramp/parameter_ramp.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::filter {

ParameterRamp parameter_ramp_coefficient(double value, double ms, double rate) noexcept {
    double coefficient = 1.0;
    if (std::isfinite(ms) && std::isfinite(rate)) {
        const double n = std::max(rate, 1.0) * std::max(ms, 0.0) * 0.001;
        if (std::isfinite(n) && n > 2.220446049250313e-16) coefficient = -std::expm1(-1.0 / n);
    }
    const double v = std::isfinite(value) ? value : 0.0;
    return {v, v, coefficient};
}

}  // namespace orrin::filter
