// The compressor's steady run stages in lanes, one table entry per processor
// tier. Each lane does the frame step's operations in its order, so every tier
// gives its bits; the AVX tier only takes the four binary64 lanes of the
// level logarithm in one register. The table is chosen once per process.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/fx/dynamics/compressor.hpp"
#include "shared/level_lanes.hpp"

namespace orrin::fx {

// The linked detector's curve over `n` levels into `curve` (which may be `level`).
using PeakCurvesKernel = void (*)(const DynamicsSettings& d, const float* level, float* curve, std::size_t n) noexcept;

struct CompressorKernels {
    CpuTier tier = CpuTier::baseline;
    PeakCurvesKernel curves = nullptr;
};

const TierTable<CompressorKernels>& compressor_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const CompressorKernels& compressor_kernels() noexcept;

namespace compressor_detail {

extern const CompressorKernels kCompressorKernelsAvx;

namespace {

// The linked detector's static curve over the loudest levels: detector_level_db,
// the overshoot, soft_knee_curve and the cap, four levels at once. Four levels
// with the bits of the one before them (a level at rest) reuse its curve. A
// template, so that a unit compiles it only where it takes its address.
template <class Settings = DynamicsSettings>
void peak_curves(const Settings& d, const float* level, float* curve, std::size_t n) noexcept {
    using level_lanes::Bits4f;
    using level_lanes::Lanes4f;
    using level_lanes::Mask4f;
    const Lanes4f threshold = Lanes4f{} + d.values.threshold_db;
    const Lanes4f slope = Lanes4f{} + (1.0f / d.values.ratio - 1.0f);
    const float knee = d.values.knee_db;
    const Lanes4f half_knee = Lanes4f{} + knee / 2.0f;
    const Lanes4f twice_knee = Lanes4f{} + 2.0f * knee;
    const Mask4f kneed = Mask4f{} + (knee > 0.0f ? -1 : 0);
    const Lanes4f range = Lanes4f{} + d.range_db;
    const Mask4f capped = Mask4f{} + (d.range_db > 0.0f ? -1 : 0);
    const auto step = [&](Lanes4f x) {
        const Lanes4f g = level_lanes::soft_knee(level_lanes::level_db<detector_level_db>(x) - threshold, slope,
                                                 half_knee, twice_knee, kneed);
        return (capped & ~(g >= -range)) != 0 ? -range : g;
    };
    std::uint32_t last_level = 0;
    float last_curve = 0.0f;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes4f x;
        std::memcpy(&x, level + i, sizeof x);
        const auto bits = orrin::bit_cast<Bits4f>(x);
        if (i > 0 && bits[0] == last_level && bits[1] == last_level && bits[2] == last_level && bits[3] == last_level) {
            std::fill_n(curve + i, 4, last_curve);
            continue;
        }
        const Lanes4f g = step(x);
        std::memcpy(curve + i, &g, sizeof g);
        last_level = bits[3];
        last_curve = g[3];
    }
    if (i < n) {
        // The tail in one group, its unused lanes on the last level.
        Lanes4f x = Lanes4f{} + level[n - 1];
        for (std::size_t k = i; k < n; ++k) x[k - i] = level[k];
        const Lanes4f g = step(x);
        for (std::size_t k = i; k < n; ++k) curve[k] = g[k - i];
    }
}

}  // namespace
}  // namespace compressor_detail
}  // namespace orrin::fx
