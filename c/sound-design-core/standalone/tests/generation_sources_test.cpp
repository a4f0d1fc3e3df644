/*
 * Checks how a brief's family decides the synth node behind each source slot, and how loud one
 * voice of that family is. source_node_kind combines the family's default for a slot with brief
 * fields such as partials and metallic and with a waveform assignment from the brief's sources, or
 * refuses with a message. family_voice_gain is a separate calculation from version, family, role
 * and render quality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generation_fixtures.hpp"
#include "orrin/sound_design/generation/intent/parse.hpp"
#include "orrin/sound_design/generation/source_intent/language.hpp"
#include "orrin/sound_design/generation/sources/family.hpp"

namespace orrin::sound_design {
namespace {

using synth::CombMode;
using synth::NodeKind;
using synth::NodeKindCode;
using synth::OscillatorWaveform;
using synth::ParameterCode;
using synth::ParameterId;
using synth::RenderQuality;

// Sets the family and leaves the other fields at their defaults; a test that depends on one of
// those fields sets it afterwards.
Brief brief_of(SynthesisFamily family) {
    Brief b;
    b.family = family;
    return b;
}

// Slots count from 0 here but from 1 in messages, so slot 2 is refused as source 3.
std::string refusal_of(const Brief& brief, std::uint8_t slot) {
    const auto kind = source_node_kind(brief, slot);
    return kind ? std::string("<resolved>") : kind.error().message();
}

using testing::refusal;

TEST(FamilySources, SlotsResolveThroughTheFamilyTable) {
    Brief additive = brief_of(SynthesisFamily::Additive);
    additive.partials = 12;
    Brief spectral = brief_of(SynthesisFamily::Spectral);
    spectral.partials = 5;
    // The partial counts 12 and 5 set above must reappear in the additive and spectral nodes.
    // Slots of one family may differ in kind: Subtractive defaults to saw and then pulse, and
    // Resonant has noise in slot 1 and an envelope in slot 2.
    const struct {
        Brief brief;
        std::uint8_t slot;
        NodeKind kind;
    } resolved[] = {
        {brief_of(SynthesisFamily::Subtractive), 0, NodeKind::oscillator(OscillatorWaveform::Saw)},
        {brief_of(SynthesisFamily::Subtractive), 1, NodeKind::oscillator(OscillatorWaveform::Pulse)},
        {brief_of(SynthesisFamily::Fm), 2, NodeKind(NodeKindCode::FmOperator)},
        {additive, 0, NodeKind::additive(12)},
        {spectral, 0, NodeKind::spectral_morph(5, 1, synth::MorphInterpolation::Polar)},
        {brief_of(SynthesisFamily::Unison), 0, NodeKind::unison(OscillatorWaveform::Saw, 8)},
        {brief_of(SynthesisFamily::Noise), 0, NodeKind::colored_noise(8)},
        {brief_of(SynthesisFamily::Resonant), 1, NodeKind::colored_noise(8)},
        {brief_of(SynthesisFamily::Resonant), 2, NodeKind(NodeKindCode::ContourEnvelope)},
    };
    for (const auto& c : resolved) {
        const auto kind = source_node_kind(c.brief, c.slot);
        ASSERT_TRUE(kind) << kind.error().message();
        // The slot is cast because a uint8_t would be streamed as a character.
        EXPECT_EQ(*kind, c.kind) << name(c.brief.family) << " " << int(c.slot);
    }
    EXPECT_EQ(refusal_of(brief_of(SynthesisFamily::Subtractive), 2), "Subtractive has no source 3");
    EXPECT_EQ(refusal_of(brief_of(SynthesisFamily::Fm), 3), "Fm has no source 4");
    for (const auto f :
         {SynthesisFamily::Additive, SynthesisFamily::Spectral, SynthesisFamily::Unison, SynthesisFamily::Noise}) {
        EXPECT_EQ(refusal_of(brief_of(f), 1), std::string(display_name(f)) + " has no source 2");
    }
    EXPECT_EQ(refusal_of(brief_of(SynthesisFamily::Resonant), 3), "Resonant has no source 4");
    // The highest slot value must print as 256. Adding one in eight bits would wrap to 0.
    EXPECT_EQ(refusal_of(brief_of(SynthesisFamily::Resonant), 255), "Resonant has no source 256");
}

TEST(FamilySources, MetallicChoosesTheCombMode) {
    Brief b = brief_of(SynthesisFamily::Resonant);
    // The switch lies at 0.5 and includes it: 0.5 gives the negative mode, 0.49 the positive one.
    // A comparison with NaN is false, so NaN falls to the positive mode without a refusal.
    const struct {
        float metallic;
        CombMode mode;
    } cases[] = {{0.5f, CombMode::DecayNegative}, {0.49f, CombMode::DecayPositive}, {NAN, CombMode::DecayPositive}};
    for (const auto& c : cases) {
        b.metallic = c.metallic;
        // Drops the waveform entry pushed by the previous round, which would make the next
        // resolution fail.
        b.sources.clear();
        EXPECT_EQ(*source_node_kind(b, 0), NodeKind::comb_resonator(20, c.mode)) << c.metallic;
        b.sources.push_back({SourceSlot::Primary, ClassicWaveform::Sine, {}});
        EXPECT_EQ(refusal_of(b, 0), "Resonant source 1 does not support classic waveform selection");
    }
}

TEST(FamilySources, WaveformAssignments) {
    Brief sub = brief_of(SynthesisFamily::Subtractive);
    sub.sources.push_back({SourceSlot::Secondary, ClassicWaveform::Sine, {}});
    // An assignment reaches just its own slot: slot 1 turns to sine while slot 0 keeps its default
    // saw.
    EXPECT_EQ(*source_node_kind(sub, 1), NodeKind::oscillator(OscillatorWaveform::Sine));
    EXPECT_EQ(*source_node_kind(sub, 0), NodeKind::oscillator(OscillatorWaveform::Saw));
    // Controls alone are no waveform assignment.
    sub.sources = {{SourceSlot::Primary, std::nullopt, {{ParameterId(ParameterCode::Coarse), 1.0f}}}};
    EXPECT_EQ(*source_node_kind(sub, 0), NodeKind::oscillator(OscillatorWaveform::Saw));

    Brief unison = brief_of(SynthesisFamily::Unison);
    unison.sources.push_back({SourceSlot::Primary, ClassicWaveform::Triangle, {}});
    // The assignment replaces the waveform and leaves the second argument, 8, as it is by default.
    EXPECT_EQ(*source_node_kind(unison, 0), NodeKind::unison(OscillatorWaveform::Triangle, 8));

    Brief fm = brief_of(SynthesisFamily::Fm);
    fm.sources.push_back({SourceSlot::Primary, ClassicWaveform::Saw, {}});
    EXPECT_EQ(refusal_of(fm, 0), "Fm source 1 does not support classic waveform selection");
    // The same refusal comes out of a full parse, so an unsupported waveform is caught before a
    // brief is returned.
    EXPECT_EQ(refusal("bell fm source1.waveform=sine"), "Fm source 1 does not support classic waveform selection");
}

TEST(FamilySources, VoiceGain) {
    // Each expected gain is a factor times 0.45, written as a float product so that it rounds the
    // same way as the result; these are exact comparisons, without a tolerance.
    EXPECT_EQ(family_voice_gain(4, SynthesisFamily::Subtractive, Role::Lead, RenderQuality::X1), 1.5f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Fm, Role::Bell, RenderQuality::X4), 1.5f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Additive, Role::Pad, RenderQuality::X2), 2.25f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Spectral, Role::Pad, RenderQuality::X2), 3.0f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Unison, Role::Lead, RenderQuality::X1), 5.0f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Resonant, Role::Pluck, RenderQuality::X4), 8.0f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Resonant, Role::Pad, RenderQuality::X2), 1.275f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Resonant, Role::Lead, RenderQuality::X1), 1.2f * 0.45f);
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Noise, Role::Texture, RenderQuality::X1), 3.0f * 0.45f);
    // For Noise the factor grows with the square root of the quality step: 3 at X1, 3 times the
    // root of 2 at X2 and 6 at X4.
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Noise, Role::Texture, RenderQuality::X2), 4.2426405f * 0.45f);
    // Ties the literal above to its formula, computed in double and then narrowed once to float.
    EXPECT_EQ(4.2426405f, static_cast<float>(3.0 * std::sqrt(2.0)));
    EXPECT_EQ(family_voice_gain(14, SynthesisFamily::Noise, Role::Texture, RenderQuality::X4), 6.0f * 0.45f);
    // Versions 0 to 3 must keep the plain 0.45 for each family, even for Resonant plucks at X4,
    // which get a factor of 8 at version 14. Changing this would alter the level of sounds with
    // those versions.
    for (std::uint32_t version = 0; version < 4; ++version) {
        for (std::size_t f = 0; f < kSynthesisFamilyCount; ++f) {
            EXPECT_EQ(family_voice_gain(version, static_cast<SynthesisFamily>(f), Role::Pluck, RenderQuality::X4),
                      0.45f);
        }
    }
}

}  // namespace
}  // namespace orrin::sound_design
