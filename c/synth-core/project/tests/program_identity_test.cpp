/*
 * Compiles preset patches, captures them in scenes and decodes the saved bytes again, then
 * compares the resulting programs with same_modular_program and modular_program_key. Both
 * functions take the sample rate next to the program, since a program alone does not settle the
 * answer.
 */
#include "orrin/synth/project/document/program_identity.hpp"

#include <gtest/gtest.h>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::synth {
namespace {

// Needs a modular instrument on the first track: at(0) throws when there are no tracks, and
// std::get throws for another kind of instrument.
compile::CompiledPatchHandle program_of(const SavedScene& scene) {
    return std::get<ModularInstrumentSpec>(scene.description.tracks.at(0).instrument.settings).program;
}

// Decodes from the bytes instead of copying the scene, because a copied scene would hand out the
// same compiled block again.
SavedScene read_back(const SavedScene& scene) {
    auto back = SceneDocument::decode(*scene.bytes, {});
    EXPECT_TRUE(back.has_value());
    return *back;
}

// A scene read twice holds two compiled objects of one patch: they must count
// as the same program, while another patch or rate must not.
TEST(ModularProgramIdentity, ComparesPatchTextAndRateNotObjects) {
    const auto scene_of = [](Patch patch, std::uint32_t rate) {
        SceneDescription d;
        auto program = compile::compile_patch(patch, nullptr, nullptr);
        EXPECT_TRUE(program.has_value());
        d.tracks = {SceneTrack{InstrumentSpec{ModularInstrumentSpec{*program}, 8}, std::nullopt, 1.0f}};
        auto saved = SavedScene::capture(rate, std::move(d), {});
        EXPECT_TRUE(saved.has_value());
        return *saved;
    };
    const SavedScene warm = scene_of(presets::warm_poly(), 48000);
    const auto first = program_of(read_back(warm));
    const auto second = program_of(read_back(warm));
    // If the two reads shared one block, the comparisons below could pass on object identity
    // alone, so the test stops here.
    ASSERT_FALSE(first.same_block(second));

    EXPECT_TRUE(same_modular_program(first, 48000, second, 48000));
    EXPECT_TRUE(same_modular_program(first, 48000, first, 48000));
    // The key must also survive saving: one program comes from the decoded bytes, the other from
    // the scene as it was first captured.
    EXPECT_EQ(modular_program_key(first, 48000), modular_program_key(program_of(warm), 48000));
    EXPECT_FALSE(same_modular_program(first, 48000, second, 44100));
    EXPECT_FALSE(same_modular_program(first, 48000, program_of(scene_of(presets::phase_bell(), 48000)), 48000));
}

}  // namespace
}  // namespace orrin::synth
