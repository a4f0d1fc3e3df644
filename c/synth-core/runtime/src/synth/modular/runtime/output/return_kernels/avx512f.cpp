// Eight-lane tier; built with AVX-512F and without FMA.
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "lanes.hpp"

namespace orrin::synth::return_kernel_detail {

constinit const ReturnKernels kReturnKernelsAvx512f = kernels_of<lanes::Avx512>(CpuTier::avx512f);

}  // namespace orrin::synth::return_kernel_detail
