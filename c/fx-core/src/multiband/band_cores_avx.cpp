// The multiband compressor's band cores in lanes, AVX tier; built with AVX and without FMA.
#include "multiband/band_core_kernels.hpp"

namespace orrin::fx::band_core_detail {

constinit const BandCoreKernels kBandCoreKernelsAvx = {CpuTier::avx, &step_band_cores<>};

}  // namespace orrin::fx::band_core_detail
