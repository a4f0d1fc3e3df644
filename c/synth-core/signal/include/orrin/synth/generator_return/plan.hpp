// The filter coefficients that bring a generator running above the host rate
// back to it: half-band stages, then a final low-pass. Built once with the
// node resources and shared read-only by the voices.
#pragma once

#include <array>

#include "orrin/filter/oversample/kaiser.hpp"

namespace orrin::synth {

struct GeneratorReturnPlan {
    // Odd offsets -23, -21, ..., 23 of the 47-tap half-band (centre 0.5 and
    // the zero even taps implied), widened from the binary32 design.
    std::array<double, filter::kHalfbandTaps> halfband_taps{};
    // The 79-tap low-pass, centre tap 39, widened from the binary32 design.
    std::array<double, filter::kKaiserLowpassTaps> final_taps{};

    static GeneratorReturnPlan create() noexcept;
};

}  // namespace orrin::synth
