#include "orrin/synth/generator_return/plan.hpp"

#include <algorithm>

namespace orrin::synth {

// The designs fix their lengths in their types; the return stages index them
// as 24 and 79 taps.
static_assert(filter::kHalfbandTaps == 24 && filter::kKaiserLowpassTaps == 79, "complete stored host return");

GeneratorReturnPlan GeneratorReturnPlan::create() noexcept {
    GeneratorReturnPlan plan;
    const auto halfband = filter::kaiser_fir_beta8();
    const auto final = filter::kaiser_fir_beta7();
    std::copy(halfband.begin(), halfband.end(), plan.halfband_taps.begin());
    std::copy(final.begin(), final.end(), plan.final_taps.begin());
    return plan;
}

}  // namespace orrin::synth
