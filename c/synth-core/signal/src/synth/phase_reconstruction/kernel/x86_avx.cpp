// Four-lane point kernels; this unit is built with AVX and without FMA.
#include "orrin/base/cpu/lanes/avx.hpp"

#include "lanes.hpp"
#include "tiers.hpp"

namespace orrin::synth::phase_kernels {

namespace {

struct Avx : lanes::Avx {
    // AVX has no gather: the four cells are read lane by lane.
    static void gather_cells(const double* cells, type cell, type* c) noexcept {
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm256_cvttpd_epi32(cell));
        const double* p0 = cells + 4 * index[0];
        const double* p1 = cells + 4 * index[1];
        const double* p2 = cells + 4 * index[2];
        const double* p3 = cells + 4 * index[3];
        for (int i = 0; i < 4; ++i) {
            c[i] = _mm256_set_pd(p3[i], p2[i], p1[i], p0[i]);
        }
    }
};

}  // namespace

void interpolate_avx(const double* weights, const double* h, double* out) noexcept {
    interpolate_lanes<Avx>(weights, h, out);
}

void sine_avx(const double* cells, const double* phases, double* out) noexcept { sine_lanes<Avx>(cells, phases, out); }

void halfband_avx(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept {
    halfband_lanes<Avx>(even, centres, c, out, n);
}

double final_lanes_avx(const double* h, const double* w) noexcept { return final_lanes<Avx>(h, w); }

}  // namespace orrin::synth::phase_kernels
