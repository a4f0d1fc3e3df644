// The own transcendental kernels (orrin/base/cpu/lanes/transcendental.hpp)
// over arrays, in the widest tier the processor runs: the table is chosen
// once per process. Every tier gives, element by element, the bits of the
// scalar forms in orrin::math, so the tier changes speed only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orrin/base/cpu/features.hpp"

namespace orrin::dsp {

// out[i] = f(in[i]) for i < n; `in` and `out` may be the same array.
using TranscendentalArray = void (*)(const double* in, double* out, std::size_t n) noexcept;
// sine[i] = sin(in[i]) and cosine[i] = cos(in[i]) for i < n, with the bits of
// the separate arrays; either output may be `in`, not both.
using SineCosineArray = void (*)(const double* in, double* sine, double* cosine, std::size_t n) noexcept;
// out[i] = float(sin(2.0 * pi * double(turns[i]))) for i < n, the sine of a
// phase in turns rounded to binary32; `turns` and `out` may be the same array.
using TurnSineBinary32Array = void (*)(const float* turns, float* out, std::size_t n) noexcept;

struct TranscendentalKernels {
    CpuTier tier = CpuTier::baseline;
    TranscendentalArray sine = nullptr;
    TranscendentalArray cosine = nullptr;
    TranscendentalArray exponential = nullptr;
    TranscendentalArray exponential_minus_one = nullptr;
    TranscendentalArray hyperbolic_tangent = nullptr;
    SineCosineArray sine_cosine = nullptr;
    TurnSineBinary32Array turn_sine_binary32 = nullptr;
};

// One entry set per tier; a tier's entry runs only on processors with it.
const TierTable<TranscendentalKernels>& transcendental_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const TranscendentalKernels& transcendental_kernels() noexcept;

}  // namespace orrin::dsp
