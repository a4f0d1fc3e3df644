// Eight-lane kernel; this unit is built with AVX-512F and, under GCC, without
// FMA.
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "lanes.hpp"

namespace orrin::synth::noise {

void retune_sections_avx512(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                            std::size_t first) noexcept {
    retune_lanes<lanes::Avx512>(request, x, poles, sections, first);
}

}  // namespace orrin::synth::noise
