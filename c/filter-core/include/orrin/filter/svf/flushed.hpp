// The binary64 state-variable filter tick whose integrators flush subnormals
// to 0, so a decaying tail never falls into slow subnormal arithmetic.
#pragma once

#include <cmath>

#include "orrin/filter/svf/design.hpp"

namespace orrin::filter {

// +0 for a subnormal binary64, anything else unchanged.
inline double flush_subnormal64(double value) noexcept { return std::fpclassify(value) == FP_SUBNORMAL ? 0.0 : value; }

// One tick of `d` whose new integrator states are flushed.
inline SvfOutputs64 svf_tick_flushed(SvfDesign64& d, double x) noexcept {
    const SvfOutputs64 out = d.tick(x);
    d.ic1eq = flush_subnormal64(d.ic1eq);
    d.ic2eq = flush_subnormal64(d.ic2eq);
    return out;
}

}  // namespace orrin::filter
