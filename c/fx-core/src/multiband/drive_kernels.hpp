// The harmonic drive's shaper at the raised rate, one table entry per
// processor tier: the oversampler's tap sums over rows of six lanes laid
// side by side, neighbouring outputs sharing groups of eight (two SSE halves
// at the baseline, one register in the AVX tier), the curves in groups of
// four (their square roots and divisions gain nothing wider on the
// processors this runs on): bands resting on curves packed so that three
// take two groups. Every tier does the same operations lane by lane in the
// same order, so each gives the same bits. The table is chosen once per
// process.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/filter/oversample/lanes.hpp"
#include "orrin/fx/multiband/drive.hpp"

namespace orrin::fx {

using DriveWeights = std::array<std::array<float, 3>, 3>;  // per band, per curve
using DriveInputs = std::array<StereoFrame, 3>;            // per band
using DriveShaped = std::array<float, 6>;                  // lane 2 b + c: band b, channel c

// `drive_shape` for `frames` (1 to DriveOversamplers::kFrames) consecutive
// frames, frame f's weights, inputs and shaped samples at index f; the
// streams have room for them (`reserve`). Each stage runs over all the
// frames before the next, so the rows a stage reads were written well
// before, and neighbouring outputs share groups of lanes.
using DriveShapeKernel = void (*)(DriveOversamplers& oversamplers, const std::array<DriveBand, 3>& bands,
                                  const DriveWeights* weights, const DriveInputs* x, DriveShaped* out,
                                  std::size_t frames) noexcept;

struct DriveKernels {
    CpuTier tier = CpuTier::baseline;
    DriveShapeKernel shape = nullptr;
};

const TierTable<DriveKernels>& drive_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const DriveKernels& drive_kernels() noexcept;

namespace drive_detail {

extern const DriveKernels kDriveKernelsAvx;

namespace {

using filter::LaneMask4;
using filter::Lanes4;

// The curves over one sample or four lanes, one operation order for both.
template <class T>
T curve_algebraic(T u) noexcept {
    return u / filter::lane_sqrt(1.0f + u * u);
}

template <class T>
T curve_cubic(T u) noexcept {
    const T c = filter::lane_clamp(u, -1.0f, 1.0f);
    return c * (1.0f - c * c / 3.0f);
}

// The biased curve is the algebraic one at u + 0.42, its offset removed and its slope at 0 made 1.
template <class T>
T unbiased(T algebraic) noexcept {
    return (algebraic - 0.3872324824333191f) * 1.2759466171264648f;
}

template <class T>
T curve_biased(T u) noexcept {
    return unbiased(curve_algebraic(u + 0.42f));
}

// The algebraic curve, or the biased one in the lanes of `biased`: one
// square root and one division for both.
inline Lanes4 curve_rooted(Lanes4 u, LaneMask4 biased) noexcept {
    const LaneMask4 none{};
    const Lanes4 r = curve_algebraic(biased != none ? u + 0.42f : u);
    return biased != none ? unbiased(r) : r;
}

// Rows of resting curves (every band on one curve, no blend), each row
// times `gains`, as four lane pairs, band b's two channels in pair b (pair 3
// idle): the pairs of bands A0, A1 and of B0, B1 each in four lanes (the
// rooted curves, biased in the lanes of `biased_a` or `biased_b`, or the
// cubic where ACubic or BCubic), so that three bands take two lane groups'
// square roots and divisions, then band b's pair back from place O_b of
// (A0, A1, B0, B1). A group of one band twice over (A0 == A1 or B0 == B1)
// takes that band's pair from two rows instead, halving its divisions; its
// lanes' masks are alike in both halves, so each lane does the same
// operations. Stage by stage over all rows: row by row, the work waiting on
// each row's square root and division filled the scheduler, and few rows'
// chains overlapped.
template <int A0, int A1, bool ACubic, int B0, int B1, bool BCubic, int O0, int O1, int O2, std::size_t R>
void shape_pairs(std::array<filter::Lanes8, R>& rows, const filter::Lanes8& gains, LaneMask4 biased_a,
                 LaneMask4 biased_b) noexcept {
    using Pairs4 = double __attribute__((vector_size(32)));
    using Pairs2 = double __attribute__((vector_size(16)));
    static_assert(R % 2 == 0, "rows come in pairs");
    constexpr bool kPackA = A0 == A1;
    constexpr bool kPackB = B0 == B1;
    constexpr std::size_t kRowsA = kPackA ? R / 2 : R;
    constexpr std::size_t kRowsB = kPackB ? R / 2 : R;
    std::array<Pairs4, R> p;
    // Bit casts in the builtin: std::bit_cast is a function, whose 32-byte
    // vector return changes the ABI without AVX.
    for (std::size_t q = 0; q < R; ++q) p[q] = __builtin_bit_cast(Pairs4, rows[q] * gains);
    std::array<Lanes4, kRowsA> a;
    std::array<Lanes4, kRowsB> b;
    for (std::size_t q = 0; q < kRowsA; ++q) {
        a[q] = kPackA ? orrin::bit_cast<Lanes4>(Pairs2(__builtin_shufflevector(p[2 * q], p[2 * q + 1], A0, 4 + A0)))
                      : orrin::bit_cast<Lanes4>(Pairs2(__builtin_shufflevector(p[q], p[q], A0, A1)));
    }
    for (std::size_t q = 0; q < kRowsB; ++q) {
        b[q] = kPackB ? orrin::bit_cast<Lanes4>(Pairs2(__builtin_shufflevector(p[2 * q], p[2 * q + 1], B0, 4 + B0)))
                      : orrin::bit_cast<Lanes4>(Pairs2(__builtin_shufflevector(p[q], p[q], B0, B1)));
    }
    for (std::size_t q = 0; q < kRowsA; ++q) a[q] = ACubic ? curve_cubic(a[q]) : curve_rooted(a[q], biased_a);
    for (std::size_t q = 0; q < kRowsB; ++q) b[q] = BCubic ? curve_cubic(b[q]) : curve_rooted(b[q], biased_b);
    for (std::size_t q = 0; q < R; ++q) {
        const Pairs2 pa = orrin::bit_cast<Pairs2>(a[kPackA ? q / 2 : q]);
        const Pairs2 pb = orrin::bit_cast<Pairs2>(b[kPackB ? q / 2 : q]);
        // Place 0 and 1 the A group's, 2 and 3 the B group's; a packed
        // group's row sits at its half q % 2, in both places.
        const Pairs4 both = q % 2 == 0 ? __builtin_shufflevector(pa, pb, 0, kPackA ? 0 : 1, 2, kPackB ? 2 : 3)
                                       : __builtin_shufflevector(pa, pb, kPackA ? 1 : 0, 1, kPackB ? 3 : 2, 3);
        rows[q] = __builtin_bit_cast(filter::Lanes8, Pairs4(__builtin_shufflevector(both, both, O0, O1, O2, 3)));
    }
}

// Which bands rest on a rooted curve (bit b for band b), when every band
// rests on a curve in every one of F frames alike; else -1.
template <std::size_t F>
int rooted_bands(const std::array<std::array<std::int32_t, 3>, F>& curves) noexcept {
    int rooted = 0;
    for (std::size_t b = 0; b < 3; ++b) {
        for (std::size_t f = 0; f < F; ++f) {
            if (curves[f][b] == 3 || curves[f][b] != curves[0][b]) return -1;
        }
        if (curves[0][b] != 1) rooted |= 1 << b;
    }
    return rooted;
}

// Rows of resting curves, each times `gains`, `rooted` as rooted_bands
// gives it; band b's biased lanes at lane pair b of `biased`.
template <std::size_t R>
void shape_resting(std::array<filter::Lanes8, R>& rows, const filter::Lanes8& gains, int rooted,
                   const std::array<LaneMask4, 3>& biased) noexcept {
    const auto lanes = [&biased](std::size_t b0, std::size_t b1) {
        return LaneMask4{biased[b0][0], biased[b0][1], biased[b1][0], biased[b1][1]};
    };
    switch (rooted) {
        case 0:  // every band cubic
            return shape_pairs<0, 1, true, 2, 2, true, 0, 1, 2>(rows, gains, LaneMask4{}, LaneMask4{});
        case 1: return shape_pairs<0, 0, false, 1, 2, true, 0, 2, 3>(rows, gains, lanes(0, 0), LaneMask4{});
        case 2: return shape_pairs<1, 1, false, 0, 2, true, 2, 0, 3>(rows, gains, lanes(1, 1), LaneMask4{});
        case 4: return shape_pairs<2, 2, false, 0, 1, true, 2, 3, 0>(rows, gains, lanes(2, 2), LaneMask4{});
        case 3: return shape_pairs<0, 1, false, 2, 2, true, 0, 1, 2>(rows, gains, lanes(0, 1), LaneMask4{});
        case 5: return shape_pairs<0, 2, false, 1, 1, true, 0, 2, 1>(rows, gains, lanes(0, 2), LaneMask4{});
        case 6: return shape_pairs<1, 2, false, 0, 0, true, 2, 0, 1>(rows, gains, lanes(1, 2), LaneMask4{});
        default:  // every band rooted
            return shape_pairs<0, 1, false, 2, 2, false, 0, 1, 2>(rows, gains, lanes(0, 1), lanes(2, 2));
    }
}

constexpr std::size_t kRow = DriveOversamplers::kLanes;

// Window sums over G groups of eight lanes, side by side: acc[8 g + i]
// adds taps[k] times the float at (k even ? a : b) + 8 g + i - (k / 2) pair,
// k ascending, so each lane gets the one-sample filter's sum in its order.
// FromZero: the sums start at +0 in registers, whatever `acc` holds (no
// fill of the scratch before, no load of it).
template <std::size_t G, bool FromZero, std::size_t N>
void row_sums(const float* a, const float* b, std::ptrdiff_t pair, const std::array<float, N>& taps,
              float* acc) noexcept {
    filter::Lanes8 sum[G];
    if constexpr (FromZero) {
        for (filter::Lanes8& s : sum) s = filter::Lanes8{};
    } else {
        std::memcpy(sum, acc, sizeof sum);
    }
    const auto add = [&sum](float t, const float* p) {
#pragma GCC unroll 8
        for (std::size_t g = 0; g < G; ++g) {
            filter::Lanes8 v;
            std::memcpy(&v, p + 8 * g, sizeof v);
            sum[g] += t * v;
        }
    };
    // Taps two at a time, without a branch between the streams.
    for (std::size_t k = 0; k + 1 < N; k += 2) {
        const std::ptrdiff_t back = static_cast<std::ptrdiff_t>(k / 2) * pair;
        add(taps[k], a - back);
        add(taps[k + 1], b - back);
    }
    if constexpr (N % 2 != 0) add(taps[N - 1], a - static_cast<std::ptrdiff_t>(N / 2) * pair);
    std::memcpy(acc, sum, sizeof sum);
}

// The groups of eight lanes that hold `rows` rows of six.
constexpr std::size_t groups_of(std::size_t rows) noexcept { return (kRow * rows + 7) / 8; }

// row_sums over the groups holding `rows` consecutive outputs' rows, eight
// groups (so eight chains of additions) at a time.
template <bool FromZero, std::size_t N>
void window_sums(const float* a, const float* b, std::ptrdiff_t pair, const std::array<float, N>& taps, float* acc,
                 std::size_t rows) noexcept {
    const std::size_t groups = groups_of(rows);
    std::size_t g = 0;
    for (; g + 8 <= groups; g += 8) row_sums<8, FromZero>(a + 8 * g, b + 8 * g, pair, taps, acc + 8 * g);
    if (g + 4 <= groups) {
        row_sums<4, FromZero>(a + 8 * g, b + 8 * g, pair, taps, acc + 8 * g);
        g += 4;
    }
    if (g + 2 <= groups) {
        row_sums<2, FromZero>(a + 8 * g, b + 8 * g, pair, taps, acc + 8 * g);
        g += 2;
    }
    if (g < groups) row_sums<1, FromZero>(a + 8 * g, b + 8 * g, pair, taps, acc + 8 * g);
}

// Rows `newest` back, one row a tap.
template <bool FromZero, std::size_t N>
void stepped_sums(const float* newest, const std::array<float, N>& taps, float* acc, std::size_t rows) noexcept {
    window_sums<FromZero>(newest, newest - kRow, 2 * kRow, taps, acc, rows);
}

// The end of a stream's rows, `rows` rows more taken.
template <class Stream>
float* push_rows(Stream& s, std::size_t rows) noexcept {
    float* const end = s.v.data() + kRow * s.end;
    s.end += rows;
    return end;
}

inline void put_row(float* to, const void* from) noexcept { std::memcpy(to, from, kRow * sizeof(float)); }

// Scratch for the sums of a stretch's raised-rate pairs, one group more
// for the lanes past the last row.
using StretchSums = std::array<float, 8 * (groups_of(2 * DriveOversamplers::kFrames) + 1)>;

// The input of `frames` frames pushed, then both half-band interpolators:
// raised-rate pair m's two samples, not yet shaped, at row m of the
// shaped streams.
inline void raise_stretch(DriveOversamplers& o, const DriveInputs* x, std::size_t frames, StretchSums& sums) noexcept {
    float* const input = push_rows(o.input, frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float* row = input + kRow * f;
        for (std::size_t b = 0; b < 3; ++b) {
            row[2 * b] = x[f][b].left;
            row[2 * b + 1] = x[f][b].right;
        }
    }
    // Stage one: frame f's doubled pair is its half-band sum twice over and its input 11 back.
    stepped_sums<true>(input, o.halfband_taps, sums.data(), frames);
    float* const doubled = push_rows(o.doubled, 2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float* out = doubled + 2 * kRow * f;
        for (std::size_t i = 0; i < kRow; ++i) out[i] = 2.0f * sums[kRow * f + i];
        put_row(out + kRow, input + kRow * f - 11 * kRow);
    }
    // Stage two: doubled sample m gives raised-rate pair m, the same way.
    const std::size_t pairs = 2 * frames;
    stepped_sums<true>(doubled, o.halfband_taps, sums.data(), pairs);
    float* const first = push_rows(o.shaped_first, pairs);
    float* const second = push_rows(o.shaped_second, pairs);
    for (std::size_t m = 0; m < pairs; ++m) {
        for (std::size_t i = 0; i < kRow; ++i) first[kRow * m + i] = 2.0f * sums[kRow * m + i];
        put_row(second + kRow * m, doubled + kRow * m - 11 * kRow);
    }
}

// The shaped pairs of `frames` frames back to the output rate: each pair's
// decimator output (half its second sample 12 pairs back plus the
// half-band sum over the first samples), then the 79-tap low-pass over the
// decimated rows, frame f's newest its second one.
inline void lower_stretch(DriveOversamplers& o, std::size_t frames, StretchSums& sums, DriveShaped* out) noexcept {
    const std::size_t pairs = 2 * frames;
    const float* const first = o.shaped_first.v.data() + kRow * (o.shaped_first.end - pairs);
    const float* const second = o.shaped_second.v.data() + kRow * (o.shaped_second.end - pairs);
    const float* const late = second - 12 * kRow;
    for (std::size_t i = 0; i < 8 * groups_of(pairs); ++i) sums[i] = 0.5f * late[i];
    stepped_sums<false>(first, o.halfband_taps, sums.data(), pairs);
    float* const older = push_rows(o.decimated_older, frames);
    float* const newer = push_rows(o.decimated_newer, frames);
    for (std::size_t f = 0; f < frames; ++f) {
        put_row(older + kRow * f, sums.data() + 2 * kRow * f);
        put_row(newer + kRow * f, sums.data() + 2 * kRow * f + kRow);
    }
    // Tap j of frame f reads decimated row 2 f + 1 - j: the newer stream's
    // row f - j / 2 for even j, the older one's for odd j.
    window_sums<true>(newer, older, kRow, o.lowpass_taps, sums.data(), frames);
    for (std::size_t f = 0; f < frames; ++f) std::memcpy(out[f].data(), sums.data() + kRow * f, sizeof(DriveShaped));
}

// Blending bands: halves of four lanes, a curve no lane of a half needs skipped there.
constexpr std::size_t kHalves = 2;

// The curve blends of F frames, four lanes at a time: lane 2 b + c is band b,
// channel c; each lane takes the curve its band rests on or the weighted
// blend (code 3), and a curve no lane of a half needs is not evaluated there.
// The rows are raised-rate pair m's samples at row m of `first` and
// `second`, shaped in place.
template <std::size_t F>
void shape_rows(const std::array<DriveBand, 3>& bands, const DriveWeights* weights, float* first,
                float* second) noexcept {
    std::array<std::array<std::int32_t, 3>, F> curves;
    for (std::size_t f = 0; f < F; ++f) {
        for (std::size_t b = 0; b < 3; ++b) {
            const std::array<float, 3>& w = weights[f][b];
            std::int32_t curve = 3;
            for (std::size_t k = 0; k < 3; ++k) {
                if (w[k] == 1.0f && w[(k + 1) % 3] == 0.0f && w[(k + 2) % 3] == 0.0f) {
                    curve = static_cast<std::int32_t>(k);
                }
            }
            curves[f][b] = curve;
        }
    }
    // Each row's eight lanes from its stream, lanes 6 and 7 (the next row's) set to 0.
    using Rows = std::array<filter::Lanes8, 4 * F>;
    Rows rows;
    const filter::LaneMask8 kept = {-1, -1, -1, -1, -1, -1, 0, 0};
    for (std::size_t m = 0; m < 2 * F; ++m) {
        filter::Lanes8 a;
        filter::Lanes8 b;
        std::memcpy(&a, first + kRow * m, sizeof a);
        std::memcpy(&b, second + kRow * m, sizeof b);
        rows[2 * m] = kept != 0 ? a : filter::Lanes8{};
        rows[2 * m + 1] = kept != 0 ? b : filter::Lanes8{};
    }
    const int rooted = rooted_bands<F>(curves);
    if (rooted >= 0) {
        std::array<LaneMask4, 3> biased{};
        for (std::size_t b = 0; b < 3; ++b) biased[b] = LaneMask4{} - (curves[0][b] == 2 ? 1 : 0);
        filter::Lanes8 gains{};
        for (std::size_t b = 0; b < 3; ++b) gains[2 * b] = gains[2 * b + 1] = bands[b].drive_gain;
        shape_resting(rows, gains, rooted, biased);
    } else {
        std::array<std::array<LaneMask4, kHalves>, F> code{};
        std::array<std::array<std::array<Lanes4, 3>, kHalves>, F> weight{};
        std::array<Lanes4, kHalves> gain{};
        // Whether a half evaluates curve 0, 1, 2, and the blend.
        std::array<std::array<bool, 4>, kHalves> needs{};
        for (std::size_t f = 0; f < F; ++f) {
            for (std::size_t b = 0; b < 3; ++b) {
                const std::int32_t curve = curves[f][b];
                for (std::size_t c = 0; c < 2; ++c) {
                    const std::size_t lane = 2 * b + c;
                    const std::size_t h = lane / 4;
                    code[f][h][lane % 4] = curve;
                    for (std::size_t k = 0; k < 3; ++k) weight[f][h][k][lane % 4] = weights[f][b][k];
                    gain[h][lane % 4] = bands[b].drive_gain;
                    if (curve == 3) {
                        needs[h] = {true, true, true, true};
                    } else {
                        needs[h][static_cast<std::size_t>(curve)] = true;
                    }
                }
            }
        }
        const LaneMask4 zero{};
        const LaneMask4 one = zero + 1;
        const LaneMask4 two = zero + 2;
        for (std::size_t q = 0; q < 4 * F; ++q) {
            const std::size_t f = q / 4;
            // Halves in registers: through memory, the whole row's load would wait on both halves' stores.
            const filter::Lanes8 whole = rows[q];
            Lanes4 row[kHalves] = {__builtin_shufflevector(whole, whole, 0, 1, 2, 3),
                                   __builtin_shufflevector(whole, whole, 4, 5, 6, 7)};
            for (std::size_t h = 0; h < kHalves; ++h) {
                const Lanes4 u = row[h] * gain[h];
                const Lanes4 a = needs[h][0] ? curve_algebraic(u) : Lanes4{};
                const Lanes4 c = needs[h][1] ? curve_cubic(u) : Lanes4{};
                const Lanes4 z = needs[h][2] ? curve_biased(u) : Lanes4{};
                const std::array<Lanes4, 3>& w = weight[f][h];
                const Lanes4 blend = needs[h][3] ? w[0] * a + w[1] * c + w[2] * z : Lanes4{};
                const LaneMask4 k = code[f][h];
                row[h] = k == zero ? a : (k == one ? c : (k == two ? z : blend));
            }
            rows[q] = __builtin_shufflevector(row[0], row[1], 0, 1, 2, 3, 4, 5, 6, 7);
        }
    }
    for (std::size_t m = 0; m < 2 * F; ++m) {
        put_row(first + kRow * m, &rows[2 * m]);
        put_row(second + kRow * m, &rows[2 * m + 1]);
    }
}

// The shaper over a stretch: the raised rate's pairs, their curves four
// frames at a time (then two, then one), and back to the output rate.
inline void shape_stretch(DriveOversamplers& o, const std::array<DriveBand, 3>& bands, const DriveWeights* weights,
                          const DriveInputs* x, DriveShaped* out, std::size_t frames) noexcept {
    StretchSums sums;
    raise_stretch(o, x, frames, sums);
    float* const first = o.shaped_first.v.data() + kRow * (o.shaped_first.end - 2 * frames);
    float* const second = o.shaped_second.v.data() + kRow * (o.shaped_second.end - 2 * frames);
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) shape_rows<4>(bands, weights + f, first + 2 * kRow * f, second + 2 * kRow * f);
    for (; f + 2 <= frames; f += 2) shape_rows<2>(bands, weights + f, first + 2 * kRow * f, second + 2 * kRow * f);
    for (; f < frames; ++f) shape_rows<1>(bands, weights + f, first + 2 * kRow * f, second + 2 * kRow * f);
    lower_stretch(o, frames, sums, out);
}

}  // namespace
}  // namespace drive_detail
}  // namespace orrin::fx
