/*
 * Compiles small JSON patches and checks how macros move parameter values in binary32 and
 * binary64. The patches have two macros with adjustable depths, a macro table of matching width
 * supplies their positions, and apply_one combines the stored value with the routes. Its result
 * then serves as the reference for the values used at construction. Further tests cover the limits
 * a target puts on a value, the sets that detect repeats and the table's refusal of a wrong width.
 */
#include "orrin/synth/modular/host/selection/macros.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/construction.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Node 1 a constant (stored "value" 0.25), node 2 a lowpass filter; macros 0
// and 1 both reach the constant, macro 1 also the filter's cutoff.
compile::CompiledPatchHandle program(std::string_view mapping, std::string_view depth0, std::string_view depth1,
                                     std::string_view target = "legacy_f32") {
    // The mapping precision decides how depths, macro values and cable terms are written; the
    // target precision decides separately whether the node parameters sit inside a binary64
    // object.
    const bool wide = mapping == "binary64";
    const auto parameters = [&](std::string_view members) {
        return target == "binary64" ? fmt::format(R"({{"binary64":{{{}}}}})", members) : fmt::format("{{{}}}", members);
    };
    const std::string zero = wide ? R"({"binary64":0})" : "0";
    const std::string big = wide ? R"({"binary64":1000000})" : "1000000";
    // Doubled braces are fmt escapes for literal ones. Arguments fill the gaps in text order:
    // after the cable scale come its offset, macro 0's value and depth, then macro 1's value, its
    // depth on the constant and its depth on the cutoff. Both macro values are stored as 0.
    const std::string text = fmt::format(
        R"({{"schema_version":46,{}"mapping_precision":"{}","target_precision":"{}","name":"m","nodes":[)"
        R"({{"id":1,"kind":{{"type":"constant"}},"parameters":{}}},)"
        R"({{"id":2,"kind":{{"type":"filter","mode":"lowpass"}},"parameters":{}}},)"
        R"({{"id":3,"kind":{{"type":"output"}},"parameters":{}}}],)"
        R"("cables":[{{"from":{{"node":2,"port":0}},"to":{{"node":3,"port":0}},"scale":{},"offset":{}}}],"output":3,)"
        R"("voice":{{"envelope":{{"attack_ms":5,"decay_ms":150,"sustain":0.7,"release_ms":250}},)"
        R"("velocity_amount":1,"gain":1}},"macros":[)"
        R"({{"id":0,"name":"a","value":{},"routes":[{{"target":{{"node":1,"parameter":"value"}},"depth":{}}}]}},)"
        R"({{"id":1,"name":"b","value":{},"routes":[{{"target":{{"node":1,"parameter":"value"}},"depth":{}}},)"
        R"({{"target":{{"node":2,"parameter":"cutoff"}},"depth":{}}}]}}]}})",
        wide ? R"("control_precision":"precise","signal_precision":"binary64","parameter_precision":"binary64",)" : "",
        mapping, target, parameters(R"("value":0.25)"), parameters(""), parameters(""),
        wide ? R"({"binary64":1})" : "1", zero, zero, depth0, zero, depth1, big);
    auto compiled = compile_patch_json(text);
    EXPECT_TRUE(compiled) << compiled.error().message();
    return *compiled;
}

MacroValues values(bool wide, double a, double b) {
    // The width of the table and of the values written to it must agree, because a binary64 value
    // aborts a binary32 table.
    MacroValues m(wide);
    m.write(0, wide ? MappingValue::binary64(a) : MappingValue::binary32(float(a)));
    m.write(1, wide ? MappingValue::binary64(b) : MappingValue::binary32(float(b)));
    return m;
}

TEST(MacroSelection, OpposingDepthsLeaveTheStoredValueInBothPrecisions) {
    for (const bool wide : {false, true}) {
        // Both routes add to the stored value: 0.25 + 0.5 - 0.5 gives 0.25 again, exact in either
        // precision.
        const auto p = wide ? program("binary64", R"({"binary64":0.5})", R"({"binary64":-0.5})")
                            : program("legacy_f32", "0.5", "-0.5");
        const MappingValue stored = p->nodes[0].planned.parameters.value_at(0);
        // Compiling allocates and therefore comes before the guard; filling the macro table and
        // applying the routes happen under it.
        testing::AllocationGuard guard;
        EXPECT_EQ(macro_selection::apply_one(*p, 0, 0, values(wide, 1.0, 1.0), 48000.0f), stored) << wide;
    }
}

TEST(MacroSelection, DepthPrecisionFollowsTheMappingPrecision) {
    // Binary32 mapping: depth × value in binary32 values, added in binary64.
    const auto narrow = program("legacy_f32", "0.1", "0");
    // 0.1f lies slightly above 0.1, and that error stays in the product: about 0.3000000045 is
    // added to 0.25, and the sum is rounded to binary32 once, at the end.
    EXPECT_EQ(macro_selection::apply_one(*narrow, 0, 0, values(false, 3.0, 0.0), 48000.0f),
              MappingValue::binary32(float(0.25 + double(0.1f) * 3.0)));
    // Binary64 mapping: the exact product of 0.1 and 3 added and rounded once.
    const auto wide = program("binary64", R"({"binary64":0.1})", R"({"binary64":0})", "binary64");
    const MappingValue stored = wide->nodes[0].planned.parameters.value_at(0);
    ASSERT_TRUE(stored.is_binary64());
    // Plain double arithmetic rounds the product of 0.1 and 1.1 and then the sum again; the long
    // double form keeps extra bits until the final cast. That needs a long double wider than
    // double, and without one the assert below stops the test.
    const double once =
        double(static_cast<long double>(0.25) + static_cast<long double>(0.1) * static_cast<long double>(1.1));
    ASSERT_NE(once, 0.25 + 0.1 * 1.1);  // the case tells the two sums apart
    EXPECT_EQ(macro_selection::apply_one(*wide, 0, 0, values(true, 1.1, 0.0), 48000.0f), MappingValue::binary64(once));
}

TEST(MacroSelection, HertzParametersStayBelowTheRateLimit) {
    for (const bool wide : {false, true}) {
        const auto p =
            wide ? program("binary64", R"({"binary64":0})", R"({"binary64":0})") : program("legacy_f32", "0", "0");
        // Nodes and parameters are addressed by position: node 1 is the filter, whose id is 2, and
        // 0 is its cutoff. A depth of 1000000 overshoots the limit of 0.45 x 8000 = 3600, and the
        // lower bound of 3000 rejects a result that is merely small.
        const MappingValue v = macro_selection::apply_one(*p, 1, 0, values(wide, 0.0, 1.0), 8000.0f);
        EXPECT_LE(v.widened(), 0.45 * 8000.0) << wide;
        EXPECT_GT(v.widened(), 3000.0);
    }
}

TEST(ValueTarget, ResolvesAgainstItsKind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ValueTarget macro32{ValueTarget::Kind::Macro32, MappingValue::binary32(0.7f)};
    const ValueTarget macro32_high{ValueTarget::Kind::Macro32, MappingValue::binary32(1.5f)};
    // A NaN input yields the target's own value, still limited to 0..1, hence 0.7 and, for 1.5,
    // 1.0. Finite input is limited in the same way and keeps its own precision, so -0.5 in
    // binary64 becomes a binary64 zero.
    EXPECT_EQ(macro32.resolve(MappingValue::binary32(nan), 48000.0f), MappingValue::binary32(0.7f));
    EXPECT_EQ(macro32_high.resolve(MappingValue::binary32(nan), 48000.0f), MappingValue::binary32(1.0f));
    EXPECT_EQ(macro32.resolve(MappingValue::binary32(1.5f), 48000.0f), MappingValue::binary32(1.0f));
    EXPECT_EQ(macro32.resolve(MappingValue::binary64(-0.5), 48000.0f), MappingValue::binary64(0.0));
    const ValueTarget law{ValueTarget::Kind::ControlLaw, MappingValue::binary64(0.0), nullptr, true};
    EXPECT_EQ(law.resolve(MappingValue::binary32(1234.5f), 48000.0f), MappingValue::binary64(1234.5));
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(NodeKind(NodeKindCode::Constant)));
    const ValueTarget parameter{ValueTarget::Kind::Parameter, MappingValue::binary64(0.0), &rows[0]};
    // The catalogue row's maximum caps 2e6 at 1e6, and the result has the input's binary32
    // precision although the target's own value is binary64.
    EXPECT_EQ(parameter.resolve(MappingValue::binary32(2e6f), 48000.0f), MappingValue::binary32(1e6f));
}

TEST(TargetSet, RepeatedTargetsArePresent) {
    TargetSet set;
    const auto level = static_cast<std::uint8_t>(ParameterCode::Level);
    const auto partial = static_cast<std::uint8_t>(ParameterCode::PartialLevel);
    EXPECT_TRUE(set.insert_new(TargetKey::of(7, level, 0)));
    EXPECT_FALSE(set.insert_new(TargetKey::of(7, level, 0)));
    EXPECT_FALSE(set.insert_new(TargetKey::of(7, level, 5)));  // a scalar's index byte does not count
    EXPECT_TRUE(set.insert_new(TargetKey::of(8, level, 0)));
    // For partial levels the index is part of the identity, so 1 and 2 are two separate targets.
    EXPECT_TRUE(set.insert_new(TargetKey::of(7, partial, 1)));
    EXPECT_TRUE(set.insert_new(TargetKey::of(7, partial, 2)));
    EXPECT_FALSE(set.insert_new(TargetKey::of(7, partial, 2)));
    EXPECT_FALSE(set.insert_new(TargetKey::of(9, TargetKey::kMacroCode, 0)));  // never a parameter target
    MacroIdSet ids;
    EXPECT_TRUE(ids.insert_new(3));
    EXPECT_FALSE(ids.insert_new(3));
}

TEST(MacroValuesDeathTest, Binary64ValueInABinary32Table) {
    MacroValues table(false);
    EXPECT_DEATH(table.write(0, MappingValue::binary64(0.5)), "binary64 value in a binary32 macro table");
}

TEST(ConstructionValues, StoredValuesThroughTheMacroRoutes) {
    const auto narrow = program("legacy_f32", "0.1", "0");
    const MacroValues m32 = values(false, 3.0, 0.0);
    const float expected32 = float(0.25 + double(0.1f) * 3.0);
    EXPECT_EQ(construction_parameter_value(*narrow, m32, 0, 0, 48000.0f), expected32);
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(narrow->nodes[0].planned.kind));
    const auto list32 = macro_values_narrow(*narrow, m32, 0, 48000.0f);
    ASSERT_EQ(list32.size(), rows.size());
    EXPECT_EQ(list32[0], expected32);
    // The wide list widens a result already rounded to binary32, so it equals double(expected32)
    // and not the unrounded binary64 sum.
    EXPECT_EQ(macro_values_wide(*narrow, m32, 0, 48000.0f)[0], double(expected32));

    // A binary64 result is rounded once into the construction value; the wide
    // list keeps it, the narrow one refuses it.
    const auto wide = program("binary64", R"({"binary64":0.1})", R"({"binary64":0})", "binary64");
    const MacroValues m64 = values(true, 1.1, 0.0);
    const double once = macro_selection::apply_one(*wide, 0, 0, m64, 48000.0f).binary64_value();
    EXPECT_EQ(construction_parameter_value(*wide, m64, 0, 0, 48000.0f), static_cast<float>(once));
    EXPECT_EQ(macro_values_wide(*wide, m64, 0, 48000.0f)[0], once);
    EXPECT_DEATH((void)macro_values_narrow(*wide, m64, 0, 48000.0f), "binary32 macro values of a binary32 node");

    // The cutoff is resolved at the build rate before and after the routes.
    const float cutoff = construction_parameter_value(*narrow, values(false, 0.0, 1.0), 1, 0, 8000.0f);
    EXPECT_LE(cutoff, 0.45f * 8000.0f);
    EXPECT_GT(cutoff, 3000.0f);
    // rows.size() is one past the last valid parameter position of the constant.
    EXPECT_DEATH((void)construction_parameter_value(*narrow, m32, 0, rows.size(), 48000.0f), "index out of bounds");
}

}  // namespace
}  // namespace orrin::synth
