// Four-lane tier; built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "ladder/tiers/packing.hpp"

namespace orrin::filter::detail {

constinit const LadderKernels kLadderKernelsAvx = ladder_kernels_of<lanes::Avx>(CpuTier::avx);

}  // namespace orrin::filter::detail
