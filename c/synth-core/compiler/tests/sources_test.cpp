// Preparing and planning a patch's sources, with reuse across compilations.
#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/assets/sources.hpp"

namespace orrin::synth::compile {
namespace {

// Saves the SSE control word (MXCSR) on construction and puts it back on destruction. A test can
// then switch flush-to-zero on inside a scope, and even an ASSERT that returns early leaves normal
// arithmetic for the code that runs afterwards.
struct ControlWordGuard {
    unsigned saved = _mm_getcsr();
    ~ControlWordGuard() { _mm_setcsr(saved); }
};

// Frame f holds f + 1 whole sine cycles in 256 samples, so the frames of one bank differ: sample
// 64 is 1 in frame 0 but about 0 in frame 1. Equal arguments give equal bits, which the reuse
// tests depend on.
WavetableSpec source_wavetable(std::uint32_t id, std::size_t frames = 1) {
    WavetableSpec w{id, {}};
    for (std::size_t f = 0; f < frames; ++f) {
        std::vector<float> frame(256);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(i * (f + 1)) / 256.0));
        }
        w.frames.push_back(std::move(frame));
    }
    return w;
}

// Each frame has the same number of equal partials, so the number of source points is simply
// frames times partials, for example 64 x 64 = 4096.
SpectrumSpec source_spectrum(std::uint32_t id, std::size_t frames = 2, std::size_t partials = 4) {
    return SpectrumSpec{id, std::vector(frames, std::vector(partials, SpectralPartial{1.0f, 0.5f, 0.0f}))};
}

// Fields other than id and pcm keep their defaults, so two calls with the same id give equal
// samples.
SampleSpec sample(std::uint32_t id, std::size_t points = 64) {
    SampleSpec s;
    s.id = id;
    s.pcm.assign(points, 0.25f);
    return s;
}

// The bank argument is the id of a wavetable, not its position in Patch::wavetables, and it is
// independent of the node's own id.
NodeSpec wavetable_node(std::uint32_t id, std::uint32_t bank, PhaseSourceLaw law) {
    NodeSpec n;
    n.id = NodeId{id};
    n.kind = NodeKind::wavetable(bank);
    n.phase_source_law = law;
    return n;
}

// Wavetable 1 read by a moment node, 2 by a legacy and a reconstructed node.
Patch source_patch() {
    // The wavetables stand in the order 2, 1 on purpose: position in the patch and position in a
    // plan then differ, which shows that plans are sorted by id. Wavetable 1 gets two frames so
    // that a test can edit its second one.
    Patch p;
    p.wavetables = {source_wavetable(2), source_wavetable(1, 2)};
    p.spectra = {source_spectrum(5)};
    p.samples = {sample(7)};
    p.nodes = {wavetable_node(1, 1, PhaseSourceLaw::Moment20), wavetable_node(2, 2, PhaseSourceLaw::LegacyPoint),
               wavetable_node(3, 2, PhaseSourceLaw::Reconstructed20)};
    return p;
}

// Plans a patch that is expected to be accepted; a refusal is reported with its message. The check
// is an EXPECT because gtest's ASSERT macros only work in functions that return void. A null
// previous means that there is nothing to reuse.
SourcePlan plan_of(const Patch& p, const PreviousSources* previous, const dsp::SynthesisBudget& budget) {
    auto plan = plan_sources(p, previous, budget);
    EXPECT_TRUE(plan) << plan.error().message();
    return std::move(*plan);
}

// Turns a plan into prepared sources charged to the budget. The lease is taken for exactly
// plan.total and moved into the call, because admission insists on an exact match. The charge
// lasts as long as the returned handles, or copies of them, are alive.
PreviousSources admit(const Patch& p, const SourcePlan& plan, const dsp::SynthesisBudget& budget) {
    auto lease = budget.reserve(plan.total.bytes, plan.total.allocations);
    EXPECT_TRUE(lease);
    auto admitted = admit_source_plan(p, plan, budget, std::move(*lease));
    EXPECT_TRUE(admitted) << admitted.error().message();
    return std::move(*admitted);
}

// One spectrum more than the limit of 16. The ids 0 to 16 are distinct and each spectrum has a
// single point, so neither the duplicate check nor the point limit can be what refuses it.
std::vector<SpectrumSpec> seventeen_spectra() {
    std::vector<SpectrumSpec> s;
    for (std::uint32_t i = 0; i < 17; ++i) s.push_back(source_spectrum(i, 1, 1));
    return s;
}

// Tells which alternative a plan entry holds. A handle type means that the earlier object is taken
// over, while a plan type such as MixturePlan means that the object is to be built again, so the
// tests use this for both outcomes.
template <class Reused, class Variant>
bool reused(const Variant& entry) {
    return std::holds_alternative<Reused>(entry);
}

// Runs three rounds on one budget: a plan from nothing, a plan of the same patch, and a plan after
// one changed sample. A plan's total covers only what must be newly built, so it measures how much
// was reused.
TEST(SourcePlans, UnchangedPatchReplansNothingAndOneEditReplansOnlyItsWavetable) {
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    {
        Patch p = source_patch();
        const SourcePlan first = plan_of(p, nullptr, budget);
        EXPECT_TRUE(first.standard_arithmetic);
        ASSERT_EQ(first.wavetables.size(), 2u);
        // Id order; only the moment-read source_wavetable needs reconstruction storage.
        EXPECT_EQ(std::get<WavetableBankPlan>(first.wavetables[0]).spec->id, 1u);
        // The reconstructions run parallel to the wavetables: entry 0 belongs to wavetable 1 and
        // entry 1 to wavetable 2. The reference points into first, which must stay alive and
        // unmoved while it is used.
        const auto& reconstruction = std::get<MixturePlan>(first.reconstructions[0]).total;
        EXPECT_TRUE(reused<ReconstructionNotNeeded>(first.reconstructions[1]));
        const auto bank1 = std::get<WavetableBankPlan>(first.wavetables[0]);
        const auto bank2 = std::get<WavetableBankPlan>(first.wavetables[1]);
        const auto spectrum5 = std::get<SpectrumBankPlan>(first.spectra[0]).spectrum;
        const auto sample7 = std::get<PlannedSample>(first.samples[0]).plan.total;
        // The total is the plain sum of the parts with no extra overhead, so a single reservation
        // of that size covers the whole plan.
        EXPECT_EQ(first.total.bytes,
                  bank1.total_bytes + bank2.total_bytes + reconstruction.bytes + spectrum5.total_bytes + sample7.bytes);
        EXPECT_EQ(first.total.allocations, bank1.total_allocations + bank2.total_allocations +
                                               reconstruction.allocations + spectrum5.total_allocations +
                                               sample7.allocations);

        // Admission charges exactly what was planned, no more and no less.
        const PreviousSources previous = admit(p, first, budget);
        EXPECT_EQ(budget.retained(), first.total);

        const SourcePlan again = plan_of(p, &previous, budget);
        EXPECT_EQ(again.total, dsp::StorageSize{});
        // same_block asks whether two handles share one object. A rebuilt bank with equal contents
        // would fail here.
        EXPECT_TRUE(std::get<BankHandle>(again.wavetables[0]).same_block(previous.banks[0].object));
        EXPECT_TRUE(std::get<ReconstructionHandle>(again.reconstructions[0])
                        .same_block(previous.reconstructions[0].reconstruction.object));
        EXPECT_TRUE(reused<SpectrumBankHandle>(again.spectra[0]));
        EXPECT_TRUE(reused<PreparedSampleHandle>(again.samples[0]));

        // One sample of source_wavetable 1 changes: that bank and its reconstruction only.
        p.wavetables[1].frames[1][17] = 0.125f;
        // Position 1 in the patch is wavetable 1, whose plan entry is at index 0. The old value
        // was sin(2 pi x 34 / 256), about 0.74, so writing 0.125 is a real change.
        const SourcePlan edited = plan_of(p, &previous, budget);
        EXPECT_TRUE(reused<WavetableBankPlan>(edited.wavetables[0]));
        EXPECT_TRUE(reused<MixturePlan>(edited.reconstructions[0]));
        EXPECT_TRUE(reused<BankHandle>(edited.wavetables[1]));
        EXPECT_TRUE(reused<SpectrumBankHandle>(edited.spectra[0]));
        EXPECT_TRUE(reused<PreparedSampleHandle>(edited.samples[0]));
        EXPECT_EQ(edited.total.bytes, bank1.total_bytes + reconstruction.bytes);

        // The edited plan admitted: reused objects gain holders, none is charged twice.
        const PreviousSources next = admit(p, edited, budget);
        // The old bank 1 and its reconstruction are still held by previous, so they stay charged
        // beside their replacements. The budget therefore shows the first total plus the edited
        // one.
        EXPECT_EQ(budget.retained().bytes, first.total.bytes + edited.total.bytes);
        EXPECT_TRUE(next.banks[1].object.same_block(previous.banks[1].object));
    }
    // The handles were all local to the scope above, so once it has closed everything charged must
    // have been returned.
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});
}

// Reuse has to be refused for three separate reasons here: another budget, objects that no budget
// was charged for, and non-standard arithmetic. In each case the sign is a total equal to that of
// a fresh plan.
TEST(SourcePlans, ReuseNeedsTheSameBudgetAndTheStandardArithmetic) {
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    // Both budgets have equal limits, so only their identity can tell them apart.
    const dsp::SynthesisBudget other(dsp::kEngineResourceLimits);
    const Patch p = source_patch();
    const SourcePlan fresh = plan_of(p, nullptr, budget);
    const PreviousSources previous = admit(p, fresh, budget);

    const SourcePlan elsewhere = plan_of(p, &previous, other);
    EXPECT_EQ(elsewhere.total, fresh.total);
    EXPECT_TRUE(reused<WavetableBankPlan>(elsewhere.wavetables[0]));

    // Direct-road objects are charged to no budget: never reused when planning.
    auto direct = prepare_sources(p, nullptr);
    ASSERT_TRUE(direct);
    const PreviousSources unbudgeted = remember_sources(p, *direct);
    EXPECT_EQ(plan_of(p, &unbudgeted, budget).total, fresh.total);

    SourcePlan flushed;
    {
        // The guard must be constructed before the bit is set, since it saves the control word as
        // it finds it. Its end of scope brings normal arithmetic back for the checks below.
        const ControlWordGuard guard;
        _mm_setcsr(_mm_getcsr() | 0x8000);  // flush-to-zero
        flushed = plan_of(p, &previous, budget);
        // The direct road accepts unbudgeted objects for reuse, so with an unchanged patch only
        // the flush-to-zero mode can explain why bank 0 is built anew.
        auto prepared = prepare_sources(p, &unbudgeted);
        ASSERT_TRUE(prepared);
        EXPECT_FALSE(prepared->standard_arithmetic);
        EXPECT_FALSE(prepared->banks[0].same_block(direct->banks[0]));
    }
    EXPECT_FALSE(flushed.standard_arithmetic);
    EXPECT_EQ(flushed.total, fresh.total);
    // What was prepared under flush-to-zero is not reused later either.
    const PreviousSources from_flushed = admit(p, flushed, budget);
    EXPECT_FALSE(from_flushed.standard_arithmetic);
    // The budget, the patch and the current arithmetic all match again, so the standard_arithmetic
    // flag recorded in from_flushed is what prevents reuse.
    EXPECT_EQ(plan_of(p, &from_flushed, budget).total, fresh.total);
}

TEST(SourcePreparation, DirectRoadBuildsEverySourceAndReusesEqualOnes) {
    Patch p = source_patch();
    auto first = prepare_sources(p, nullptr);
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_EQ(first->banks.size(), 2u);
    EXPECT_EQ(first->banks[0]->id(), 1u);
    // The direct road takes no budget, so its banks carry no reservation.
    EXPECT_FALSE(first->banks[0]->reservation());
    EXPECT_EQ(first->spectra[0]->id(), 5u);
    EXPECT_EQ(first->spectra[0]->spectrum().frames().size(), 2u);
    EXPECT_EQ(first->samples.size(), 1u);

    const PreviousSources previous = remember_sources(p, *first);
    // 0.0f == -0.0f is true for floats, so a comparison by value would miss this edit. Reuse
    // compares bits, and the spectrum is built again.
    p.spectra[0].frames[1][2].phase = -0.0f;  // a different bit pattern only
    auto second = prepare_sources(p, &previous);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->banks[0].same_block(first->banks[0]));
    EXPECT_TRUE(second->banks[1].same_block(first->banks[1]));
    EXPECT_TRUE(second->samples[0].same_block(first->samples[0]));
    EXPECT_FALSE(second->spectra[0].same_block(first->spectra[0]));
    // The count also proves that remember_sources shares the bank instead of copying it.
    EXPECT_EQ(first->banks[0].use_count(), 3u);  // first, previous, second
}

// Each case edits a fresh patch and expects one exact message from both plan_sources and
// prepare_sources. Cases with two faults pin the order of the checks, because only the first
// refusal is reported.
TEST(SourcePreparation, RefusalsComeWavetablesFirstThenSpectraThenSamples) {
    struct Case {
        const char* what;
        void (*edit)(Patch&);
        std::string message;
    };
    const Case cases[] = {
        {"17 spectra", [](Patch& p) { p.spectra = seventeen_spectra(); },
         "invalid modular patch: at most 16 spectral banks"},
        {"invalid wavetable first",
         [](Patch& p) {
             // Too many spectra are added along with the bad wavetable frame, and the wavetable
             // message has to win.
             p.spectra = seventeen_spectra();
             p.wavetables[0].frames[0].resize(100);
         },
         "invalid modular patch: " + message(WavetableError::FrameSize)},
        {"duplicate spectrum",
         [](Patch& p) {
             p.spectra = {source_spectrum(3), source_spectrum(3)};
         },
         "invalid modular patch: duplicate spectrum identity"},
        {"4097 spectral points",
         [](Patch& p) {
             // 64 x 64 = 4096 points is exactly the limit, and the second spectrum's single point
             // makes 4097. Each spectrum has a valid shape by itself, so the limit applies to the
             // sum over the patch.
             p.spectra = {source_spectrum(1, 64, 64), source_spectrum(2, 1, 1)};
         },
         "invalid modular patch: at most 4096 spectral source points"},
        {"spectrum shape", [](Patch& p) { p.spectra[0].frames[1].pop_back(); },
         "invalid spectral frame shape: expected 1..=64 equal-length partial frames"},
        {"spectral partial", [](Patch& p) { p.spectra[0].frames[1][3].level = 5.0f; },
         "invalid spectral level at frame 1, partial 3"},
        {"spectra before samples",
         [](Patch& p) {
             // Both lists contain duplicates, so this message shows that spectra are checked
             // before samples.
             p.spectra = {source_spectrum(3), source_spectrum(3)};
             p.samples = {sample(1), sample(1)};
         },
         "invalid modular patch: duplicate spectrum identity"},
        {"duplicate sample",
         [](Patch& p) {
             p.samples = {sample(1), sample(1)};
         },
         "invalid modular patch: duplicate sample identity"},
    };
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    for (const Case& c : cases) {
        Patch p = source_patch();
        c.edit(p);
        const auto planned = plan_sources(p, nullptr, budget);
        ASSERT_FALSE(planned) << c.what;
        EXPECT_EQ(planned.error().message(), c.message) << c.what;
        const auto prepared = prepare_sources(p, nullptr);
        ASSERT_FALSE(prepared) << c.what;
        EXPECT_EQ(prepared.error().message(), c.message) << c.what;
    }
    // No refused plan may leave a charge behind.
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});
}

// Reuse depends on this comparison, so a false match would keep stale data. Every case changes one
// thing: the id, the number of frames, the length of a frame, or just the sign bit of a zero.
TEST(SourcePreparation, LayoutEqualityComparesBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const WavetableSpec base = source_wavetable(1, 2);
    struct Case {
        const char* what;
        void (*edit)(WavetableSpec&);
        bool equal;
    };
    const Case cases[] = {
        {"unchanged", [](WavetableSpec&) {}, true},
        {"other id", [](WavetableSpec& w) { w.id = 2; }, false},
        {"one frame fewer", [](WavetableSpec& w) { w.frames.pop_back(); }, false},
        {"shorter frame", [](WavetableSpec& w) { w.frames[1].pop_back(); }, false},
        {"negative zero", [](WavetableSpec& w) { w.frames[1][0] = -0.0f; }, false},
    };
    for (const Case& c : cases) {
        WavetableSpec w = base;
        c.edit(w);
        EXPECT_EQ(storage_layout_eq(base, w), c.equal) << c.what;
    }
    WavetableSpec a = base;
    a.frames[0][3] = nan;
    WavetableSpec b = a;
    EXPECT_TRUE(storage_layout_eq(a, b));  // one NaN pattern equals itself
    // Negation flips the sign bit, so this is still a NaN but with another bit pattern.
    b.frames[0][3] = -nan;
    EXPECT_FALSE(storage_layout_eq(a, b));

    SampleSpec s = sample(1);
    SampleSpec t = s;
    // The smallest possible step in one scalar field, which shows that fields beside the pcm data
    // count as well.
    t.root_frequency = std::nextafter(t.root_frequency, 0.0f);
    EXPECT_FALSE(storage_layout_eq(s, t));
}

// The lease is one byte short while its allocation count is right. gtest runs the statement in a
// child process, so the abort does not end the test run.
TEST(SourcePlansDeath, LeaseMustHoldThePlanExactly) {
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    const Patch p = source_patch();
    const SourcePlan plan = plan_of(p, nullptr, budget);
    EXPECT_DEATH(
        {
            auto lease = budget.reserve(plan.total.bytes - 1, plan.total.allocations);
            (void)admit_source_plan(p, plan, budget, std::move(*lease));
        },
        "complete source plan reservation");
}

}  // namespace
}  // namespace orrin::synth::compile
