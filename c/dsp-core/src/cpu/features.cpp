/*
 * Finds which AVX levels the processor and operating system support and picks kernel tiers from
 * such features. read_cpuid gathers the raw words, features_from_cpuid decodes them without
 * touching the hardware, and cpu_features keeps the answer in one atomic word after the first
 * probe. select_sinc_tiers depends only on the features and family passed in.
 */
#include "orrin/dsp/cpu/features.hpp"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace orrin::dsp {

namespace {

constexpr bool bit(std::uint64_t word, unsigned index) noexcept { return ((word >> index) & 1u) != 0; }

// Cache word: zero means not yet probed; the marker keeps it non-zero even on a
// machine without any of the flags.
constexpr std::uint64_t kProbed = 1u << 0;
constexpr std::uint64_t kAvx = 1u << 1;
constexpr std::uint64_t kAvx2 = 1u << 2;
constexpr std::uint64_t kAvx512f = 1u << 3;

// Relaxed order is enough, since the word carries the whole answer and publishes no other data.
std::atomic<std::uint64_t> g_features{0};

CpuidWords read_cpuid() noexcept {
    CpuidWords words;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    words.max_basic_leaf = a;
    if (words.max_basic_leaf == 0) {
        return words;
    }
    __cpuid(1, a, b, c, d);
    words.leaf1_ecx = c;
    if (words.max_basic_leaf >= 7) {
        // Leaf 7 has subleaves, so ECX must be set to 0 explicitly.
        __cpuid_count(7, 0, a, b, c, d);
        words.leaf7_ebx = b;
    }
    // XGETBV faults unless the operating system has enabled XSAVE (OSXSAVE).
    if (bit(words.leaf1_ecx, 26) && bit(words.leaf1_ecx, 27)) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        words.xcr0 = (std::uint64_t{hi} << 32) | lo;
    }
#endif
    return words;
}

}  // namespace

CpuFeatures features_from_cpuid(const CpuidWords& w) noexcept {
    CpuFeatures f;
    if (w.max_basic_leaf == 0) {
        return f;
    }
    const std::uint32_t leaf7 = w.max_basic_leaf >= 7 ? w.leaf7_ebx : 0;
    const bool os_xsave = bit(w.leaf1_ecx, 26) && bit(w.leaf1_ecx, 27);
    // XCR0 bits 1 and 2 say that the operating system has enabled XMM and YMM state. Without both,
    // AVX instructions cannot be used whatever CPUID says, so no feature is reported.
    if (!os_xsave || !(bit(w.xcr0, 1) && bit(w.xcr0, 2))) {
        return f;
    }
    f.avx = bit(w.leaf1_ecx, 28);
    f.avx2 = bit(leaf7, 5);
    // Opmask registers, upper ZMM halves and ZMM16 to ZMM31 are enabled by separate bits, and
    // AVX-512F needs all three.
    const bool zmm_state = bit(w.xcr0, 5) && bit(w.xcr0, 6) && bit(w.xcr0, 7);
    const bool fma_f16c = bit(w.leaf1_ecx, 12) && bit(w.leaf1_ecx, 29);
    f.avx512f = zmm_state && fma_f16c && bit(leaf7, 16);
    return f;
}

CpuFeatures cpu_features() noexcept {
    std::uint64_t word = g_features.load(std::memory_order_relaxed);
    if (word == 0) {
        // Two threads may probe at once; both store the same value.
        const CpuFeatures f = features_from_cpuid(read_cpuid());
        // AVX and AVX2 without AVX-512F give 1 | 2 | 4 = 7; a machine with none gives 1, so it is
        // not probed again.
        word = kProbed | (f.avx ? kAvx : 0) | (f.avx2 ? kAvx2 : 0) | (f.avx512f ? kAvx512f : 0);
        g_features.store(word, std::memory_order_relaxed);
    }
    return {(word & kAvx) != 0, (word & kAvx2) != 0, (word & kAvx512f) != 0};
}

std::string_view kernel_tier_name(KernelTier tier, KernelFamily family) noexcept {
    const bool balanced = family == KernelFamily::balanced;
    switch (tier) {
        case KernelTier::avx:
            return balanced ? "avx-balanced" : "avx";
        case KernelTier::avx512f:
            return balanced ? "avx512f-balanced" : "avx512f";
        case KernelTier::sse2:
            break;
    }
    return balanced ? "sse2-balanced" : "sse2";
}

SincTierSelection select_sinc_tiers(CpuFeatures f, KernelFamily family) noexcept {
    SincTierSelection s;
    if (family == KernelFamily::balanced) {
        const KernelTier t = f.avx512f ? KernelTier::avx512f : (f.avx ? KernelTier::avx : KernelTier::sse2);
        s.read1 = s.read4 = s.read8 = t;
    } else {
        s.read1 = s.read4 = f.avx ? KernelTier::avx : KernelTier::sse2;
        // Without AVX-512F read-8 falls back to the tier of read-1, so it is never below the other
        // two.
        s.read8 = f.avx && f.avx512f ? KernelTier::avx512f : s.read1;
    }
    s.read1_read4_name = kernel_tier_name(s.read1, family);
    s.read8_name = kernel_tier_name(s.read8, family);
    return s;
}

}  // namespace orrin::dsp
