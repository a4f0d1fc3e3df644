// The artifacts acceptance's pure rules: which node, parameter and value the
// create edits, and the authored inputs of the sources check.
#include <gtest/gtest.h>

#include <string>

#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"

namespace orrin::vale::app {
namespace {

using synth::ParameterCode;
using synth::ParameterId;

// Follows the chain the create uses: the fixture id picks a node, the node a parameter, the
// parameter a value, and the value its typed text. Each expected value is a binary fraction such
// as 7.125 that binary32 holds exactly, so exact comparison is sound.
TEST(AcceptanceArtifacts, FixtureIdsChooseTheirNodeParameterAndTypedValue) {
    const struct {
        const char* id;
        const char* sound;
        std::string parameter;
        float value;
        const char* text;
    } cases[] = {
        {"init", "init", "fine", 37.25f, "37.25"},
        {"wavefolder", "wavefolder", "drive", 7.125f, "7.125"},
        {"sync-sine", "sync-sine", "phase_mod_depth", 0.625f, "0.625"},
        {"fm-bell", "fm-bell", "fine", 37.25f, "37.25"},
    };
    for (const auto& c : cases) {
        const auto patch = service::fixture_patch(c.sound);
        ASSERT_TRUE(patch) << c.id;
        const bool sync = is_sync_fixture(c.id);
        const auto node = choose_edit_node(*patch, c.id, sync, false);
        ASSERT_TRUE(node) << c.id;
        const auto descriptor = choose_edit_parameter(*node, c.id, sync, false);
        ASSERT_TRUE(descriptor) << c.id;
        EXPECT_EQ(descriptor->parameter.text().view(), c.parameter) << c.id;
        const float value = edit_target_value(c.id, sync, *descriptor);
        EXPECT_EQ(value, c.value) << c.id;
        EXPECT_EQ(shortest_fixed_text(value), c.text) << c.id;
    }
    // Any other parameter: minimum + span × 0.625 in binary32.
    synth::ParameterDescriptor d{};
    d.minimum = 20.0f;
    d.maximum = 20000.0f;
    d.parameter = ParameterId(ParameterCode::Drive);
    // Worked out: 20 + 19980 × 0.625 = 20 + 12487.5 = 12507.5. The id is that of a listed fixture,
    // but Drive is not the parameter it names, so the general rule applies.
    EXPECT_EQ(edit_target_value("fm-bell", false, d), 20.0f + 19980.0f * 0.625f);
    // Small values must come out in plain decimal digits, never as 1e-07.
    EXPECT_EQ(shortest_fixed_text(1e-7f), "0.0000001");
}

TEST(AcceptanceArtifacts, AFixtureWithoutEditableParametersIsRefused) {
    synth::Patch patch;
    // A default patch has no nodes, so the choice ends in an error rather than an empty result.
    EXPECT_EQ(choose_edit_node(patch, "init", false, false).error().message(), "no editable node");
    EXPECT_EQ(choose_edit_node(patch, "wavefolder", false, false).error().message(), "no editable node");
    synth::ParameterDescriptor discrete{};
    discrete.minimum = 0.0f;
    discrete.maximum = 3.0f;
    discrete.scale = synth::ParameterScale::Discrete;
    // A range of 0 to 3 is wide enough, so the Discrete scale alone causes this refusal.
    EXPECT_FALSE(is_editable(discrete));
    discrete.scale = synth::ParameterScale::Linear;
    EXPECT_TRUE(is_editable(discrete));
    discrete.maximum = 0.0f;
    // With minimum and maximum both 0 there is no span to move in, even on a linear scale.
    EXPECT_FALSE(is_editable(discrete));
    EXPECT_TRUE(is_generator_fixture("sync-x"));
    // The hyphen belongs to the prefix.
    EXPECT_FALSE(is_generator_fixture("sync"));
    EXPECT_FALSE(is_generator_fixture("init"));
    EXPECT_EQ(source_fixture_kind("source-grain"), "grain-cloud");
    // A prefix with nothing after it names no kind.
    EXPECT_EQ(source_fixture_kind("source-"), std::nullopt);
}

TEST(AcceptanceArtifacts, TheAuthoredInputsAreTheWrittenValues) {
    const std::string spectra = spectral_frames_json();
    for (const char* number :
         {"0.033333335", "0.016666668", "0.014285714", "\"phase\": 0.0", "\"phase\": 0.125", "\"ratio\": 8.0"}) {
        // The search is on text, so spelling counts: a phase written as 0 instead of 0.0 would
        // fail.
        EXPECT_NE(spectra.find(number), std::string::npos) << number;
    }
    EXPECT_LT(spectra.find("\"ratio\""), spectra.find("\"level\""));
    EXPECT_LT(spectra.find("\"level\""), spectra.find("\"phase\""));
    const auto frames = periodic_frames_signal();
    // Fatal, because the loop below reads up to index 1023.
    ASSERT_EQ(frames.size(), 1024u);
    // The signal repeats every 256 frames.
    for (std::size_t i = 0; i < 512; ++i) EXPECT_EQ(frames[i], frames[i + 512]) << i;
    EXPECT_EQ(frames[0], 0.0f);
}

}  // namespace
}  // namespace orrin::vale::app
