// The AVX tier's lanes built with AVX2, whose 256-bit integer operations make
// the tangent's powers of two one shift instead of two halves.
#include "orrin/base/cpu/lanes/avx_pair.hpp"

#include "ladder/tiers/packing.hpp"

namespace orrin::filter::detail {

constinit const LadderKernels kLadderKernelsAvx2 = pair_kernels_of(CpuTier::avx2);

}  // namespace orrin::filter::detail
