/*
 * Checks the patches generated from a brief: node layout, macros, schema version and parameter
 * values by family and creation version. The tests share one path, in which emit voices a brief at
 * 48 kHz and builds the patch, and value and macro read it back. The last test drives the builder
 * directly to pin its error messages.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creation_fixtures.hpp"
#include "orrin/sound_design/generation/emission/graph.hpp"
#include "orrin/sound_design/generation/request/request.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {
namespace {

using synth::ParameterCode;
using synth::RenderQuality;
using testing::created_brief;

// Voicing and emission share one draw key, and the seed defaults to 7, so two patches in a test
// differ only through the brief, version or quality passed in.
synth::Patch emit(const Brief& brief, std::uint32_t version, RenderQuality quality, std::uint64_t seed = 7) {
    const DrawKey key{seed, 0};
    const auto patch = emit_creation_patch(candidate_voicing(brief, key, 48'000), key, 48'000, quality, version);
    EXPECT_TRUE(patch) << patch.error().message();
    return *patch;
}

std::vector<std::uint32_t> node_ids(const synth::Patch& p) {
    std::vector<std::uint32_t> ids;
    for (const auto& n : p.nodes) ids.push_back(n.id.value);
    return ids;
}

// Reads only parameters set on the node and does not fall back to the catalogue default. Values
// are narrowed to float so that they compare exactly with float literals. A missing node records a
// failure and returns 0, letting the test run on.
float value(const synth::Patch& p, std::uint32_t node, synth::ParameterId parameter) {
    for (const auto& n : p.nodes) {
        if (n.id.value == node) return static_cast<float>(n.parameters.get(parameter)->widened());
    }
    ADD_FAILURE() << "no node " << node;
    return 0.0f;
}

// The result points into p and is valid only as long as p lives. Calls on a temporary patch
// therefore use it within the same expression. Null means that the macro was left out, which one
// test expects.
const synth::MacroSpec* macro(const synth::Patch& p, std::string_view name) {
    for (const auto& m : p.macros) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

TEST(CreationEmission, SkeletonNamesAndSchemaFollowFamilyAndVersion) {
    const Brief lead = created_brief(SynthesisFamily::Subtractive, Role::Lead);
    const synth::Patch p = emit(lead, 14, RenderQuality::X2);
    // The ids are compared in patch order, so this pins the sequence as well as the set.
    EXPECT_EQ(node_ids(p), (std::vector<std::uint32_t>{10, 11, 1, 2, 3, 20, 21, 30}));
    ASSERT_EQ(p.macros.size(), 3u);
    EXPECT_EQ(p.macros[0].name, "Brightness");
    EXPECT_EQ(p.macros[1].name, "Warmth");
    EXPECT_EQ(p.macros[2].name, "Motion");
    EXPECT_EQ(p.macros[2].id, 2u);
    EXPECT_EQ(p.name, "Created Subtractive Lead");
    EXPECT_EQ(p.schema_version, 46u);
    EXPECT_EQ(p.quality, RenderQuality::X2);
    EXPECT_EQ(p.output.value, 30u);
    EXPECT_EQ(p.mapping_precision, synth::PrecisionLaw::Binary64);
    // Creation versions 1, 2 and 14 give schemas 27, 35 and 46. Version 11 still maps in
    // LegacyF32, while version 14 uses Binary64.
    EXPECT_EQ(emit(lead, 1, RenderQuality::X2).schema_version, 27u);
    EXPECT_EQ(emit(lead, 2, RenderQuality::X2).schema_version, 35u);
    EXPECT_EQ(emit(lead, 11, RenderQuality::X2).mapping_precision, synth::PrecisionLaw::LegacyF32);
    // Oscillator 2's ratio: 0.5 for a bass only.
    EXPECT_EQ(value(emit(created_brief(SynthesisFamily::Subtractive, Role::Bass), 14, RenderQuality::X1), 2,
                    ParameterCode::Ratio),
              0.5f);
    EXPECT_EQ(value(p, 2, ParameterCode::Ratio), 1.0f);

    const synth::Patch fm = emit(created_brief(SynthesisFamily::Fm, Role::Bell), 14, RenderQuality::X1);
    EXPECT_EQ(fm.name, "Created Fm Bell");
    // The FM layout differs from the subtractive one by the extra node 4.
    EXPECT_EQ(node_ids(fm), (std::vector<std::uint32_t>{10, 11, 1, 2, 3, 4, 20, 21, 30}));
}

TEST(CreationEmission, ResonantGainDampingAndRinging) {
    const Brief pluck = created_brief(SynthesisFamily::Resonant, Role::Pluck);
    // The gain of 1.2 needs both version 4 and X4 quality; lowering either one brings it back to
    // 0.8.
    EXPECT_EQ(value(emit(pluck, 4, RenderQuality::X4), 30, ParameterCode::Gain), 1.2f);
    EXPECT_EQ(value(emit(pluck, 4, RenderQuality::X2), 30, ParameterCode::Gain), 0.8f);
    EXPECT_EQ(value(emit(pluck, 3, RenderQuality::X4), 30, ParameterCode::Gain), 0.8f);

    const synth::Patch p = emit(pluck, 14, RenderQuality::X2);
    ASSERT_EQ(p.macros.size(), 4u);
    EXPECT_EQ(p.macros[3].name, "Ringing");
    const auto& brightness = macro(p, "Brightness")->routes;
    ASSERT_EQ(brightness.size(), 3u);  // both cutoffs and the damping
    // The fixture's brightness of 0.6 gives -(0.4 × 0.03), about -0.012. The expected value is
    // computed in float and then widened, because a calculation in double would differ in the last
    // bits.
    EXPECT_EQ(brightness[2].depth.widened(), static_cast<double>(-((1.0f - 0.6f) * 0.03f)));

    // At full brightness the damping depth works out to 0 and its route is dropped, leaving the
    // two cutoffs.
    Brief bright = pluck;
    bright.brightness = 1.0f;
    EXPECT_EQ(macro(emit(bright, 14, RenderQuality::X2), "Brightness")->routes.size(), 2u);

    // A source control that pins the ringing at its maximum leaves no room for the macro.
    const synth::NodeKind resonator = synth::NodeKind::comb_resonator(20, synth::CombMode::DecayPositive);
    // The limit comes from the catalogue, so the test follows the descriptor if its range changes.
    const float maximum =
        synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(resonator), ParameterCode::ResonanceDecay)
            ->maximum;
    Brief pinned = pluck;
    pinned.sources.push_back(
        SourceIntent{SourceSlot::Primary, std::nullopt, {{ParameterCode::ResonanceDecay, maximum}}});
    const synth::Patch held = emit(pinned, 14, RenderQuality::X2);
    EXPECT_EQ(value(held, 1, ParameterCode::ResonanceDecay), maximum);
    EXPECT_EQ(macro(held, "Ringing"), nullptr);
}

TEST(CreationEmission, PartialsFiltersAndSourceControls) {
    Brief additive = created_brief(SynthesisFamily::Additive, Role::Pad);
    // With a single partial, a metallic setting of 0.9 must not shift it: ratio and level both
    // stay at 1.
    additive.partials = 1;
    additive.metallic = 0.9f;
    const synth::Patch one = emit(additive, 14, RenderQuality::X1);
    EXPECT_EQ(value(one, 1, synth::ParameterId(ParameterCode::PartialRatio, 0)), 1.0f);
    EXPECT_EQ(value(one, 1, synth::ParameterId(ParameterCode::PartialLevel, 0)), 1.0f);

    // Without a physical cutoff the filters differ by ±6 % × width; with one they agree.
    Brief lead = created_brief(SynthesisFamily::Subtractive, Role::Lead);
    const synth::Patch spread = emit(lead, 14, RenderQuality::X1);
    EXPECT_NE(value(spread, 20, ParameterCode::Cutoff), value(spread, 21, ParameterCode::Cutoff));
    lead.physical = PhysicalIntent{};
    lead.physical->filter.cutoff_hz = 1000.0f;
    const synth::Patch pinned = emit(lead, 14, RenderQuality::X1);
    EXPECT_EQ(value(pinned, 20, ParameterCode::Cutoff), 1000.0f);
    EXPECT_EQ(value(pinned, 21, ParameterCode::Cutoff), 1000.0f);

    // A source control replaces the family's value.
    Brief fm = created_brief(SynthesisFamily::Fm, Role::Lead);
    fm.sources.push_back(SourceIntent{SourceSlot::Primary, std::nullopt, {{ParameterCode::Level, 0.25f}}});
    EXPECT_EQ(value(emit(fm, 14, RenderQuality::X1), 1, ParameterCode::Level), 0.25f);

    // The brightness depth is 0 once the cutoff passes M / 1.06.
    const float top = synth::parameter_catalog::descriptor(
                          synth::parameter_catalog::key_of(synth::NodeKind::ladder_filter(synth::LadderMode::Lowpass)),
                          ParameterCode::Cutoff)
                          ->capped_maximum(48'000.0f);
    Brief high = created_brief(SynthesisFamily::Subtractive, Role::Texture);
    high.physical = PhysicalIntent{};
    // Dividing by 1.05 puts the cutoff just past the threshold: 1.06 / 1.05 is about 1.0095, so a
    // 6 % rise would exceed the maximum.
    high.physical->filter.cutoff_hz = top / 1.05f;
    EXPECT_EQ(macro(emit(high, 14, RenderQuality::X1), "Brightness")->routes[0].depth.widened(), 0.0);
}

// The refusals are provoked in the order in which they can occur: no node, then a control that the
// node lacks, then a value outside the range. The builder starts with an empty patch, so node 5
// cannot exist.
TEST(CreationEmission, RefusalsNameNodeControlAndValue) {
    EmissionBuilder e{synth::Patch{}, *creation_profile(14), 48'000.0f};
    EXPECT_EQ(emit_set_parameter(e, 5, ParameterCode::Level, 1.0f).error().message(), "Missing generated node 5");
    emit_node(e, 10, synth::NodeKind(synth::NodeKindCode::Envelope));
    EXPECT_EQ(emit_set_parameter(e, 10, ParameterCode::Cutoff, 1.0f).error().message(),
              "Unsupported generated control 10:cutoff");
    // Attack refuses 0.1 and accepts 12.5 below, so its lower limit lies above 0.1. The message
    // prints the value in short form, not with the digits of the widened float.
    EXPECT_EQ(emit_set_parameter(e, 10, ParameterCode::Attack, 0.1f).error().message(),
              "Generated physical value 10:attack=0.1 is out of range");
    EXPECT_TRUE(emit_set_parameter(e, 10, ParameterCode::Attack, 12.5f));
    // 0 and 15 lie on either side of the creation versions used here, 1 to 14, and neither has a
    // profile.
    EXPECT_FALSE(creation_profile(0));
    EXPECT_FALSE(creation_profile(15));
}

}  // namespace
}  // namespace orrin::sound_design
