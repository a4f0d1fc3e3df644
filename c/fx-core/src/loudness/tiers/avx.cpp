// The true-peak sums' AVX tier; built with AVX and without FMA.
#include "loudness/reconstruction_kernels.hpp"

namespace orrin::fx::reconstruction_detail {

constinit const ReconstructionKernels kReconstructionKernelsAvx = {CpuTier::avx, &window_sums, &window_sums_frames,
                                                                   kCentreSums};

}  // namespace orrin::fx::reconstruction_detail
