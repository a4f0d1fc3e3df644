/*
 * Checks how the inspector's cache resolves a parameter's control law, which readings it derives
 * from that law, and how a parameter value is written as raw bits. The cache tests compile the
 * warm poly patch with a chosen value for macro 0, then read the cutoff of node 4 at different
 * sample rates. A counting resolver shows when the cache answers from its own store.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/views/inspector/control_laws.hpp"

namespace orrin::vale::views {
namespace {

using synth::MappingValue;
using synth::ParameterId;

const ParameterId kCutoff = ParameterId::parse("cutoff").value();

// Node 4 of the warm poly patch is a low-pass filter whose cutoff macro 0
// reaches with depth 8000.
synth::compile::CompiledPatchHandle warm_poly(float macro) {
    synth::Patch p = synth::presets::warm_poly();
    p.macros[0].value = MappingValue::binary32(macro);
    auto compiled = synth::compile::compile_patch(p, nullptr, nullptr);
    EXPECT_TRUE(compiled.has_value());
    return *compiled;
}

// The resolver is a free function with no captures, so its count lives here and the test that
// reads it sets it to zero first.
int g_calls = 0;
std::optional<synth::ResolvedControlLaw> counted(const synth::compile::CompiledPatch& design, std::uint32_t module,
                                                 ParameterId parameter, float rate) {
    ++g_calls;
    return synth::resolve_control_law(design, module, parameter, rate);
}

TEST(ControlLawCache, ResolvesEachParameterOnceAndCachesNoMiss) {
    g_calls = 0;
    ControlLawCache cache(warm_poly(0.25f), 4, 48000.0f, &counted);
    const auto* first = cache.get(kCutoff);
    ASSERT_NE(first, nullptr);
    // The same pointer as before means the stored entry was returned, not a fresh copy.
    EXPECT_EQ(cache.get(kCutoff), first);
    EXPECT_TRUE(cache.stored_value_f32(kCutoff).has_value());
    // Two lookups and one stored value read cost a single resolve, as the value comes from the
    // cached law.
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(cache.get(ParameterId::parse("center03").value()), nullptr);  // not a filter parameter
    EXPECT_EQ(cache.get(ParameterId::parse("center03").value()), nullptr);
    // One call for the cutoff and one for each of the two misses. A miss is not stored, so asking
    // again resolves again, and the size below counts the cutoff alone.
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(cache.size(), 1u);

    // No module 99 exists in the patch. The lookup gives null and the value readers turn that into
    // nullopt.
    ControlLawCache absent(warm_poly(0.0f), 99, 48000.0f);
    EXPECT_EQ(absent.get(kCutoff), nullptr);
    EXPECT_EQ(absent.normalized_value(kCutoff), std::nullopt);
    EXPECT_EQ(absent.stored_value_f32(kCutoff), std::nullopt);
    EXPECT_EQ(absent.stored_value_f64(kCutoff), std::nullopt);
}

TEST(ControlLawCache, NormalisesTheValueAfterMacrosAt384000WhateverItsRate) {
    // At 32000 Hz the cutoff is capped at 14400 Hz; its position is still
    // against the catalog maximum 20000.
    for (const float macro : {0.0f, 0.5f, 1.0f}) {
        ControlLawCache cache(warm_poly(macro), 4, 32000.0f);
        const auto* law = cache.get(kCutoff);
        ASSERT_NE(law, nullptr);
        EXPECT_EQ(law->effective_maximum, 14400.0f);
        EXPECT_LE(law->value_after_macros.widened(), 14400.0);
        const float expected =
            static_cast<float>(law->descriptor.normalize(law->value_after_macros, 384000.0f).widened());
        EXPECT_EQ(cache.normalized_value(kCutoff), expected) << macro;
        // Normalising at 32000 would measure against the 14400 cap and put the same value at a
        // different position. This line fails if the cache's own rate slips into the calculation.
        EXPECT_NE(cache.normalized_value(kCutoff),
                  static_cast<float>(law->descriptor.normalize(law->value_after_macros, 32000.0f).widened()))
            << macro;
        EXPECT_EQ(cache.stored_value_f64(kCutoff), law->value_after_macros.widened());
    }
    // A full macro drives the cutoff to the cap of the cache's rate (3600 Hz
    // at 8000 Hz), whose position is taken against 20000 Hz.
    ControlLawCache full(warm_poly(1.0f), 4, 8000.0f);
    EXPECT_EQ(full.stored_value_f32(kCutoff), 3600.0f);
    EXPECT_EQ(full.normalized_value(kCutoff), full.get(kCutoff)->descriptor.normalize_binary32(3600.0f, 384000.0f));
    // The cutoff is as high as this rate lets it go, yet its position stays below 1 because 3600
    // is measured against 20000.
    EXPECT_LT(*full.normalized_value(kCutoff), 1.0f);
}

std::string bits_json(const ParameterBits& bits) {
    json::Writer out(json::Layout::Compact);
    write_parameter_bits(out, bits);
    return std::move(out).finish().value_or("");
}

TEST(ParameterBits, WritesExactlyOneKeyWithTheBitPattern) {
    // 1.0f has a biased exponent of 127 and a zero mantissa, so its bits are 127 × 2^23 =
    // 1065353216. The double on the next line is 1023 × 2^52.
    EXPECT_EQ(bits_json(ParameterBits::of(MappingValue::binary32(1.0f))), R"({"binary32":1065353216})");
    EXPECT_EQ(bits_json(ParameterBits::of(MappingValue::binary64(1.0))), R"({"binary64":4607182418800017408})");
    // NaN and negative zero keep their bits.
    EXPECT_EQ(bits_json(ParameterBits::of(MappingValue::binary32(-0.0f))), R"({"binary32":2147483648})");
    // JSON has no number for NaN, so the value can survive only as the integer of its bits.
    EXPECT_EQ(bits_json(ParameterBits::of(MappingValue::binary64(std::nan("")))),
              R"({"binary64":9221120237041090560})");
}

}  // namespace
}  // namespace orrin::vale::views
