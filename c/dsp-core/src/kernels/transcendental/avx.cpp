// Four-lane tier; built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "kernels/transcendental/arrays.hpp"

namespace orrin::dsp::transcendental_detail {

constinit const TranscendentalKernels kTranscendentalAvx = kernels_of<lanes::Avx>(CpuTier::avx);

}  // namespace orrin::dsp::transcendental_detail
