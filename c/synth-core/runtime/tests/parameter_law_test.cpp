/*
 * Checks what ParameterLaw::resolve gathers for one parameter of a compiled patch: its descriptor,
 * macro routes, modulations, effective value, and the limits that follow from the sample rate.
 * program() compiles a preset with a chosen macro value, and the tests resolve addresses against
 * the result, so they rely on the preset's node numbers.
 */
#include "orrin/synth/modular/laws/parameter_law.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth {
namespace {

const ParameterId kCutoff = ParameterId::parse("cutoff").value();

// The warm poly patch: node 4 a low-pass filter whose cutoff macro 0
// ("Brightness") reaches with depth 8000.
compile::CompiledPatchHandle program(float macro_value = 0.0f) {
    Patch p = presets::warm_poly();
    p.macros[0].value = MappingValue::binary32(macro_value);
    // Adds the one modulation that the first test counts on the cutoff.
    p.modulations.push_back(
        {Endpoint{NodeId{5}, 0}, {NodeId{4}, kCutoff}, MappingValue::binary32(100.0f), MappingValue::binary32(0.0f)});
    auto compiled = compile::compile_patch(p, nullptr, nullptr);
    EXPECT_TRUE(compiled.has_value());
    return *compiled;
}

TEST(ParameterLaw, GathersRoutesModulationsAndTheMacroEffect) {
    const auto idle = ParameterLaw::resolve(*program(), {NodeId{4}, kCutoff}, 48000.0f);
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(idle->descriptor->parameter, kCutoff);
    ASSERT_EQ(idle->routes.size(), 1u);
    EXPECT_EQ(idle->routes[0].macro, 0u);
    EXPECT_EQ(idle->routes[0].depth.widened(), 8000.0);
    EXPECT_EQ(idle->routes[0].product, 0.0);
    ASSERT_EQ(idle->modulations.size(), 1u);
    // A route's product is macro value times depth, so macro 0 at 0 shifts nothing; the attached
    // modulation is listed but leaves effective alone.
    EXPECT_EQ(idle->effective, idle->resolved);
    EXPECT_EQ(idle->sample_rate, 48000u);
    // 0.45 x 48000 = 21600 lies above 20000, so the rate does not lower the maximum here.
    EXPECT_EQ(idle->maximum_at_rate, 20000.0f);

    const auto turned = ParameterLaw::resolve(*program(0.5f), {NodeId{4}, kCutoff}, 48000.0f);
    ASSERT_TRUE(turned.has_value());
    EXPECT_EQ(turned->routes[0].product, 4000.0);
    EXPECT_GT(turned->effective.widened(), turned->resolved.widened());
}

TEST(ParameterLaw, RatesAndMissingAddresses) {
    const auto p = program();
    struct Case {
        float rate;
        std::uint32_t expected;
    };
    // NaN falls back to 48000, and finite rates are held to 8000..384000 and rounded to the
    // nearest integer. The half in 44100.5 goes up to 44101, where rounding to even would give
    // 44100.
    for (const Case c :
         {Case{NAN, 48000}, Case{1000.0f, 8000}, Case{1e9f, 384000}, Case{44100.4f, 44100}, Case{44100.5f, 44101}}) {
        EXPECT_EQ(ParameterLaw::resolve(*p, {NodeId{4}, kCutoff}, c.rate)->sample_rate, c.expected) << c.rate;
    }
    // At 8000 Hz the Hz cap is 0.45 x the rate.
    EXPECT_EQ(ParameterLaw::resolve(*p, {NodeId{4}, kCutoff}, 8000.0f)->maximum_at_rate, 3600.0f);
    EXPECT_EQ(ParameterLaw::resolve(*p, {NodeId{99}, kCutoff}, 48000.0f), std::nullopt);
    EXPECT_EQ(ParameterLaw::resolve(*p, {NodeId{6}, kCutoff}, 48000.0f), std::nullopt);  // the output node
}

}  // namespace
}  // namespace orrin::synth
