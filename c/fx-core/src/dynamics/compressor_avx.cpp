// The compressor's steady run stages, AVX tier; built with AVX and without FMA.
#include "dynamics/compressor_kernels.hpp"

namespace orrin::fx::compressor_detail {

constinit const CompressorKernels kCompressorKernelsAvx = {CpuTier::avx, &peak_curves<>};

}  // namespace orrin::fx::compressor_detail
