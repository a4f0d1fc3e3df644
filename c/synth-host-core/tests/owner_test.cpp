/*
 * Follows the owner's sessions from the control side to the audio side and back. Install, admit
 * and apply_state prepare a session and leave it waiting; the next accepted render_block switches
 * to it and gives the old one back, to be freed by reclaim_retired on the control side. Edits name
 * the authoring revision they were based on and are refused when it is not the current one.
 * Session and authoring revisions count separately under the owner's identity, and the status
 * tells the latest admitted, the installed and the last rendered session apart. Most tests also
 * check that a refusal leaves revisions, status and counters alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "host_input_fake.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/synth_host/runtime/owner/owner.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "session_fixture.hpp"

namespace orrin::synth_host {
namespace {

// The default setup takes blocks smaller than 4096 frames, on which the oversize test depends.
std::unique_ptr<Owner> owner_of(HostProcessingSetup setup = {}) {
    auto owner = Owner::create(initial_state_zero(), setup);
    EXPECT_TRUE(owner) << owner.error().message();
    return std::move(owner).value();
}

TEST(Owner, IdentitiesAndRevisionsOfTwoOwnersNeverMatch) {
    auto a = owner_of();
    auto b = owner_of();
    // Holds because the two owners are created one directly after the other; another creation in
    // between would widen the gap.
    EXPECT_EQ(b->identity(), a->identity() + 1);
    EXPECT_EQ(a->session_revision(), (SessionRevision{a->identity(), 1}));
    EXPECT_EQ(a->authoring_revision(), (AuthoringRevision{a->identity(), 1}));
    EXPECT_TRUE(a->check_authoring(a->authoring_revision()));
    // Both revisions have number 1 at this point, so the identity alone tells them apart.
    const auto foreign = a->check_authoring(b->authoring_revision());
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message(), "stale or foreign authoring revision");

    // An installation moves the authoring revision on: the old one is stale.
    const AuthoringRevision k = a->authoring_revision();
    ASSERT_TRUE(a->install(initial_state_zero(), a->setup()));
    EXPECT_FALSE(a->check_authoring(k));
    EXPECT_TRUE(a->check_authoring({a->identity(), k.number + 1}));

    // The three parts are latest admitted, installed and last rendered. Session 2 is admitted but
    // waits, session 1 is still installed, and no block has been rendered.
    const SessionStatus initial{{a->identity(), 2}, {a->identity(), 1}, std::nullopt};
    EXPECT_EQ(a->read_session_status(), initial);
}

// Works for results of any value type, so refusals of different calls can be compared as plain
// text.
template <class R>
std::string refusal_of(const R& result) {
    return result ? std::string("accepted") : result.error().message();
}

// The third field, the allocation history, is left empty; what the owner has already reserved
// survives such a request, as the reserve test shows.
AdmitRequest admit_sound_zero(const State& state) {
    return AdmitRequest{factory_sound_zero(), output_effects_of(state), {}, BindingSelection::automatic_new_targets()};
}

TEST(OwnerAuthoring, AnAdmitNamingARevisionSucceedsOnce) {
    auto owner = owner_of();
    const AuthoringRevision k = owner->authoring_revision();
    // Success uses up the revision: authoring moves from k to k + 1 and a new session 2 is made,
    // so k can no longer be named.
    const auto first = owner->admit(k, admit_sound_zero(owner->state()));
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->authoring, (AuthoringRevision{owner->identity(), k.number + 1}));
    EXPECT_EQ(first->session, (SessionRevision{owner->identity(), 2}));
    EXPECT_EQ(owner->read_session_status().latest_admitted, first->session);

    // The same request again, refused for its revision alone. The three checks after the message
    // show that neither count moved.
    const auto second = owner->admit(k, admit_sound_zero(owner->state()));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "stale or foreign authoring revision");
    EXPECT_EQ(owner->authoring_revision(), first->authoring);
    EXPECT_EQ(owner->session_revision(), first->session);
    EXPECT_EQ(owner->read_session_status().latest_admitted, first->session);
}

TEST(OwnerAuthoring, StaleOrForeignRevisionsChangeNothing) {
    auto owner = owner_of();
    auto other = owner_of();
    const AuthoringRevision initial = owner->authoring_revision();
    // Moves the authoring revision from 1 to 2, which makes the first one stale.
    ASSERT_TRUE(owner->install(initial_state_zero(), owner->setup()));
    const AuthoringRevision current = owner->authoring_revision();
    // This reservation would extend the history if it were let through, so the comparison at the
    // end can detect a partial effect.
    AllocationHistory reservation;
    reservation.maximum_node = 5000;
    const std::vector updates{PrivateControlUpdate::global(0, 0.5)};
    // Three ways of being wrong: older than current, from another owner, and from this owner but
    // ahead of it, as 9 is beyond the current 2.
    for (const AuthoringRevision wrong :
         {initial, other->authoring_revision(), AuthoringRevision{owner->identity(), 9}}) {
        // All four entry points must give the same refusal, so the revision is judged before the
        // request's content could produce another error.
        const std::vector<std::string> texts{
            refusal_of(owner->snapshot(wrong)), refusal_of(owner->admit(wrong, admit_sound_zero(owner->state()))),
            refusal_of(owner->reserve(wrong, reservation)), refusal_of(owner->update_controls(wrong, updates))};
        for (const auto& text : texts) EXPECT_EQ(text, "stale or foreign authoring revision");
    }
    EXPECT_EQ(owner->authoring_revision(), current);
    EXPECT_EQ(owner->session_revision(), (SessionRevision{owner->identity(), 2}));
    // A new owner of the same sound serves as the reference for an untouched history.
    EXPECT_EQ(owner->state().allocation_history(), owner_of()->state().allocation_history());
}

TEST(OwnerAuthoring, ReserveMovesTheRevisionOnlyWhenTheHistoryGrows) {
    auto owner = owner_of();
    const AuthoringRevision k = owner->authoring_revision();
    // An empty reservation adds nothing, so k stays current and can be named again by the next
    // call.
    const auto same = owner->reserve(k, {});
    ASSERT_TRUE(same) << same.error().message();
    EXPECT_EQ(same->authoring, k);

    AllocationHistory reservation;
    reservation.maximum_node = 5000;
    // Raising the highest node number to 5000 changes the document and so the authoring revision,
    // but not what is rendered.
    const auto grown = owner->reserve(k, reservation);
    ASSERT_TRUE(grown) << grown.error().message();
    EXPECT_EQ(grown->authoring, (AuthoringRevision{owner->identity(), k.number + 1}));
    EXPECT_EQ(grown->session, (SessionRevision{owner->identity(), 1}));  // no new session
    EXPECT_EQ(grown->state.allocation_history().maximum_node, 5000u);

    // The reservation is part of the document the next snapshot and the
    // next admit start from.
    const auto snap = owner->snapshot(grown->authoring);
    ASSERT_TRUE(snap) << snap.error().message();
    EXPECT_EQ(snap->state.allocation_history().maximum_node, 5000u);
    EXPECT_EQ(snap->authoring, grown->authoring);
    // The request itself brings an empty history, yet the result still has 5000: admission does
    // not lower what was reserved.
    const auto admitted = owner->admit(grown->authoring, admit_sound_zero(owner->state()));
    ASSERT_TRUE(admitted) << admitted.error().message();
    EXPECT_EQ(admitted->state.allocation_history().maximum_node, 5000u);

    // 5000 is already covered, so repeating the reservation succeeds without moving the revision.
    const auto again = owner->reserve(admitted->authoring, reservation);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->authoring, admitted->authoring);
}

TEST(OwnerAuthoring, ControlUpdatesReachTheNewestSession) {
    auto owner = owner_of();
    ASSERT_TRUE(owner->install(initial_state_zero(), owner->setup()));
    // The installed session waits unrendered; its queue takes the values.
    const auto receipt = owner->update_controls(owner->authoring_revision(), {});
    ASSERT_TRUE(receipt) << receipt.error().message();
    // No block has been rendered since the installation, so the receipt names the waiting session,
    // not the one the audio side still holds. An empty list of updates is accepted too.
    EXPECT_EQ(receipt->session, owner->session_revision());
    // Factory sound 0 binds every target: the catalog's own refusal.
    const LiveBinding& entry = owner->current_session().catalog->entry(0);
    // The update below needs a parameter key, so the entry's kind is checked first.
    ASSERT_EQ(entry.target().kind(), HostTargetKind::Parameter);
    // Sends the value the entry already has; the refusal can then only be about the binding, not
    // about the number.
    const auto bound = owner->update_controls(
        owner->authoring_revision(),
        std::vector{PrivateControlUpdate::parameter64(entry.target().parameter_key(), entry.current_value())});
    EXPECT_EQ(refusal_of(bound), "host-bound controls require host gestures");
}

TEST(OwnerAuthoring, ApplyStateInstallsTheParsedState) {
    auto owner = owner_of();
    // Only the document is handed over, with no compiled program. The new setup, at most 256
    // frames at 96000 Hz, replaces the default one.
    const auto applied = owner->apply_state(initial_state_zero().state, {256, 96000});
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(*applied, (SessionRevision{owner->identity(), 2}));
    EXPECT_EQ(owner->setup().maximum_block_frames, 256u);
    const auto current = owner->prepare_current_state();
    ASSERT_TRUE(current) << current.error().message();
    EXPECT_EQ(current->state.allocation_history(), owner->state().allocation_history());
}

// With a resource owner every program the owner installs must be charged to
// its budget; one of no budget or of another account is refused and changes
// nothing, and the states the owner compiles itself are charged to it.
TEST(OwnerResources, InstalledProgramsMustBelongToTheOwnersBudget) {
    // Both budgets have the same limits, so a program is told apart by the account it was charged
    // to and not by its size.
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    const dsp::SynthesisBudget other(dsp::kEngineResourceLimits);
    const std::string refused = "compiled patch and document have not been admitted to this resource pool";
    // Compiles the same factory patch for whichever account is given; null leaves the program
    // charged to none.
    const auto program_of = [](const dsp::SynthesisBudget* account) {
        return synth::compile::compile_patch(*synth::presets::factory_patch(std::size_t{0}), nullptr, account).value();
    };
    const auto state_of = [&](const dsp::SynthesisBudget* account) {
        return initial_host_state(program_of(account)).value();
    };

    // A program without an account is refused as firmly as one from a foreign account, already at
    // creation.
    const auto unowned = Owner::create(state_of(nullptr), {}, budget);
    ASSERT_FALSE(unowned);
    EXPECT_EQ(unowned.error().message(), refused);
    auto made = Owner::create(state_of(&budget), {}, budget);
    ASSERT_TRUE(made) << made.error().message();
    // The result holds a pointer to the owner, hence two dereferences; it must stay alive as long
    // as this reference is used.
    Owner& owner = **made;

    const auto installed = owner.install(state_of(&other), owner.setup());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), refused);
    const AdmitRequest foreign{program_of(&other), output_effects_of(owner.state()),
                               owner.state().allocation_history()};
    const auto admitted = owner.admit(owner.authoring_revision(), foreign);
    ASSERT_FALSE(admitted);
    EXPECT_EQ(admitted.error().message(), refused);
    // The mapping edit also names the session revision and setup. Both are current here, which
    // leaves the foreign program as the reason for the refusal.
    const MappingEditRequest edit{program_of(&other), output_effects_of(owner.state()),
                                  owner.state().allocation_history(), new_target_selection(owner.state())};
    const auto mapped =
        owner.admit_mapping_edit(owner.authoring_revision(), owner.session_revision(), owner.setup(), edit);
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().message(), refused);
    // After three refusals both revisions are still at 1.
    EXPECT_EQ(owner.authoring_revision(), (AuthoringRevision{owner.identity(), 1}));
    EXPECT_EQ(owner.session_revision(), (SessionRevision{owner.identity(), 1}));

    // setState's document and the editor's current state compile against it.
    ASSERT_TRUE(owner.apply_state(state_of(nullptr).state, owner.setup()));
    const auto current = owner.prepare_current_state();
    ASSERT_TRUE(current) << current.error().message();
    EXPECT_TRUE(synth::compile::check_program_admission(*current->program, budget));
    EXPECT_FALSE(synth::compile::check_program_admission(*current->program, other));
    // The program the owner compiled goes back in and is accepted, so its own output passes the
    // same check.
    EXPECT_TRUE(owner.admit(
        owner.authoring_revision(),
        AdmitRequest{current->program.share(), output_effects_of(owner.state()), owner.state().allocation_history()}));

    // Without a resource owner nothing is asked of a program.
    auto plain = owner_of();
    EXPECT_TRUE(plain->install(state_of(&other), plain->setup()));
}

TEST(Owner, ProcessingSetupBounds) {
    // NaN compares false with everything, so a check written as "too low or too high" would let it
    // through; the case makes sure it is refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint64_t frames;
        float rate;
        bool accepted;
    };
    // Both ranges include their ends: 1 to 1,048,576 frames and 8000 to 384,000 Hz. The refused
    // cases lie one step outside, and each has just one value wrong.
    for (const Case& c :
         {Case{0, 48000, false}, Case{1'048'577, 48000, false}, Case{2048, 7999, false}, Case{2048, 384001, false},
          Case{2048, nan, false}, Case{1, 8000, true}, Case{1'048'576, 384000, true}}) {
        const auto setup = Owner::check_processing_setup(c.frames, c.rate);
        EXPECT_EQ(setup.has_value(), c.accepted) << c.frames << " " << c.rate;
        if (!setup) {
            EXPECT_EQ(setup.error().message(), "invalid host processing setup");
        }
    }
    // Creation applies the same bounds, here with zero frames at a good rate.
    EXPECT_FALSE(Owner::create(initial_state_zero(), {0, 48000}));
}

TEST(Owner, TwoInstallsBeforeABlockRenderOnlyTheSecond) {
    auto owner = owner_of();
    const std::uint64_t id = owner->identity();
    // Session 2 waits and is not taken in by a block before session 3 replaces it.
    ASSERT_TRUE(owner->install(initial_state_zero(), owner->setup()));
    ASSERT_TRUE(owner->install(initial_state_zero(), owner->setup()));  // frees the waiting one
    EXPECT_EQ(owner->read_session_status(), (SessionStatus{{id, 3}, {id, 1}, std::nullopt}));
    // Nothing to reclaim: the replaced session was freed by the install itself, and the audio side
    // has not given any back yet.
    EXPECT_EQ(owner->reclaim_retired(), 0u);

    std::vector<float> left(0), right(0);
    ASSERT_TRUE(owner->render_block(left, right, ScriptedHostInput{}));  // a flush
    // A block of no frames is enough to switch, but it does not count as rendered, so the third
    // part stays empty.
    EXPECT_EQ(owner->read_session_status(), (SessionStatus{{id, 3}, {id, 3}, std::nullopt}));
    EXPECT_EQ(owner->current_session().revision, (SessionRevision{id, 3}));
    EXPECT_EQ(owner->reclaim_retired(), 1u);  // the initial session, given back by the switch

    left.resize(64);
    right.resize(64);
    ASSERT_TRUE(owner->render_block(left, right, ScriptedHostInput{}));
    EXPECT_EQ(owner->read_session_status(), (SessionStatus{{id, 3}, {id, 3}, SessionRevision{id, 3}}));
    // The flush added nothing to the counter; the 64 frames are those of the second block.
    EXPECT_EQ(owner->host_frames(), 64u);
}

TEST(Owner, OversizeBlockRendersOnlyWhenALargerSessionWaits) {
    auto owner = owner_of();
    // Filled with a recognizable value, so that a refused block writing to the output would show.
    std::vector<float> left(4096, 0.25f), right(4096, 0.25f);
    const auto refused = owner->render_block(left, right, ScriptedHostInput{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "block exceeds negotiated maximum");
    EXPECT_EQ(left[0], 0.25f);
    EXPECT_EQ(owner->host_frames(), 0u);
    EXPECT_FALSE(owner->read_session_status().last_rendered.has_value());

    // A waiting smaller one is replaced by a newer, larger one in the retry.
    ASSERT_TRUE(owner->install(initial_state_zero(), {4096, 48000}));
    // The installed session is too small for this block, but the waiting one takes exactly 4096
    // frames. The switch therefore has to come before the size is finally judged.
    ASSERT_TRUE(owner->render_block(left, right, ScriptedHostInput{}));
    EXPECT_EQ(owner->read_session_status().installed.number, 2u);
    EXPECT_EQ(owner->host_frames(), 4096u);
}

TEST(Owner, RefusedBlockLeavesStatusAndCounter) {
    auto owner = owner_of();
    // Leaves a session waiting, so there is something the refused block could wrongly take in.
    ASSERT_TRUE(owner->install(initial_state_zero(), owner->setup()));
    ScriptedHostInput late;
    // The event lies at offset 65, past the end of a 64-frame block, so the block's input is
    // invalid as a whole.
    late.events = {note_on(1, 0, 60, 0.8f, 65)};
    std::vector<float> left(64), right(64);
    ASSERT_FALSE(owner->render_block(left, right, late));
    // Not switched: the refused block did not take the waiting session in.
    EXPECT_EQ(owner->read_session_status().installed.number, 1u);
    EXPECT_EQ(owner->host_frames(), 0u);
    EXPECT_EQ(owner->reclaim_retired(), 0u);
}

TEST(Owner, HostInputResetEmptiesNotesWithoutAllocating) {
    auto owner = owner_of();
    ScriptedHostInput notes;
    notes.events = {note_on(1, 0, 60), note_on(2, 3, 64)};
    std::vector<float> left(256), right(256);
    ASSERT_TRUE(owner->render_block(left, right, notes));
    // Kept to show that the reset empties the table without restarting the identity count; notes
    // started later do not reuse earlier identities.
    const std::uint64_t next_identity = owner->current_session().notes.next_identity;
    {
        testing::AllocationGuard guard;
        owner->reset_host_input();
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    EXPECT_EQ(owner->current_session().notes.occupied(), 0u);
    EXPECT_EQ(owner->current_session().notes.next_identity, next_identity);
    // The same ids start again: the table no longer holds them.
    ASSERT_TRUE(owner->render_block(left, right, notes));
    // Two notes again, not four and not a refusal for ids in use.
    EXPECT_EQ(owner->current_session().notes.occupied(), 2u);
}

// 1120 queues (every slot, channel control and pedal) ramping over each
// block, 1024 held notes, and a session switch half way.
TEST(OwnerRender, TenThousandBlocksAllocateNothing) {
    // Short blocks: each frame of a channel-control ramp visits the 1024 held
    // notes once per control.
    constexpr std::size_t kBlock = 2;
    auto owner = owner_of();
    ScriptedHostInput notes;
    for (std::int32_t i = 0; i < 1024; ++i) {
        // Sixteen channels times 64 pitches give 1024 distinct pairs: i = 17 is channel 1, pitch
        // 1, and i = 1023 is channel 15, pitch 63.
        notes.events.push_back(note_on(i + 1, static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i / 16)));
    }
    ScriptedHostInput ramps;
    for (std::uint32_t index = 0; index < kHostParameterCount; ++index) {
        // Two points, on the first and the last frame of the block, so each queue ramps from 0.25
        // to 0.75 within it.
        ramps.queues.push_back({host_parameter_id(index), {{0, 0.25}, {kBlock - 1, 0.75}}});
    }
    ScriptedHostInput down;
    for (std::uint32_t index = 0; index < kHostParameterCount; ++index) {
        // A single point on the last frame brings each value to 0.5. Alternating with the ramps,
        // this keeps all parameters changing in every block after the notes.
        down.queues.push_back({host_parameter_id(index), {{kBlock - 1, 0.5}}});
    }
    std::vector<float> left(kBlock), right(kBlock);
    // Each run has a guard of its own, so the installation between the two, which belongs to the
    // control side, is not counted.
    const auto run = [&](int from, int to) {
        testing::AllocationGuard guard;
        for (int block = from; block < to; ++block) {
            // Blocks 0 and 5000 are the first of their session, and an installed session starts
            // without notes, so both send the full set.
            const ScriptedHostInput& input = block == 0 || block == 5000 ? notes : (block % 2 == 0 ? ramps : down);
            const auto rendered = owner->render_block(left, right, input);
            if (!rendered) ADD_FAILURE() << block << ": " << rendered.error().message();
        }
        const auto counts = guard.counts();
        EXPECT_EQ(counts.allocations, 0u);
        EXPECT_EQ(counts.frees, 0u);
    };
    run(0, 5000);
    // The notes are still held after 5000 blocks, so the ramps really ran with the full load.
    EXPECT_EQ(owner->current_session().notes.occupied(), 1024u);
    ASSERT_TRUE(owner->install(initial_state_zero(), owner->setup()));
    run(5000, 10000);
    EXPECT_EQ(owner->read_session_status().installed.number, 2u);
    // 10000 blocks of 2 frames make 20000: the counter runs on across the session switch.
    EXPECT_EQ(owner->host_frames(), 10000u * kBlock);
    // The switch happened inside a guarded block that freed nothing; the old session is freed here
    // instead.
    EXPECT_EQ(owner->reclaim_retired(), 1u);
    for (float v : left) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace orrin::synth_host

namespace orrin::synth_host {
namespace {

// The audio thread renders while the UI thread installs and reads status:
// every status read is coherent and never goes back, the audio thread frees
// nothing, and every session but the rendered one is freed on the UI side.
TEST(OwnerConcurrent, InstallsWhileRenderingFreeOnTheControlSide) {
    constexpr int kBlocks = 10'000;
    constexpr int kInstalls = 500;
    auto owner = owner_of();
    // One prepared state serves all 500 installations, so an install must leave its argument
    // usable.
    const PreparedState prepared = initial_state_zero();
    std::atomic<bool> done{false};
    testing::HeapCounts audio_heap;
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        const ScriptedHostInput input;
        testing::AllocationGuard guard;
        for (int block = 0; block < kBlocks; ++block) {
            // Failures are noted without leaving the loop, so done is set in any case and the
            // reading loop below ends.
            if (!owner->render_block(left, right, input)) ADD_FAILURE() << "block " << block;
        }
        audio_heap = guard.counts();
        done.store(true);
    });
    SessionStatus previous = owner->read_session_status();
    // Compares each status with the one read before: the installed and the admitted number may
    // stand still or rise, but not fall.
    const auto read = [&] {
        const SessionStatus status = owner->read_session_status();
        EXPECT_TRUE(StatusDto::check(status));
        EXPECT_GE(status.installed.number, previous.installed.number);
        EXPECT_GE(status.latest_admitted.number, previous.latest_admitted.number);
        previous = status;
    };
    for (int i = 0; i < kInstalls; ++i) {
        auto installed = owner->install(prepared, owner->setup());
        ASSERT_TRUE(installed) << installed.error().message();
        read();
    }
    // Continues reading while the audio thread works through its remaining blocks, when the
    // installed number can still change.
    while (!done.load()) {
        read();
        std::this_thread::yield();  // the audio thread's turn where the two share a core
    }
    audio.join();
    EXPECT_EQ(audio_heap.allocations, 0u);
    EXPECT_EQ(audio_heap.frees, 0u);

    // One more block takes the last installed session in.
    std::vector<float> left(64), right(64);
    // The audio thread may have finished before the last install, which would leave that session
    // waiting.
    ASSERT_TRUE(owner->render_block(left, right, ScriptedHostInput{}));
    owner->reclaim_retired();
    // The initial session is number 1, so 500 installations end at 501.
    EXPECT_EQ(owner->read_session_status().installed.number, kInstalls + 1u);
    // 501 sessions in all; the one rendering is the only one alive.
    EXPECT_EQ(owner->freed(), static_cast<std::uint64_t>(kInstalls));
}

}  // namespace
}  // namespace orrin::synth_host
