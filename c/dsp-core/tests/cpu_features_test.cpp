/*
 * Hand-written CPUID words go through features_from_cpuid, and each result is compared with the
 * expected flags and with the tier that cpu_tier picks for them. The live probe behind
 * cpu_features is then checked on the host: cpu_tier without arguments must match it, eight
 * threads must read the same answer, and no flag may be set that the compiler's own test denies.
 */
#include "orrin/base/cpu/features.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orrin::dsp {
namespace {

// Bit positions in ECX of CPUID leaf 1, on this line and the next.
constexpr std::uint32_t kXsave = 1u << 26, kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr std::uint32_t kFma = 1u << 12, kF16c = 1u << 29, kSse41 = 1u << 19;
// These two sit in EBX of leaf 7.
constexpr std::uint32_t kAvx2 = 1u << 5, kAvx512f = 1u << 16;
constexpr std::uint64_t kYmmState = 0x7;   // x87, SSE, AVX
// The three bits 0x20, 0x40 and 0x80 are needed together: the case that passes only 0x60 expects
// avx512f to stay false.
constexpr std::uint64_t kZmmState = 0xE0;  // opmask, ZMM0-15 upper, ZMM16-31

constexpr std::uint32_t kOs = kXsave | kOsxsave;
constexpr std::uint32_t kAllLeaf1 = kOs | kAvx | kFma | kF16c;

struct Probe {
    const char* name;
    // In order: highest basic leaf, leaf 1 bits, leaf 7 bits, register state enabled by the OS. A
    // highest leaf of 6 makes the leaf 7 bits count for nothing.
    CpuidWords words;
    // Rows that list three flags expect the fourth, sse41, to be false.
    CpuFeatures want;
    CpuTier tier;
};

// clang-format off
const Probe kProbes[] = {
    {"no basic leaves", {0, kAllLeaf1, kAvx2 | kAvx512f, kYmmState | kZmmState}, {}, CpuTier::baseline},
    {"SSE2 only", {13, kOs, 0, kYmmState}, {}, CpuTier::baseline},
    {"AVX bits but OS without AVX state", {13, kAllLeaf1, kAvx2 | kAvx512f, 0x3 | kZmmState}, {},
     CpuTier::baseline},
    {"AVX bits but no OSXSAVE", {13, kXsave | kAvx | kFma | kF16c, kAvx2, kYmmState}, {}, CpuTier::baseline},
    {"SSE4.1 without XSAVE", {13, kSse41, 0, 0}, {false, false, false, true}, CpuTier::baseline},
    {"SSE4.1 with no basic leaves", {0, kSse41, 0, 0}, {}, CpuTier::baseline},
    {"SSE4.1 and AVX2", {13, kOs | kAvx | kSse41, kAvx2, kYmmState}, {true, true, false, true}, CpuTier::avx2},
    {"AVX without AVX2", {13, kOs | kAvx, 0, kYmmState}, {true, false, false}, CpuTier::avx},
    {"AVX and AVX2", {13, kOs | kAvx | kFma | kF16c, kAvx2, kYmmState}, {true, true, false}, CpuTier::avx2},
    {"leaf 7 beyond the highest leaf", {6, kAllLeaf1, kAvx2 | kAvx512f, kYmmState | kZmmState},
     {true, false, false}, CpuTier::avx},
    {"AVX-512F without ZMM state", {13, kAllLeaf1, kAvx2 | kAvx512f, kYmmState | 0x60},
     {true, true, false}, CpuTier::avx2},
    {"AVX-512F without F16C", {13, kOs | kAvx | kFma, kAvx2 | kAvx512f, kYmmState | kZmmState},
     {true, true, false}, CpuTier::avx2},
    {"AVX-512F", {13, kAllLeaf1, kAvx2 | kAvx512f, kYmmState | kZmmState}, {true, true, true},
     CpuTier::avx512f},
    // avx512f is probed without the AVX bit; every tier needs the ones below it.
    {"AVX-512F without the AVX bit", {13, kOs | kFma | kF16c, kAvx512f, kYmmState | kZmmState},
     {false, false, true}, CpuTier::baseline},
    {"AVX-512F without AVX2", {13, kAllLeaf1, kAvx512f, kYmmState | kZmmState}, {true, false, true},
     CpuTier::avx},
};
// clang-format on

TEST(CpuFeatures, InjectedWordsSelectTiers) {
    for (const Probe& p : kProbes) {
        const CpuFeatures f = features_from_cpuid(p.words);
        EXPECT_EQ(f, p.want) << p.name;
        EXPECT_EQ(cpu_tier(f), p.tier) << p.name << ": " << cpu_tier_name(cpu_tier(f));
    }
    EXPECT_EQ(cpu_tier(), cpu_tier(cpu_features()));
}

TEST(CpuFeatures, ConcurrentProbesAgree) {
    // Sized once and never grown, because the threads hold references to the elements; each thread
    // writes only its own.
    std::vector<CpuFeatures> seen(8);
    std::vector<std::thread> threads;
    for (auto& s : seen) {
        threads.emplace_back([&s] { s = cpu_features(); });
    }
    // Reading seen before the joins would race with the writes.
    for (auto& t : threads) t.join();
    for (const auto& s : seen) {
        EXPECT_EQ(s, cpu_features());
    }
    // Features the probe reports are ones the compiler's own run-time test sees.
    const CpuFeatures f = cpu_features();
    // One-way on purpose of the condition: the probe may withhold a feature the CPU has, as it
    // does for AVX-512F when F16C is missing, but may not invent one.
    EXPECT_TRUE(!f.avx || __builtin_cpu_supports("avx"));
    EXPECT_TRUE(!f.avx2 || __builtin_cpu_supports("avx2"));
    EXPECT_TRUE(!f.avx512f || __builtin_cpu_supports("avx512f"));
    EXPECT_TRUE(!f.sse41 || __builtin_cpu_supports("sse4.1"));
}

}  // namespace
}  // namespace orrin::dsp
