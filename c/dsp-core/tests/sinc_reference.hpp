// Plain scalar model of the windowed-sinc summation for the sinc tests: the
// coefficient blend and the two reduction orders written out tap by tap.
#pragma once

#include "orrin/dsp/sinc/read.hpp"
#include "orrin/dsp/sinc/table.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace orrin::dsp::testing {

// Blends four table rows into one coefficient per tap, then sums the products in the family's
// order. phase.row must have a following row and a following block, since both are read even when
// a or b is 0.
inline SincFrame reference_read1(KernelFamily family, const SincPhase& phase, const float* left, const float* right) {
    const float* t00 = phase.row;
    const float* t01 = phase.row + 64;
    const float* t10 = phase.row + kSincBlockStride;
    const float* t11 = phase.row + kSincBlockStride + 64;
    const double a = phase.a;
    const double b = phase.b;
    double pl[64];
    double pr[64];
    for (int k = 0; k < 64; ++k) {
        const double lo = (1.0 - a) * double(t00[k]) + a * double(t01[k]);
        const double hi = (1.0 - a) * double(t10[k]) + a * double(t11[k]);
        const double coef = (1.0 - b) * lo + b * hi;
        pl[k] = coef * double(left[k]);
        pr[k] = coef * double(right[k]);
    }
    auto reduce = [family](const double* p) {
        if (family == KernelFamily::ordered) {
            // Floating-point addition is not associative, so tap order is part of the expected
            // result.
            double acc = 0.0;
            for (int k = 0; k < 64; ++k) {
                acc = acc + p[k];
            }
            return static_cast<float>(acc);
        }
        // Taps eight apart are summed into eight columns, which are then added pairwise.
        double col[8];
        for (int c = 0; c < 8; ++c) {
            col[c] =
                ((p[c] + p[c + 8]) + (p[c + 16] + p[c + 24])) + ((p[c + 32] + p[c + 40]) + (p[c + 48] + p[c + 56]));
        }
        const double s = ((col[0] + col[1]) + (col[2] + col[3])) + ((col[4] + col[5]) + (col[6] + col[7]));
        // Adding 0.0 turns a sum of -0.0 into +0.0. The ordered sum starts from 0.0 and needs no
        // such step.
        return static_cast<float>(s + 0.0);
    };
    return {reduce(pl), reduce(pr)};
}

// Same bits, or both NaN.
inline bool same_bits(float x, float y) {
    // Comparing bits tells -0.0 from 0.0, which == would not.
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y) || (std::isnan(x) && std::isnan(y));
}

inline bool same_bits(SincFrame x, SincFrame y) { return same_bits(x.left, y.left) && same_bits(x.right, y.right); }

}  // namespace orrin::dsp::testing
