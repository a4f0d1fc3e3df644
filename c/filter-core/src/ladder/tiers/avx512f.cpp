// Eight-lane tier; built with AVX-512F and without FMA.
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "ladder/tiers/packing.hpp"

namespace orrin::filter::detail {

constinit const LadderKernels kLadderKernelsAvx512f = ladder_kernels_of<lanes::Avx512>(CpuTier::avx512f);

}  // namespace orrin::filter::detail
