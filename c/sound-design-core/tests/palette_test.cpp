/*
 * Checks which module rows a patch offers, which numeric laws a new node gets, and how precision
 * changes move a patch's schema version. Patches come from the small_patch() fixture; a test
 * alters a copy, passes it through one function and compares the returned value. Two routes lead
 * to a node: default_node reads the precision from a patch, while profile_node reads it from a
 * profile of indexed bytes. A schema version is raised to the floor a feature needs, and one that
 * is already higher stays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/sound_design/edit/palette.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;
using synth::NodeKindCode;

// Keeps palette order, so the expected lists also pin where the rows without a kind stand.
std::vector<std::string> unavailable(const std::vector<PaletteEntry>& entries) {
    std::vector<std::string> labels;
    for (const PaletteEntry& e : entries)
        if (!e.kind) labels.push_back(e.label);
    return labels;
}

// The palette opens with 38 fixed rows whatever the patch holds; rows for the patch's own banks
// follow from index 38. A fixed row that needs a bank stays listed without a kind until a usable
// bank exists.
TEST(ModulePalette, FixedRowsThenOneOrTwoPerBank) {
    const std::vector<PaletteEntry> bare = module_palette(small_patch());
    ASSERT_EQ(bare.size(), 38u);
    EXPECT_EQ(unavailable(bare),
              (std::vector<std::string>{"Spectral morph", "Wavetable", "Stereo output", "Sample player", "Granular"}));
    EXPECT_EQ(bare[4].kind, NodeKind::unison(synth::OscillatorWaveform::Saw, 4));
    EXPECT_EQ(bare[17].kind, NodeKind::comb_resonator(20, synth::CombMode::Feedback));

    Patch banks = small_patch();
    for (std::uint32_t id : {3u, 5u}) {
        banks.samples.push_back(synth::SampleSpec{});
        banks.samples.back().id = id;
    }
    // Spectrum 9 has 65 partials and gets no row of its own; spectrum 10 has 12 and gets one.
    banks.spectra.push_back(synth::SpectrumSpec{9, {std::vector<synth::SpectralPartial>(65)}});
    banks.spectra.push_back(synth::SpectrumSpec{10, {std::vector<synth::SpectralPartial>(12)}});
    banks.wavetables.push_back(synth::WavetableSpec{7, {}});
    const std::vector<PaletteEntry> entries = module_palette(banks);
    std::vector<std::string> extra;
    // Sample banks come first with two rows each, then wavetables, then spectra: 38 and 39 for
    // bank 3, 40 and 41 for bank 5, 42 for wavetable 7, 43 for spectrum 10.
    for (std::size_t i = 38; i < entries.size(); ++i) extra.push_back(entries[i].label);
    EXPECT_EQ(extra, (std::vector<std::string>{"Sample player \u00b7 bank #3", "Granular \u00b7 bank #3",
                                               "Sample player \u00b7 bank #5", "Granular \u00b7 bank #5",
                                               "Wavetable \u00b7 bank #7", "Spectral morph \u00b7 bank #10"}));
    // The fixed sample and granular rows now point at the first sample bank, 3, so that bank is
    // reachable both here and through its own rows.
    EXPECT_EQ(entries[36].kind, NodeKind::sample_player(3));
    EXPECT_EQ(entries[37].kind, NodeKind::granular(3, 16));
    EXPECT_EQ(entries[40].kind, NodeKind::sample_player(5));
    EXPECT_EQ(entries[43].kind, NodeKind::spectral_morph(12, 10, synth::MorphInterpolation::Polar));
    // A first spectral bank of 65 partials leaves the fixed row unavailable.
    EXPECT_EQ(unavailable(entries), (std::vector<std::string>{"Spectral morph", "Stereo output"}));
}

// The oscillator laws are checked on a plain patch only. Filter and FM numerics depend on the
// patch: Original on the plain one, Binary64 once its values were converted.
TEST(DefaultNode, LawsByKindAndBinary64ChoiceByPatch) {
    Patch plain = small_patch();
    const synth::NodeSpec osc = default_node(NodeKind::oscillator(synth::OscillatorWaveform::Sine), NodeId{4}, plain);
    EXPECT_EQ(osc.id, NodeId{4});
    EXPECT_EQ(osc.oscillator_phase_law, synth::AccuracyLaw::Accurate);
    EXPECT_EQ(osc.oscillator_tuning_law, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(osc.oscillator_precision, synth::Numerics::Original);
    EXPECT_EQ(default_node(NodeKind(NodeKindCode::MultiWaveOscillator), NodeId{4}, plain).sync_filter,
              synth::SyncFilter::Cubic);
    const NodeKind ladder = NodeKind::ladder_filter(synth::LadderMode::Lowpass);
    EXPECT_EQ(default_node(ladder, NodeId{4}, plain).filter_numerics, synth::FilterNumerics::Original);
    const Patch precise = to_binary64_values(plain);
    EXPECT_EQ(default_node(ladder, NodeId{4}, precise).filter_numerics, synth::FilterNumerics::Binary64);
    EXPECT_EQ(default_node(NodeKind(NodeKindCode::FmOperator), NodeId{4}, precise).fm_numerics,
              synth::FmNumerics::Binary64);
    // A kind without a sync filter leaves the field unset rather than giving it a default.
    EXPECT_FALSE(default_node(ladder, NodeId{4}, precise).sync_filter);
}

TEST(WholePatchPrecision, ValuesAndMappingsKeepTheHigherSchema) {
    Patch p = small_patch();
    // Stores a binary32 value first, so the Binary64 precision found later proves a conversion of
    // existing values.
    p.nodes[1].parameters.set(synth::ParameterId(synth::ParameterCode::Level), synth::MappingValue::binary32(0.5f));
    p.schema_version = 30;
    const Patch values = to_binary64_values(p);
    EXPECT_EQ(values.schema_version, 41u);
    EXPECT_EQ(values.target_precision, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(values.nodes[1].parameters.precision(), synth::MapPrecision::Binary64);
    EXPECT_EQ(values.mapping_precision, synth::PrecisionLaw::LegacyF32);
    // Version 30 was raised to 41 above; 44 already exceeds that floor and must not be lowered.
    p.schema_version = 44;
    EXPECT_EQ(to_binary64_values(p).schema_version, 44u);
    const Patch mappings = to_binary64_mappings(small_patch());
    EXPECT_EQ(mappings.schema_version, 44u);
    EXPECT_TRUE(mappings.cables[0].scale.is_binary64());
    // The two conversions are independent: values leave the mapping precision alone, and mappings
    // leave the target precision alone.
    EXPECT_EQ(mappings.target_precision, synth::PrecisionLaw::LegacyF32);
}

TEST(CreationProfile, SchemaIsTheHighestFloorThatApplies) {
    struct Case {
        std::vector<std::size_t> set;
        std::uint32_t schema;
    };
    // The floors combine as a maximum, not a sum. Signal precision alone needs 39; adding
    // parameter precision gives 40, and adding FM numerics gives 46. Control precision leaves the
    // base of 27.
    const std::vector<Case> cases{
        {{}, 27},
        {{kProfileControlPrecision}, 27},
        {{kProfileVoiceEnvelopeLaw}, 36},
        {{kProfileSignalPrecision}, 39},
        {{kProfileSignalPrecision, kProfileParameterPrecision}, 40},
        {{kProfileTargetPrecision}, 41},
        {{kProfileSignalPrecision, kProfileFmNumerics}, 46},
        {{kProfileFilterNumerics, kProfileMappingPrecision}, 44},
    };
    for (const Case& c : cases) {
        NumericProfile profile{};
        for (std::size_t byte : c.set) profile[byte] = 1;
        EXPECT_EQ(apply_creation_profile(small_patch(), profile).schema_version, c.schema);
    }
    NumericProfile oscillator{};
    // This byte holds a level rather than a switch, so it is tested apart from the cases that
    // write 1.
    oscillator[kProfileOscillatorLevel] = 3;
    EXPECT_EQ(apply_creation_profile(small_patch(), oscillator).schema_version, 45u);
    // Only 1 turns the target precision on; another byte raises nothing.
    NumericProfile stray{};
    stray[kProfileTargetPrecision] = 2;
    const Patch p = apply_creation_profile(small_patch(), stray);
    EXPECT_EQ(p.target_precision, synth::PrecisionLaw::LegacyF32);
    EXPECT_EQ(p.schema_version, 27u);
}

TEST(CreationProfile, NodesTakeTheProfilesLaws) {
    NumericProfile profile{};
    // Level 2 makes phase and tuning precise but leaves oscillator_precision at Original.
    profile[kProfileOscillatorLevel] = 2;
    profile[kProfileTargetPrecision] = 1;
    profile[kProfileLfoPhaseLaw] = 1;
    profile[kProfileFilterNumerics] = 1;
    const synth::NodeSpec osc = profile_node(profile, NodeKind::oscillator(synth::OscillatorWaveform::Saw), NodeId{3});
    EXPECT_EQ(osc.oscillator_phase_law, synth::AccuracyLaw::Accurate);
    EXPECT_EQ(osc.oscillator_tuning_law, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(osc.oscillator_precision, synth::Numerics::Original);
    EXPECT_EQ(osc.parameters.precision(), synth::MapPrecision::Binary64);
    EXPECT_EQ(profile_node(profile, NodeKind::lfo(synth::LfoShape::Sine), NodeId{3}).lfo_phase_law,
              synth::AccuracyLaw::Accurate);
    EXPECT_EQ(profile_node(profile, NodeKind(NodeKindCode::StateVariableFilter), NodeId{3}).filter_numerics,
              synth::FilterNumerics::Binary64);
    // The filter byte reaches the state variable filter above but not this plain filter kind,
    // which stays Original.
    EXPECT_EQ(profile_node(profile, NodeKind::filter(synth::FilterMode::Lowpass), NodeId{3}).filter_numerics,
              synth::FilterNumerics::Original);
    EXPECT_EQ(profile_node(profile, NodeKind::sync_oscillator(synth::OscillatorWaveform::Saw), NodeId{3}).sync_filter,
              synth::SyncFilter::Triangle);
}

}  // namespace
}  // namespace orrin::sound_design
