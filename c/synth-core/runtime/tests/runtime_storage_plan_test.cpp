/*
 * Plans the storage of a modular instrument from a compiled patch and checks the sizes before any
 * voice is rendered. The storage tests compile small_patch or a changed copy of it, pass the
 * program with a voice count, a layout and a host rate to plan_runtime_storage, and compare the
 * recipe's bytes and allocations with sums of its own shares or with plans made separately. One
 * test then hands a recipe to build_parameter_rows, which must be called with the recipe's own
 * node count. The last test covers patch JSON, which has to compile as well as parse.
 */
#include "orrin/synth/modular/storage/plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/voice/pool/voice_pool.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;
using testing_patch::small_patch;

// Requested voices are clamped to 1..64, so 0 plans 1 and 1000 plans 64. A finite rate is rounded
// to a whole number and clamped to 8000..384000: 44100.4 gives 44100, 44100.5 gives 44101.
// Infinity and NaN fall back to 48000.
TEST(RuntimeStoragePlan, CleansVoiceCountAndRate) {
    const auto program = compiled(small_patch());
    struct Case {
        std::uint64_t voices;
        float rate;
        std::uint64_t planned_voices;
        float planned_rate;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0, 44100.4f, 1, 44100.0f},      {65, 44100.5f, 64, 44101.0f}, {1000, inf, 64, 48000.0f},
        {8, std::nanf(""), 8, 48000.0f}, {64, 1000.0f, 64, 8000.0f},   {3, 1e6f, 3, 384000.0f},
    };
    for (const Case& c : cases) {
        const auto recipe = plan_runtime_storage(*program, c.voices, PooledVoiceLayout{c.voices}, c.rate);
        ASSERT_TRUE(recipe.status) << recipe.status.error().message();
        EXPECT_EQ(recipe.voice_count, c.planned_voices) << c.voices;
        EXPECT_EQ(recipe.sample_rate, c.planned_rate) << c.rate;
        // The bytes follow the cleaned count, not the requested one: a request for 1000 voices
        // takes 64 times the share of one voice.
        EXPECT_EQ(recipe.voices.bytes, c.planned_voices * recipe.voice_plan.per_voice().bytes);
    }
    // A mono layout keeps its configuration and counts one voice in the mono state.
    MonoConfig config;
    config.priority = NotePriority::LowestKey;
    const auto mono = plan_runtime_storage(*program, 16, MonoVoiceLayout{config}, 48000.0f);
    ASSERT_TRUE(mono.status);
    EXPECT_EQ(mono.voice_count, 1u);
    // std::get throws if the recipe holds another layout, so this line also checks which
    // alternative was kept.
    EXPECT_EQ(std::get<MonoVoiceLayout>(mono.voice_layout).config, config);
    EXPECT_EQ(mono.voice_state.allocations, 1u);
}

TEST(RuntimeStoragePlan, ComposesTheSharesOfTheInstrument) {
    Patch patch = small_patch();
    const auto narrow = plan_runtime_storage(*compiled(patch), 4, PooledVoiceLayout{4}, 48000.0f);
    const auto wide =
        plan_runtime_storage(*compiled(testing_patch::with_binary64_targets(patch)), 4, PooledVoiceLayout{4}, 48000.0f);
    ASSERT_TRUE(narrow.status && wide.status);
    ASSERT_EQ(narrow.node_count, 4u);
    std::uint64_t row_bytes = 0;
    for (std::size_t i = 0; i < narrow.node_count; ++i) {
        EXPECT_EQ(narrow.parameter_rows[i]->width, ParameterRowWidth::Binary32);
        EXPECT_EQ(wide.parameter_rows[i]->width, ParameterRowWidth::Binary64);
        EXPECT_EQ(wide.parameter_rows[i]->bytes, 2 * narrow.parameter_rows[i]->bytes);
        // Each wide row is twice its narrow one, so the differences add up to the growth of one
        // whole parameter table.
        row_bytes += wide.parameter_rows[i]->bytes - narrow.parameter_rows[i]->bytes;
    }
    // Rows of zero bytes would pass the doubling check above, so the growth must be shown to be
    // real.
    EXPECT_GT(row_bytes, 0u);
    EXPECT_EQ(wide.parameter_tables.bytes - narrow.parameter_tables.bytes, row_bytes);
    // Two tables, every voice, the pool's arrays and the node records.
    EXPECT_EQ(narrow.mutable_share.bytes, narrow.voices.bytes + narrow.voice_state.bytes +
                                              2 * narrow.parameter_tables.bytes + narrow.node_records.bytes);
    EXPECT_EQ(narrow.voice_state, VoicePool::storage_for(4));
    EXPECT_EQ(narrow.staged_share.allocations, narrow.mutable_share.allocations + 1);
    EXPECT_FALSE(narrow.requires_staged);
    // Without reconstructed sources or grain windows the node resources are their header alone.
    EXPECT_EQ(narrow.node_resources.allocations, 1u);
    // The staged share is planned but stays out of the total while requires_staged is false; the
    // moment wavetable below has it added.
    EXPECT_EQ(narrow.total, *dsp::StorageSize::sum({narrow.mutable_share, narrow.node_resources}));
}

TEST(RuntimeStoragePlan, CountsTheReconstructionBlocksOfTheNodeResources) {
    Patch patch = small_patch();
    patch.schema_version = kNewestPatchSchema;
    // One silent frame is enough, since the test plans storage and renders nothing. Its id 1 is
    // the bank the node's kind names below.
    patch.wavetables.push_back(WavetableSpec{1, {std::vector<float>(256, 0.0f)}});
    for (NodeSpec& node : patch.nodes) {
        if (node.id != NodeId{1}) continue;
        node.kind = NodeKind::wavetable(1);
        node.phase_source_law = PhaseSourceLaw::Moment20;
    }
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    ASSERT_TRUE(program) << program.error().message();
    const auto recipe = plan_runtime_storage(**program, 1, PooledVoiceLayout{1}, 48000.0f);
    ASSERT_TRUE(recipe.status);
    // Header, phase source plan, filter pair and moment prefilter.
    EXPECT_EQ(recipe.node_resources.allocations, 4u);
    // A moment wavetable renders frame by frame with the cold twin's share.
    EXPECT_TRUE(recipe.requires_staged);
    EXPECT_EQ(recipe.total, *dsp::StorageSize::sum({recipe.mutable_share, recipe.node_resources, recipe.staged_share}));
}

// Voices are sized for the host rate times the oversampling factor, for example 48000 × 4 = 192000
// at X4, while the recipe's sample_rate stays at the host's 48000.
TEST(RuntimeStoragePlan, PlansVoicesAtTheOversampledRate) {
    Patch patch = small_patch();
    for (const auto& [quality, rate] : {std::pair{RenderQuality::X1, 48000.0f}, std::pair{RenderQuality::X2, 96000.0f},
                                        std::pair{RenderQuality::X4, 192000.0f}}) {
        patch.quality = quality;
        const auto program = compiled(patch);
        const auto recipe = plan_runtime_storage(*program, 2, PooledVoiceLayout{2}, 48000.0f);
        ASSERT_TRUE(recipe.status);
        std::array<PlannedNodeShape, kMaxPlannedNodes> rows{};
        const auto expected = VoiceStoragePlan::plan(voice_program_shape(*program, rows), rate);
        ASSERT_TRUE(expected);
        EXPECT_EQ(recipe.voice_plan.per_voice(), expected->per_voice());
        EXPECT_EQ(recipe.sample_rate, 48000.0f);
    }
}

TEST(RuntimeStoragePlan, BuildsRowsInThePlannedWidth) {
    const auto program = compiled(testing_patch::with_binary64_targets(small_patch()));
    const auto recipe = plan_runtime_storage(*program, 1, PooledVoiceLayout{1}, 48000.0f);
    const auto rows = build_parameter_rows(recipe, *program, recipe.node_count);
    ASSERT_EQ(rows.size(), program->nodes.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].precision(), MapPrecision::Binary64);
        EXPECT_EQ(rows[i].size(), program->nodes[i].planned.parameters.size());
    }
    // A count of 3 disagrees with the recipe's node count and ends the process. EXPECT_DEATH runs
    // the call in a child process, so the test itself carries on.
    EXPECT_DEATH((void)build_parameter_rows(recipe, *program, 3), "parameter rows follow the storage recipe");
}

TEST(ValidatedPatchJson, RefusesWhatDoesNotCompileAndRoundTripsWhatDoes) {
    const Patch patch = small_patch();
    const auto text = validated_patch_to_json(patch);
    ASSERT_TRUE(text) << text.error().message();
    const auto back = validated_patch_from_json(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, patch);
    // Parses, but the output names a node that does not exist.
    Patch broken = patch;
    broken.output = NodeId{99};
    EXPECT_FALSE(validated_patch_to_json(broken));
    std::string parses = *text;
    // The 11 characters replaced are exactly "output": 4 with its quotes and space. If the
    // writer's spacing or the output node's id changed, rfind would find nothing and replace would
    // throw. The edited text is still well-formed JSON, so the refusal comes from the missing node
    // 99.
    parses.replace(parses.rfind("\"output\": 4"), 11, "\"output\": 99");
    EXPECT_FALSE(validated_patch_from_json(parses));
}

}  // namespace
}  // namespace orrin::synth
