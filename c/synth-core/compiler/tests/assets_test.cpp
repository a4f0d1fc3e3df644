#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/assets/prepared_assets.hpp"

namespace orrin::synth::compile {
namespace {

SampleSpec sample(std::uint32_t id, std::size_t points, std::uint8_t channels = 1) {
    SampleSpec s;
    s.id = id;
    s.channels = channels;
    s.pcm.assign(points, 0.25f);
    return s;
}

std::string outcome(const std::vector<SampleSpec>& samples) {
    auto r = collect_source_specs(samples);
    return r ? std::string("ok") : r.error().message();
}

TEST(AssetClaims, SampleLimits) {
    std::vector<SampleSpec> sixteen;
    for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back(sample(i, 8));
    EXPECT_EQ(outcome(sixteen), "ok");
    auto seventeen = sixteen;
    seventeen.push_back(sample(3, 8));  // the count is refused before identities are examined
    EXPECT_EQ(outcome(seventeen), "invalid modular patch: at most 16 sample banks");
    EXPECT_EQ(outcome({sample(3, 8), sample(1, 8), sample(3, 8)}), "invalid modular patch: duplicate sample identity");
    EXPECT_EQ(outcome({sample(3, 8), sample(3, 8)}), "invalid modular patch: duplicate sample identity");
    EXPECT_EQ(outcome({sample(1, 2'097'150), sample(2, 2)}), "ok");
    EXPECT_EQ(outcome({sample(1, 2'097'150), sample(2, 3)}), "invalid modular patch: at most 2097152 sample PCM points");

    auto ordered = collect_source_specs(std::vector{sample(9, 1), sample(2, 1)});
    ASSERT_TRUE(ordered);
    EXPECT_EQ((*ordered)[0]->id, 2u);
}

TEST(AssetClaims, PreparedSamplePlans) {
    const auto stereo = plan_prepared_sample(sample(1, 10, 2));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->frames, 5u);
    EXPECT_EQ(stereo->data, (dsp::StorageSize{40, 2}));
    EXPECT_EQ(stereo->total.bytes, 40 + stereo->levels.bytes);
    EXPECT_EQ(plan_prepared_sample(sample(1, 7, 1))->data, (dsp::StorageSize{56, 2}));
    EXPECT_FALSE(plan_prepared_sample(sample(1, 9, 2)));
    EXPECT_FALSE(plan_prepared_sample(sample(1, 9, 3)));
    EXPECT_FALSE(plan_prepared_sample(sample(1, 0, 1)));
}

TEST(AssetClaims, PreparedSamplesConsumeExactlyTheirShare) {
    SampleSpec stereo = sample(4, 64, 2);
    for (std::size_t i = 0; i < stereo.pcm.size(); ++i) stereo.pcm[i] = i % 2 == 0 ? 0.5f : -0.5f;
    const PreparedSamplePlan plan = *plan_prepared_sample(stereo);
    dsp::SynthesisBudget budget({1u << 20, 64});
    {
        auto built = build_prepared_sample(stereo, plan, *budget.reserve(plan.total.bytes, plan.total.allocations));
        ASSERT_TRUE(built) << built.error().message();
        EXPECT_EQ((*built)->frames(), 32u);
        EXPECT_EQ((*built)->source().right[3], -0.5f);
        EXPECT_TRUE((*built)->has_reservation());
        EXPECT_EQ(budget.retained(), plan.total);
    }
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    auto short_share = build_prepared_sample(stereo, plan, *budget.reserve(plan.total.bytes - 1, plan.total.allocations));
    ASSERT_FALSE(short_share);
    EXPECT_EQ(short_share.error().message(), "synthesis storage does not match a valid construction shape");
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    auto unaccounted = build_prepared_sample(stereo, plan, std::nullopt);
    ASSERT_TRUE(unaccounted);
    EXPECT_FALSE((*unaccounted)->has_reservation());
}

WavetableSpec wavetable(std::uint32_t id, float value) {
    return WavetableSpec{id, {std::vector<float>(256, value)}};
}

Patch wavetable_patch(PhaseSourceLaw law_of_1) {
    Patch p;
    p.schema_version = 46;
    p.wavetables = {wavetable(2, 0.5f), wavetable(1, 0.25f)};
    NodeSpec n;
    n.id = NodeId{1};
    n.kind = NodeKind::wavetable(1);
    n.phase_source_law = law_of_1;
    p.nodes.push_back(n);
    n.id = NodeId{2};
    n.kind = NodeKind::wavetable(2);
    n.phase_source_law = PhaseSourceLaw::LegacyPoint;
    p.nodes.push_back(n);
    return p;
}

ClaimedAssets claim(const Patch& p, const ClaimedAssets* earlier) {
    auto plan = prepare_patch_sources(p, earlier);
    EXPECT_TRUE(plan);
    auto claimed = claim_assets(*plan, p, earlier);
    EXPECT_TRUE(claimed);
    return std::move(*claimed);
}

TEST(AssetClaims, MixturesOnlyForMomentSourcesAndReusedByDefinitionObject) {
    const Patch p = wavetable_patch(PhaseSourceLaw::Moment20);
    const ClaimedAssets first = claim(p, nullptr);
    ASSERT_EQ(first.wavetables.size(), 2u);
    EXPECT_EQ(first.wavetables[0]->id, 1u);
    ASSERT_TRUE(first.mixtures[0]);
    EXPECT_FALSE(first.mixtures[1]);  // used only by a legacy-point node
    EXPECT_FALSE(claim(wavetable_patch(PhaseSourceLaw::LegacyPoint), nullptr).mixtures[0]);

    // An unchanged definition keeps the earlier object and its mixture.
    const ClaimedAssets again = claim(p, &first);
    EXPECT_TRUE(again.wavetables[0].same_block(first.wavetables[0]));
    EXPECT_TRUE(again.mixtures[0]->same_block(*first.mixtures[0]));
    EXPECT_TRUE(prepared_layouts_equal(first, again));

    // One differing bit prepares a new mixture.
    Patch edited = p;
    edited.wavetables[1].frames[0][17] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(0.25f) ^ 1u);
    const ClaimedAssets changed = claim(edited, &first);
    EXPECT_FALSE(changed.mixtures[0]->same_block(*first.mixtures[0]));
    EXPECT_FALSE(prepared_layouts_equal(first, changed));

    // Distinct objects with equal content compare equal.
    const ClaimedAssets fresh = claim(p, nullptr);
    EXPECT_FALSE(fresh.wavetables[0].same_block(first.wavetables[0]));
    EXPECT_TRUE(prepared_layouts_equal(first, fresh));
}

TEST(AssetClaims, WavetablesAreAdmittedAsBanksBeforeSamples) {
    Patch p = wavetable_patch(PhaseSourceLaw::Moment20);
    p.wavetables[0].frames[0].resize(100);
    p.samples = std::vector<SampleSpec>(17);
    EXPECT_EQ(prepare_patch_sources(p, nullptr).error().message(),
              "invalid modular patch: wavetable frame size must be a power of two in 256..=4096");
}

TEST(AssetClaims, LayoutsCompareSamplePointsBitForBit) {
    Patch a;
    a.samples = {sample(1, 4)};
    Patch b = a;
    b.samples[0].pcm[2] = -0.0f;
    a.samples[0].pcm[2] = 0.0f;
    EXPECT_FALSE(prepared_layouts_equal(claim(a, nullptr), claim(b, nullptr)));
    EXPECT_TRUE(prepared_layouts_equal(claim(a, nullptr), claim(a, nullptr)));
}

}  // namespace
}  // namespace orrin::synth::compile
