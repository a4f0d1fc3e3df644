// The harmonic drive shaper's AVX tier; built with AVX and without FMA.
#include "multiband/drive_kernels.hpp"

namespace orrin::fx::drive_detail {

constinit const DriveKernels kDriveKernelsAvx = {CpuTier::avx, &shape_stretch};

}  // namespace orrin::fx::drive_detail
