// Four-lane kernel; this unit is built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "lanes.hpp"

namespace orrin::synth::noise {

void retune_sections_avx(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                         std::size_t first) noexcept {
    retune_lanes<lanes::Avx>(request, x, poles, sections, first);
}

}  // namespace orrin::synth::noise
