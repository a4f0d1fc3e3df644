// A complex number enclosed by an interval for each part.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp {

// Stored as real lower, real upper, imaginary lower, imaginary upper.
struct ComplexInterval {
    RoundedInterval re;
    RoundedInterval im;
    friend bool operator==(const ComplexInterval&, const ComplexInterval&) = default;
};

}  // namespace orrin::dsp
