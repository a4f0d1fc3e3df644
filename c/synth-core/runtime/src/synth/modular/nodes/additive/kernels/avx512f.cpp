// Eight-lane tier; built with AVX-512F and without FMA.
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "lanes.hpp"

namespace orrin::synth::partial_kernel_detail {
constinit const PartialKernels kPartialKernelsAvx512f = kernels_of<lanes::Avx512>(CpuTier::avx512f);

}  // namespace orrin::synth::partial_kernel_detail
