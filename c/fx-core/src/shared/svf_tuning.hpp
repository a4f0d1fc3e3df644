// One state-variable design's tuning handed to another of the same rate.
#pragma once

#include "orrin/filter/svf/design.hpp"

namespace orrin::fx {

// `tuned`'s retune result for `d`, whose rate it shares: a design's cutoff and
// damping fix its other coefficients, so set_cutoff_q with the values `tuned`
// just took would leave `d` with exactly these.
inline void take_tuning(filter::SvfDesign64& d, const filter::SvfDesign64& tuned) noexcept {
    d.cutoff = tuned.cutoff;
    d.k = tuned.k;
    d.g = tuned.g;
    d.a1 = tuned.a1;
    d.a2 = tuned.a2;
    d.a3 = tuned.a3;
}

}  // namespace orrin::fx
