// Eight-lane point kernels; this unit is built with AVX-512F (without FMA where
// the compiler allows it; the global -ffp-contract=off keeps products and sums
// apart either way).
#include "orrin/base/cpu/lanes/avx512.hpp"

#include "lanes.hpp"
#include "tiers.hpp"

namespace orrin::synth::phase_kernels {

namespace {

struct Avx512 : lanes::Avx512 {
    static void gather_cells(const double* cells, type cell, type* c) noexcept {
        const __m256i index = _mm256_slli_epi32(_mm512_cvttpd_epi32(cell), 2);
        c[0] = _mm512_i32gather_pd(index, cells + 0, 8);
        c[1] = _mm512_i32gather_pd(index, cells + 1, 8);
        c[2] = _mm512_i32gather_pd(index, cells + 2, 8);
        c[3] = _mm512_i32gather_pd(index, cells + 3, 8);
    }
};

}  // namespace

void interpolate_avx512(const double* weights, const double* h, double* out) noexcept {
    interpolate_lanes<Avx512>(weights, h, out);
}

void sine_avx512(const double* cells, const double* phases, double* out) noexcept {
    sine_lanes<Avx512>(cells, phases, out);
}

void halfband_avx512(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept {
    halfband_lanes<Avx512>(even, centres, c, out, n);
}

double final_lanes_avx512(const double* h, const double* w) noexcept { return final_lanes<Avx512>(h, w); }

}  // namespace orrin::synth::phase_kernels
