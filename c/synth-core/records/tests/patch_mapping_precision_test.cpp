/*
 * Builds a patch whose mapping scalars are binary64, switches it to binary32 and back, and checks
 * the numbers at each stage. The helpers split the work: one fills the patch, the other flattens
 * its scalars into a list so that stages can be compared by index. Narrowing may lose bits and
 * widening may not, so the round trip is compared with the narrowed values, not with the starting
 * ones.
 */
#include <gtest/gtest.h>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth {
namespace {

// One of every mapping scalar, each a binary64 value binary32 cannot hold.
Patch wide_patch() {
    Patch patch;
    patch.mapping_precision = PrecisionLaw::Binary64;
    Cable cable;
    cable.scale = MappingValue::binary64(0.1);
    cable.offset = MappingValue::binary64(0.2);
    patch.cables.push_back(cable);
    ParameterModulation modulation;
    modulation.scale = MappingValue::binary64(0.3);
    modulation.offset = MappingValue::binary64(-0.4);
    patch.modulations.push_back(modulation);
    MacroSpec macro;
    macro.value = MappingValue::binary64(0.7);
    macro.routes.resize(2);
    macro.routes[0].depth = MappingValue::binary64(0.6);
    macro.routes[1].depth = MappingValue::binary64(1e-3);
    patch.macros.push_back(macro);
    patch.nodes.emplace_back();
    patch.nodes[0].parameters.set(ParameterId(ParameterCode::Ratio), MappingValue::binary64(0.1));
    return patch;
}

// The order is fixed: each macro's value and then its route depths, then cables, then modulations.
// For the patch above that gives 0.7, 0.6, 0.001, 0.1, 0.2, 0.3, -0.4, the seven entries the test
// expects. Node parameters are left out because the precision switch must not touch them.
std::vector<MappingValue> mapping_values(const Patch& p) {
    std::vector<MappingValue> out;
    for (const MacroSpec& m : p.macros) {
        out.push_back(m.value);
        for (const MacroRoute& r : m.routes) out.push_back(r.depth);
    }
    for (const Cable& c : p.cables) out.insert(out.end(), {c.scale, c.offset});
    for (const ParameterModulation& m : p.modulations) out.insert(out.end(), {m.scale, m.offset});
    return out;
}

TEST(PatchMappingPrecision, NarrowingRoundsEveryMappingValueOnceAndWideningIsExact) {
    const Patch original = wide_patch();
    Patch patch = original;

    patch.set_mapping_precision(false);
    EXPECT_EQ(patch.mapping_precision, PrecisionLaw::LegacyF32);
    const auto before = mapping_values(original);
    const auto narrow = mapping_values(patch);
    ASSERT_EQ(narrow.size(), 7u);
    for (std::size_t i = 0; i < narrow.size(); ++i)
        EXPECT_EQ(narrow[i], MappingValue::binary32(static_cast<float>(before[i].binary64_value()))) << i;

    // Every float converts to double exactly, so 0.1 comes back as the double equal to its rounded
    // float, not as 0.1 again.
    patch.set_mapping_precision(true);
    EXPECT_EQ(patch.mapping_precision, PrecisionLaw::Binary64);
    const auto back = mapping_values(patch);
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i], MappingValue::binary64(static_cast<double>(narrow[i].binary32_value()))) << i;

    // Node parameter values keep their own precision; nothing else moves.
    EXPECT_EQ(patch.nodes, original.nodes);
    // Widening again changes nothing.
    const Patch widened = patch;
    patch.set_mapping_precision(true);
    EXPECT_EQ(patch, widened);
}

}  // namespace
}  // namespace orrin::synth
