/*
 * Computes second-order filter coefficients for a chain of noise sections, and picks the kernel
 * that does so. A section's poles come from its centre, its zeros from the centre times the shelf,
 * and a gain ties the two together. retune_sections is the scalar reference: the vector kernels
 * follow its order of operations and hand it their leftover stages. retune_kernel chooses a width
 * from the stage count and processor tier.
 */
#include "orrin/synth/noise/coefficients/retuner.hpp"

#include <cmath>

#include "constants.hpp"

namespace orrin::synth::noise {

using namespace design_constants;

namespace {

SectionDesign design_polynomial(double u) noexcept {
    SectionDesign d;
    d.u2 = u * u;
    const double s = std::sqrt(kSqrtScale * d.u2 + kSqrtOffset);
    const double c = (1.0 + s) / 2.0;
    const double m = kMOffset - kMScale * d.u2;
    d.k0 = (c + std::sqrt(c * c - m / 4.0)) / 2.0;
    // k0 and k2 add up to c, so apart from rounding k0 + k1 + k2 is 1.
    d.k1 = (1.0 - s) / 2.0;
    d.k2 = m / (16.0 * d.k0);
    return d;
}

double unity_term(double v, double x, double x2) noexcept {
    return (kMOffset - kMScale * v) * x2 + (v - kQOffset) * x + 1.0;
}

}  // namespace

// Rate, shelf and the centres must be nonzero, since the ratios are divided by them or by each
// other.
void retune_sections(const RetuneRequest& request, double x, SectionDesign* poles, NoiseSection* sections,
                     std::size_t first) noexcept {
    const double x2 = x * x;
    const double zero_scale = kPi * request.shelf;
    for (std::size_t i = first; i < request.stage_count; ++i) {
        const double f = request.centres[i];
        // Has to run before p is bound and read; without a redesign, p is what an earlier call
        // stored.
        if (request.redesign_poles) poles[i] = design_polynomial(request.rate / (kPi * f));
        const SectionDesign& p = poles[i];
        const SectionDesign z = design_polynomial(request.rate / (zero_scale * f));
        NoiseSection& s = sections[i];
        const double g = std::sqrt(unity_term(p.u2, x, x2) / unity_term(z.u2, x, x2));
        // Dividing by the pole's k0 makes the leading denominator coefficient 1, which is why it
        // is not stored.
        s.a1 = p.k1 / p.k0;
        s.a2 = p.k2 / p.k0;
        if (p.u2 == z.u2) {
            // Equal pole and zero: exactly transparent.
            s.b0 = 1.0;
            s.b1 = s.a1;
            s.b2 = s.a2;
        } else {
            s.b0 = g * z.k0 / p.k0;
            s.b1 = g * z.k1 / p.k0;
            s.b2 = g * z.k2 / p.k0;
        }
    }
}

namespace {

struct RetuneKernels {
    RetuneKernel four_wide;   // 4..=7 stages
    RetuneKernel eight_wide;  // 8 or more
};

const RetuneKernels& kernels_of(CpuTier tier) noexcept {
    static constexpr RetuneKernels kScalar{retune_sections, retune_sections};
    static constexpr RetuneKernels kAvx{retune_sections_avx, retune_sections_avx};
    // Four to seven stages cannot fill eight lanes and would all fall to the scalar remainder, so
    // this tier uses the four-lane kernel for them.
    static constexpr RetuneKernels kAvx512{retune_sections_avx, retune_sections_avx512};
    static constexpr TierTable<RetuneKernels> kByTier{kScalar, kAvx, kAvx, kAvx512};
    return kByTier.of(tier);
}

RetuneKernel for_stages(const RetuneKernels& kernels, std::uint8_t stage_count) noexcept {
    // Fewer than four stages fill no vector, so the scalar kernel is taken directly.
    if (stage_count < 4) return retune_sections;
    return stage_count >= 8 ? kernels.eight_wide : kernels.four_wide;
}

}  // namespace

RetuneKernel retune_kernel(std::uint8_t stage_count, CpuTier tier) noexcept {
    return for_stages(kernels_of(tier), stage_count);
}

RetuneKernel retune_kernel(std::uint8_t stage_count) noexcept {
    // The tier is looked up once, on the first call; the stage count is still judged on each call.
    static const RetuneKernels& chosen = kernels_of(cpu_tier());
    return for_stages(chosen, stage_count);
}

}  // namespace orrin::synth::noise
