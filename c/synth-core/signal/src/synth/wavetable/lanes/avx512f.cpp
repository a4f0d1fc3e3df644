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

    using Lanes = __m512;
    using Indices = __m512i;
    using Offsets = __m512i;

    struct Taps {
        __m256 t;
        __m256i first;  // the first neighbours' indices
        bool wraps;     // a first neighbour past size - 4
    };

    static Taps taps(const double* phases, const ReadRun& run) noexcept {
        const __m512d phase = _mm512_loadu_pd(phases);
        const __m512d whole = _mm512_roundscale_pd(phase, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d x = _mm512_mul_pd(_mm512_set1_pd(run.size), _mm512_sub_pd(phase, whole));
        const __m512d k = _mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        Taps taps;
        taps.t = _mm512_cvtpd_ps(_mm512_sub_pd(x, k));
        const __m256i base = _mm512_cvttpd_epi32(k);
        taps.first = _mm256_and_si256(_mm256_add_epi32(base, _mm256_set1_epi32(-1)), _mm256_set1_epi32(run.mask));
        taps.wraps = _mm256_movemask_epi8(_mm256_cmpgt_epi32(taps.first, _mm256_set1_epi32(run.mask - 3))) != 0;
        return taps;
    }
    // Neighbour j's byte offsets from the first neighbours' indices.
    static __m512i offset(__m256i first, int j, std::int32_t mask) noexcept {
        const __m256i i = _mm256_and_si256(_mm256_add_epi32(first, _mm256_set1_epi32(j)), _mm256_set1_epi32(mask));
        return _mm512_slli_epi64(_mm512_cvtepi32_epi64(i), 2);
    }
    // The four neighbours of sixteen entries from one row each: entries k,
    // k + 4, k + 8 and k + 12 share a register, turned by unpacking.
    struct Neighbours {
        __m512 lane[4];
    };
    static Neighbours transpose(const __m512 (&z)[4]) noexcept {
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
    static __m512 rows_of(const float* const (&row)[4]) noexcept {
        __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(row[0]));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(row[1]), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(row[2]), 2);
        return _mm512_insertf32x4(v, _mm_loadu_ps(row[3]), 3);
    }
    static Neighbours neighbours(const std::uint64_t* rows, __m256i low, __m256i high) noexcept {
        alignas(64) std::uint64_t at[16];
        _mm512_store_si512(at,
                           _mm512_add_epi64(_mm512_load_si512(rows), _mm512_slli_epi64(_mm512_cvtepi32_epi64(low), 2)));
        _mm512_store_si512(
            at + 8, _mm512_add_epi64(_mm512_load_si512(rows + 8), _mm512_slli_epi64(_mm512_cvtepi32_epi64(high), 2)));
        __m512 z[4];
        for (int k = 0; k < 4; ++k) z[k] = rows_of({row(at[k]), row(at[k + 4]), row(at[k + 8]), row(at[k + 12])});
        return transpose(z);
    }
    // The same for four frames read by every entry: an entry's index is
    // loaded once for its four rows, each an offset from its frame.
    struct Frames {
        Neighbours frame[4];
    };
    static Frames shared_neighbours(const float* const (&frames)[4], __m256i low, __m256i high) noexcept {
        alignas(64) std::int32_t first[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(first), low);
        _mm256_store_si256(reinterpret_cast<__m256i*>(first + 8), high);
        __m512 z[4][4];
        for (int k = 0; k < 4; ++k) {
            const std::int32_t i[4] = {first[k], first[k + 4], first[k + 8], first[k + 12]};
            for (int f = 0; f < 4; ++f) {
                z[f][k] = rows_of({frames[f] + i[0], frames[f] + i[1], frames[f] + i[2], frames[f] + i[3]});
            }
        }
        return {{transpose(z[0]), transpose(z[1]), transpose(z[2]), transpose(z[3])}};
    }
    static const float* row(std::uint64_t address) noexcept { return reinterpret_cast<const float*>(address); }
    // One binary32 per read from its row's address plus its byte offset.
    static __m256 gather(const std::uint64_t* rows, __m512i offset) noexcept {
        const __m512i rows8 = _mm512_load_si512(rows);
        return _mm512_i64gather_ps(_mm512_add_epi64(rows8, offset), static_cast<const void*>(nullptr), 1);
    }
    // Neighbour j's indices of sixteen entries and their binary32s in one
    // frame.
    static __m512i index(__m256i low, __m256i high, int j, std::int32_t mask) noexcept {
        const __m512i first = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
        return _mm512_and_si512(_mm512_add_epi32(first, _mm512_set1_epi32(j)), _mm512_set1_epi32(mask));
    }
    static __m512 gather(const float* frame, __m512i index) noexcept {
        return _mm512_i32gather_ps(index, static_cast<const void*>(frame), 4);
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
