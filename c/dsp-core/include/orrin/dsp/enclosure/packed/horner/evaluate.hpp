// Lane-wise interval Horner steps (see enclosure/packed.hpp for the packed flag
// and the scalar/vector contract).
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

#include <cstdint>
#include <span>

namespace orrin::dsp {

// acc[i] <- acc[i] * x + c[i]. An exactly zero x copies c into acc; exactly zero
// products and coefficients are skipped rather than added.
void horner_step(std::uint8_t packed, std::span<const RoundedInterval> c, std::span<RoundedInterval> acc,
                 RoundedInterval x) noexcept;

// acc[i] <- acc[i] * x[i] + c[i], with a multiplier per lane (an exactly zero
// x[i] makes acc[i] <- c[i]). Callers have already chosen the vector path; on a
// processor without AVX2 this still runs, in scalar form.
void horner_step_lanes(std::span<const RoundedInterval> x, std::span<const RoundedInterval> c,
                       std::span<RoundedInterval> acc) noexcept;

}  // namespace orrin::dsp
