// Eight-lane tier; built with AVX-512F and without FMA.
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "kernels/transcendental/arrays.hpp"

namespace orrin::dsp::transcendental_detail {

constinit const TranscendentalKernels kTranscendentalAvx512f = kernels_of<lanes::Avx512>(CpuTier::avx512f);

}  // namespace orrin::dsp::transcendental_detail
