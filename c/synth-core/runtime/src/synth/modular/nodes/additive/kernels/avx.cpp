// Four-lane tier; built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "lanes.hpp"

namespace orrin::synth::partial_kernel_detail {
constinit const PartialKernels kPartialKernelsAvx = kernels_of<lanes::Avx>(CpuTier::avx);

}  // namespace orrin::synth::partial_kernel_detail
