/*
 * Tests how a parameter's control law is resolved from a compiled program, a node id, a parameter
 * and a rate. A shared helper builds a patch in which two macros and one module route reach the
 * same filter cutoff. One test follows the macro contributions and compares the sum with the
 * selection code the voices use; the other varies the rate and asks for parameters that do not
 * exist.
 */
#include "orrin/synth/modular/laws/resolve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/selection/macros.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth {
namespace {

const ParameterId kResolvedCutoff = ParameterId::parse("cutoff").value();

// The warm poly patch (node 4 a low-pass filter whose cutoff macro 0 reaches
// with depth 8000) with a second macro routed to the same cutoff.
compile::CompiledPatchHandle design(float first, float second) {
    Patch p = presets::warm_poly();
    p.macros[0].value = MappingValue::binary32(first);
    // The copy inherits everything from macro 0, so its id, value and routes must all be replaced,
    // or both macros would push the cutoff the same way.
    MacroSpec extra = p.macros[0];
    extra.id = 7;
    extra.value = MappingValue::binary32(second);
    extra.routes = {{{NodeId{4}, kResolvedCutoff}, MappingValue::binary32(-3000.0f)}};
    p.macros.push_back(extra);
    p.modulations.push_back({Endpoint{NodeId{5}, 0},
                             {NodeId{4}, kResolvedCutoff},
                             MappingValue::binary32(100.0f),
                             MappingValue::binary32(0.0f)});
    auto compiled = compile::compile_patch(p, nullptr, nullptr);
    EXPECT_TRUE(compiled.has_value());
    return *compiled;
}

TEST(ResolveControlLaw, ContributionsAndTheRuntimesMacroSelection) {
    const auto program = design(0.5f, 0.25f);
    const auto law = resolve_control_law(*program, 4, kResolvedCutoff, 48000.0f);
    ASSERT_TRUE(law.has_value());
    ASSERT_EQ(law->macro_contributions.size(), 2u);
    // Each contribution is value times depth: 0.5 * 8000 = 4000 and 0.25 * -3000 = -750. The last
    // field is the macro's position in the patch, so the second one shows 1 although its id is 7.
    EXPECT_EQ(law->macro_contributions[0],
              (MacroContribution{MappingValue::binary32(0.5f), MappingValue::binary32(8000.0f), 4000.0, 0}));
    EXPECT_EQ(law->macro_contributions[1],
              (MacroContribution{MappingValue::binary32(0.25f), MappingValue::binary32(-3000.0f), -750.0, 1}));
    ASSERT_EQ(law->module_routes.size(), 1u);
    EXPECT_EQ(law->module_routes[0].scale, MappingValue::binary32(100.0f));
    EXPECT_EQ(law->descriptor.parameter, kResolvedCutoff);
    EXPECT_EQ(law->key, (ParameterKey{NodeId{4}, kResolvedCutoff}));

    // The voices' own selection over the same macro table.
    MacroValues table(false);
    table.write(0, MappingValue::binary32(0.5f));
    table.write(1, MappingValue::binary32(0.25f));
    // macro_selection::apply takes the compiled position and the descriptor row, while
    // resolve_control_law takes the node id, so both are looked up here.
    std::size_t position = 0;
    while (program->nodes[position].planned.id != NodeId{4}) ++position;
    const auto row =
        *parameter_catalog::position(parameter_catalog::key_of(program->nodes[position].planned.kind), kResolvedCutoff);
    EXPECT_EQ(law->value_after_macros,
              macro_selection::apply(*program, position, row, law->resolved_value, table, 48000.0f));
    // 4000 - 750 = 3250. The module route of scale 100 is listed in the law but adds nothing to
    // this value.
    EXPECT_EQ(law->value_after_macros.widened(), law->resolved_value.widened() + 3250.0);
}

TEST(ResolveControlLaw, RatesCapsAndMissingParameters) {
    const auto program = design(0.0f, 0.0f);
    struct Case {
        float rate;
        std::uint32_t integer;
        float maximum;
    };
    // The maxima fit 0.45 times the rate, held between 3600 and 20000: 32000 gives 14400, 48000
    // would give 21600 and is cut to 20000, and 1000 is raised to 3600. NaN ends at 20000. The
    // integer rate becomes 0 for NaN and negative input and saturates for 1e12, which a plain cast
    // could not represent.
    for (const Case c : {Case{48000.0f, 48000, 20000.0f}, Case{32000.0f, 32000, 14400.0f}, Case{NAN, 0, 20000.0f},
                         Case{-1.0f, 0, 3600.0f}, Case{1000.0f, 1000, 3600.0f},
                         Case{1e12f, std::numeric_limits<std::uint32_t>::max(), 20000.0f}}) {
        const auto law = resolve_control_law(*program, 4, kResolvedCutoff, c.rate);
        ASSERT_TRUE(law.has_value()) << c.rate;
        EXPECT_EQ(law->rate, c.integer) << c.rate;
        EXPECT_EQ(law->effective_maximum, c.maximum) << c.rate;
        EXPECT_LE(law->resolved_value.widened(), c.maximum) << c.rate;
    }
    // Node 99 is not in the patch, whereas node 6 exists but has no cutoff. Both give nullopt.
    EXPECT_EQ(resolve_control_law(*program, 99, kResolvedCutoff, 48000.0f), std::nullopt);
    EXPECT_EQ(resolve_control_law(*program, 6, kResolvedCutoff, 48000.0f), std::nullopt);  // the output node
}

}  // namespace
}  // namespace orrin::synth
