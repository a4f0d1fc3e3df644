#include "orrin/dsp/sinc/table.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace orrin::dsp {

namespace {

// Modified Bessel function I0(2y) by its power series, stopped once a term no
// longer moves the sum at 1e-12 relative, and after 23 terms at most.
double bessel_series(double y) noexcept {
    double sum = 1.0;
    double term = 1.0;
    for (int j = 1; j <= 23; ++j) {
        const double q = y / j;
        term = (q * q) * term;
        sum += term;
        if (sum * 1e-12 > term) {
            break;
        }
    }
    return sum;
}

double tap_offset(std::size_t phase_row, std::size_t tap) noexcept {
    return (static_cast<double>(tap) - 31.0) - static_cast<double>(phase_row) / 512.0;
}

float* build_table() {
    // Kaiser window with beta 8.6 over offsets -32..32.
    const double norm = bessel_series(4.3);
    auto window = std::make_unique<double[]>(kSincPhaseRows * kSincTaps);
    for (std::size_t n = 0; n < kSincPhaseRows; ++n) {
        for (std::size_t k = 0; k < kSincTaps; ++k) {
            const double x = tap_offset(n, k) * 0.03125;
            const double q = std::sqrt(std::max(1.0 - x * x, 0.0));
            window[n * kSincTaps + k] = bessel_series((q * 8.6) * 0.5) / norm;
        }
    }

    auto* table = new (std::align_val_t{64}) float[kSincTableSize];
    for (std::size_t c = 0; c < kSincBlocks; ++c) {
        const double fc = 0.4 / (static_cast<double>(c) * 0.03125 + 1.0);
        for (std::size_t n = 0; n < kSincPhaseRows; ++n) {
            double h[kSincTaps];
            for (std::size_t k = 0; k < kSincTaps; ++k) {
                const double t = tap_offset(n, k);
                const double sinc =
                    t != 0.0 ? math::sin((fc * 6.283185307179586) * t) / (t * 3.141592653589793) : fc + fc;
                h[k] = sinc * window[n * kSincTaps + k];
            }
            // Normalise to unit gain at DC, summing left to right.
            double sum = h[0];
            for (std::size_t k = 1; k < kSincTaps; ++k) {
                sum += h[k];
            }
            float* row = table + c * kSincBlockStride + n * kSincTaps;
            for (std::size_t k = 0; k < kSincTaps; ++k) {
                row[k] = static_cast<float>(h[k] / sum);
            }
        }
    }
    return table;
}

}  // namespace

const SincTable& SincTable::instance() {
    // Built once, shared by every thread, never freed.
    static const SincTable table(build_table());
    return table;
}

const float* SincTable::row(std::size_t block, std::size_t phase_row) const noexcept {
    check(block < kSincBlocks && phase_row < kSincPhaseRows, "sinc table row out of range");
    return data_ + block * kSincBlockStride + phase_row * kSincTaps;
}

}  // namespace orrin::dsp
