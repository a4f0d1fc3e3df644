/*
 * Chooses the row and frame kernels for the processor's tier and adds one node's eight weighted
 * Bernstein terms to the running moments. A row is handled as two independent groups of four. The
 * vector route offers each group to the chosen kernel and redoes it in scalar form if the kernel
 * declines, whereas the scalar route goes straight to the group routine.
 */
#include "orrin/dsp/periodic/affine_moments/interval/arithmetic.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/dsp/periodic/affine_moments/gauss/rows/x86.hpp"
#include "periodic/affine_moments/gauss/frame/kernel.hpp"
#include "periodic/affine_moments/gauss/rows/kernel.hpp"

namespace orrin::dsp {

namespace affine_detail {

namespace {

// The entry below the AVX2 tier: declines every group, so it takes the scalar form.
bool bernstein_row_group_declined(const RoundedInterval*, const RoundedInterval*, const double*, RoundedInterval*,
                                  unsigned, double, double) noexcept {
    return false;
}

constexpr RowGroupKernel kScalarRowGroup = bernstein_row_group_declined;
constexpr RowGroupKernel kAvx2RowGroup = bernstein_row_group_avx2;
// The two lower tiers share the declining entry, and the top tier reuses the AVX2 row kernel.
constexpr TierTable<RowGroupKernel> kRowGroupTiers{kScalarRowGroup, kScalarRowGroup, kAvx2RowGroup, kAvx2RowGroup};

}  // namespace

// The local static is initialised on the first call, and the language makes that initialisation
// safe under concurrent calls.
RowGroupKernel row_group_kernel() noexcept {
    static const RowGroupKernel chosen = kRowGroupTiers.of(cpu_tier());
    return chosen;
}

namespace {

// Below the AVX2 tier the quadrature kernels decline, and the lane kernels run.
bool gauss_frame_declined(const double*, const double*, GaussFrame&) noexcept { return false; }

bool gauss_cell_declined(const GaussFrame&, const double*, const double*, double*) noexcept { return false; }

// Frame and cell kernels are kept in pairs, so a frame is filled and read by kernels of the same
// tier.
constexpr FrameKernels kScalarFrames{gauss_frame_declined, gauss_cell_declined};
constexpr FrameKernels kAvx2Frames{gauss_frame_avx2, gauss_cell_avx2};
constexpr FrameKernels kAvx512fFrames{gauss_frame_avx512f, gauss_cell_avx512f};
constexpr TierTable<FrameKernels> kFrameTiers{kScalarFrames, kScalarFrames, kAvx2Frames, kAvx512fFrames};

}  // namespace

const FrameKernels& frame_kernels() noexcept {
    static const FrameKernels& chosen = kFrameTiers.of(cpu_tier());
    return chosen;
}

}  // namespace affine_detail

// Adds wv C(7,k) t^k s^(7-k) to acc[k]; for k = 2 that is 21 tpow[2] spow[5] wv. The products are
// taken in the same order as in the vector kernel, and since each one rounds, changing the order
// here alone could make the two forms give different ends.
void accumulate_bernstein_row_group(const IntervalRow8& tpow, const IntervalRow8& spow,
                                    const std::array<double, 8>& binomials, IntervalRow8& acc, std::size_t first,
                                    RoundedInterval wv) noexcept {
    // Any start above 4 would run k past 7, where spow[7 - k] wraps around to a huge index.
    check(first == 0 || first == 4, "accumulate_bernstein_row_group: first index must be 0 or 4");
    for (std::size_t k = first; k < first + 4; ++k) {
        const RoundedInterval p = interval_mul_exact_zero(tpow[k], spow[7 - k]);
        const RoundedInterval q = interval_mul_exact_zero(RoundedInterval::point(binomials[k]), p);
        const RoundedInterval r = interval_mul_exact_zero(wv, q);
        acc[k] = interval_add_exact_zero(acc[k], r);
    }
}

// A declining kernel leaves acc untouched, so the scalar redo cannot count a group twice. One
// group may go through the kernel while the other takes the scalar form.
void accumulate_bernstein_row_avx2(const IntervalRow8& tpow, const IntervalRow8& spow,
                                   const std::array<double, 8>& binomials, IntervalRow8& acc,
                                   RoundedInterval wv) noexcept {
    const affine_detail::RowGroupKernel vector = affine_detail::row_group_kernel();
    for (unsigned first : {0u, 4u}) {
        if (!vector(tpow.data(), spow.data(), binomials.data(), acc.data(), first, wv.lower, wv.upper)) {
            accumulate_bernstein_row_group(tpow, spow, binomials, acc, first, wv);
        }
    }
}

void accumulate_bernstein_row(bool packed, const IntervalRow8& tpow, const IntervalRow8& spow, IntervalRow8& acc,
                              RoundedInterval wv) noexcept {
    if (packed) {
        accumulate_bernstein_row_avx2(tpow, spow, kBinomials7, acc, wv);
        return;
    }
    accumulate_bernstein_row_group(tpow, spow, kBinomials7, acc, 0, wv);
    accumulate_bernstein_row_group(tpow, spow, kBinomials7, acc, 4, wv);
}

// Negation swaps the ends, so [0.25, 0.5] becomes [-0.5, -0.25]. Changing sign is exact and adds
// no width.
RoundedInterval negate_finite(RoundedInterval x) noexcept {
    check(x.is_finite_and_ordered(), "negation of a non-finite or unordered interval");
    return {-x.upper, -x.lower};
}

}  // namespace orrin::dsp
