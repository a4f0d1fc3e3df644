// The vector point kernels written once for both widths. V supplies the lane
// operations; each lane performs the portable kernel's operations in its order,
// so every lane gives the portable bits.
#pragma once

#include <cstddef>

namespace orrin::synth::phase_kernels {

template <class V>
void interpolate_lanes(const double* weights, const double* h, double* out) noexcept {
    for (std::size_t g = 0; g < 32; g += V::lanes) {
        auto acc = V::set(0.0);
        for (std::size_t j = 0; j < 20; ++j) {
            acc = V::add(acc, V::mul(V::load(weights + 32 * j + g), V::set(h[j])));
        }
        V::store(out + g, acc);
    }
}

template <class V>
void sine_lanes(const double* cells, const double* phases, double* out) noexcept {
    for (std::size_t g = 0; g < 32; g += V::lanes) {
        const auto raw = V::load(phases + g);
        // A non-finite phase reads phase 0, whose value is sin 0 = 0.
        const auto p = V::select(V::finite(raw), raw, V::set(0.0));
        const auto scaled = V::mul(V::sub(p, V::floor(p)), V::set(1024.0));
        const auto in_period = V::both(V::greater_equal(scaled, V::set(0.0)), V::less(scaled, V::set(1024.0)));
        const auto u = V::select(in_period, scaled, V::set(0.0));
        const auto cell = V::floor(u);
        const auto t = V::sub(u, cell);
        typename V::type c[4];
        V::gather_cells(cells, cell, c);
        V::store(out + g, V::add(V::mul(V::add(V::mul(V::add(V::mul(c[3], t), c[2]), t), c[1]), t), c[0]));
    }
}

template <class V>
void halfband_lanes(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept {
    for (std::size_t g = 0; g < n; g += V::lanes) {
        typename V::type lane[4] = {V::set(0.0), V::set(0.0), V::set(0.0), V::set(0.0)};
        for (std::size_t k = 0; k < 16; ++k) {
            const auto pair = V::add(V::load(even + g + k), V::load(even + g + 31 - k));
            lane[k & 3] = V::add(lane[k & 3], V::mul(V::set(c[k]), pair));
        }
        const auto sum = V::add(V::add(V::add(lane[0], lane[1]), lane[2]), lane[3]);
        V::store(out + g, V::add(V::mul(V::set(0.5), V::load(centres + g)), sum));
    }
}

// Lane m of the eight sums k = m, m + 8, ..., m + 56, combined left to right.
template <class V>
double final_lanes(const double* h, const double* w) noexcept {
    constexpr std::size_t vectors = 8 / V::lanes;
    typename V::type acc[vectors];
    for (std::size_t v = 0; v < vectors; ++v) {
        acc[v] = V::set(0.0);
    }
    for (std::size_t b = 0; b < 64; b += 8) {
        for (std::size_t v = 0; v < vectors; ++v) {
            const std::size_t m = v * V::lanes;
            // Lane i needs w[128 - b - m - i]: a reversed load ending there.
            const auto mirror = V::reverse(V::load(w + 128 - b - m - (V::lanes - 1)));
            const auto pair = V::add(V::load(w + b + m), mirror);
            acc[v] = V::add(acc[v], V::mul(V::load(h + b + m), pair));
        }
    }
    double lanes[8];
    for (std::size_t v = 0; v < vectors; ++v) {
        V::store(lanes + v * V::lanes, acc[v]);
    }
    double s = lanes[0];
    for (std::size_t m = 1; m < 8; ++m) {
        s = s + lanes[m];
    }
    return s;
}

}  // namespace orrin::synth::phase_kernels
