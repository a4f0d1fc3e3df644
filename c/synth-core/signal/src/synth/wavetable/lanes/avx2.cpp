// Eight reads per pass; this unit is built with AVX2 and without FMA.
#include <immintrin.h>

#include "synth/wavetable/lanes.hpp"

namespace orrin::synth::wavetable_lanes {
namespace {

struct Avx2 {
    static constexpr std::size_t kHalf = 4;

    using Lanes = __m256;
    using Indices = __m256i;
    using Offsets = __m256i;

    struct Taps {
        __m128 t;
        __m128i first;  // the first neighbours' indices
        bool wraps;     // a first neighbour past size - 4
    };

    static Taps taps(const double* phases, const ReadRun& run) noexcept {
        const __m256d phase = _mm256_loadu_pd(phases);
        const __m256d x = _mm256_mul_pd(_mm256_set1_pd(run.size), _mm256_sub_pd(phase, _mm256_floor_pd(phase)));
        const __m256d k = _mm256_floor_pd(x);
        Taps taps;
        taps.t = _mm256_cvtpd_ps(_mm256_sub_pd(x, k));
        const __m128i base = _mm256_cvttpd_epi32(k);
        taps.first = _mm_and_si128(_mm_add_epi32(base, _mm_set1_epi32(-1)), _mm_set1_epi32(run.mask));
        taps.wraps = _mm_movemask_epi8(_mm_cmpgt_epi32(taps.first, _mm_set1_epi32(run.mask - 3))) != 0;
        return taps;
    }
    // Neighbour j's byte offsets from the first neighbours' indices.
    static __m256i offset(__m128i first, int j, std::int32_t mask) noexcept {
        const __m128i i = _mm_and_si128(_mm_add_epi32(first, _mm_set1_epi32(j)), _mm_set1_epi32(mask));
        return _mm256_slli_epi64(_mm256_cvtepi32_epi64(i), 2);
    }
    // The four neighbours of eight entries from one row each: entry k of a
    // half and entry k of the other share a lane pair, turned by unpacking.
    struct Neighbours {
        __m256 lane[4];
    };
    static Neighbours transpose(const __m256 (&z)[4]) noexcept {
        const __m256 t0 = _mm256_unpacklo_ps(z[0], z[1]), t1 = _mm256_unpacklo_ps(z[2], z[3]);
        const __m256 t2 = _mm256_unpackhi_ps(z[0], z[1]), t3 = _mm256_unpackhi_ps(z[2], z[3]);
        const auto low_pairs = [](__m256 a, __m256 b) {
            return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
        };
        const auto high_pairs = [](__m256 a, __m256 b) {
            return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
        };
        return {{low_pairs(t0, t1), high_pairs(t0, t1), low_pairs(t2, t3), high_pairs(t2, t3)}};
    }
    static __m256 rows_of(const float* low, const float* high) noexcept {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
    }
    static Neighbours neighbours(const std::uint64_t* rows, __m128i low, __m128i high) noexcept {
        alignas(32) std::uint64_t at[8];
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(at),
            _mm256_add_epi64(_mm256_load_si256(cast(rows)), _mm256_slli_epi64(_mm256_cvtepi32_epi64(low), 2)));
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(at + 4),
            _mm256_add_epi64(_mm256_load_si256(cast(rows + 4)), _mm256_slli_epi64(_mm256_cvtepi32_epi64(high), 2)));
        __m256 z[4];
        for (int k = 0; k < 4; ++k) z[k] = rows_of(row(at[k]), row(at[k + 4]));
        return transpose(z);
    }
    // The same for four frames read by every entry: the rows are offsets
    // from each frame's own address.
    struct Frames {
        Neighbours frame[4];
    };
    static Frames shared_neighbours(const float* const (&frames)[4], __m128i low, __m128i high) noexcept {
        alignas(32) std::int32_t first[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(first), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(first + 4), high);
        Frames p;
        for (int f = 0; f < 4; ++f) {
            __m256 z[4];
            for (int k = 0; k < 4; ++k) z[k] = rows_of(frames[f] + first[k], frames[f] + first[k + 4]);
            p.frame[f] = transpose(z);
        }
        return p;
    }
    static const __m256i* cast(const std::uint64_t* rows) noexcept { return reinterpret_cast<const __m256i*>(rows); }
    static const float* row(std::uint64_t address) noexcept { return reinterpret_cast<const float*>(address); }
    // One binary32 per read from its row's address plus its byte offset.
    static __m128 gather(const std::uint64_t* rows, __m256i offset) noexcept {
        const __m256i rows4 = _mm256_load_si256(cast(rows));
        return _mm256_i64gather_ps(static_cast<const float*>(nullptr), _mm256_add_epi64(rows4, offset), 1);
    }
    // Neighbour j's indices of eight entries and their binary32s in one
    // frame.
    static __m256i index(__m128i low, __m128i high, int j, std::int32_t mask) noexcept {
        const __m256i first = _mm256_set_m128i(high, low);
        return _mm256_and_si256(_mm256_add_epi32(first, _mm256_set1_epi32(j)), _mm256_set1_epi32(mask));
    }
    static __m256 gather(const float* frame, __m256i index) noexcept { return _mm256_i32gather_ps(frame, index, 4); }
    static __m256 join(__m128 low, __m128 high) noexcept { return _mm256_set_m128(high, low); }
    static __m256 load(const float* at) noexcept { return _mm256_load_ps(at); }
    static void store(float* at, __m256 v) noexcept { _mm256_store_ps(at, v); }
    static __m256 finish(__m256 mixed, __m256 alone_value, const std::uint32_t* alone, const std::uint32_t* keep) {
        const __m256 own = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(alone)));
        const __m256 kept = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(keep)));
        return _mm256_and_ps(_mm256_blendv_ps(mixed, alone_value, own), kept);
    }
};

}  // namespace

void read_run_avx2(ReadRun& run, std::size_t count) noexcept { read_groups<Avx2>(run, count); }

}  // namespace orrin::synth::wavetable_lanes
