// The one processor probe of the x86-64 machine (SSE2 is the baseline and
// always present).
//
// Dispatch: each family of vector kernels is a table of function pointers with
// one entry set per CpuTier, and the entry set of this machine's tier is chosen
// once per process (a function-local static). Nothing else asks the probe. Tier
// translation units are compiled through orrin_simd_sources() in CMake, which
// gives them their instruction-set flags and fails the build when one of their
// objects exports a weak symbol: the linker could otherwise pick a copy compiled
// for a wider tier for baseline callers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace orrin {

// Flags as probed; independent of each other (avx512f does not test the AVX bit,
// avx does not imply avx2, sse41 needs no operating-system state).
struct CpuFeatures {
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
    bool sse41 = false;

    friend constexpr bool operator==(const CpuFeatures&, const CpuFeatures&) = default;
};

// The raw words the probe reads. leaf7_ebx is ignored when max_basic_leaf < 7,
// xcr0 when leaf 1 does not report XSAVE and OSXSAVE.
struct CpuidWords {
    std::uint32_t max_basic_leaf = 0;  // CPUID leaf 0 EAX
    std::uint32_t leaf1_ecx = 0;       // CPUID leaf 1 ECX
    std::uint32_t leaf7_ebx = 0;       // CPUID leaf 7 sub-leaf 0 EBX
    std::uint64_t xcr0 = 0;            // XGETBV register 0
};

namespace cpu_detail {

constexpr bool bit(std::uint64_t word, unsigned index) noexcept { return ((word >> index) & 1u) != 0; }

inline CpuidWords read_cpuid() noexcept {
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

// Cache word: zero means not yet probed; the marker keeps it non-zero even on a
// machine without any of the flags.
constexpr std::uint8_t kProbed = 1u << 0;
constexpr std::uint8_t kAvx = 1u << 1;
constexpr std::uint8_t kAvx2 = 1u << 2;
constexpr std::uint8_t kAvx512f = 1u << 3;
constexpr std::uint8_t kSse41 = 1u << 4;

inline std::atomic<std::uint8_t> g_features{0};

}  // namespace cpu_detail

// The feature rules as a pure function of the probed words.
constexpr CpuFeatures features_from_cpuid(const CpuidWords& w) noexcept {
    using cpu_detail::bit;
    CpuFeatures f;
    if (w.max_basic_leaf == 0) {
        return f;
    }
    f.sse41 = bit(w.leaf1_ecx, 19);
    const std::uint32_t leaf7 = w.max_basic_leaf >= 7 ? w.leaf7_ebx : 0;
    const bool os_xsave = bit(w.leaf1_ecx, 26) && bit(w.leaf1_ecx, 27);
    if (!os_xsave || !(bit(w.xcr0, 1) && bit(w.xcr0, 2))) {
        return f;
    }
    f.avx = bit(w.leaf1_ecx, 28);
    f.avx2 = bit(leaf7, 5);
    const bool zmm_state = bit(w.xcr0, 5) && bit(w.xcr0, 6) && bit(w.xcr0, 7);
    const bool fma_f16c = bit(w.leaf1_ecx, 12) && bit(w.leaf1_ecx, 29);
    f.avx512f = zmm_state && fma_f16c && bit(leaf7, 16);
    return f;
}

// The machine's features. The first call probes the processor; later calls
// return the cached value with one atomic load. Lock-free, any thread.
inline CpuFeatures cpu_features() noexcept {
    using namespace cpu_detail;
    std::uint8_t word = g_features.load(std::memory_order_relaxed);
    if (word == 0) {
        // Two threads may probe at once; both store the same value.
        const CpuFeatures f = features_from_cpuid(read_cpuid());
        word = static_cast<std::uint8_t>(kProbed | (f.avx ? kAvx : 0) | (f.avx2 ? kAvx2 : 0) |
                                         (f.avx512f ? kAvx512f : 0) | (f.sse41 ? kSse41 : 0));
        g_features.store(word, std::memory_order_relaxed);
    }
    return {(word & kAvx) != 0, (word & kAvx2) != 0, (word & kAvx512f) != 0, (word & kSse41) != 0};
}

// Instruction-set tiers, narrowest first. A tier needs every feature of the
// tiers below it: a unit built for a tier may use their instructions too
// (-mavx512f also enables AVX2 code). A table whose family has no kernel of its
// own at a tier repeats the entry of the tier below.
enum class CpuTier : std::uint8_t { baseline, avx, avx2, avx512f };
inline constexpr std::size_t kCpuTierCount = 4;

// The one tier rule.
constexpr CpuTier cpu_tier(CpuFeatures f) noexcept {
    if (!f.avx) {
        return CpuTier::baseline;
    }
    if (!f.avx2) {
        return CpuTier::avx;
    }
    return f.avx512f ? CpuTier::avx512f : CpuTier::avx2;
}

// This machine's tier.
inline CpuTier cpu_tier() noexcept { return cpu_tier(cpu_features()); }

// "sse2" (the x86-64 baseline), "avx", "avx2", "avx512f".
constexpr const char* cpu_tier_name(CpuTier tier) noexcept {
    constexpr const char* kNames[kCpuTierCount] = {"sse2", "avx", "avx2", "avx512f"};
    return kNames[static_cast<std::size_t>(tier)];
}

// One entry set per tier (every tier named, so none is left empty).
template <class Set>
class TierTable {
public:
    constexpr TierTable(const Set& baseline, const Set& avx, const Set& avx2, const Set& avx512f) noexcept
        : sets_{&baseline, &avx, &avx2, &avx512f} {}

    constexpr const Set& of(CpuTier tier) const noexcept { return *sets_[static_cast<std::size_t>(tier)]; }

private:
    const Set* sets_[kCpuTierCount];
};

}  // namespace orrin
