// Sixteen reads per pass; this unit is built with AVX-512F and, under GCC,
// without FMA.

// GCC 12's AVX-512 intrinsics fill their unused pass-through operand with a
// self-initialised variable, which its uninitialised-use warnings report at
// every call site.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "synth/wavetable/lanes.hpp"

namespace orrin::synth::wavetable_lanes {
namespace {

struct Avx512f {
    static constexpr std::size_t kHalf = 8;

    struct Taps {
        __m256 t;
        __m512i offset[4];
        bool wraps;  // a first neighbour past size - 4
    };

    static Taps taps(const ReadRun& run, std::size_t at) noexcept {
        const __m512d phase = _mm512_load_pd(run.phase + at);
        const __m512d whole = _mm512_roundscale_pd(phase, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d x = _mm512_mul_pd(_mm512_set1_pd(run.size), _mm512_sub_pd(phase, whole));
        const __m512d k = _mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        Taps taps;
        taps.t = _mm512_cvtpd_ps(_mm512_sub_pd(x, k));
        const __m256i base = _mm512_cvttpd_epi32(k);
        for (int j = 0; j < 4; ++j) {
            const __m256i i =
                _mm256_and_si256(_mm256_add_epi32(base, _mm256_set1_epi32(j - 1)), _mm256_set1_epi32(run.mask));
            taps.offset[j] = _mm512_slli_epi64(_mm512_cvtepi32_epi64(i), 2);
            if (j == 0) taps.wraps = _mm256_movemask_epi8(_mm256_cmpgt_epi32(i, _mm256_set1_epi32(run.mask - 3))) != 0;
        }
        return taps;
    }
    // The four neighbours of sixteen entries from one row each: entries k,
    // k + 4, k + 8 and k + 12 share a register, turned by unpacking.
    struct Neighbours {
        __m512 lane[4];
    };
    static Neighbours neighbours(const std::uint64_t* rows, __m512i low, __m512i high) noexcept {
        alignas(64) std::uint64_t at[16];
        _mm512_store_si512(at, _mm512_add_epi64(_mm512_load_si512(rows), low));
        _mm512_store_si512(at + 8, _mm512_add_epi64(_mm512_load_si512(rows + 8), high));
        __m512 z[4];
        for (int k = 0; k < 4; ++k) {
            __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(row(at[k])));
            v = _mm512_insertf32x4(v, _mm_loadu_ps(row(at[k + 4])), 1);
            v = _mm512_insertf32x4(v, _mm_loadu_ps(row(at[k + 8])), 2);
            z[k] = _mm512_insertf32x4(v, _mm_loadu_ps(row(at[k + 12])), 3);
        }
        const __m512 t0 = _mm512_unpacklo_ps(z[0], z[1]), t1 = _mm512_unpacklo_ps(z[2], z[3]);
        const __m512 t2 = _mm512_unpackhi_ps(z[0], z[1]), t3 = _mm512_unpackhi_ps(z[2], z[3]);
        const auto low_pairs = [](__m512 a, __m512 b) {
            return _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
        };
        const auto high_pairs = [](__m512 a, __m512 b) {
            return _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
        };
        return {{low_pairs(t0, t1), high_pairs(t0, t1), low_pairs(t2, t3), high_pairs(t2, t3)}};
    }
    static const float* row(std::uint64_t address) noexcept { return reinterpret_cast<const float*>(address); }
    // One binary32 per read from its row's address plus its byte offset.
    static __m256 gather(const std::uint64_t* rows, __m512i offset) noexcept {
        const __m512i rows8 = _mm512_load_si512(rows);
        return _mm512_i64gather_ps(_mm512_add_epi64(rows8, offset), static_cast<const void*>(nullptr), 1);
    }
    static __m512 join(__m256 low, __m256 high) noexcept {
        const __m512d wide = _mm512_castps_pd(_mm512_castps256_ps512(low));
        return _mm512_castpd_ps(_mm512_insertf64x4(wide, _mm256_castps_pd(high), 1));
    }
    static __m512 load(const float* at) noexcept { return _mm512_load_ps(at); }
    static void store(float* at, __m512 v) noexcept { _mm512_store_ps(at, v); }
    static __m512 finish(__m512 mixed, __m512 alone_value, const std::uint32_t* alone, const std::uint32_t* keep) {
        const __m512i own = _mm512_load_si512(alone);
        const __m512i kept = _mm512_load_si512(keep);
        const __m512 chosen = _mm512_mask_blend_ps(_mm512_test_epi32_mask(own, own), mixed, alone_value);
        return _mm512_maskz_mov_ps(_mm512_test_epi32_mask(kept, kept), chosen);
    }
};

}  // namespace

void read_run_avx512f(ReadRun& run, std::size_t count) noexcept { read_groups<Avx512f>(run, count); }

}  // namespace orrin::synth::wavetable_lanes
