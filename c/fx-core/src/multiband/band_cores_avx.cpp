// The multiband compressor's band cores, the crossover's run and the dynamic
// equaliser's bell amplitudes in lanes, AVX tier; built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "dynamics/bell_kernels.hpp"
#include "multiband/band_core_kernels.hpp"
#include "multiband/crossover_kernels.hpp"

namespace orrin::fx::band_core_detail {

constinit const BandCoreKernels kBandCoreKernelsAvx = {CpuTier::avx, &step_band_cores<>};

}  // namespace orrin::fx::band_core_detail

namespace orrin::fx::crossover_detail {

constinit const CrossoverKernels kCrossoverKernelsAvx = {CpuTier::avx, &split_run};

}  // namespace orrin::fx::crossover_detail

namespace orrin::fx::bell_detail {

constinit const BellKernels kBellKernelsAvx = {CpuTier::avx, &bell_amplitudes<lanes::Avx>};

}  // namespace orrin::fx::bell_detail
