// The enclosure form of the phase return: the same cascade as the point form on
// outward-rounded intervals, skipping zero coefficients and exact [0, 0]
// operands, so a certified bound follows every point output.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"

#include <array>
#include <expected>

namespace orrin::synth {

struct Decimator {
    // `enclosures` enclose the 32 values given to the point form. Writes
    // `state` as it goes, like integrate_segment_checked.
    static std::expected<dsp::RoundedInterval, PhaseReturnFailure> advance(
        DecimatorState<dsp::RoundedInterval>& state, const DecimatorLaw& law,
        const std::array<dsp::RoundedInterval, 32>& enclosures) noexcept;
};

}  // namespace orrin::synth
