/*
 * Moves a running modular instrument from one compiled program to another and checks what changes.
 * A plan describes the step from source to target, staged_continuation ties it to one instrument,
 * check_mapping_continuation gives a verdict, and apply_mapping_continuation carries out the
 * install. The continuation is const for its users, yet applying it changes it: the old program
 * and the retired storage credits end up there. One continuation serves one install, and a second
 * attempt is refused.
 */
#include "orrin/synth/modular/mapping/install/apply.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;
using testing_patch::small_patch;
using testing_patch::with_macro;
using ContinuationStatus = MappingContinuationStatus;

// The key names the filter by its id 2, while cutoff_maximum reaches the node by position, as
// nodes[1].
const NodeParameterKey kCutoff{2, ParameterId(ParameterCode::Cutoff)};

// The source program and one that only moves the macro to 0.75.
struct Programs {
    compile::CompiledPatchHandle source = compiled(with_macro(small_patch()));
    compile::CompiledPatchHandle target = [] {
        Patch patch = with_macro(small_patch());
        patch.macros[0].value = MappingValue::binary32(0.75f);
        return compiled(patch);
    }();

    // Makes a new plan per call, since the caller moves it into a continuation. The two handles
    // stay in place, so tests can still compare the instrument's program with them.
    MappingContinuation plan() const {
        auto plan = rebind_admission::plan(source, target);
        EXPECT_TRUE(plan);
        return std::move(*plan);
    }
};

float cutoff_maximum(const compile::CompiledPatch& program) {
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(program.nodes[1].planned.kind));
    return rows[*parameter_catalog::position(parameter_catalog::key_of(program.nodes[1].planned.kind),
                                             kCutoff.parameter)]
        .maximum;
}

TEST(MappingContinuation, InstallsInPlaceOnceWithoutAllocating) {
    const Programs p;
    auto in = ModularInstrument::build(p.source, 4, 48000.0f);
    in->note_on(60, 0.0f, 0.9f);
    // Preparation is done ahead of the guard, which covers the install alone.
    const PreparedMappingContinuation c = testing_patch::staged_continuation(p.plan(), *in);
    ASSERT_EQ(in->check_mapping_continuation(c), ContinuationStatus::Accepted);
    {
        testing::AllocationGuard guard;
        EXPECT_EQ(in->apply_mapping_continuation(c), ContinuationStatus::Accepted);
    }
    // Addresses are compared, so an equal copy of the target would fail: the instrument must run
    // the very program that p.target holds.
    EXPECT_EQ(&in->program(), &*p.target);
    EXPECT_TRUE(in->voices().voice(0).program.same_block(p.target));
    EXPECT_EQ(in->macro_values().read(0).widened(), 0.75);
    EXPECT_TRUE(in->is_key_sounding(60)) << "the voices keep sounding";
    // The old program stays with the continuation for its producer.
    EXPECT_TRUE(c.side_programs[0]->same_block(p.source));
    EXPECT_EQ(in->apply_mapping_continuation(c), ContinuationStatus::WrongSource);
    // A finite, non-zero last sample shows that the held note still renders with the new program.
    std::vector<float> l(256), r(256);
    in->render(l, r);
    EXPECT_TRUE(std::isfinite(l[255]) && l[255] != 0.0f);
}

// Cable scales live in each voice's input bindings, so the install hands the
// voices the new program's bindings as well as its modulation overlays.
TEST(MappingContinuation, VoicesTakeTheNewCableTerms) {
    const auto source = compiled(small_patch());
    Patch quieter = small_patch();
    quieter.cables[0].scale = MappingValue::binary32(0.5f);
    const auto target = compiled(quieter);
    auto plan = rebind_admission::plan(source, target);
    ASSERT_TRUE(plan) << plan.error().message();
    auto in = ModularInstrument::build(source, 2, 48000.0f);
    const PreparedMappingContinuation c = testing_patch::staged_continuation(std::move(*plan), *in);
    ASSERT_EQ(in->apply_mapping_continuation(c), ContinuationStatus::Accepted);
    // No note was played, so idle voices must take the new scale as well. In the lookup, [1][0] is
    // node position 1 and its input 0.
    for (std::size_t v = 0; v < 2; ++v) {
        const auto& filter_input = (*in->voices().voice(v).bindings)[1][0];
        ASSERT_EQ(filter_input.cables.size(), 1u);
        EXPECT_EQ(filter_input.cables[0].scale.widened(), 0.5);
    }
}

TEST(MappingContinuation, RefusesWhatDoesNotFitTheInstrument) {
    const Programs p;
    const float maximum = cutoff_maximum(*p.target);
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    struct Case {
        const char* name;
        void (*edit)(PreparedMappingContinuation&, float maximum, const dsp::SynthesisBudget& budget);
        ContinuationStatus expected;
    };
    // The refusals fall into three groups: bad control updates give InvalidControls, a budget on
    // an instrument built without one gives IncompatibleRuntime, and a mismatch in rate or record
    // count, or a consumed continuation, gives WrongSource.
    const Case cases[] = {
        {"parameter at its maximum",
         [](PreparedMappingContinuation& c, float max, const dsp::SynthesisBudget&) {
             c.plan.updates = {modular_update::Parameter{kCutoff, max}};
         },
         ContinuationStatus::Accepted},
        {"parameter just above",
         [](PreparedMappingContinuation& c, float max, const dsp::SynthesisBudget&) {
             // The next float above the maximum is refused while the maximum itself passes, so the
             // bound is inclusive and tested at its exact edge.
             c.plan.updates = {modular_update::Parameter{kCutoff, std::nextafter(max, 1e30f)}};
         },
         ContinuationStatus::InvalidControls},
        {"binary64 macro on binary32 mapping",
         [](PreparedMappingContinuation& c, float, const dsp::SynthesisBudget&) {
             c.plan.updates = {modular_update::Macro64{3, 0.5}};
         },
         ContinuationStatus::InvalidControls},
        {"unknown macro",
         [](PreparedMappingContinuation& c, float, const dsp::SynthesisBudget&) {
             c.plan.updates = {modular_update::Macro{9, 0.5f}};
         },
         ContinuationStatus::InvalidControls},
        {"reservations without a budget",
         [](PreparedMappingContinuation& c, float, const dsp::SynthesisBudget& b) { c.budget = b; },
         ContinuationStatus::IncompatibleRuntime},
        {"another sample rate",
         [](PreparedMappingContinuation& c, float, const dsp::SynthesisBudget&) { c.sample_rate = 44100.0f; },
         ContinuationStatus::WrongSource},
        {"a record short",
         [](PreparedMappingContinuation& c, float, const dsp::SynthesisBudget&) { c.records.pop_back(); },
         ContinuationStatus::WrongSource},
        {"consumed", [](PreparedMappingContinuation& c, float, const dsp::SynthesisBudget&) { c.consumed = true; },
         ContinuationStatus::WrongSource},
    };
    for (const Case& test : cases) {
        // Each case gets its own instrument and a continuation prepared for it; the edit comes
        // last, so it is what decides the verdict.
        auto in = ModularInstrument::build(p.source, 2, 48000.0f);
        PreparedMappingContinuation c = testing_patch::staged_continuation(p.plan(), *in);
        test.edit(c, maximum, budget);
        EXPECT_EQ(in->check_mapping_continuation(c), test.expected) << test.name;
    }
    // Staged storage made after the continuation was prepared: no twin side.
    auto staged = ModularInstrument::build(p.source, 2, 48000.0f);
    const PreparedMappingContinuation live_only = testing_patch::staged_continuation(p.plan(), *staged);
    // cold_twin_ready makes the staged storage, which adds a second side. The earlier continuation
    // covers just the live side and no longer fits; one prepared afterwards covers both, and
    // applying it also moves the twin's voices to the target.
    ASSERT_TRUE(staged->cold_twin_ready());
    EXPECT_EQ(staged->check_mapping_continuation(live_only), ContinuationStatus::WrongSource);
    const PreparedMappingContinuation both = testing_patch::staged_continuation(p.plan(), *staged);
    EXPECT_EQ(staged->apply_mapping_continuation(both), ContinuationStatus::Accepted);
    EXPECT_TRUE(staged->staged_storage()->twin().voices().voice(1).program.same_block(p.target));
}

TEST(MappingContinuation, MovesTheCreditsBetweenTheClaims) {
    const Programs p;
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1u << 30, 1u << 20});
    auto in = std::move(*ModularInstrument::build(p.source, 4, budget, false, 48000.0f));
    const dsp::StorageSize share = in->recipe().mutable_share;
    // The incoming storage is 64 bytes larger than the share it replaces, so the transfer leaves a
    // difference that can be checked.
    const dsp::StorageSize incoming{share.bytes + 64, share.allocations};
    const auto prepared = [&](dsp::StorageSize claim) {
        PreparedMappingContinuation c = testing_patch::staged_continuation(p.plan(), *in);
        c.budget = budget;
        c.retiring = share;
        c.incoming = incoming;
        // The mapping claim brings the credits for the incoming storage; the retired claim starts
        // at zero and takes over those of the outgoing storage. It must exist even while empty, as
        // the case that resets it shows.
        c.mapping_claim = std::move(*budget.reserve(claim.bytes, claim.allocations));
        c.retired_claim = std::move(*budget.reserve(0, 0));
        c.staged_retired_claim = std::move(*budget.reserve(0, 0));
        return c;
    };
    EXPECT_EQ(in->check_mapping_continuation(prepared({incoming.bytes - 1, incoming.allocations})),
              ContinuationStatus::IncompatibleRuntime);
    PreparedMappingContinuation c = prepared(incoming);
    c.retired_claim.reset();
    EXPECT_EQ(in->check_mapping_continuation(c), ContinuationStatus::IncompatibleRuntime);

    const PreparedMappingContinuation good = prepared(incoming);
    // Read before the install, which changes it. With a share of S bytes, the mapping claim goes
    // from S + 64 to 0 and the retired claim from 0 to S, while the instrument gains S + 64 and
    // gives up S, a net 64.
    const dsp::StorageSize before = in->reserved();
    ASSERT_EQ(in->apply_mapping_continuation(good), ContinuationStatus::Accepted);
    EXPECT_EQ(good.retired_claim->size(), share);
    EXPECT_EQ(good.mapping_claim->size(), (dsp::StorageSize{0, 0}));
    EXPECT_EQ(in->reserved().bytes, before.bytes + 64);
}

}  // namespace
}  // namespace orrin::synth
