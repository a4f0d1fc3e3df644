// The coefficients of the phase return: a 63-tap Kaiser-windowed halfband
// filter applied four times (32 -> 2 values) and a 129-tap final lowpass
// (2 -> 1), built once into the shared phase resources.
#pragma once

#include <array>
#include <cstdint>

namespace orrin::synth {

struct DecimatorLaw {
    // c[k] weighs the tap pair at offsets ±(31 - 2k); the centre tap is 0.5.
    std::array<double, 16> halfband{};
    // h[k] weighs the tap pair at offsets ±(64 - k); h[64] is the centre tap.
    std::array<double, 65> final_return{};
    std::uint8_t mode = 0;            // point kernel mode (kernel/mode.hpp)
    std::uint8_t wide_intervals = 0;  // 1 when the packed interval kernels may vectorise
};

DecimatorLaw build_decimator_law() noexcept;

}  // namespace orrin::synth
