// The tier units' forms of Packing (ladder/newton.hpp): vectors built from and
// split into scalars in registers.
#pragma once

#include "ladder/newton_lanes.hpp"

#include <immintrin.h>

namespace orrin::filter::detail {
namespace {

// Element i of `in`, 0 past its end.
template <std::size_t N>
double element_or_zero(const std::array<double, N>& in, std::size_t i) noexcept {
    return i < N ? in[i] : 0.0;
}

// The two elements of a 128-bit quarter.
inline double low_of(__m128d q) noexcept { return _mm_cvtsd_f64(q); }
inline double high_of(__m128d q) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(q, q)); }

// Four lanes of the ten response rows in binary32 as the responses of the
// first `count` of them: a block of four rows transposed is four lanes'
// low-pass or high-pass row; the band-pass rows' two values go in pairs, its
// last two 0.
template <class Row>
void write_response_quads(Row row, LadderResponse* const* out, std::size_t count) noexcept {
    static_assert(kLadderLowPassRow == 0 && kLadderHighPassRow == 1 && kLadderBandPassRow == 2);
    __m128 block[2][4];
    for (std::size_t b = 0; b < 2; ++b) {
        for (std::size_t j = 0; j < 4; ++j) block[b][j] = row(4 * b + j);
        _MM_TRANSPOSE4_PS(block[b][0], block[b][1], block[b][2], block[b][3]);
    }
    const __m128 r8 = row(8), r9 = row(9);
    const __m128 pairs[2] = {_mm_unpacklo_ps(r8, r9), _mm_unpackhi_ps(r8, r9)};
    for (std::size_t lane = 0; lane < count; ++lane) {
        LadderResponse& response = *out[lane];
        _mm_storeu_ps(response.rows[0].data(), block[0][lane]);
        _mm_storeu_ps(response.rows[1].data(), block[1][lane]);
        float* band = response.rows[2].data();
        if (lane % 2 == 0) {
            _mm_storel_pi(reinterpret_cast<__m64*>(band), pairs[lane / 2]);
        } else {
            _mm_storeh_pi(reinterpret_cast<__m64*>(band), pairs[lane / 2]);
        }
        band[2] = 0.0f;
        band[3] = 0.0f;
    }
}

#if defined(__AVX__) && !defined(__AVX512F__)
template <>
struct Packing<lanes::Avx> {
    template <std::size_t N>
    static Packed<lanes::Avx, N> pack(const std::array<double, N>& in) noexcept {
        Packed<lanes::Avx, N> packed;
        for (std::size_t c = 0; c < Packed<lanes::Avx, N>::kVectors; ++c) {
            packed.part[c] = _mm256_set_pd(element_or_zero(in, 4 * c + 3), element_or_zero(in, 4 * c + 2),
                                           element_or_zero(in, 4 * c + 1), element_or_zero(in, 4 * c));
        }
        return packed;
    }
    template <std::size_t N>
    static void unpack(const Packed<lanes::Avx, N>& packed, std::array<double, N>& out) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            const __m256d v = packed.part[i / 4];
            const __m128d q = i % 4 < 2 ? _mm256_castpd256_pd128(v) : _mm256_extractf128_pd(v, 1);
            out[i] = i % 2 == 0 ? low_of(q) : high_of(q);
        }
    }
    static void write_responses(const __m256d (&rows)[10], LadderResponse* const* out, std::size_t count) noexcept {
        write_response_quads([&](std::size_t r) noexcept { return _mm256_cvtpd_ps(rows[r]); }, out, count);
    }
};

// Both halves built as lanes::Avx builds one.
template <>
struct Packing<lanes::AvxPair> {
    template <std::size_t N>
    static Packed<lanes::AvxPair, N> pack(const std::array<double, N>& in) noexcept {
        static_assert(N <= 8);
        const auto half = [&](std::size_t first) noexcept {
            return _mm256_set_pd(element_or_zero(in, first + 3), element_or_zero(in, first + 2),
                                 element_or_zero(in, first + 1), element_or_zero(in, first));
        };
        return {{{half(0), half(4)}}};
    }
    template <std::size_t N>
    static void unpack(const Packed<lanes::AvxPair, N>& packed, std::array<double, N>& out) noexcept {
        const __m256d v = packed.part[0].lo;
        const __m256d w = packed.part[0].hi;
        const __m128d quarters[4] = {_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1), _mm256_castpd256_pd128(w),
                                     _mm256_extractf128_pd(w, 1)};
        for (std::size_t i = 0; i < N; ++i) out[i] = i % 2 == 0 ? low_of(quarters[i / 2]) : high_of(quarters[i / 2]);
    }
    static void write_responses(const lanes::AvxPair::type (&rows)[10], LadderResponse* const* out,
                                std::size_t count) noexcept {
        write_response_quads([&](std::size_t r) noexcept { return _mm256_cvtpd_ps(rows[r].lo); }, out,
                             std::min<std::size_t>(count, 4));
        if (count > 4) {
            write_response_quads([&](std::size_t r) noexcept { return _mm256_cvtpd_ps(rows[r].hi); }, out + 4,
                                 count - 4);
        }
    }
};

// The entries of the AVX and AVX2 units: groups of loops run eight lanes in two
// vectors, as each sample's solve is one long dependent chain and two of them
// side by side keep the processor's units busy; the one-loop solve takes one.
constexpr LadderKernels pair_kernels_of(CpuTier tier) noexcept {
    return {tier, newton_solve<lanes::Avx>, newton_solve_lanes<lanes::AvxPair>, step_lanes<lanes::AvxPair>};
}
#endif

#if defined(__AVX512F__)
template <>
struct Packing<lanes::Avx512> {
    template <std::size_t N>
    static Packed<lanes::Avx512, N> pack(const std::array<double, N>& in) noexcept {
        static_assert(N <= 8);
        return {{_mm512_set_pd(element_or_zero(in, 7), element_or_zero(in, 6), element_or_zero(in, 5),
                               element_or_zero(in, 4), element_or_zero(in, 3), element_or_zero(in, 2),
                               element_or_zero(in, 1), element_or_zero(in, 0))}};
    }
    template <std::size_t N>
    static void unpack(const Packed<lanes::Avx512, N>& packed, std::array<double, N>& out) noexcept {
        const __m256d low = _mm512_castpd512_pd256(packed.part[0]);
        const __m256d high = _mm512_extractf64x4_pd(packed.part[0], 1);
        const __m128d quarters[4] = {_mm256_castpd256_pd128(low), _mm256_extractf128_pd(low, 1),
                                     _mm256_castpd256_pd128(high), _mm256_extractf128_pd(high, 1)};
        for (std::size_t i = 0; i < N; ++i) out[i] = i % 2 == 0 ? low_of(quarters[i / 2]) : high_of(quarters[i / 2]);
    }
    static void write_responses(const __m512d (&rows)[10], LadderResponse* const* out, std::size_t count) noexcept {
        write_response_quads([&](std::size_t r) noexcept { return _mm256_castps256_ps128(_mm512_cvtpd_ps(rows[r])); },
                             out, std::min<std::size_t>(count, 4));
        if (count > 4) {
            write_response_quads(
                [&](std::size_t r) noexcept { return _mm256_extractf128_ps(_mm512_cvtpd_ps(rows[r]), 1); }, out + 4,
                count - 4);
        }
    }
};
#endif

}  // namespace
}  // namespace orrin::filter::detail
