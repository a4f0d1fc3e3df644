// Pins every output bit of the `moment20` source on its three timed cases:
// the value, its enclosure and the step's work record, sample by sample, with
// no allocation in any step. The certified arithmetic fixes each bit, so a
// faster path must land on the same digests.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "moment_pad_cases.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/render_digest.hpp"

namespace orrin::synth {
namespace {

using moment_cases::Case;

std::uint64_t add(std::uint64_t h, const void* bytes, std::size_t size) {
    return orrin::testing::digest({static_cast<const std::uint8_t*>(bytes), size}, h);
}

std::uint64_t add(std::uint64_t h, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return add(h, &bits, sizeof(bits));
}

struct Pinned {
    const char* what;
    Case c;
    int node;
    long samples;
    std::uint64_t values;  // digest of values and enclosures
    std::uint64_t work;    // digest of the work records
};

TEST(MomentSourceDigest, SineAndPadCasesKeepEveryOutputBit) {
    // clang-format off
    const Pinned cases[] = {
        {"one-frame sine", Case::Sine,      0, 400, 0x4a8542f5d03c96a6ull, 0x0a629aad9fa41f01ull},
        {"static pad",     Case::StaticPad, 0, 160, 0x8be826c6dfc2a0caull, 0xfb7e4a54e2019d40ull},
        {"moving pad",     Case::MovingPad, 1, 160, 0x2dc9342e1dc979e7ull, 0xabd3488d4f471b60ull},
    };
    // clang-format on
    const auto sine = moment_cases::moment_sources(moment_cases::sine_patch());
    const auto pad = moment_cases::moment_sources(moment_cases::pad_patch());
    ASSERT_EQ(sine.moments.size(), 1u);
    ASSERT_EQ(pad.moments.size(), 2u);
    for (const Pinned& k : cases) {
        MomentWavetableSource& source = k.c == Case::Sine ? *sine.moments[0] : *pad.moments[std::size_t(k.node)];
        source.restart(0.0);
        std::uint64_t values = 14695981039346656037ull;
        std::uint64_t work = values;
        for (long n = 0; n < k.samples; ++n) {
            const PhaseControls controls = moment_cases::controls(k.c, k.node, n);
            std::optional<orrin::testing::AllocationGuard> guard;
            guard.emplace();
            const auto out = moment_cases::step(source, controls);
            guard.reset();
            ASSERT_TRUE(out) << k.what << " " << n << ": " << out.error().message();
            values = add(add(add(values, out->value), out->enclosure.lower), out->enclosure.upper);
            const std::string record = source.moment.work.debug();
            work = add(work, record.data(), record.size());
        }
        EXPECT_EQ(values, k.values) << k.what << std::hex << " values 0x" << values;
        EXPECT_EQ(work, k.work) << k.what << std::hex << " work 0x" << work;
    }
}

}  // namespace
}  // namespace orrin::synth
