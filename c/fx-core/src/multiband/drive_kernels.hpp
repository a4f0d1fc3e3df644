// The harmonic drive's shaper at the raised rate, one table entry per
// processor tier: the oversampler's tap sums over all six lanes in one group
// of eight (two SSE halves at the baseline, one register in the AVX tier),
// the curves in groups of four (their square roots and divisions gain
// nothing wider on the processors this runs on): bands resting on curves
// packed so that three take two groups. Every tier does the same operations
// lane by lane in the same order, so each gives the same bits. The table is
// chosen once per process.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "orrin/base/cpu/features.hpp"
#include "orrin/filter/oversample/lanes.hpp"
#include "orrin/fx/multiband/drive.hpp"

namespace orrin::fx {

using DriveWeights = std::array<std::array<float, 3>, 3>;  // per band, per curve
using DriveInputs = std::array<StereoFrame, 3>;            // per band
using DriveShaped = std::array<float, 6>;                  // lane 2 b + c: band b, channel c

// `drive_shape` for consecutive frames, frame f's weights, inputs and shaped
// samples at index f: the forms for one, two and four frames (the more
// frames side by side, the more of the tap sums' strictly ordered chains
// overlap).
using DriveShapeKernel = void (*)(DriveOversamplers& oversamplers, const std::array<DriveBand, 3>& bands,
                                  const DriveWeights* weights, const DriveInputs* x, DriveShaped* out) noexcept;

struct DriveKernels {
    CpuTier tier = CpuTier::baseline;
    DriveShapeKernel one = nullptr;
    DriveShapeKernel two = nullptr;
    DriveShapeKernel four = nullptr;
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

// A row of resting curves (every band on one curve, no blend) as four lane
// pairs, band b's two channels in pair b (pair 3 idle): the pairs of bands
// A0, A1 and of B0, B1 each in four lanes (the rooted curves, biased in the
// lanes of `biased_a` or `biased_b`, or the cubic where ACubic or BCubic),
// so that three bands take two lane groups' square roots and divisions,
// then band b's pair back from place O_b of (A0, A1, B0, B1).
template <int A0, int A1, bool ACubic, int B0, int B1, bool BCubic, int O0, int O1, int O2>
void shape_pairs(filter::Lanes8& row, LaneMask4 biased_a, LaneMask4 biased_b) noexcept {
    using Pairs4 = double __attribute__((vector_size(32)));
    using Pairs2 = double __attribute__((vector_size(16)));
    // Bit casts in the builtin: std::bit_cast is a function, whose 32-byte
    // vector return changes the ABI without AVX.
    const auto p = __builtin_bit_cast(Pairs4, row);
    const auto a = std::bit_cast<Lanes4>(Pairs2(__builtin_shufflevector(p, p, A0, A1)));
    const auto b = std::bit_cast<Lanes4>(Pairs2(__builtin_shufflevector(p, p, B0, B1)));
    const auto ya = std::bit_cast<Pairs2>(ACubic ? curve_cubic(a) : curve_rooted(a, biased_a));
    const auto yb = std::bit_cast<Pairs2>(BCubic ? curve_cubic(b) : curve_rooted(b, biased_b));
    const Pairs4 both = __builtin_shufflevector(ya, yb, 0, 1, 2, 3);
    row = __builtin_bit_cast(filter::Lanes8, Pairs4(__builtin_shufflevector(both, both, O0, O1, O2, 3)));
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

// A row of resting curves, `rooted` as rooted_bands gives it; band b's
// biased lanes at lane pair b of `biased`.
inline void shape_resting(filter::Lanes8& row, int rooted, const std::array<LaneMask4, 3>& biased) noexcept {
    const auto lanes = [&biased](std::size_t b0, std::size_t b1) {
        return LaneMask4{biased[b0][0], biased[b0][1], biased[b1][0], biased[b1][1]};
    };
    switch (rooted) {
        case 0:  // every band cubic
            return shape_pairs<0, 1, true, 2, 2, true, 0, 1, 2>(row, LaneMask4{}, LaneMask4{});
        case 1: return shape_pairs<0, 0, false, 1, 2, true, 0, 2, 3>(row, lanes(0, 0), LaneMask4{});
        case 2: return shape_pairs<1, 1, false, 0, 2, true, 2, 0, 3>(row, lanes(1, 1), LaneMask4{});
        case 4: return shape_pairs<2, 2, false, 0, 1, true, 2, 3, 0>(row, lanes(2, 2), LaneMask4{});
        case 3: return shape_pairs<0, 1, false, 2, 2, true, 0, 1, 2>(row, lanes(0, 1), LaneMask4{});
        case 5: return shape_pairs<0, 2, false, 1, 1, true, 0, 2, 1>(row, lanes(0, 2), LaneMask4{});
        case 6: return shape_pairs<1, 2, false, 0, 0, true, 2, 0, 1>(row, lanes(1, 2), LaneMask4{});
        default:  // every band rooted
            return shape_pairs<0, 1, false, 2, 2, false, 0, 1, 2>(row, lanes(0, 1), lanes(2, 2));
    }
}

// Blending bands: halves of four lanes, a curve no lane of a half needs skipped there.
constexpr std::size_t kHalves = 2;

// The curve blends of F frames, four lanes at a time: lane 2 b + c is band b,
// channel c; each lane takes the curve its band rests on or the weighted
// blend (code 3), and a curve no lane of a half needs is not evaluated there.
template <std::size_t F>
void shape_frames(DriveOversamplers& oversamplers, const std::array<DriveBand, 3>& bands, const DriveWeights* weights,
                  const DriveInputs* x, DriveShaped* out) noexcept {
    std::array<std::array<LaneMask4, kHalves>, F> code{};
    std::array<std::array<std::array<Lanes4, 3>, kHalves>, F> weight{};
    std::array<Lanes4, kHalves> gain{};
    // Whether a half evaluates curve 0, 1, 2, and the blend.
    std::array<std::array<bool, 4>, kHalves> needs{};
    std::array<std::array<float, 6>, F> in{};
    std::array<std::array<std::int32_t, 3>, F> curves{};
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
            for (std::size_t c = 0; c < 2; ++c) {
                const std::size_t lane = 2 * b + c;
                const std::size_t h = lane / 4;
                code[f][h][lane % 4] = curve;
                for (std::size_t k = 0; k < 3; ++k) weight[f][h][k][lane % 4] = w[k];
                gain[h][lane % 4] = bands[b].drive_gain;
                if (curve == 3) {
                    needs[h] = {true, true, true, true};
                } else {
                    needs[h][static_cast<std::size_t>(curve)] = true;
                }
            }
        }
        in[f] = {x[f][0].left, x[f][0].right, x[f][1].left, x[f][1].right, x[f][2].left, x[f][2].right};
    }
    const LaneMask4 zero{};
    const LaneMask4 one = zero + 1;
    const LaneMask4 two = zero + 2;
    using Rows = std::array<DriveOversamplers::Row, 4 * F>;
    static_assert(DriveOversamplers::kGroups == 1 && sizeof(DriveOversamplers::Row) == kHalves * sizeof(Lanes4));
    const int rooted = rooted_bands<F>(curves);
    std::array<LaneMask4, 3> biased{};
    for (std::size_t b = 0; b < 3; ++b) biased[b] = LaneMask4{} - (curves[0][b] == 2 ? 1 : 0);
    filter::Lanes8 gains{};
    for (std::size_t b = 0; b < 3; ++b) gains[2 * b] = gains[2 * b + 1] = bands[b].drive_gain;
    const std::array<std::array<float, 6>, F> shaped = oversamplers.process_frame_rows<F>(in, [&](Rows& rows) {
        if (rooted >= 0) {
            for (std::size_t q = 0; q < 4 * F; ++q) {
                rows[q].g[0] *= gains;
                shape_resting(rows[q].g[0], rooted, biased);
            }
            return;
        }
        for (std::size_t q = 0; q < 4 * F; ++q) {
            const std::size_t f = q / 4;
            // Halves in registers: through memory, the whole row's load would wait on both halves' stores.
            const filter::Lanes8 whole = rows[q].g[0];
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
            rows[q].g[0] = __builtin_shufflevector(row[0], row[1], 0, 1, 2, 3, 4, 5, 6, 7);
        }
    });
    for (std::size_t f = 0; f < F; ++f) out[f] = shaped[f];
}

}  // namespace
}  // namespace drive_detail
}  // namespace orrin::fx
