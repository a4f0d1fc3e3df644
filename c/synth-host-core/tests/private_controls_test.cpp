/*
 * Follows private control updates from submission to the engine and back. A LiveCatalog built from
 * a host state checks each batch and queues it whole, and a PrivateControlReceiver drains that
 * queue into engine commands and publishes the resulting values to the catalog's table. Both carry
 * a session identity and a running count of updates, and a fence compares the two to tell whether
 * a submitted batch has been applied. The helpers at the top build states, catalogs and batches.
 * The last test submits and drains on two threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <variant>
#include <vector>

#include "live_fixture.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth_host {
namespace {

using U = PrivateControlUpdate;

constexpr SessionIdentity kPrivateSession{3, 1};

// The fixture with `extra` more VCAs (nodes 2, 3, ...) and macro 0 bound to slot 7.
State sound(std::uint32_t extra = 0) {
    State state = live_fixture_state();
    for (std::uint32_t i = 0; i < extra; ++i) {
        // The whole front node is copied and just its id changes, so the parameters keep legal
        // values. sound(300) adds nodes 2 to 301, enough distinct targets for batches larger than
        // the queue.
        state.patch.nodes.push_back(state.patch.nodes.front());
        state.patch.nodes.back().id = synth::NodeId{2 + i};
    }
    state.patch.macros.push_back(state.patch.macros.front());
    // Macro 1 stays unbound, and that is what lets the tests drive it privately: updates to the
    // bound macro 0 are refused.
    state.patch.macros.back().id = 1;
    state.bindings[7] = HostTarget::macro(0);
    return state;
}

LiveCatalog catalog_of(const State& state, SessionIdentity session = kPrivateSession) {
    const auto bank = LiveBank::from_state(state, output_effects_of(state));
    // EXPECT is needed here because a fatal gtest assertion returns void, which does not compile
    // in a function that returns a catalog.
    EXPECT_TRUE(bank) << bank.error();
    auto catalog = LiveCatalog::create(state, bank->iter(), session, 48000.0f);
    EXPECT_TRUE(catalog) << catalog.error();
    return std::move(*catalog);
}

// One binary32 update of the first parameter of each of `n` VCAs from node `first`.
std::vector<U> vca_batch(std::uint32_t first, std::uint32_t n) {
    std::vector<U> batch;
    for (std::uint32_t i = 0; i < n; ++i) {
        // The descriptor's minimum is a legal value and each node occurs once, so a batch from
        // this helper can be refused for its size or the room in the queue, but not for its
        // contents.
        batch.push_back(U::parameter({synth::NodeId{first + i}, vca_key().parameter}, vca_descriptor().minimum));
    }
    return batch;
}

// Folds both outcomes into one string, so a table of cases can compare accepted and refused
// batches alike. The receipt's position is dropped; tests that need it call submit directly.
std::string refusal(LiveCatalog& catalog, std::span<const U> batch) {
    const auto receipt = catalog.submit(batch);
    return receipt ? "queued" : receipt.error();
}

TEST(LiveCatalog, TargetsSortedWithTheBanksSlots) {
    const State state = sound();
    const LiveCatalog catalog = catalog_of(state);
    const auto targets = LiveCatalog::targets(state.patch, output_effects_of(state));
    EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end()));
    ASSERT_EQ(targets.size(), catalog.size());
    // Globals sort after the other kinds. Their ids run from 0 to 19 with 6 absent, as the
    // missing-target case for global 6 in SubmitRefusals shows, which gives the 19 counted next.
    EXPECT_EQ(targets.back(), HostTarget::global(19));
    EXPECT_EQ(std::count_if(targets.begin(), targets.end(),
                            [](const HostTarget& t) { return t.kind() == HostTargetKind::Global; }),
              19);
    // The two lookups must be inverses: slot_of leads from the target's index to slot 7, and
    // slot_map leads from slot 7 back to the same index.
    const std::size_t macro = *catalog.find(HostTarget::macro(0));
    EXPECT_TRUE(catalog.slot_of(macro).bound);
    EXPECT_EQ(catalog.slot_of(macro).slot, 7u);
    EXPECT_EQ(catalog.slot_map()[7].present, 1u);
    EXPECT_EQ(catalog.slot_map()[7].index, macro);
    EXPECT_FALSE(catalog.slot_of(*catalog.find(HostTarget::macro(1))).bound);
    EXPECT_EQ(catalog.owner(*catalog.find(HostTarget::macro(1))), 1u);
    EXPECT_FALSE(catalog.find(HostTarget::macro(2)));
    // The value is seeded from the state before anything is published, so a reader has to look at
    // present, not at the value, to know whether the receiver has written the entry. It turns to 1
    // after the publish in the drain test.
    EXPECT_EQ(catalog.private_values()[macro].present, 0);
    EXPECT_EQ(catalog.private_values()[macro].value, 0.25);
}

TEST(LiveCatalog, SubmitRefusals) {
    LiveCatalog catalog = catalog_of(sound(300));
    const ParameterKey vca = vca_key();
    // A legal value for global 3, so the repeated target is the one thing wrong with the pair that
    // uses it.
    const double low = synth::ControlLaw::of(*synth::global_control(3)).minimum;
    struct Case {
        std::vector<U> batch;
        const char* outcome;
    };
    // The order of the checks shows in the pairs: parameter64 and macro64 are refused for their
    // width when sent alone, yet next to a 32-bit update of the same target they report the
    // duplicate. Targets are therefore compared without regard to width, and before the width
    // check. The 257-update batch addresses existing nodes, so size alone refuses it.
    const Case cases[] = {
        {vca_batch(1, 257), "private control batch exceeds its bounded capacity"},
        {{U::parameter(vca, 0.0f), U::parameter64(vca, 0.0)}, "duplicate private control target"},
        {{U::macro(1, 0.5f), U::macro64(1, 0.5)}, "duplicate private control target"},
        {{U::global(3, low), U::global(3, low)}, "duplicate private control target"},
        {{U::macro(0, 0.5f)}, "host-bound controls require host gestures"},
        {{U::macro(5, 0.5f)}, "private control references a missing target"},
        {{U::global(6, 0.0)}, "private control references a missing target"},
        {{U::parameter64(vca, 0.0)}, "binary64 physical update requires a binary64 target law"},
        {{U::macro64(1, 0.5)}, "binary64 Macro update requires a binary64 mapping law"},
        {{U::macro(1, 1.5f)}, "invalid nominal private control value"},
        {{U::global(0, std::numeric_limits<double>::quiet_NaN())}, "invalid nominal private control value"},
        {{U::output_effect(gain_key(), gain_descriptor().maximum + 1.0)}, "invalid nominal private control value"},
        {{U::parameter(vca, vca_descriptor().minimum - 1.0f)}, "invalid nominal private control value"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(catalog, c.batch), c.outcome) << c.outcome;
    // A refusal must move neither the queue nor the admitted count. Positions in later receipts
    // are taken from that count, so a leaked increment would create a fence that no drain could
    // reach.
    EXPECT_EQ(catalog.queue().size(), 0u);
    EXPECT_EQ(catalog.admitted(), 0u);

    // An empty batch is accepted and returns the current position, here 0, which a receiver of the
    // same session has already reached.
    const auto empty = catalog.submit({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->position, 0u);
    EXPECT_EQ(empty->session, kPrivateSession);
}

// Index bytes count only for the indexed families (parameter byte 171 and up).
TEST(LiveCatalog, IndexBytesSeparateOnlyIndexedFamilies) {
    State state = sound();
    synth::NodeSpec additive;
    additive.id = synth::NodeId{40};
    additive.kind = synth::NodeKind::additive(2);
    state.patch.nodes.push_back(additive);
    LiveCatalog catalog = catalog_of(state);

    const auto scalar = vca_key();
    // Same parameter code with index byte 5. The VCA parameter belongs to a family without
    // indices, so both keys name one target and the pair counts as a duplicate.
    const auto other_index = *synth::ParameterId::from_bytes(static_cast<std::uint8_t>(scalar.parameter.code()), 5);
    EXPECT_EQ(refusal(catalog, std::vector{U::parameter(scalar, vca_descriptor().minimum),
                                           U::parameter({scalar.node, other_index}, vca_descriptor().minimum)}),
              "duplicate private control target");

    const synth::ParameterDescriptor* first = nullptr;
    const synth::ParameterDescriptor* second = nullptr;
    // Looks for two rows that share a parameter code of 171 or more: the first such row fixes the
    // code and the next row with that code ends the search. The two then differ in their index,
    // and the catalog must keep them apart.
    for (const auto& row : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(additive.kind))) {
        if (static_cast<std::uint8_t>(row.parameter.code()) < 171) continue;
        if (first == nullptr) {
            first = &row;
        } else if (row.parameter.code() == first->parameter.code()) {
            second = &row;
            break;
        }
    }
    // Has to be fatal, since second is dereferenced below. A non-null second also implies that
    // first was set.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(refusal(catalog, std::vector{U::parameter({additive.id, first->parameter}, first->minimum),
                                           U::parameter({additive.id, second->parameter}, second->minimum)}),
              "queued");
}

TEST(LiveCatalog, QueueTakesWholeBatchesOnly) {
    LiveCatalog catalog = catalog_of(sound(300));
    EXPECT_EQ(refusal(catalog, vca_batch(1, 200)), "queued");
    // The queue holds 256 updates. With 200 waiting, 56 more would fit, but a batch of 100 is
    // refused outright rather than cut, and the size stays at 200.
    EXPECT_EQ(refusal(catalog, vca_batch(1, 100)), "private control queue is full");
    EXPECT_EQ(catalog.queue().size(), 200u);
    EXPECT_EQ(catalog.admitted(), 200u);
    // The position is the running total of admitted updates, 200 + 56 = 256, not the size of this
    // batch.
    EXPECT_EQ(catalog.submit(vca_batch(1, 56))->position, 256u);

    LiveCatalog fresh = catalog_of(sound(300));
    EXPECT_EQ(fresh.submit(vca_batch(1, 256))->position, 256u);
    EXPECT_EQ(fresh.queue().size(), 256u);
}

TEST(PrivateControlReceiver, DrainCoalescesGlobalsAndPublishes) {
    LiveCatalog catalog = catalog_of(sound());
    PrivateControlReceiver receiver = PrivateControlReceiver::create(catalog);
    synth::GlobalControlState globals = catalog.global_state();
    const synth::ControlLaw& law = synth::ControlLaw::of(*synth::global_control(0));
    // Picks the two ends of the law so that the later value never equals the default: with the
    // default at the maximum the order is maximum then minimum, otherwise minimum then maximum.
    // The final state therefore shows that the second write won.
    const double first = law.default_value == law.maximum ? law.maximum : law.minimum;
    const double later = law.default_value == law.maximum ? law.minimum : law.maximum;
    ASSERT_TRUE(catalog.submit(std::vector{U::global(0, first), U::macro(1, 0.75f)}));
    ASSERT_TRUE(catalog.submit(std::vector{U::global(0, later)}));

    std::vector<synth::EngineCommand> applied;
    const auto sink = [&](const synth::EngineCommand& c) { applied.push_back(c); };
    receiver.drain(catalog, sink, globals);
    ASSERT_EQ(applied.size(), 2u);  // the macro, then one whole global state
    const auto& state_update = std::get<synth::ModularUpdate>(std::get<synth::command::Params>(applied[1]).params);
    EXPECT_TRUE(std::holds_alternative<synth::GlobalControlState>(state_update));
    EXPECT_EQ(synth::global_controls::value(globals, *synth::global_control(0)), later);
    // Updates are counted, not commands: three were submitted, though the two writes to global 0
    // were merged into one command.
    EXPECT_EQ(receiver.consumed(), 3u);

    const std::size_t global = *catalog.find(HostTarget::global(0));
    const std::size_t macro = *catalog.find(HostTarget::macro(1));
    EXPECT_EQ(receiver.value(global).value, later);
    EXPECT_EQ(receiver.value(macro).value, 0.75);
    EXPECT_EQ(receiver.publish(catalog.private_values(), kPrivateSession), 3u);
    EXPECT_EQ(catalog.private_values()[macro].value, 0.75);
    EXPECT_EQ(catalog.private_values()[macro].present, 1);
    // Publishing for a session other than the receiver's own reports position 0, so its count
    // cannot satisfy a fence there.
    EXPECT_EQ(receiver.publish(catalog.private_values(), {3, 2}), 0u);

    // Automation of the bound slot; slots past the bank and vacant ones do nothing.
    receiver.record_slot(catalog.slot_map(), 7, 0.5);
    receiver.record_slot(catalog.slot_map(), 8, 0.5);
    receiver.record_slot(catalog.slot_map(), 4000, 0.5);
    receiver.publish(catalog.private_values(), kPrivateSession);
    EXPECT_EQ(catalog.private_values()[*catalog.find(HostTarget::macro(0))].value, 0.5);

    // A mapping edit's value reaches the bound slot's table entry once.
    std::vector<HostParameterValue> table(1120);
    receiver.set_target_value(catalog, HostTarget::macro(0), 0.25, table);
    EXPECT_TRUE(table[7].changed);
    EXPECT_EQ(table[7].normalized, 0.25);
    table[7] = {};
    // The entry was cleared just before, so an unchanged result shows that the new value is
    // compared with the one the receiver holds and not with the table.
    receiver.set_target_value(catalog, HostTarget::macro(0), 0.25, table);
    EXPECT_FALSE(table[7].changed);
}

TEST(PrivateControlReceiver, DrainAllocatesNothing) {
    LiveCatalog catalog = catalog_of(sound(300));
    PrivateControlReceiver receiver = PrivateControlReceiver::create(catalog);
    synth::GlobalControlState globals = catalog.global_state();
    std::vector<U> batch = vca_batch(1, 200);
    batch.push_back(U::global(0, synth::ControlLaw::of(*synth::global_control(0)).maximum));
    ASSERT_TRUE(catalog.submit(batch));
    std::size_t applied = 0;
    // The sink just counts through a reference. One that stored commands, as in the test above,
    // would allocate inside the guarded block and fail the check.
    const auto sink = [&](const synth::EngineCommand&) { ++applied; };
    {
        const testing::AllocationGuard guard;
        receiver.drain(catalog, sink, globals);
        receiver.publish(catalog.private_values(), kPrivateSession);
        EXPECT_EQ(guard.counts().allocations, 0u);
    }
    // The batch holds 200 parameter updates and one global. Parameters are not merged, so at least
    // 200 commands must arrive.
    EXPECT_GE(applied, 200u);
}

TEST(PrivateControlReceiver, FencesOfAnotherSessionAreNeverReached) {
    // A fence is reached when the sessions are equal and the published position is at least the
    // fence's own. Position 0 is met at once in the same session, but not in another one.
    const PublishedControls now{{3, 2}, 0};
    EXPECT_FALSE(fence_reached({{3, 1}, 0}, now));
    EXPECT_TRUE(fence_reached({{3, 2}, 0}, now));
    EXPECT_FALSE(fence_reached({{3, 2}, 1}, now));
    EXPECT_TRUE(fence_reached({{3, 2}, 1}, {{3, 2}, 5}));

    // A receiver made for the old session restarts its count on the new one.
    LiveCatalog old_catalog = catalog_of(sound());
    PrivateControlReceiver receiver = PrivateControlReceiver::create(old_catalog);
    synth::GlobalControlState globals = old_catalog.global_state();
    ASSERT_TRUE(old_catalog.submit(std::vector{U::macro(1, 0.5f)}));
    receiver.drain(
        old_catalog, [](const synth::EngineCommand&) {}, globals);
    EXPECT_EQ(receiver.consumed(), 1u);
    // The receiver learns of the new session from the catalog it is given to drain. It takes over
    // that identity and starts again from 0 even though this queue is empty.
    LiveCatalog next = catalog_of(sound(), {3, 2});
    receiver.drain(
        next, [](const synth::EngineCommand&) {}, globals);
    EXPECT_EQ(receiver.session(), (SessionIdentity{3, 2}));
    EXPECT_EQ(receiver.consumed(), 0u);
    // This fence had been reached while the count stood at 1. After the switch it reads as not
    // reached, so code that waits on a fence must also notice a change of session.
    EXPECT_FALSE(fence_reached({kPrivateSession, 1}, {receiver.session(), receiver.consumed()}));
}

TEST(PrivateControlReceiverConcurrent, NothingLostOrRepeated) {
    LiveCatalog catalog = catalog_of(sound());
    PrivateControlReceiver receiver = PrivateControlReceiver::create(catalog);
    synth::GlobalControlState globals = catalog.global_state();
    constexpr std::uint32_t kBatches = 100'000;
    std::thread ui([&] {
        for (std::uint32_t i = 0; i < kBatches;) {
            const auto value = static_cast<float>(i) / kBatches;
            // The index advances only when the batch is taken, so a refused value is offered again
            // and the accepted values form an unbroken sequence.
            if (catalog.submit(std::vector{U::macro(1, value)})) {
                ++i;
            } else {
                std::this_thread::yield();  // full: the drain's turn, on a shared core too
            }
        }
    });
    std::uint32_t next = 0;
    bool in_order = true;
    const auto sink = [&](const synth::EngineCommand& c) {
        const auto& update = std::get<synth::ModularUpdate>(std::get<synth::command::Params>(c).params);
        // Repeats the producer's float division, so the comparison can be exact. Neighbouring
        // values differ by about 0.00001, well above float spacing below 1, so a lost, repeated or
        // swapped update breaks the sequence.
        in_order =
            in_order && std::get<synth::modular_update::Macro>(update).value == static_cast<float>(next) / kBatches;
        ++next;
    };
    while (next < kBatches) {
        receiver.drain(catalog, sink, globals);
        std::this_thread::yield();
    }
    ui.join();
    // One more drain after the producer has ended: an update delivered twice would push next past
    // kBatches here.
    receiver.drain(catalog, sink, globals);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(next, kBatches);
    EXPECT_EQ(receiver.consumed(), kBatches);
    EXPECT_EQ(catalog.admitted(), kBatches);
}

}  // namespace
}  // namespace orrin::synth_host
