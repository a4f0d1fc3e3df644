// The AVX tier's lanes built with AVX2, whose 256-bit integer operations make
// the tangent's powers of two one shift instead of two halves.
#include "orrin/base/cpu/lanes/avx_pair.hpp"

#include "ladder/tiers/packing.hpp"

namespace orrin::filter::detail {

constinit const LadderKernels kLadderKernelsAvx2 = {CpuTier::avx2, newton_solve<lanes::Avx>,
                                                    newton_solve_lanes<lanes::AvxPair>, step_lanes<lanes::AvxPair>};

}  // namespace orrin::filter::detail
