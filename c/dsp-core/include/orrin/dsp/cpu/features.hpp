// Processor features of the x86-64 machine (SSE2 is the baseline and always
// present) and the rule that picks the instruction-set tier of each windowed-sinc
// summation kernel. Tiers change speed only: every tier of a kernel family gives
// the same bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace orrin::dsp {

// Flags as probed; independent of each other (avx512f does not test the AVX bit,
// avx does not imply avx2).
struct CpuFeatures {
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;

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

// The feature rules as a pure function of the probed words.
CpuFeatures features_from_cpuid(const CpuidWords& words) noexcept;

// The machine's features. The first call probes the processor; later calls
// return the cached value with one atomic load. Lock-free, any thread.
CpuFeatures cpu_features() noexcept;

// Instruction-set level of one kernel, lowest to highest preference.
enum class KernelTier : std::uint8_t { sse2, avx, avx512f };

// The two summation orders of the windowed-sinc kernels.
enum class KernelFamily : std::uint8_t { ordered, balanced };

// "sse2", "avx", "avx512f"; the balanced family adds "-balanced".
std::string_view kernel_tier_name(KernelTier tier, KernelFamily family) noexcept;

struct SincTierSelection {
    KernelTier read1 = KernelTier::sse2;
    KernelTier read4 = KernelTier::sse2;
    KernelTier read8 = KernelTier::sse2;
    std::string_view read1_read4_name;  // tier name of read-1 and read-4
    std::string_view read8_name;        // tier name of read-8
};

// Tiers of the read-1, read-4 and read-8 kernels of a family. In the ordered
// family only read-8 has an AVX-512F tier; in the balanced family all three
// share one tier.
SincTierSelection select_sinc_tiers(CpuFeatures features, KernelFamily family) noexcept;

// True exactly when the AVX-512F eight-read addressing routine may be installed.
constexpr bool has_eight_read_addressing(CpuFeatures features) noexcept { return features.avx512f; }

}  // namespace orrin::dsp
