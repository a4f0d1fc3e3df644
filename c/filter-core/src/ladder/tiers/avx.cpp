// Four-lane tier; built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx_pair.hpp"

#include "ladder/tiers/packing.hpp"

namespace orrin::filter::detail {

constinit const LadderKernels kLadderKernelsAvx = pair_kernels_of(CpuTier::avx);

}  // namespace orrin::filter::detail
