// Four-lane tier; built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "kernels/transcendental/arrays.hpp"

namespace orrin::dsp::transcendental_detail {

TranscendentalKernels transcendental_avx() noexcept { return kernels_of<lanes::Avx>(KernelTier::avx); }

}  // namespace orrin::dsp::transcendental_detail
