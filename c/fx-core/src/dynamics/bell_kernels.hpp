// The dynamic equaliser's bell amplitudes, A = 10^y for a run's exponents, in
// lanes: each lane takes math::pow(10, y)'s steps, so every tier gives its
// bits. Only the AVX tiers have an entry; the baseline takes the scalar pow.
#pragma once

#include <cstddef>

#include "orrin/base/cpu/features.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx {

// amplitude[i] = 10^exponent[i] for n exponents from svf_bell_exponent.
using BellAmplitudesKernel = void (*)(const double* exponent, double* amplitude, std::size_t n) noexcept;

struct BellKernels {
    CpuTier tier = CpuTier::baseline;
    BellAmplitudesKernel amplitudes = nullptr;  // none: the scalar pow
};

const TierTable<BellKernels>& bell_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const BellKernels& bell_kernels() noexcept;

namespace bell_detail {

extern const BellKernels kBellKernelsAvx;

namespace {

// A short tail runs through zero-padded lanes (10^0 = 1, unused).
template <class V>
[[gnu::flatten]] void bell_amplitudes(const double* exponent, double* amplitude, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + V::lanes <= n; i += V::lanes) V::store(amplitude + i, lanes::decimal_power<V>(V::load(exponent + i)));
    if (i < n) V::store_first(amplitude + i, lanes::decimal_power<V>(V::load_first(exponent + i, n - i)), n - i);
}

}  // namespace
}  // namespace bell_detail
}  // namespace orrin::fx
