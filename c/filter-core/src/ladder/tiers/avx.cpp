// Four-lane tier; built with AVX and without FMA. Groups of loops run eight
// lanes in two vectors: each sample's solve is one long dependent chain, and two
// of them side by side keep the processor's units busy.
#include "orrin/base/cpu/lanes/avx_pair.hpp"

#include "ladder/tiers/packing.hpp"

namespace orrin::filter::detail {

constinit const LadderKernels kLadderKernelsAvx = {CpuTier::avx, newton_solve<lanes::Avx>,
                                                   newton_solve_lanes<lanes::AvxPair>, step_lanes<lanes::AvxPair>};

}  // namespace orrin::filter::detail
