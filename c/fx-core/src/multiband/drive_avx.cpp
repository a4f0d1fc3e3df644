// The harmonic drive shaper's AVX tier; built with AVX and without FMA.
#include "multiband/drive_kernels.hpp"

namespace orrin::fx::drive_detail {

constinit const DriveKernels kDriveKernelsAvx = {CpuTier::avx, &shape_frames<1>, &shape_frames<2>, &shape_frames<4>};

}  // namespace orrin::fx::drive_detail
