/*
 * Builds a table of 20-point Lagrange weights and uses it to expand a window of control frames
 * into 32 sub-samples per channel. build_interpolation_weights stores one row per frame and
 * records the kernel mode; integrate_block_panels later picks the weighted-sum kernel from that
 * mode and runs it channel by channel. Channels that are linear or constant skip the kernel and
 * are written directly.
 */
#include "orrin/synth/phase_reconstruction/interpolation/kernel.hpp"

#include "synth/phase_reconstruction/kernel/tiers.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

// Window frame f sits at node f - 9, so frame 9 is at 0 and frame 10 at 1. Entry s - 1 is the
// weight at s/32 between those two: s = 16 lands in row[15] at b = 0.5.
std::array<double, kSubsamples> lagrange_weight_row(std::size_t frame) noexcept {
    const double c = static_cast<double>(frame) - 9.0;
    std::array<double, kSubsamples> row{};
    for (std::size_t s = 1; s < kSubsamples; ++s) {
        const double b = static_cast<double>(s) * 0.03125;
        double w = 1.0;
        for (int m = -9; m <= 10; ++m) {
            if (m == static_cast<int>(c)) {
                continue;
            }
            w = w * ((b - m) / (c - m));
        }
        row[s - 1] = w;
    }
    // At the sample's end only frame 10 counts; set exactly (the product could
    // carry a negative zero).
    row[kSubsamples - 1] = frame == 10 ? 1.0 : 0.0;
    return row;
}

InterpolationWeights build_interpolation_weights() noexcept {
    InterpolationWeights w;
    for (std::size_t r = 0; r < kWindowFrames; ++r) {
        const auto row = lagrange_weight_row(r);
        std::copy(row.begin(), row.end(), w.weights.begin() + static_cast<std::ptrdiff_t>(r * kSubsamples));
    }
    w.mode = point_kernel_mode();
    return w;
}

// Frames are added in ascending order starting from 0.0, as in the vector form; another order
// would round differently and break the equality of bits.
void phase_kernels::interpolate_portable(const double* weights, const double* h, double* out) noexcept {
    for (std::size_t k = 0; k < kSubsamples; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < kWindowFrames; ++j) {
            sum = sum + weights[kSubsamples * j + k] * h[j];
        }
        out[k] = sum;
    }
}

void integrate_block_panels(const InterpolationWeights& weights, const ControlWindow& window, bool linear,
                            SubsampleBlock& out, double step) noexcept {
    // A mode the processor cannot run falls back to the widest it can.
    const phase_kernels::InterpolateKernel weighted_sum = phase_kernels::point_kernels(weights.mode).interpolate;
    for (std::size_t i = 0; i < kWindowChannels; ++i) {
        double* dst = out.data() + kSubsamples * i;
        if (i == 0 && linear) {
            // Entry k adds (k + 1)/32 of the step: k = 15 adds half, k = 31 the whole step.
            for (std::size_t k = 0; k < kSubsamples; ++k) {
                dst[k] = (static_cast<double>(k + 1) * step) * 0.03125 + window[27];
            }
            continue;
        }
        std::array<double, kWindowFrames> h;
        bool constant = true;
        for (std::size_t f = 0; f < kWindowFrames; ++f) {
            h[f] = window[kWindowChannels * f + i];
            constant = constant && h[f] == h[0];
        }
        // NaN never equals itself, so a NaN first frame already fails the test.
        if (constant) {
            // Copying keeps the value exact, where the rounded weights need not sum to 1, and
            // keeps a constant infinity from turning into NaN through weights of mixed sign.
            std::fill(dst, dst + kSubsamples, h[0]);
            continue;
        }
        weighted_sum(weights.weights.data(), h.data(), dst);
    }
}

}  // namespace orrin::synth
