// Eight-lane tier; built with AVX-512F and without FMA.
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "kernels/transcendental/arrays.hpp"

namespace orrin::dsp::transcendental_detail {

TranscendentalKernels transcendental_avx512f() noexcept { return kernels_of<lanes::Avx512>(KernelTier::avx512f); }

}  // namespace orrin::dsp::transcendental_detail
