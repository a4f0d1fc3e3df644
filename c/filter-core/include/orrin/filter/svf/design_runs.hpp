// Runs of the state-variable design's retunings.
#pragma once

#include <cstddef>

#include "orrin/filter/svf/design.hpp"

namespace orrin::filter {

// set_cutoff_resonance(cutoff_hz[i], resonance) for i in [0, n) in order, the
// design as those calls leave it, and each call's a1, a2 and a3 in a1[i],
// a2[i] and a3[i]: the same bits, the tangents two at a time in lanes.
void svf_cutoff_resonance_run(SvfDesign& design, const float* cutoff_hz, float resonance, std::size_t n, float* a1,
                              float* a2, float* a3) noexcept;

}  // namespace orrin::filter
