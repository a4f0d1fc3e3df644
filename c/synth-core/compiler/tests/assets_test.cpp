/*
 * Tests how a patch's wavetables, spectra and samples are checked, planned and then built. A patch
 * first goes through prepare_patch_sources, and claim_assets builds from the resulting plan. On
 * the budgeted road prepare_sources_explicit runs in between to plan a storage share for the
 * sources, and the caller hands claim_assets a lease for exactly the planned total. Claimed assets
 * hold their part of the budget until they are destroyed, which the tests observe through
 * budget.retained(). Passing an earlier claim lets unchanged sources be reused.
 */
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/assets/prepared_assets.hpp"

namespace orrin::synth::compile {
namespace {

// The points argument counts interleaved values over all channels, not frames: sample(1, 10, 2) is
// five stereo frames.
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
    // 2,097,150 + 2 points land exactly on the limit of 2,097,152 and pass. The next case adds one
    // more point and is refused, so the limit applies to the sum over all samples.
    EXPECT_EQ(outcome({sample(1, 2'097'150), sample(2, 2)}), "ok");
    EXPECT_EQ(outcome({sample(1, 2'097'150), sample(2, 3)}),
              "invalid modular patch: at most 2097152 sample PCM points");

    const std::vector unordered{sample(9, 1), sample(2, 1)};  // the result points into it
    auto ordered = collect_source_specs(unordered);
    ASSERT_TRUE(ordered);
    // Sources come back in ascending id order whatever the patch order. Later tests rely on this
    // when they index claimed assets.
    EXPECT_EQ((*ordered)[0]->id, 2u);
}

TEST(AssetClaims, PreparedSamplePlans) {
    const auto stereo = plan_prepared_sample(sample(1, 10, 2));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->frames, 5u);
    // Five frames at 8 bytes each give 40 bytes in two allocations. The mono case below also costs
    // 8 bytes per frame, 7 * 8 = 56 in two allocations, so mono is not planned any smaller than
    // stereo.
    EXPECT_EQ(stereo->data, (dsp::StorageSize{40, 2}));
    EXPECT_EQ(stereo->total.bytes, 40 + stereo->levels.bytes);
    EXPECT_EQ(plan_prepared_sample(sample(1, 7, 1))->data, (dsp::StorageSize{56, 2}));
    // Nine points do not divide into stereo frames. They would divide by three, so the next
    // refusal is about the channel count itself, and the last one is about a sample with no
    // points.
    EXPECT_FALSE(plan_prepared_sample(sample(1, 9, 2)));
    EXPECT_FALSE(plan_prepared_sample(sample(1, 9, 3)));
    EXPECT_FALSE(plan_prepared_sample(sample(1, 0, 1)));
}

TEST(AssetClaims, PreparedSamplesConsumeExactlyTheirShare) {
    SampleSpec stereo = sample(4, 64, 2);
    // Even points are left and odd points are right, so the two channels differ and a swapped or
    // misaligned split would show. Right frame 3 comes from point 7, which is -0.5.
    for (std::size_t i = 0; i < stereo.pcm.size(); ++i) stereo.pcm[i] = i % 2 == 0 ? 0.5f : -0.5f;
    const PreparedSamplePlan plan = *plan_prepared_sample(stereo);
    dsp::SynthesisBudget budget({1u << 20, 64});
    {
        // The lease is passed into the build and ends up owned by the finished sample. That is why
        // the budget stays charged inside this block and drops to zero once built goes out of
        // scope.
        auto built = build_prepared_sample(stereo, plan, *budget.reserve(plan.total.bytes, plan.total.allocations));
        ASSERT_TRUE(built) << built.error().message();
        EXPECT_EQ((*built)->frames(), 32u);
        EXPECT_EQ((*built)->source().right[3], -0.5f);
        EXPECT_TRUE((*built)->has_reservation());
        EXPECT_EQ(budget.retained(), plan.total);
    }
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    // A share one byte short is an ordinary error here, not an abort. The lease is given back at
    // once: retained() is already zero while the failed result is still alive.
    auto short_share =
        build_prepared_sample(stereo, plan, *budget.reserve(plan.total.bytes - 1, plan.total.allocations));
    ASSERT_FALSE(short_share);
    EXPECT_EQ(short_share.error().message(), "synthesis storage does not match a valid construction shape");
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    // Without a lease the build still succeeds, but the sample is charged to no budget.
    auto unaccounted = build_prepared_sample(stereo, plan, std::nullopt);
    ASSERT_TRUE(unaccounted);
    EXPECT_FALSE((*unaccounted)->has_reservation());
}

WavetableSpec wavetable(std::uint32_t id, float value) { return WavetableSpec{id, {std::vector<float>(256, value)}}; }

// The wavetables are listed as id 2, then id 1, so a claim has to reorder them and index 0 of the
// claimed lists means id 1. The law argument affects node 1 alone, which plays wavetable 1; node 2
// stays on the legacy-point law.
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

// Takes the plain road: no shares are planned and no lease is passed, so the result is
// unaccounted. A null earlier claim means nothing can be reused.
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
    // Entry 1 of the patch is wavetable id 1, which is index 0 once claimed. Flipping the lowest
    // bit of 0.25f changes it by only 2^-25, so a comparison with any tolerance would wrongly keep
    // the old mixture.
    edited.wavetables[1].frames[0][17] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(0.25f) ^ 1u);
    const ClaimedAssets changed = claim(edited, &first);
    EXPECT_FALSE(changed.mixtures[0]->same_block(*first.mixtures[0]));
    EXPECT_FALSE(prepared_layouts_equal(first, changed));

    // Distinct objects with equal content compare equal.
    const ClaimedAssets fresh = claim(p, nullptr);
    EXPECT_FALSE(fresh.wavetables[0].same_block(first.wavetables[0]));
    EXPECT_TRUE(prepared_layouts_equal(first, fresh));
}

SpectrumSpec spectrum(std::uint32_t id, std::size_t frames, std::size_t partials) {
    return SpectrumSpec{id, std::vector(frames, std::vector(partials, SpectralPartial{1.0f, 0.5f, 0.0f}))};
}

// The planned assets of a patch with every share planned for a budget.
AssetPlan explicit_plan(const Patch& p, const dsp::SynthesisBudget& budget, const ClaimedAssets* earlier = nullptr) {
    auto plan = prepare_patch_sources(p, earlier);
    EXPECT_TRUE(plan) << plan.error().message();
    // The shares are written into the plan itself, so the returned value is only checked for
    // success. Afterwards plan.planned is set, and claim_assets then demands a matching lease.
    auto planned = prepare_sources_explicit(*plan, p, earlier, budget);
    EXPECT_TRUE(planned) << planned.error().message();
    return std::move(*plan);
}

TEST(AssetClaims, ExplicitPreparationBuildsEverySourceFromItsShare) {
    Patch p = wavetable_patch(PhaseSourceLaw::Moment20);
    p.spectra = {spectrum(5, 3, 4)};
    // Listed as 8, then 3, to exercise the sort: after planning, index 0 is the 10-frame mono
    // sample 3 and index 1 is sample 8, whose 64 stereo points make 32 frames.
    p.samples = {sample(8, 64, 2), sample(3, 10)};
    dsp::SynthesisBudget budget({1u << 26, 1u << 14});
    const AssetPlan plan = explicit_plan(p, budget);
    const SourcePlan& shares = *plan.planned;
    ASSERT_EQ(shares.wavetables.size(), 2u);
    ASSERT_EQ(shares.spectra.size(), 1u);
    ASSERT_EQ(shares.samples.size(), 2u);
    // Only wavetable 1 has a moment20 node: only its mixture is planned, and
    // it costs no second bank.
    const MixturePlan& mixture = std::get<MixturePlan>(shares.reconstructions[0]);
    EXPECT_TRUE(std::holds_alternative<ReconstructionNotNeeded>(shares.reconstructions[1]));
    const auto& bank1 = std::get<WavetableBankPlan>(shares.wavetables[0]);
    const auto& bank2 = std::get<WavetableBankPlan>(shares.wavetables[1]);
    const auto& spectrum5 = std::get<SpectrumBankPlan>(shares.spectra[0]).spectrum;
    const auto samples = *dsp::StorageSize::sum(
        {std::get<PlannedSample>(shares.samples[0]).plan.total, std::get<PlannedSample>(shares.samples[1]).plan.total});
    // The total must be the plain sum of the shares, because the lease is reserved from this one
    // number and then divided among the sources. A share counted twice or left out would break the
    // match.
    EXPECT_EQ(shares.total.bytes,
              bank1.total_bytes + bank2.total_bytes + spectrum5.total_bytes + samples.bytes + mixture.total.bytes);
    EXPECT_EQ(plan.planned_total(), shares.total);

    {
        auto claimed = claim_assets(plan, p, nullptr, *budget.reserve(shares.total.bytes, shares.total.allocations));
        ASSERT_TRUE(claimed) << claimed.error().message();
        // The sources together hold the entire lease, with nothing left over and nothing charged
        // beyond it.
        EXPECT_EQ(budget.retained(), shares.total);
        const PreviousSources& built = claimed->sources;
        ASSERT_EQ(built.banks.size(), 2u);
        EXPECT_EQ(built.banks[1].object->reservation()->size(),
                  (dsp::StorageSize{bank2.total_bytes, bank2.total_allocations}));
        ASSERT_EQ(built.spectrum_banks.size(), 1u);
        ASSERT_EQ(built.prepared_samples.size(), 2u);
        EXPECT_EQ(built.prepared_samples[0].object->frames(), 10u);  // ascending by identity
        EXPECT_EQ(built.prepared_samples[1].object->frames(), 32u);
        ASSERT_TRUE(claimed->mixtures[0]);
        EXPECT_TRUE((*claimed->mixtures[0])->accounted());
        // The mixture refers to the bank already built for wavetable 1 instead of holding a copy,
        // which is why its share contains no bank.
        EXPECT_TRUE((*claimed->mixtures[0])->shared_bank().same_block(built.banks[0].object));
        EXPECT_TRUE(claimed->budget && claimed->budget->same_account(budget));
        EXPECT_FALSE(claimed->mixtures[1]);
        // The record shares the program's definition objects.
        EXPECT_TRUE(built.wavetables[0].same_block(claimed->wavetables[0]));
    }
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    // The plain road builds them too, charged to nothing.
    const ClaimedAssets plain = claim(p, nullptr);
    ASSERT_EQ(plain.sources.banks.size(), 2u);
    EXPECT_FALSE(plain.sources.banks[0].budget);
    EXPECT_EQ(plain.sources.prepared_samples.size(), 2u);
    ASSERT_TRUE(plain.mixtures[0]);
    EXPECT_FALSE((*plain.mixtures[0])->accounted());
    EXPECT_FALSE(plain.budget);
}

// A budgeted recompilation keeps an earlier source only when that budget
// already pays for it; one paid elsewhere (or unaccounted) is rebuilt.
TEST(AssetClaims, ExplicitPreparationKeepsSourcesPaidByTheSameBudget) {
    const Patch p = wavetable_patch(PhaseSourceLaw::Moment20);
    dsp::SynthesisBudget budget({1u << 28, 1u << 16});
    dsp::SynthesisBudget other({1u << 28, 1u << 16});
    const auto claim_with = [&](const dsp::SynthesisBudget& b, const ClaimedAssets* earlier) {
        const AssetPlan plan = explicit_plan(p, b, earlier);
        const auto total = plan.planned_total();
        auto claimed = claim_assets(plan, p, earlier, *b.reserve(total.bytes, total.allocations));
        EXPECT_TRUE(claimed);
        // The plan entry for wavetable 1 is returned as well, because it tells the decision apart:
        // a MixturePlan means the mixture is to be built, a ReconstructionHandle means the earlier
        // one is kept.
        return std::pair(std::move(*claimed), plan.planned->reconstructions[0]);
    };
    const auto [first, first_entry] = claim_with(budget, nullptr);
    ASSERT_TRUE(std::holds_alternative<MixturePlan>(first_entry));

    const auto [again, kept] = claim_with(budget, &first);
    ASSERT_TRUE(std::holds_alternative<ReconstructionHandle>(kept));
    EXPECT_TRUE(again.mixtures[0]->same_block(*first.mixtures[0]));
    EXPECT_TRUE(again.sources.banks[0].object.same_block(first.sources.banks[0].object));

    // The definitions are unchanged, yet the earlier mixture is charged to budget and not to
    // other, so it is planned and built again.
    const auto [elsewhere, rebuilt] = claim_with(other, &first);
    EXPECT_TRUE(std::holds_alternative<MixturePlan>(rebuilt));
    EXPECT_FALSE(elsewhere.mixtures[0]->same_block(*first.mixtures[0]));
    EXPECT_TRUE(elsewhere.budget->same_account(other));

    const ClaimedAssets unaccounted = claim(p, nullptr);
    const auto [from_plain, replanned] = claim_with(budget, &unaccounted);
    EXPECT_TRUE(std::holds_alternative<MixturePlan>(replanned));
    // The plain road reuses whatever the earlier program holds.
    EXPECT_TRUE(claim(p, &first).mixtures[0]->same_block(*first.mixtures[0]));
}

TEST(AssetClaims, MixtureRefusalsReturnTheLease) {
    const Patch p = wavetable_patch(PhaseSourceLaw::Moment20);
    dsp::SynthesisBudget budget({1u << 28, 1u << 16});
    // Flush-to-zero on the compiling thread: the geometry stage refuses, on
    // both roads, and every share goes back.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8000);
    // Planning succeeds even in this mode, since explicit_plan expects no error. The refusal
    // appears only when claim_assets does the arithmetic.
    const AssetPlan plan = explicit_plan(p, budget);
    const auto total = plan.planned_total();
    auto budgeted = claim_assets(plan, p, nullptr, *budget.reserve(total.bytes, total.allocations));
    auto plain = claim_assets(*prepare_patch_sources(p, nullptr), p, nullptr);
    // The control register must be restored before the first ASSERT. A failing ASSERT returns from
    // the test at once and would leave flush-to-zero on for later tests on this thread.
    _mm_setcsr(saved);
    ASSERT_FALSE(budgeted);
    EXPECT_EQ(budgeted.error().message(),
              "invalid modular patch: wavetable mixture preparation: UnsupportedArithmetic");
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().message(), budgeted.error().message());
}

TEST(AssetClaimsDeath, LeaseMustMatchThePlannedSources) {
    const Patch p = wavetable_patch(PhaseSourceLaw::LegacyPoint);
    dsp::SynthesisBudget budget({1u << 24, 1u << 12});
    const AssetPlan plan = explicit_plan(p, budget);
    const auto total = plan.planned_total();
    // A lease that disagrees with the plan's total aborts the process instead of returning an
    // error, unlike a short share given to a single sample. EXPECT_DEATH runs the statement in a
    // child process, so this budget is unaffected by it.
    EXPECT_DEATH((void)claim_assets(plan, p, nullptr, *budget.reserve(total.bytes - 1, total.allocations)),
                 "complete source plan reservation");
    EXPECT_DEATH((void)claim_assets(plan, p, nullptr), "explicit source preparation consumes its reservation");
    const AssetPlan plain = *prepare_patch_sources(p, nullptr);
    // The rule holds both ways: a plan without shares accepts no lease, not even one of zero size.
    EXPECT_DEATH((void)claim_assets(plain, p, nullptr, *budget.reserve(0, 0)), "lease.is_none");
}

// Random small asset sets claimed against one budget: the budget holds exactly
// the live claims, also after claims refused half-way, and nothing once all go.
TEST(AssetClaims, BudgetHoldsExactlyTheLiveClaims) {
    // The seed is fixed, so a failing round comes back when the same build is run again.
    std::mt19937 random(7);
    dsp::SynthesisBudget budget({1u << 31, 1u << 20});
    std::vector<ClaimedAssets> live;
    std::vector<dsp::StorageSize> totals;
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        Patch p;
        p.schema_version = 46;
        for (std::uint32_t i = 0, n = random() % 3; i < n; ++i) {
            // One to three frames of 256, 512 or 1024 points, all of them accepted sizes.
            p.wavetables.push_back(
                WavetableSpec{i, std::vector(random() % 3 + 1, std::vector<float>(256u << (random() % 3), 0.5f))});
        }
        // About half of the rounds that have wavetables also get a moment20 node, so totals are
        // tested both with and without a mixture share.
        if (!p.wavetables.empty() && random() % 2 == 0) {
            NodeSpec n;
            n.id = NodeId{1};
            n.kind = NodeKind::wavetable(0);
            n.phase_source_law = PhaseSourceLaw::Moment20;
            p.nodes.push_back(n);
        }
        for (std::uint32_t i = 0, n = random() % 3; i < n; ++i)
            p.spectra.push_back(spectrum(i, random() % 3 + 1, random() % 5 + 1));
        for (std::uint32_t i = 0, n = random() % 4; i < n; ++i) {
            const std::uint8_t channels = static_cast<std::uint8_t>(random() % 2 + 1);
            // Multiplying by the channel count keeps the points divisible into frames, so the only
            // refusals are the ones provoked below.
            p.samples.push_back(sample(i, (random() % 200 + 1) * channels, channels));
        }
        AssetPlan plan = explicit_plan(p, budget);
        // The last sample planned one buffer too large: its build refuses
        // after the banks and spectra were built from their shares.
        auto& samples = plan.planned->samples;
        const bool spoiled = random() % 4 == 0 && !samples.empty();
        if (spoiled) {
            // The sample's share and the overall total grow by the same 8 bytes. If only the
            // sample changed, the lease would no longer match the sources and claim_assets would
            // abort before building anything.
            std::get<PlannedSample>(samples.back()).plan.total.bytes += 8;
            plan.planned->total.bytes += 8;
        }
        const dsp::StorageSize total = plan.planned_total();
        const dsp::StorageSize before = budget.retained();
        auto claimed = claim_assets(plan, p, nullptr, *budget.reserve(total.bytes, total.allocations));
        if (spoiled) {
            ASSERT_FALSE(claimed);
            EXPECT_EQ(claimed.error().message(), "synthesis storage does not match a valid construction shape");
            // Whatever was built before the refusal must have returned its share, leaving just the
            // earlier live claims.
            EXPECT_EQ(budget.retained(), before);
            ++refused;
            continue;
        }
        ASSERT_TRUE(claimed) << claimed.error().message();
        live.push_back(std::move(*claimed));
        totals.push_back(total);
        if (random() % 3 == 0) {
            // Destroying the oldest claim is what releases its storage. Both vectors are erased at
            // the same position so that totals keeps describing live.
            live.erase(live.begin());
            totals.erase(totals.begin());
        }
        dsp::StorageSize sum;
        for (const auto& t : totals) sum = *dsp::StorageSize::sum({sum, t});
        EXPECT_EQ(budget.retained(), sum);
    }
    // Guards the test itself: without at least one spoiled round the refusal path would go
    // unchecked.
    EXPECT_GT(refused, 0);
    live.clear();
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

TEST(AssetClaims, WavetablesAreAdmittedAsBanksBeforeSamples) {
    Patch p = wavetable_patch(PhaseSourceLaw::Moment20);
    p.wavetables[0].frames[0].resize(100);
    // The patch now has two faults, a 100-point frame and 17 samples where 16 is the limit. Which
    // message comes back shows which check runs first.
    p.samples = std::vector<SampleSpec>(17);
    EXPECT_EQ(prepare_patch_sources(p, nullptr).error().message(),
              "invalid modular patch: wavetable frame size must be a power of two in 256..=4096");
}

TEST(AssetClaims, LayoutsCompareSamplePointsBitForBit) {
    Patch a;
    a.samples = {sample(1, 4)};
    Patch b = a;
    // Negative and positive zero are equal under ==, but differ in the sign bit. A layout
    // comparison by value would wrongly treat these two patches as the same.
    b.samples[0].pcm[2] = -0.0f;
    a.samples[0].pcm[2] = 0.0f;
    EXPECT_FALSE(prepared_layouts_equal(claim(a, nullptr), claim(b, nullptr)));
    EXPECT_TRUE(prepared_layouts_equal(claim(a, nullptr), claim(a, nullptr)));
}

}  // namespace
}  // namespace orrin::synth::compile
