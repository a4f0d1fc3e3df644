// Binomial scaling of an enclosure: C(n, k) x c for n, k below 20, the
// weights with which a coefficient enters a re-centred polynomial.
#pragma once

#include <cstdint>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::synth {

// C(n, k), 0 where k > n; n or k of 20 or more stops the process.
std::uint64_t binomial_coefficient(std::uint64_t n, std::uint64_t k) noexcept;

// enclosure_product(c, [C(n, k), C(n, k)]): exactly [0, 0] for k > n or a zero c.
dsp::RoundedInterval binomial_scale(std::uint64_t n, std::uint64_t k, dsp::RoundedInterval c) noexcept;

// The same on the ends (lo, hi).
inline dsp::RoundedInterval binomial_scale_enclosure(std::uint64_t n, std::uint64_t k, double lo, double hi) noexcept {
    return binomial_scale(n, k, {lo, hi});
}

}  // namespace orrin::synth
