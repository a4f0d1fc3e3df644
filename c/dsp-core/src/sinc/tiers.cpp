/*
 * Chooses a kernel tier for each of three reads from the CPU features and the family, then
 * attaches the matching names.
 */
#include "orrin/dsp/sinc/tiers.hpp"

namespace orrin::dsp {

std::string_view kernel_tier_name(KernelTier tier, KernelFamily family) noexcept {
    const bool balanced = family == KernelFamily::balanced;
    switch (tier) {
        case KernelTier::avx: return balanced ? "avx-balanced" : "avx";
        case KernelTier::avx512f: return balanced ? "avx512f-balanced" : "avx512f";
        case KernelTier::sse2: break;
    }
    return balanced ? "sse2-balanced" : "sse2";
}

SincTierSelection select_sinc_tiers(CpuFeatures f, KernelFamily family) noexcept {
    SincTierSelection s;
    if (family == KernelFamily::balanced) {
        // This family uses one tier throughout and takes avx512f without asking for avx as well.
        const KernelTier t = f.avx512f ? KernelTier::avx512f : (f.avx ? KernelTier::avx : KernelTier::sse2);
        s.read1 = s.read4 = s.read8 = t;
    } else {
        s.read1 = s.read4 = f.avx ? KernelTier::avx : KernelTier::sse2;
        // Here only read8 may rise to avx512f. read1 and read4 stay equal, so one name serves
        // both.
        s.read8 = f.avx && f.avx512f ? KernelTier::avx512f : s.read1;
    }
    s.read1_read4_name = kernel_tier_name(s.read1, family);
    s.read8_name = kernel_tier_name(s.read8, family);
    return s;
}

}  // namespace orrin::dsp
