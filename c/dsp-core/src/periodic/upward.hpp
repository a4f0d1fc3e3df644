// Upward-rounded scalar steps for a-priori bounds of non-negative quantities:
// exact zeros pass through without a step, so a bound that is zero stays zero.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp::upward {

// up(a * b); 0 without a step when either factor is 0.
inline double mul(double a, double b) noexcept {
    if (a == 0.0 || b == 0.0) {
        return 0.0;
    }
    return step_up(a * b);
}

// up(a + b); the other term unchanged when one term is 0.
inline double add(double a, double b) noexcept {
    if (a == 0.0) {
        return b;
    }
    if (b == 0.0) {
        return a;
    }
    return step_up(a + b);
}

}  // namespace orrin::dsp::upward
