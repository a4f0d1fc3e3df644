// The graph return of an oversampled modular graph: per output channel, the 2x
// or 4x samples of one output period come back as one sample through a 47-tap
// half-band stage (4x only) and a 79-tap final stage. The coefficients are the
// graph return's; this decimator applies them unchanged. Allocation-free.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/synth/modular/runtime/output/return_kernels.hpp"

namespace orrin::synth {

// 24 half-band taps for delays 0, 2, ..., 46 (the centre tap 0.5 at delay 23 is
// implied), then 79 final taps for delays 0..78.
inline constexpr std::size_t kReturnCoefficients = 103;

struct ReturnDecimator {
    std::array<double, 128> final_ring{};
    std::uint32_t final_position = 0;  // the newest value
    std::array<double, 64> half_ring{};
    std::uint32_t half_position = 0;

    // Factor code 0 returns samples[0] and touches no state; 1 (2x) reads two
    // samples, 2 (4x) four. A code above 2 is treated as 0. `samples` must hold
    // the factor's count (a shorter span stops the process).
    static double process(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                          std::uint8_t factor, std::span<const double> samples) noexcept;
    // `outputs.size()` calls of process in one, call f reading the factor's
    // count of samples from f × that count, through `kernels`' tap sums: the
    // outputs, rings and positions the calls one at a time give. `samples`
    // must hold them all (fewer stop the process).
    static void process_run(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                            std::uint8_t factor, std::span<const double> samples, std::span<double> outputs,
                            const ReturnKernels& kernels = return_kernels()) noexcept;
};

// Pushes a pair into the half-band ring and returns one half-band output.
double halfband_step(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                     std::array<double, 2> pair) noexcept;

}  // namespace orrin::synth
