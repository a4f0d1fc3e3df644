/*
 * Builds host states from a live fixture or a preset, edits them, and checks how they are
 * validated, counted, exposed and prepared. Most edits are followed by recomputing the state's
 * version, since the required version depends on the content. Validation runs its checks in a
 * fixed order, and the same refusal comes back through the checked JSON reader. Slot numbers tie
 * the tests together: a slot can hold a live binding or be reserved by a retired or dormant one,
 * but not both.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "live_fixture.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::synth_host {
namespace {

// Both last active values are fixed at 0.5, so callers vary only the slot, the target and the law.
RetiredBinding reserve(std::uint16_t slot, HostTarget target, NormalizationLaw law) {
    return {slot, target, std::bit_cast<std::uint64_t>(0.5), std::bit_cast<std::uint64_t>(0.5), law};
}

// Run after the last edit, as the required version is worked out from the content. Takes the state
// by value, so callers that are done with theirs move it in.
State settled(State state) {
    state.version = required_state_version(state);
    return state;
}

// The fixture with its first `n` catalog targets bound in slots 0..n-1.
State bound_fixture(std::size_t n) {
    // n must not exceed the number of catalog targets. The fixture has output effects, which the
    // catalog call dereferences.
    State state = live_fixture_state();
    const auto catalog = LiveCatalog::targets(state.patch, *state.output_effects);
    for (std::size_t i = 0; i < n; ++i) state.bindings[i] = catalog[i];
    return settled(std::move(state));
}

// A pass-through document and no document at all both give an empty setup, so the count alone
// can't tell them apart.
TEST(HostStateValidation, EffectSetup) {
    State state = live_fixture_state();
    EXPECT_EQ(host_state_effect_setup(state).size(), 1u);
    state.output_effects = fx::EffectDocument::pass_through();
    EXPECT_TRUE(host_state_effect_setup(state).empty());
    state.output_effects.reset();
    EXPECT_TRUE(host_state_effect_setup(state).empty());
}

// Each row names the first check that must fail, so reordering the checks breaks rows even if
// every check is still there.
TEST(HostStateValidation, ChecksInOrder) {
    struct Case {
        const char* name;
        void (*edit)(State&);
        const char* message;
    };
    // The row for retired lists has two candidates for refusal: slot 0 is already bound by
    // bound_fixture(3), and the explicit history is empty. The overlap must win. In the size row
    // the omissions run from 8 to 99999, which is 99992 entries on top of the long name.
    const Case cases[] = {
        {"valid", [](State&) {}, ""},
        {"document check first",
         [](State& s) {
             s.normalized_bits.pop_back();
             s.bindings.pop_back();
         },
         "unsupported host state or control count"},
        {"1023 bindings", [](State& s) { s.bindings.pop_back(); }, "state must contain exactly 1024 control bindings"},
        {"retired lists before the history",
         [](State& s) {
             s.retired_bindings.push_back(reserve(0, HostTarget::macro(9), NormalizationLaw::macro(false)));
             s.allocations = AllocationHistory{};
         },
         "invalid or overlapping retired host binding"},
        {"history",
         [](State& s) {
             AllocationHistory h;
             h.maximum_node = 1;
             h.macros = {0};
             s.allocations = h;
         },
         "explicit allocation history must include inferred identities and extra reservations"},
        {"size last",
         [](State& s) {
             // Within the patch's own limit; the omissions carry the rest.
             s.patch.name.assign(synth::kMaxPatchDocumentBytes - 65536, 'a');
             for (std::uint32_t id = 8; id < 100'000; ++id) s.absent_omissions.push_back(HostTarget::macro(id));
         },
         "host state is too large"},
    };
    for (const Case& c : cases) {
        State state = bound_fixture(3);
        c.edit(state);
        // The first row keeps the version that bound_fixture gave it, while the others get theirs
        // recomputed after the edit.
        if (c.name != std::string("document check first")) state = settled(std::move(state));
        const auto status = validate_host_state(state);
        EXPECT_EQ(status ? "" : status.error().message(), c.message) << c.name;
    }

    // 1023 bindings with 1024 values pass the document's own check.
    State short_bindings = bound_fixture(3);
    short_bindings.bindings.pop_back();
    EXPECT_TRUE(check_host_state(short_bindings));

    const State valid = bound_fixture(3);
    // write_checked_json validates before it gives out text; write_json does not, which is how the
    // invalid text below can be made.
    const std::string text = write_checked_json(valid).value();
    EXPECT_EQ(parse_host_state(text), valid);
    State invalid = valid;
    // Slot 0 is live in this state, so a dormant reservation there overlaps in the same way as a
    // retired one.
    invalid.dormant_bindings.push_back(reserve(0, HostTarget::macro(9), NormalizationLaw::macro(false)));
    invalid = settled(std::move(invalid));
    // The text itself is well formed; the refusal shows that reading also runs the validation.
    EXPECT_EQ(parse_host_state(invalid.write_json().value()).error().message(),
              "invalid or overlapping retired host binding");
    EXPECT_FALSE(write_checked_json(invalid));
}

// The four counts add up to 1024: two bound, one retired and one dormant leave 1020 vacant.
TEST(HostStateValidation, SlotCounts) {
    const std::size_t n = LiveCatalog::targets(live_fixture_state().patch, *live_fixture_state().output_effects).size();
    EXPECT_EQ(host_state_slot_counts(bound_fixture(n)),
              (SlotCounts{static_cast<std::uint32_t>(n), 0, 0, static_cast<std::uint32_t>(1024 - n)}));
    State state = bound_fixture(2);
    // Slots 40 and 41 lie outside the bound slots 0 and 1, and the two macros differ, so nothing
    // overlaps.
    state.retired_bindings.push_back(reserve(40, HostTarget::macro(9), NormalizationLaw::macro(false)));
    state.dormant_bindings.push_back(reserve(41, HostTarget::macro(10), NormalizationLaw::macro(false)));
    state = settled(std::move(state));
    EXPECT_EQ(host_state_slot_counts(state), (SlotCounts{2, 1, 1, 1020}));
    state.bindings.pop_back();
    // With 1023 bindings the counts are refused, not computed for a short table.
    EXPECT_FALSE(host_state_slot_counts(state));
}

// Exposure lists the catalog targets with the slot each one is bound to and the slot reserved for
// it.
TEST(HostStateValidation, Exposure) {
    // Macro 0 hidden at slot 17; the VCA parameter bound at 3.
    State state = live_fixture_state();
    state.bindings[3] = HostTarget::parameter(vca_key());
    state.dormant_bindings.push_back(reserve(17, HostTarget::macro(0), NormalizationLaw::macro(false)));
    state = settled(std::move(state));
    auto exposure = host_state_exposure(state);
    ASSERT_TRUE(exposure) << exposure.error().message();
    // Dereferences the result directly, so the target asked for must be in the list.
    const auto find = [](const std::vector<BindingExposure>& list, const HostTarget& t) {
        return *std::find_if(list.begin(), list.end(), [&](const BindingExposure& e) { return e.target == t; });
    };
    // Hidden and unbound targets are listed too, so the size equals that of the whole catalog.
    EXPECT_EQ(exposure->size(), LiveCatalog::targets(state.patch, *state.output_effects).size());
    const BindingExposure hidden = find(*exposure, HostTarget::macro(0));
    // A dormant binding counts as a reservation and not as a binding, so only reserved_slot is
    // set.
    EXPECT_EQ(hidden.bound_slot, std::nullopt);
    EXPECT_EQ(hidden.reserved_slot, 17u);
    EXPECT_EQ(find(*exposure, HostTarget::parameter(vca_key())).bound_slot, 3u);
    EXPECT_EQ(find(*exposure, HostTarget::global(0)).reserved_slot, std::nullopt);

    // A precise document: a retired binary64 macro law does not give its slot
    // back to the live binary32 macro, but does to a sound mapping in binary64.
    State precise = live_fixture_state();
    precise.retired_bindings.push_back(reserve(5, HostTarget::macro(0), NormalizationLaw::macro(true)));
    precise = settled(std::move(precise));
    // The differing law doesn't make the state invalid; it only keeps the slot from being offered
    // to the macro.
    ASSERT_TRUE(validate_host_state(precise));
    EXPECT_EQ(find(host_state_exposure(precise).value(), HostTarget::macro(0)).reserved_slot, std::nullopt);
    // A copy, so the state keeps its own precision and only the patch passed beside it changes.
    // The same reservation at slot 5 then matches.
    synth::Patch wide = precise.patch;
    wide.set_mapping_precision(true);
    const auto other = host_state_exposure_for(precise, wide, *precise.output_effects);
    ASSERT_TRUE(other) << other.error().message();
    EXPECT_EQ(find(*other, HostTarget::macro(0)).reserved_slot, 5u);

    fx::EffectDocument broken = *precise.output_effects;
    // The effect document handed in is checked as well, even though the one inside the state is
    // fine.
    broken.output = 99;
    EXPECT_EQ(host_state_exposure_for(precise, wide, broken).error().message(), "invalid output effects");
}

// The result must be the same whether or not a previously compiled patch and a budget are
// supplied.
TEST(HostStateValidation, PrepareCompilesAndResolves) {
    State state;
    state.patch = synth::presets::warm_poly();
    // Both lists need 1024 entries to pass validation; an empty slot is a binding without a value.
    state.bindings.resize(1024);
    state.normalized_bits.resize(1024);
    state.bindings[0] = HostTarget::global(0);
    state = settled(std::move(state));
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    auto first = prepare_host_state(state, nullptr, nullptr);
    ASSERT_TRUE(first) << first.error().message();
    // Points into `first`, which therefore has to outlive the loops below.
    const synth::compile::CompiledPatch* sources[] = {nullptr, &first->program.get()};
    const dsp::SynthesisBudget* budgets[] = {nullptr, &budget};
    // Runs all four pairings of prior program and budget, each of them given or null.
    for (const auto* prior : sources) {
        for (const auto* given : budgets) {
            auto prepared = prepare_host_state(state, prior, given);
            ASSERT_TRUE(prepared) << prepared.error().message();
            EXPECT_EQ(prepared->state, state);
            EXPECT_EQ(prepared->program->document, state.patch);
            ASSERT_NE(prepared->bindings.binding(0), nullptr);
            EXPECT_EQ(prepared->bindings.binding(0)->target(), HostTarget::global(0));
        }
    }
    // For a state whose patch is accepted, the verified history equals the one the state reports
    // itself.
    EXPECT_EQ(verified_allocation_history(state).value(), state.allocation_history());

    State broken = state;
    // A patch without nodes is the fault under test. The binding is cleared too, so the state has
    // no live target left that could be refused instead.
    broken.patch.nodes.clear();
    broken.bindings[0].reset();
    broken = settled(std::move(broken));
    const auto refused = prepare_host_state(broken, nullptr, nullptr);
    ASSERT_FALSE(refused);
    // Preparing and verifying the history both report the failure as a patch error, so callers can
    // branch on the kind and not on the text.
    EXPECT_EQ(refused.error().kind(), HostStateError::Kind::Patch);
    EXPECT_EQ(verified_allocation_history(broken).error().kind(), HostStateError::Kind::Patch);
}

}  // namespace
}  // namespace orrin::synth_host
