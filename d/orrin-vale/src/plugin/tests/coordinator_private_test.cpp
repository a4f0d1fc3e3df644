// Private control values of unbound controls: the gesture, the queue, the
// fenced batch and the one edit a drag commits.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>

#include "hosted_pair.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/plugin/view/host_page.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::plugin::coordinator {
namespace {

using editor_fixture::HostedPair;
using synth_host::HostTarget;
using W = ed::ControlWire;

// Gives a result as text to compare with a refusal constant. An unexpected success reads as
// "(success)", so the failed comparison says what happened and error() is not read from a result
// that holds a value.
template <class T>
std::string refusal(const T& r) {
    return r ? std::string("(success)") : std::string(r.error());
}

// The value travels as its bit pattern, not as a converted number: 0.5f becomes 0x3F000000 here,
// while macro64 turns 0.5 into 0x3FE0000000000000. The same number in the two widths is therefore
// two different updates.
PrivateUpdate macro32(std::uint32_t id, float v) { return W{W::Macro{id, std::bit_cast<std::uint32_t>(v)}}; }
PrivateUpdate macro64(std::uint32_t id, double v) { return W{W::Macro64{id, std::bit_cast<std::uint64_t>(v)}}; }

// A connected pair with a coordinator that already has its session. Time is simulated: `now`
// starts at the real clock and moves on when a test or until() adds to it. `c` is declared after
// `pair`, so it is destroyed first.
struct Opened {
    HostedPair pair;
    ViewCoordinator c;
    Instant now = Clock::now();

    // `unbound`: the host first takes a sound with no host bindings at all.
    // `frames`: the processor is set up and processing blocks of that size.
    explicit Opened(bool unbound = false, std::int32_t frames = 0) {
        pair.connect();
        if (frames > 0) pair.processor.start(frames);
        // Unbinding comes before the first tick, so the first document the coordinator observes
        // already has no host bindings.
        if (unbound) unbind_all();
        // EXPECT, because a constructor cannot use the fatal ASSERT macros. They work in
        // unbind_all, which returns void, but there they leave just that function.
        EXPECT_TRUE(until([&] { return c.session && c.observation && !c.busy(); }));
    }
    controller::ControllerShared& shared() { return *pair.shared; }
    void unbind_all() {
        // The admission names the revision that the processor holds at this moment as the one it
        // builds on.
        const auto current = ed::RevisionDto::from(pair.processor.owner().authoring_revision());
        const ed::SoundWire sound{synth::patch_to_json(synth::presets::warm_poly()).value(),
                                  fx::effect_document_to_json(fx::EffectDocument{}).value()};
        // Replace with an empty list is what takes the bindings away.
        const ed::BindingsWire none{ed::BindingsWire::Mode::Replace, {}, synth_host::NewTargetPolicy::Automatic};
        const std::string admit =
            ed::write_request_payload({ed::RequestWire::Admit{current, sound, sound, {}, none}}).value();
        // Sent past the coordinator. The answer can be taken right after the send, with no tick in
        // between.
        auto ticket = controller::send_editor_request(shared(), admit);
        ASSERT_TRUE(ticket);
        auto answer = controller::take_editor_answer(shared(), *ticket);
        ASSERT_TRUE(std::holds_alternative<ed::ResultWire::Admitted>(std::get<ed::EditorResult>(answer)));
    }
    // Ticks up to 40 times in steps of 40 ms, which is 1.6 s of simulated time without sleeping.
    // `done` runs before each tick and once more on return, so the effect of the 40th tick still
    // counts. On success it runs twice in a row: it must stay true when asked again, and its side
    // effects happen once more.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 40 && !done(); ++i) {
            now += std::chrono::milliseconds(40);
            auto t = c.tick(shared(), now);
            // A refused tick fails the test but does not end the loop. A test that expects a
            // refusal calls tick itself.
            EXPECT_TRUE(t) << refusal(t);
            c.frame_bookkeeping(now);
        }
        return done();
    }
    // A target of `kind` that the observation shows bound, or unbound.
    std::optional<HostTarget> exposed(synth_host::HostTargetKind kind, bool bound) const {
        // The first match in the observation's order wins. The observation must be present, which
        // the constructor waits for.
        for (const auto& e : c.observation->exposure)
            if (e.target.kind() == kind && e.bound_slot.has_value() == bound) return e.target;
        return std::nullopt;
    }
    // False also when the exposure does not list the target at all, so false means "no slot drives
    // it", not "it exists unbound".
    bool bound(const HostTarget& target) const {
        for (const auto& e : c.observation->exposure)
            if (e.target == target && e.bound_slot) return true;
        return false;
    }
    // The processor's snapshot answer as it is now.
    ed::ResultWire::Snapshot snapshot() {
        // Asks the processor directly, so the coordinator's own request in flight and its
        // observation stay as they are. Tests use the answer to build the replies they hand to
        // apply_answer and apply_snapshot.
        auto program = controller::compiled_program(shared());
        EXPECT_TRUE(program);
        auto ticket = controller::send_snapshot_request(shared(), *program);
        EXPECT_TRUE(ticket);
        auto answer = controller::take_editor_answer(shared(), *ticket);
        // std::get throws on another kind of answer, which fails the test at once.
        return std::get<ed::ResultWire::Snapshot>(std::get<ed::EditorResult>(answer));
    }
};

TEST(PrivateDelivery, QueuedValuesCoalescePerTargetUpToTheLimit) {
    Opened o;
    ViewCoordinator& c = o.c;
    // Two values of one macro, binary32 then binary64: the second stays.
    ASSERT_TRUE(c.queue_private_value(macro32(3, 0.25f)));
    // The queue is keyed by target, not by wire form: a Macro64 replaces a waiting Macro of the
    // same id.
    ASSERT_TRUE(c.queue_private_value(macro64(3, 0.5)));
    ASSERT_EQ(c.pending_values.size(), 1u);
    EXPECT_EQ(c.pending_values[0], macro64(3, 0.5));

    // Macro 3 is already queued and is replaced on the way, so the loop ends at exactly the limit
    // and not one above it.
    for (std::uint32_t id = 0; id < kPendingValueLimit; ++id) ASSERT_TRUE(c.queue_private_value(macro32(id, 0.5f)));
    EXPECT_EQ(c.pending_values.size(), kPendingValueLimit);
    // Id 256 is a target the loop did not queue, so it would need a new place.
    EXPECT_EQ(refusal(c.queue_private_value(macro32(256, 0.5f))), kTooManyValues);
    EXPECT_TRUE(c.queue_private_value(macro32(7, 0.75f)));  // a queued target still replaces
    EXPECT_EQ(c.pending_values.size(), kPendingValueLimit);

    // The queue is full here, which makes the reasons telling. The global control is a new target,
    // yet it is refused for its kind and not for lack of room, so that check comes first. Macro 1
    // is already queued and could be replaced, so its refusal comes from the infinite value.
    const struct {
        PrivateUpdate update;
        std::string_view text;
    } refused[] = {
        {W{W::Global{synth::GlobalControl(6), std::bit_cast<std::uint64_t>(1.0)}}, kColdGlobal},
        {W{W::Macro64{1, std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity())}}, ""},
    };
    for (const auto& row : refused) {
        auto queued = c.queue_private_value(row.update);
        ASSERT_FALSE(queued);
        // The wording is compared when the row gives one; the refusal and the unchanged queue are
        // checked for each row.
        if (!row.text.empty()) {
            EXPECT_EQ(queued.error(), row.text);
        }
        EXPECT_EQ(c.pending_values.size(), kPendingValueLimit);
    }
    // What a batch refuses.
    const std::uint32_t macro = c.observation->document.state().patch.macros.front().id;
    const W missing_parameter{W::Parameter{{synth::NodeId{9999}, {}}, 0}};
    const W cold{W::Global{synth::GlobalControl(6), std::bit_cast<std::uint64_t>(1.0)}};
    // The first row names one macro twice in two widths. Merging is the work of the queue; a batch
    // that still holds a duplicate target is refused whole. The other rows name a macro and a node
    // that the document lacks, and a global control that the queue refuses too.
    const struct {
        std::vector<PrivateUpdate> values;
        std::string_view text;
    } batches[] = {
        {{macro32(macro, 0.5f), macro64(macro, 0.5)}, kInvalidBatch},
        {{macro32(macro + 1000, 0.5f)}, kTargetAbsent},
        {{missing_parameter}, kParameterAbsent},
        {{cold}, kColdInBatch},
    };
    // The batch is built from the observation and the given values alone, so the full queue plays
    // no part.
    for (const auto& row : batches) EXPECT_EQ(refusal(build_delivery_batch(*c.observation, 1, row.values)), row.text);
    // A binary32 macro value travels widened when the sound keeps binary64 macros.
    const PrivateUpdate one[] = {macro32(macro, 0.5f)};
    const auto built = build_delivery_batch(*c.observation, 1, one);
    ASSERT_TRUE(built);
    const bool wide = c.observation->document.state().patch.macros.front().value.is_binary64();
    // The index of the variant shows which wire form was built: 3 if the sound keeps binary64,
    // otherwise 2. The test holds for either kind of default sound.
    EXPECT_EQ(built->entries[0].update.value.index(), wide ? 3u : 2u);
}

TEST(PrivateDelivery, ValuesThatCannotBeDeliveredAreDroppedWithTheirGesture) {
    Opened o;
    ViewCoordinator& c = o.c;
    // Queueing succeeds, because the id is looked up in the document when the tick builds the
    // batch.
    ASSERT_TRUE(c.queue_private_value(macro32(999, 0.5f)));  // no such macro
    // Ticked by hand, since until() counts a refused tick as a failure.
    o.now += std::chrono::milliseconds(40);
    EXPECT_EQ(refusal(c.tick(o.shared(), o.now)), kTargetAbsent);
    // The refused value must leave the queue; if it stayed, each later tick would meet the same
    // refusal.
    EXPECT_TRUE(c.pending_values.empty());
    EXPECT_FALSE(c.batch);
    EXPECT_FALSE(c.busy());
}

TEST(PrivateDelivery, GesturesStartOnlyOnUnboundParametersAndMacros) {
    Opened o;
    ViewCoordinator& c = o.c;
    const auto bound = o.exposed(synth_host::HostTargetKind::Macro, true);
    ASSERT_TRUE(bound) << "the default sound binds a macro";
    EXPECT_EQ(refusal(c.begin_private_gesture(1, *bound, 1)), kHostBound);
    EXPECT_EQ(refusal(c.begin_private_gesture(1, HostTarget::global(0), 1)), kUnsupportedGesture);
    // A refused start leaves no gesture behind, so the next one can begin.
    EXPECT_FALSE(c.unbound.gesture);

    const HostTarget macro = HostTarget::macro(200);
    // The connection number is a plain 1 because this test does not tick. The tests that tick or
    // pump afterwards pass connection_number.
    ASSERT_TRUE(c.begin_private_gesture(1, macro, 1));
    EXPECT_TRUE(c.begin_private_gesture(1, macro, 1));  // the same gesture again
    // One gesture at a time: number 2 is refused even on the same macro, and so are its values.
    // History commands wait as well.
    EXPECT_EQ(refusal(c.begin_private_gesture(2, macro, 1)), kBusy);
    EXPECT_EQ(refusal(c.private_gesture_value(2, macro32(200, 0.5f))), kBusy);
    EXPECT_EQ(refusal(c.apply_history_command(command::Undo{})), kBusy);
    // Ended without a value: nothing reaches the document.
    ASSERT_TRUE(c.end_private_gesture(1, macro));
    EXPECT_FALSE(c.unbound.gesture);
    EXPECT_TRUE(c.pending_values.empty());
    EXPECT_FALSE(c.needs_snapshot);
    // The reason differs from the one above: with another gesture open the answer is kBusy, with
    // none open it is kNeedsGesture.
    EXPECT_EQ(refusal(c.private_gesture_value(1, macro32(200, 0.5f))), kNeedsGesture);
}

// The processor's document with the first macro at `heard`.
ed::DocumentWire with_macro(ed::DocumentWire document, float heard) {
    // Works on a copy, so the caller's snapshot stays intact. The revision is left alone, so
    // fences built from the snapshot still fit the changed document.
    auto state = synth_host::parse_host_state(document.state).value();
    state.patch.macros.front().value = synth::MappingValue::binary32(heard);
    document.state = state.write_json().value();
    return document;
}

TEST(PrivateDelivery, ADragSendsFencedBatchesAndCommitsOneEditOfTheValueHeard) {
    // The drag ends on 0.5. A processor that then holds 0.5 confirms it and the edit is committed;
    // 0.125 was not part of the drag, so something else changed the macro and nothing may be
    // committed.
    const struct {
        float heard;
        bool committed;
    } rows[] = {{0.5f, true}, {0.125f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heard);
        // A new fixture for each row, because the committed row ends with an admission still
        // pending.
        Opened o(true);
        ViewCoordinator& c = o.c;
        // A macro that no host slot drives.
        const std::uint32_t id = c.observation->document.state().patch.macros.front().id;
        const HostTarget unbound = HostTarget::macro(id);
        ASSERT_FALSE(o.bound(unbound));
        ASSERT_TRUE(c.begin_private_gesture(1, unbound, connection_number(o.shared())));
        ASSERT_TRUE(c.private_gesture_value(1, macro32(id, 0.25f)));
        ASSERT_TRUE(c.private_gesture_value(1, macro32(id, 0.25f)));  // the same bits: nothing new
        ASSERT_TRUE(c.private_gesture_value(1, macro32(id, 0.5f)));
        // 0.25 was replaced by 0.5 before anything was sent, so one value waits and the batch
        // below has one entry.
        EXPECT_EQ(c.pending_values.size(), 1u);
        ASSERT_TRUE(c.end_private_gesture(1, unbound));
        // Unlike a gesture without a value, this one stays after its end, marked finished, until
        // the processor has confirmed the batch.
        EXPECT_TRUE(c.unbound.gesture && c.unbound.gesture->finished);

        // The pump sends the batch, fenced, and empties the queue.
        ASSERT_TRUE(o.until([&] { return c.in_flight && c.in_flight->kind == RequestKind::PrivateDelivery; }));
        ASSERT_TRUE(c.batch);
        EXPECT_TRUE(c.pending_values.empty());
        EXPECT_EQ(c.batch->entries.size(), 1u);
        // The test now plays the processor: it takes the request out of the coordinator and, on
        // the next line, discards the real answer, so that it can supply its own.
        const InFlightRequest sent = *std::exchange(c.in_flight, std::nullopt);
        (void)controller::take_editor_answer(o.shared(), sent.ticket);

        // The processor acknowledges the fence; the fenced snapshot reaches it.
        const ed::ResultWire::Snapshot now = o.snapshot();
        // The fence runs through 1. Both snapshots below carry the same document and session and
        // differ in this position alone, 0 and then 1, so only the fence decides when the drag is
        // settled.
        const ed::FenceDto fence{1, now.document.revision, 1};
        ASSERT_TRUE(c.apply_answer(o.shared(), sent, ed::ResultWire::UnboundControlsFencedAccepted{fence}));
        EXPECT_TRUE(c.needs_snapshot);
        const ed::DocumentWire heard = with_macro(now.document, row.heard);
        const ed::ResultWire::SnapshotFenced behind{heard, now.status, now.sample_rate, {1, fence.session, 0}};
        ASSERT_TRUE(c.apply_snapshot(o.shared(), behind, true));
        EXPECT_TRUE(c.batch);  // the fence is not reached yet
        EXPECT_TRUE(c.needs_snapshot);
        const ed::ResultWire::SnapshotFenced reached{heard, now.status, now.sample_rate, fence};
        ASSERT_TRUE(c.apply_snapshot(o.shared(), reached, true));
        EXPECT_FALSE(c.batch);
        EXPECT_FALSE(c.unbound.gesture);
        if (!row.committed) {
            // The drag is dropped without an admission, so no outcome is left uncertain.
            EXPECT_EQ(c.status, kLiveValueChanged);
            EXPECT_FALSE(c.uncertain);
            continue;
        }
        // One admission, labelled for the drag, waits for the processor.
        ASSERT_TRUE(c.uncertain);
        ASSERT_TRUE(c.session->pending());
        const auto* step = std::get_if<ed::CommitStep>(&c.session->pending()->step);
        ASSERT_NE(step, nullptr);
        // Labels count macros from one: id 0 reads "Set Macro 1".
        EXPECT_EQ(step->transaction.label(), "Set Macro " + std::to_string(id + 1));
        EXPECT_TRUE(std::holds_alternative<ed::RequestWire::Admit>(c.session->pending()->request.value));
    }
}

TEST(PrivateDelivery, ADragThroughTheRealProcessorIsHeardAndCommitsOneEdit) {
    // Two processors play the same note; only the first one's macro is dragged.
    Opened dragged(true, 256), still(true, 256);
    const std::uint32_t id = dragged.c.observation->document.state().patch.macros.front().id;
    const HostTarget macro = HostTarget::macro(id);
    ASSERT_FALSE(dragged.bound(macro));
    processor_testing::Output a(256), b(256);
    // Both processors must run the same number of blocks, or their outputs would differ without
    // any drag. The note starts in the first block and is held through the later ones. An ASSERT
    // here leaves the lambda, not the test.
    const auto block = [&](bool first) {
        testing::ScriptedEventList notes({testing::note_on(0, 0, 48, 0.8f, 1, 0.0f)});
        ASSERT_EQ(dragged.pair.processor.run(a, first ? &notes : nullptr), testing::host::kResultOk);
        ASSERT_EQ(still.pair.processor.run(b, first ? &notes : nullptr), testing::host::kResultOk);
    };
    block(true);
    block(false);
    // Equal output before the drag is the baseline: a later difference comes from the dragged
    // macro.
    ASSERT_EQ(a.left, b.left);
    synth_host::Owner& owner = dragged.pair.processor.owner();
    // Kept to compare identity after the commit.
    const synth_host::Session* playing = &owner.current_session();

    ViewCoordinator& c = dragged.c;
    ASSERT_TRUE(c.begin_private_gesture(1, macro, connection_number(dragged.shared())));
    ASSERT_TRUE(c.private_gesture_value(1, macro32(id, 1.0f)));
    ASSERT_TRUE(c.end_private_gesture(1, macro));
    // The pump sends the batch; each tick is followed by one block of both.
    bool heard = false;
    // until() also calls this before the first tick and again on return, so a few more blocks run
    // than ticks. `heard` is latched, so one differing block is enough.
    ASSERT_TRUE(dragged.until([&] {
        block(false);
        heard = heard || a.left != b.left;
        return !c.batch && !c.unbound.gesture && !c.busy();
    }));
    EXPECT_TRUE(heard);
    EXPECT_EQ(owner.state().patch.macros.front().value.widened(), 1.0);
    block(false);
    EXPECT_EQ(&owner.current_session(), playing);  // neither the values nor the commit replaced the session

    // The end of the drag committed exactly one edit of the value heard.
    EXPECT_EQ(c.status, kAccepted);
    ASSERT_EQ(c.session->edits().undo_history().size(), 1u);
    EXPECT_EQ(c.session->edits().undo_history().newest().label, "Set Macro " + std::to_string(id + 1));
}

// The processor's replies to a fenced batch: the fence of another session
// is stale, a second fence that differs from the recorded one conflicts; each
// drops the batch and the drag.
TEST(PrivateDelivery, AFenceOfAnotherSessionOrAConflictingSecondFenceDropsTheDrag) {
    Opened o(true);
    ViewCoordinator& c = o.c;
    const std::uint32_t id = c.observation->document.state().patch.macros.front().id;
    const HostTarget macro = HostTarget::macro(id);
    // Leaves a batch waiting for its answer and no request in flight, so the caller can hand in
    // any reply. It can be used again only if the previous drag was dropped completely.
    const auto send = [&]() -> InFlightRequest {
        EXPECT_TRUE(c.begin_private_gesture(1, macro, connection_number(o.shared())));
        EXPECT_TRUE(c.private_gesture_value(1, macro32(id, 0.5f)));
        EXPECT_TRUE(o.until([&] { return c.in_flight && c.in_flight->kind == RequestKind::PrivateDelivery; }));
        const InFlightRequest sent = *std::exchange(c.in_flight, std::nullopt);
        (void)controller::take_editor_answer(o.shared(), sent.ticket);
        return sent;
    };
    InFlightRequest sent = send();
    const ed::ResultWire::Snapshot now = o.snapshot();
    const ed::FenceDto fence{1, now.document.revision, 1};
    // The two altered fences each differ from the good one in a single field: the owner of the
    // session, or the position, 2 instead of 1.
    ed::FenceDto elsewhere = fence;
    elsewhere.session.owner += 1;
    ed::FenceDto further = fence;
    further.through += 1;
    EXPECT_EQ(refusal(c.apply_answer(o.shared(), sent, ed::ResultWire::UnboundControlsFencedAccepted{elsewhere})),
              kDocumentChanged);
    EXPECT_FALSE(c.batch);
    EXPECT_FALSE(c.unbound.gesture);

    sent = send();
    // The first fence is recorded in the batch, and later ones are compared with it.
    ASSERT_TRUE(c.apply_answer(o.shared(), sent, ed::ResultWire::UnboundControlsFencedAccepted{fence}));
    ASSERT_TRUE(c.batch);
    EXPECT_EQ(c.batch->delivered, fence);
    // The same fence again is the same acknowledgement.
    ASSERT_TRUE(c.apply_answer(o.shared(), sent, ed::ResultWire::UnboundControlsFencedAccepted{fence}));
    EXPECT_EQ(refusal(c.apply_answer(o.shared(), sent, ed::ResultWire::UnboundControlsFencedAccepted{further})),
              "private batch returned conflicting queue fences");
    EXPECT_FALSE(c.batch);
    EXPECT_FALSE(c.unbound.gesture);
}

// The host changes the control a drag holds: a fenced snapshot that shows
// another value than every delivered one makes the drag stale. It takes no
// more values, the page turns read-only, and its end reports the change.
TEST(PrivateDelivery, ADragWhoseControlTheHostChangedTurnsStale) {
    Opened o(true);
    ViewCoordinator& c = o.c;
    const std::uint32_t id = c.observation->document.state().patch.macros.front().id;
    const HostTarget macro = HostTarget::macro(id);
    ASSERT_TRUE(c.begin_private_gesture(1, macro, connection_number(o.shared())));
    ASSERT_TRUE(c.private_gesture_value(1, macro32(id, 0.5f)));
    // Pumped, not ticked: the tick drops the open drag of a view that is not attached.
    if (c.in_flight) (void)controller::take_editor_answer(o.shared(), std::exchange(c.in_flight, std::nullopt)->ticket);
    ASSERT_TRUE(c.pump_requests(o.shared(), o.now));
    ASSERT_TRUE(c.in_flight && c.in_flight->kind == RequestKind::PrivateDelivery);
    const InFlightRequest sent = *std::exchange(c.in_flight, std::nullopt);
    (void)controller::take_editor_answer(o.shared(), sent.ticket);
    const ed::ResultWire::Snapshot now = o.snapshot();
    const ed::FenceDto fence{1, now.document.revision, 1};
    ASSERT_TRUE(c.apply_answer(o.shared(), sent, ed::ResultWire::UnboundControlsFencedAccepted{fence}));
    // The fence is reached, so 0.75 cannot be a state from before the delivered 0.5: the control
    // was changed elsewhere.
    const ed::ResultWire::SnapshotFenced changed{with_macro(now.document, 0.75f), now.status, now.sample_rate, fence};
    ASSERT_TRUE(c.apply_snapshot(o.shared(), changed, true));
    ASSERT_TRUE(c.unbound.gesture) << c.status;
    EXPECT_TRUE(c.unbound.gesture->stale);
    // Refused although gesture and target are the right ones; being stale is reason enough.
    EXPECT_EQ(refusal(c.private_gesture_value(1, macro32(id, 0.625f))), kBusy);
    const view::UnboundContext context = c.unbound_context({}, connection_number(o.shared()));
    // Every other reason given here is off, and the editor state below is editable, so read-only
    // must come from the stale drag.
    const view::HostPageCoordinator page{.background_task = false,
                                         .not_idle = false,
                                         .blocked = false,
                                         .unfinished_admission = false,
                                         .import_preview_open = false,
                                         .unbound = c.unbound,
                                         .context = context};
    EXPECT_TRUE(view::host_page_read_only(
        page,
        view::HostEditorState{.has_session = true, .sample_rate = std::nullopt, .editable = true, .selection = {}}));
    // Finished, it is committed only when the value it left is the host's.
    ASSERT_TRUE(c.end_private_gesture(1, macro));
    ASSERT_TRUE(c.apply_snapshot(o.shared(), changed, true));
    EXPECT_FALSE(c.unbound.gesture);
    EXPECT_EQ(c.status, kLiveValueChanged);
}

TEST(PrivateDelivery, AFencedSnapshotWithoutProgressOrAnotherShapeDropsTheDrag) {
    Opened o;
    ViewCoordinator& c = o.c;
    ASSERT_TRUE(c.begin_private_gesture(1, HostTarget::macro(200), 1));
    const ed::ResultWire::Snapshot now = o.snapshot();
    // An open gesture needs to know how far the processor has come, and a plain snapshot carries
    // no fence.
    EXPECT_EQ(refusal(c.apply_snapshot(o.shared(), now, true)), kFenceOmitted);
    EXPECT_FALSE(c.unbound.gesture);

    // Beginning again under the same number shows that the first refusal cleared everything.
    ASSERT_TRUE(c.begin_private_gesture(1, HostTarget::macro(200), 1));
    // Made by hand with an empty ticket and not sent; its kind is what the answer is held against,
    // and a Status does not fit it.
    const InFlightRequest snapshot{o.now, {}, RequestKind::FencedSnapshot};
    EXPECT_EQ(refusal(c.apply_answer(o.shared(), snapshot, ed::ResultWire::Status{now.status})), kMismatchedAnswer);
    EXPECT_FALSE(c.unbound.gesture);
}

}  // namespace
}  // namespace orrin::plugin::coordinator
