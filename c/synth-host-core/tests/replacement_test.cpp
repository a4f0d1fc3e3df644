/*
 * Follows host controls through the building and rebuilding of a host state and checks which slot
 * each target ends up with. Two tests cover the first build: targets are numbered in catalog order
 * from slot 0, and bad selections are refused by message. The rest is a table of scenarios, run by
 * one test on a shared start state, that rebuild with another sound, echo delay or selection.
 * Chained scenarios feed one result into the next rebuild, because the memory of retired, dormant
 * and omitted targets lives in the state itself.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "replacement_fixture.hpp"

namespace orrin::synth_host {
namespace {

using Selection = BindingSelection;

// Filters the catalog of the sound without effects, so the result keeps catalog order. Scenarios
// lean on that order when they expect lfo[i] in slot used + i or compare the list whole with
// absent_omissions.
std::vector<HostTarget> node_targets(const SoundShape& shape, std::uint32_t node) {
    std::vector<HostTarget> out;
    for (const HostTarget& t : LiveCatalog::targets(shape.patch(), fx::EffectDocument::pass_through())) {
        if (t.kind() == HostTargetKind::Parameter && t.parameter_key().node.value == node) out.push_back(t);
    }
    return out;
}

// Reads the slots from 0 upward and skips the empty ones. The result serves as the full list for a
// replace selection, from which a scenario can erase one target.
std::vector<HostTarget> bound_targets(const State& state) {
    std::vector<HostTarget> out;
    for (const auto& t : state.bindings) {
        if (t) out.push_back(*t);
    }
    return out;
}

std::size_t bound_count(const State& state) { return bound_targets(state).size(); }

HostTarget echo_delay() { return HostTarget::output_effect({1, fx::EffectParameter::DelayMs}); }

// Takes the result by value so the state can be moved out. A refusal is first recorded with its
// message, which tells it apart from a wrong expectation.
PreparedState ok(Result<PreparedState, HostStateError> built) {
    if (!built) ADD_FAILURE() << built.error().message();
    return std::move(built).value();
}

TEST(InitialHostState, BindsTheWholeCatalog) {
    const SoundShape shape;
    const PreparedState initial = initial_of(shape);
    const State& s = initial.state;
    const auto catalog = LiveCatalog::targets(s.patch, fx::EffectDocument::pass_through());
    const auto n = static_cast<std::uint32_t>(catalog.size());
    // The four counts are bound, retired, dormant and never used. They add up to 1024, and a fresh
    // state has nothing in the middle two.
    EXPECT_EQ(host_state_slot_counts(s), (SlotCounts{n, 0, 0, 1024 - n}));
    for (std::size_t i = 0; i < catalog.size(); ++i) EXPECT_EQ(s.bindings[i], catalog[i]);
    EXPECT_FALSE(s.output_effects);
    EXPECT_FALSE(s.allocations);
    EXPECT_EQ(s.version, 7u);  // hot globals are always bound
    EXPECT_EQ(s.new_target_policy, NewTargetPolicy::Automatic);
    // Walks all 1024 slots: a bound one holds the normalized form of its current value, an empty
    // one the bits of 0.0. Comparing bits also catches a -0.0 where 0.0 is due.
    for (std::uint16_t slot = 0; slot < 1024; ++slot) {
        const LiveBinding* b = initial.bindings.binding(slot);
        const double expected = b ? b->normalized_of_plain(b->current_value()) : 0.0;
        EXPECT_EQ(s.normalized_bits[slot], std::bit_cast<std::uint64_t>(expected)) << slot;
    }
    EXPECT_EQ(initial_of({.binary64_mapping = true}).state.version, 10u);

    // Too many targets refuse the whole build; the catalog is not cut down to 1024.
    const auto too_many = initial_host_state(compiled_sound(SoundShape{.additive_nodes = 8}.patch()));
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().message(), "patch exceeds 1024 host controls; explicit subset bindings required");

    State manual = s;
    manual.new_target_policy = NewTargetPolicy::Manual;
    EXPECT_EQ(new_target_selection(manual), Selection::explicit_targets({}));
    EXPECT_EQ(new_target_selection(s), Selection::automatic_new_targets());
}

TEST(InitialHostState, SelectionRefusals) {
    const auto catalog = LiveCatalog::targets(SoundShape{}.patch(), fx::EffectDocument::pass_through());
    // One target repeated 1025 times breaks the capacity limit and the duplicate rule at once. The
    // capacity message is expected, so length has to be checked before duplicates.
    std::vector<HostTarget> long_list(1025, HostTarget::global(0));
    const std::pair<Selection, const char*> cases[] = {
        {Selection::explicit_targets(long_list), "explicit host binding selection exceeds capacity"},
        {Selection::replace({HostTarget::global(0), HostTarget::global(0)}), "duplicate explicit host binding target"},
        {Selection::explicit_targets({HostTarget::global(6)}), "cold global controls cannot own automation identities"},
        {Selection::explicit_targets({HostTarget::macro(77)}), "explicit host binding target is unavailable"},
    };
    for (const auto& [selection, message] : cases) {
        EXPECT_EQ(initial_binding_selection(catalog, selection).error().message(), message);
    }
    // The request names global 3 first, yet the catalog's first target leads the result: the
    // caller's listing order does not carry over.
    const auto picked = initial_binding_selection(
        catalog, Selection::replace_with_policy({HostTarget::global(3), catalog.front()}, NewTargetPolicy::Manual));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->targets, (std::vector<HostTarget>{catalog.front(), HostTarget::global(3)}));
    EXPECT_EQ(picked->policy, NewTargetPolicy::Manual);
}

// Every scenario starts from the initial document of the base sound rebuilt
// with the echo chain (its targets exposed after the initial ones).
struct Scenario {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and work from start
    // alone. It is const because the scenarios share it; one that needs another value makes a
    // copy.
    void (*run)(const PreparedState& start);
};

const Scenario kScenarios[] = {
    {"same sound changes nothing",
     [](const PreparedState& d) {
         const PreparedState same = ok(rebuild(d, {}, echo_chain(1000), Selection::automatic_new_targets()));
         EXPECT_EQ(same.state, d.state);
     }},
    {"removed node retires its slots; restored, they come back with their saved values",
     [](const PreparedState& start) {
         PreparedState d = start;
         const auto lfo = node_targets({}, 50);
         ASSERT_FALSE(lfo.empty());
         const std::uint16_t first = *slot_of(d.state, lfo.front());
         d.state.normalized_bits[first] = std::bit_cast<std::uint64_t>(0.3);  // host automation moved it
         // Retiring saves two numbers from two places. The normalized bits come from the state,
         // where 0.3 was just written; the physical bits come from the live binding, whose current
         // value that write did not touch.
         const PreparedState gone =
             ok(rebuild(d, {.first_lfo = false}, echo_chain(1000), Selection::automatic_new_targets()));
         EXPECT_EQ(gone.state.retired_bindings.size(), lfo.size());
         for (const HostTarget& t : lfo) {
             EXPECT_FALSE(slot_of(gone.state, t));
             const RetiredBinding* r = entry_of(gone.state.retired_bindings, t);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->slot, *slot_of(d.state, t));
             EXPECT_EQ(r->last_active_physical_bits,
                       std::bit_cast<std::uint64_t>(d.bindings.binding(r->slot)->current_value()));
         }
         EXPECT_EQ(entry_of(gone.state.retired_bindings, lfo.front())->last_active_normalized_bits,
                   std::bit_cast<std::uint64_t>(0.3));
         EXPECT_EQ(gone.state.allocation_history().maximum_node, d.state.allocation_history().maximum_node);
         // Still absent: still retired.
         EXPECT_EQ(ok(rebuild(gone, {.first_lfo = false}, echo_chain(1000), Selection::automatic_new_targets()))
                       .state.retired_bindings,
                   gone.state.retired_bindings);

         // Starts from gone, where the node is unbound, so the 0.3 can come back from its retired
         // entry and nowhere else.
         const PreparedState back = ok(rebuild(gone, {}, echo_chain(1000), Selection::automatic_new_targets()));
         EXPECT_EQ(back.state.bindings, d.state.bindings);
         EXPECT_TRUE(back.state.retired_bindings.empty());
         EXPECT_EQ(back.state.normalized_bits[first], std::bit_cast<std::uint64_t>(0.3));
     }},
    {"new node takes the lowest never-used slots, skipping reserved ones",
     [](const PreparedState& d) {
         // The start state fills slots 0 to used - 1, so the bound count doubles as the first
         // never-used slot.
         const std::size_t used = bound_count(d.state);
         const PreparedState gone =
             ok(rebuild(d, {.first_lfo = false}, echo_chain(1000), Selection::automatic_new_targets()));
         // Node 51 arrives while node 50 is still away. Node 50's slots are empty but reserved, so
         // lfo[0] must land in slot used and lfo[1] in used + 1.
         const PreparedState added = ok(rebuild(gone, {.first_lfo = false, .second_lfo = true}, echo_chain(1000),
                                                Selection::automatic_new_targets()));
         const auto lfo = node_targets({.second_lfo = true}, 51);
         for (std::size_t i = 0; i < lfo.size(); ++i) EXPECT_EQ(slot_of(added.state, lfo[i]), used + i);
         EXPECT_EQ(added.state.retired_bindings, gone.state.retired_bindings);
     }},
    {"an empty explicit list exposes nothing but gives retired slots back",
     [](const PreparedState& d) {
         const PreparedState gone =
             ok(rebuild(d, {.first_lfo = false}, echo_chain(1000), Selection::automatic_new_targets()));
         // Both nodes are in this sound: 50 returns from retirement to its old slots, while 51 is
         // new and gets none, because the list does not name it.
         const PreparedState back =
             ok(rebuild(gone, {.second_lfo = true}, echo_chain(1000), Selection::explicit_targets({})));
         for (const HostTarget& t : node_targets({}, 50)) EXPECT_EQ(slot_of(back.state, t), slot_of(d.state, t));
         for (const HostTarget& t : node_targets({.second_lfo = true}, 51)) EXPECT_FALSE(slot_of(back.state, t));
         EXPECT_TRUE(back.state.retired_bindings.empty());
     }},
    {"replace without a target hides it; naming it later gives the same slot back",
     [](const PreparedState& d) {
         const HostTarget hidden = HostTarget::global(0);
         const std::uint16_t slot = *slot_of(d.state, hidden);
         std::vector<HostTarget> rest = bound_targets(d.state);
         std::erase(rest, hidden);
         // A replace list is the complete set to show, so leaving a target out hides it. The sound
         // still has the target, hence a dormant entry and not a retired one.
         const PreparedState r = ok(rebuild(d, {}, echo_chain(1000), Selection::replace(rest)));
         EXPECT_FALSE(slot_of(r.state, hidden));
         ASSERT_EQ(r.state.dormant_bindings.size(), 1u);
         EXPECT_EQ(r.state.dormant_bindings[0].slot, slot);
         const auto exposure = host_state_exposure(r.state).value();
         const auto shown = std::find_if(exposure.begin(), exposure.end(),
                                         [&](const BindingExposure& e) { return e.target == hidden; });
         ASSERT_NE(shown, exposure.end());
         EXPECT_EQ(shown->bound_slot, std::nullopt);
         EXPECT_EQ(shown->reserved_slot, slot);
         // Automatic neither revives nor re-exposes it.
         const PreparedState still = ok(rebuild(r, {}, echo_chain(1000), Selection::automatic_new_targets()));
         EXPECT_EQ(still.state.dormant_bindings, r.state.dormant_bindings);
         EXPECT_FALSE(slot_of(still.state, hidden));

         // Two ways back, both starting from r: an explicit list, then a replace list that
         // includes the target. Each must return the reserved slot.
         EXPECT_EQ(slot_of(ok(rebuild(r, {}, echo_chain(1000), Selection::explicit_targets({hidden}))).state, hidden),
                   slot);
         rest.push_back(hidden);
         const PreparedState named = ok(rebuild(r, {}, echo_chain(1000), Selection::replace(rest)));
         EXPECT_EQ(slot_of(named.state, hidden), slot);
         EXPECT_TRUE(named.state.dormant_bindings.empty());
     }},
    {"replace with an empty list hides everything, returning retired slots too",
     [](const PreparedState& d) {
         const PreparedState gone =
             ok(rebuild(d, {.first_lfo = false}, echo_chain(1000), Selection::automatic_new_targets()));
         // Node 50 is in the sound again, but the list names nothing, so its retired entries turn
         // dormant instead of bound. Together with the slots just hidden they must total the start
         // state's bound count.
         const PreparedState none = ok(rebuild(gone, {}, echo_chain(1000), Selection::replace({})));
         EXPECT_EQ(bound_count(none.state), 0u);
         EXPECT_TRUE(none.state.retired_bindings.empty());
         EXPECT_EQ(none.state.dormant_bindings.size(), bound_count(d.state));
         EXPECT_TRUE(std::is_sorted(none.state.dormant_bindings.begin(), none.state.dormant_bindings.end(),
                                    [](const auto& a, const auto& b) { return a.slot < b.slot; }));
         // Hidden slots stay reserved, so the never-used count does not go back up to 1024.
         EXPECT_EQ(host_state_slot_counts(none.state),
                   (SlotCounts{0, 0, static_cast<std::uint32_t>(bound_count(d.state)),
                               static_cast<std::uint32_t>(1024 - bound_count(d.state))}));
     }},
    {"a law change without binary64 laws keeps the slot",
     [](const PreparedState& d) {
         const PreparedState wider = ok(rebuild(d, {}, echo_chain(2000), Selection::automatic_new_targets()));
         EXPECT_EQ(slot_of(wider.state, echo_delay()), slot_of(d.state, echo_delay()));
         EXPECT_TRUE(wider.state.retired_bindings.empty());
         const LiveBinding* b = wider.bindings.binding(*slot_of(wider.state, echo_delay()));
         // The target keeps its slot but has another law, so the stored bits must be its current
         // value normalized by the new law.
         EXPECT_EQ(wider.state.normalized_bits[b->slot()],
                   std::bit_cast<std::uint64_t>(b->normalized_of_plain(b->current_value())));
     }},
    {"a law change with binary64 laws retires the slot and exposes the target anew",
     [](const PreparedState&) {
         const SoundShape wide{.binary64_mapping = true};
         const PreparedState d =
             ok(rebuild(initial_of(wide), wide, echo_chain(1000), Selection::automatic_new_targets()));
         const std::uint16_t before = *slot_of(d.state, echo_delay());
         const PreparedState wider = ok(rebuild(d, wide, echo_chain(2000), Selection::automatic_new_targets()));
         ASSERT_EQ(wider.state.retired_bindings.size(), 1u);
         EXPECT_EQ(wider.state.retired_bindings[0].slot, before);
         // The retired slot stays taken, so the new binding gets the number after the last one in
         // use. One target now has two slots: before, retired, and this one, bound.
         EXPECT_EQ(slot_of(wider.state, echo_delay()), bound_count(d.state));
         // In replace mode a selected target is retired and exposed anew the same way;
         // an unselected one is hidden instead.
         const PreparedState selected =
             ok(rebuild(d, wide, echo_chain(2000), Selection::replace(bound_targets(d.state))));
         EXPECT_EQ(selected.state.retired_bindings, wider.state.retired_bindings);
         EXPECT_EQ(slot_of(selected.state, echo_delay()), bound_count(d.state));
         std::vector<HostTarget> without = bound_targets(d.state);
         std::erase(without, echo_delay());
         const PreparedState hidden = ok(rebuild(d, wide, echo_chain(2000), Selection::replace(without)));
         EXPECT_TRUE(hidden.state.retired_bindings.empty());
         ASSERT_EQ(hidden.state.dormant_bindings.size(), 1u);
         EXPECT_EQ(hidden.state.dormant_bindings[0].slot, before);
         // Back to the old law: the new slot is retired in turn, the old one comes back.
         const PreparedState back = ok(rebuild(wider, wide, echo_chain(1000), Selection::automatic_new_targets()));
         EXPECT_EQ(slot_of(back.state, echo_delay()), before);
         ASSERT_EQ(back.state.retired_bindings.size(), 1u);
         EXPECT_EQ(back.state.retired_bindings[0].slot, bound_count(d.state));
     }},
    {"an unexposed target that leaves and returns stays unexposed",
     [](const PreparedState& d) {
         const auto lfo = node_targets({.second_lfo = true}, 51);
         const PreparedState with =
             ok(rebuild(d, {.second_lfo = true}, echo_chain(1000), Selection::explicit_targets({})));
         // Unexposed targets have no slot to be remembered by, so the state lists the targets
         // themselves when their node leaves. Without that list the next automatic rebuild would
         // take them for new ones and bind them.
         const PreparedState without = ok(rebuild(with, {}, echo_chain(1000), Selection::automatic_new_targets()));
         EXPECT_EQ(without.state.absent_omissions, lfo);
         const PreparedState again =
             ok(rebuild(without, {.second_lfo = true}, echo_chain(1000), Selection::automatic_new_targets()));
         for (const HostTarget& t : lfo) EXPECT_FALSE(slot_of(again.state, t));
         EXPECT_TRUE(again.state.absent_omissions.empty());
     }},
    {"selection refusals in a build",
     [](const PreparedState& d) {
         std::vector<HostTarget> long_list(1025, HostTarget::global(0));
         // Global 6 gets another message here than in the initial selection test: a rebuild calls
         // it unavailable rather than cold.
         const std::pair<Selection, const char*> cases[] = {
             {Selection::explicit_targets({HostTarget::global(6)}), "explicit host binding target is unavailable"},
             {Selection::replace(long_list), "explicit host binding selection exceeds capacity"},
             {Selection::explicit_targets({HostTarget::global(1), HostTarget::global(1)}),
              "duplicate explicit host binding target"},
         };
         for (const auto& [selection, message] : cases) {
             EXPECT_EQ(rebuild(d, {}, echo_chain(1000), selection).error().message(), message);
         }
         fx::EffectDocument broken = echo_chain(1000);
         broken.output = 9;
         EXPECT_EQ(rebuild(d, {}, broken, Selection::automatic_new_targets()).error().message(),
                   "invalid output effects");
     }},
    {"pass-through effects are stored as absent",
     [](const PreparedState& d) {
         // The delay target disappears along with the echo chain, so it is retired like a
         // parameter of a removed node.
         const PreparedState plain =
             ok(rebuild(d, {}, fx::EffectDocument::pass_through(), Selection::automatic_new_targets()));
         EXPECT_FALSE(plain.state.output_effects);
         EXPECT_TRUE(entry_of(plain.state.retired_bindings, echo_delay()));
     }},
    {"more new targets than never-used slots changes nothing",
     [](const PreparedState& d) {
         const State before = d.state;
         // The eight-node sound that a first build refuses gets a different message here, because
         // a rebuild weighs new targets against the slots never used. The copy taken before shows
         // that the refusal leaves the input state alone.
         const auto refused = rebuild(d, {.additive_nodes = 8}, echo_chain(1000), Selection::automatic_new_targets());
         ASSERT_FALSE(refused);
         EXPECT_EQ(refused.error().message(), "new host controls exceed the remaining never-used slots");
         EXPECT_EQ(d.state, before);
     }},
    {"replace with a policy sets it; the others keep it",
     [](const PreparedState& d) {
         const PreparedState manual = ok(rebuild(
             d, {}, echo_chain(1000), Selection::replace_with_policy(bound_targets(d.state), NewTargetPolicy::Manual)));
         EXPECT_EQ(manual.state.new_target_policy, NewTargetPolicy::Manual);
         EXPECT_EQ(manual.state.version, 8u);
         // A later automatic selection carries no policy of its own and must not reset the stored
         // one.
         EXPECT_EQ(
             ok(rebuild(manual, {}, echo_chain(1000), Selection::automatic_new_targets())).state.new_target_policy,
             NewTargetPolicy::Manual);
     }},
};

// Builds the start state once and hands it to each scenario. An ASSERT that fails inside a
// scenario returns from that lambda alone, so the later ones still run, and the trace names the
// one that failed.
TEST(ReplacementDocument, SlotLifecycle) {
    const PreparedState start = ok(rebuild(initial_of({}), {}, echo_chain(1000), Selection::automatic_new_targets()));
    ASSERT_TRUE(slot_of(start.state, echo_delay()));
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        scenario.run(start);
    }
}

}  // namespace
}  // namespace orrin::synth_host
