// Certified Fourier moments of the degree-7 Bernstein basis on [0, 1],
//   F_k(w) = integral over [0, 1] of e^(i w t) C(7, k) t^k (1 - t)^(7 - k) dt,
// enclosed for a whole interval of angular frequencies at once by summing the
// power series in w until a geometric bound of the remaining tail makes every
// enclosure narrow enough. Failure is reported as `valid == false`, never as a
// loose result. Pure, no allocation.
#pragma once

#include "orrin/dsp/enclosure/complex_interval.hpp"

#include <array>
#include <cstdint>

namespace orrin::dsp {

struct BernsteinFourierMoments {
    bool valid = false;
    std::array<ComplexInterval, 8> moments{};
    // Series terms summed (degrees 0 .. terms - 1); 0 for the early outs, 128
    // when the term limit was hit.
    std::uint32_t terms = 0;
};

// Every enclosure's radius is at most `tolerance` when valid. Invalid for a
// non-finite or reversed w, a tolerance that is not finite and positive, a
// non-finite intermediate, or a series that does not settle within 127 steps.
BernsteinFourierMoments bernstein_fourier_moments(RoundedInterval omega, double tolerance) noexcept;

}  // namespace orrin::dsp
