/*
 * Follows a change to a saved document from request to reply. A SavedControlEndpoint checks token
 * and identity, hands the admitted request to a ControlSource, and answers through a reply slot
 * once the source has served it and the endpoint has reclaimed it. The first tests drive both ends
 * by hand, the slot tests cover publishing and dropping a reply, and the last ones check what
 * PlaybackSession refuses before a command reaches the worker. One request is outstanding at a
 * time, and readers get their answer by polling.
 */
#include "orrin/service/playback/engine/saved_control.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {
namespace {

// The values differ from one another, so an identity with two fields exchanged would not match.
constexpr std::uint64_t kDocument = 5;
constexpr std::uint64_t kRevision = 9;
constexpr std::uint64_t kStream = 77;
constexpr std::uint64_t kControlBlock = 256;

class NoPayload : public synth::ControlPayload {};

// Admits every revision, or refuses with the given code.
class SavedControlTarget : public synth::ControlTarget {
public:
    std::optional<synth::ControlRevisionError> refusal;
    // The 4 set here is what comes back as completion[2] of an applied request.
    synth::OwnerReceipt owner_receipt() const override { return synth::OwnerReceipt{nullptr, nullptr, 4}; }
    synth::ControlAdmission admit(std::unique_ptr<synth::ControlPayload> revision) override {
        // The payload is handed back whether or not the revision is refused, since the caller gave
        // up its ownership.
        return {refusal, std::move(revision)};
    }
};

struct ControlRig {
    ControlRig() {
        // create gives two ends: the control goes to the endpoint, and the source stays in the rig
        // so that a test can serve or close it. The token member is initialised before this body
        // runs, so the endpoint can take it.
        auto [control, source_side] = synth::ControlEndpoint::create(synth::OwnerReceipt{}, kControlBlock);
        source.emplace(std::move(source_side));
        endpoint.emplace(std::move(control), token, kDocument, kRevision, kStream);
    }

    SavedUpdateIdentity identity(std::uint64_t revision = kRevision) const { return {kDocument, revision, kStream, 1}; }

    // A ready request built from a fresh capability, as the client would.
    SavedControlRequest request(SourceToken from, std::uint64_t revision = kRevision) {
        // The plan is made from the control's present token and saved state, and the request is
        // prepared from that plan. The revision argument goes into the identity alone, so a test
        // can set it apart from the control.
        auto plan = endpoint->control().plan({endpoint->control().token(), endpoint->control().saved()});
        EXPECT_TRUE(plan.has_value());
        auto built = endpoint->control().prepare(*plan, kControlBlock, [](const synth::OwnerReceipt&) {
            return Result<std::unique_ptr<synth::ControlPayload>, synth::ControlRevisionError>(
                std::make_unique<NoPayload>());
        });
        EXPECT_TRUE(built.has_value());
        return {std::move(from), std::make_shared<const SavedSourceToken>(), std::move(*built), identity(revision)};
    }

    PendingSubmission submit(SavedControlRequest request) {
        // The identity and control number are copied first, because the request is then moved into
        // the Submit command.
        const auto id = request.identity;
        const auto control = request.control_request();
        auto [publisher, reader] = reply_slot<SubmissionReply>();
        endpoint->handle(saved_control::Submit{std::move(request), std::move(publisher)});
        return {id, control, std::move(reader)};
    }

    PreparationReply prepare(SourceToken from, std::uint64_t revision = kRevision) {
        auto [publisher, reader] = reply_slot<PreparationReply>();
        endpoint->handle(saved_control::Prepare{std::move(from), std::move(publisher), identity(revision)});
        // One poll is enough: handle has answered a Prepare by the time it returns.
        auto reply = poll_reply(reader);
        EXPECT_TRUE(reply.has_value());
        return std::move(*reply);
    }

    SourceToken token = std::make_shared<const SavedSourceToken>();
    std::optional<synth::ControlSource> source;
    std::optional<SavedControlEndpoint> endpoint;
    SavedControlTarget target;
};

// The prefix tells the two kinds of failure apart, so a test that expects Refused does not pass on
// Failed.
std::string message_of(const SubmissionReply& reply) {
    if (auto* refused = std::get_if<submission::Refused>(&reply)) return "Refused: " + refused->message;
    if (auto* failed = std::get_if<submission::Failed>(&reply)) return "Failed: " + failed->message;
    return "Applied";
}

std::string message_of(const PreparationReply& reply) {
    if (auto* text = std::get_if<std::string>(&reply)) return *text;
    return "capability";
}

TEST(SavedControlEndpoint, AdmittedRequestBlocksUntilReclaimedThenTheRevisionAdvances) {
    ControlRig rig;
    EXPECT_EQ(message_of(rig.prepare(rig.token)), "capability");
    // Admission is not an answer: the reply stays pending until the source has served the request
    // and reclaim has fetched it.
    auto first = rig.submit(rig.request(rig.token));
    ASSERT_TRUE(rig.endpoint->admitted());
    EXPECT_FALSE(first.poll().has_value());

    // The second request carries the same valid identity, so what refuses it is the first one
    // still being out.
    auto second = rig.submit(rig.request(rig.token));
    EXPECT_EQ(message_of(*second.poll()), "Refused: Reclaim the previous saved control receipt first");
    EXPECT_EQ(message_of(rig.prepare(rig.token)), "Reclaim the previous saved control receipt first");

    // Both steps are needed, in this order: serve decides the revision, reclaim fetches the result
    // and answers the reader.
    rig.source->serve(rig.target);
    EXPECT_EQ(rig.endpoint->reclaim(), 1U);
    auto applied = first.poll();
    ASSERT_TRUE(applied.has_value());
    ASSERT_TRUE(std::holds_alternative<submission::Applied>(*applied));
    const auto& done = std::get<submission::Applied>(*applied);
    EXPECT_EQ(done.identity, rig.identity());
    EXPECT_EQ(done.control_request, first.control_request);
    EXPECT_EQ(done.completion[2], 4U);  // the receipt's revision
    EXPECT_FALSE(first.poll().has_value()) << "a reply is taken once";
    // The revision goes from 9 to 10, and the source token is replaced with it.
    EXPECT_EQ(rig.endpoint->revision(), kRevision + 1);

    // The old revision and token no longer match; the successor at revision + 1 does.
    EXPECT_EQ(message_of(rig.prepare(rig.token)), "Saved document/revision or replay stream changed");
    EXPECT_EQ(message_of(rig.prepare(rig.token, kRevision + 1)), "Saved document/revision or replay stream changed");
    EXPECT_EQ(message_of(rig.prepare(rig.endpoint->source_token(), kRevision + 1)), "capability");
    auto next = rig.submit(rig.request(rig.endpoint->source_token(), kRevision + 1));
    EXPECT_TRUE(rig.endpoint->admitted());
    EXPECT_FALSE(next.poll().has_value());
}

TEST(SavedControlEndpoint, RefusalsAndEndings) {
    {
        // The render refuses the revision: Refused with the control error's text.
        ControlRig rig;
        rig.target.refusal = synth::ControlRevisionError::StaleRevision;
        auto pending = rig.submit(rig.request(rig.token));
        rig.source->serve(rig.target);
        rig.endpoint->reclaim();
        EXPECT_EQ(message_of(*pending.poll()),
                  "Refused: " + synth::ControlRevisionError(synth::ControlRevisionError::StaleRevision).message());
        // A refusal leaves the revision at 9, where the applied request in the test above moved it
        // to 10.
        EXPECT_EQ(rig.endpoint->revision(), kRevision);
    }
    {
        // The source closes before serving: the pending request comes back with code 7.
        ControlRig rig;
        auto pending = rig.submit(rig.request(rig.token));
        rig.source->close();
        // After close the request comes back unserved, and reclaim turns it into a refusal.
        rig.endpoint->reclaim();
        EXPECT_EQ(message_of(*pending.poll()), "Refused: the saved source no longer accepts control revisions");
    }
    {
        ControlRig rig;
        auto pending = rig.submit(rig.request(rig.token));
        // The source has neither served nor closed, so join finds the request still out and ends
        // it as Failed, not Refused.
        rig.endpoint->join();
        EXPECT_EQ(message_of(*pending.poll()), "Failed: Joined saved source did not return the admitted request owner");
    }
    {
        ControlRig rig;
        auto pending = rig.submit(rig.request(rig.token));
        // Destroying the endpoint also gives the reader a final reply, so a client does not poll
        // for ever.
        rig.endpoint.reset();
        EXPECT_EQ(message_of(*pending.poll()),
                  "Failed: Saved control owner ended without completing the admitted request");
    }
    {
        // A foreign token, and the largest revision, never reach the source.
        ControlRig rig;
        // The document, revision and stream are right and the token alone differs, which is enough
        // for a refusal.
        auto foreign = rig.submit(rig.request(std::make_shared<const SavedSourceToken>()));
        EXPECT_EQ(message_of(*foreign.poll()), "Refused: Saved document/revision or replay stream changed");
        EXPECT_FALSE(rig.endpoint->admitted());
    }
    {
        auto [publisher, reader] = reply_slot<SubmissionReply>();
        // refuse is called without an endpoint, so a request can be answered even when no replay
        // is bound.
        SavedControlEndpoint::refuse(saved_control::Submit{SavedControlRequest{}, std::move(publisher)},
                                     kNoActiveSavedReplay);
        PendingSubmission pending{{}, 0, std::move(reader)};
        EXPECT_EQ(message_of(*pending.poll()), "Refused: There is no active bound saved replay");
    }
}

TEST(ReplySlot, PendingUntilPublishedAndEndedWithoutAValue) {
    auto [publisher, reader] = reply_slot<SubmissionReply>();
    PendingSubmission pending{{1, 2, 3, 4}, 6, std::move(reader)};
    EXPECT_FALSE(pending.poll().has_value());
    { auto gone = std::move(publisher); }
    auto ended = pending.poll();
    ASSERT_TRUE(ended.has_value());
    ASSERT_TRUE(std::holds_alternative<submission::Failed>(*ended));
    EXPECT_EQ(std::get<submission::Failed>(*ended).message, "Saved control owner ended without a terminal receipt");
    // The slot ended without a value, so PendingSubmission makes the failure itself, with the
    // control number 6 it was given.
    EXPECT_EQ(std::get<submission::Failed>(*ended).control_request, 6U);
    EXPECT_FALSE(pending.poll().has_value());

    auto [prepare_publisher, prepare_reader] = reply_slot<PreparationReply>();
    { auto gone = std::move(prepare_publisher); }
    EXPECT_EQ(message_of(*poll_reply(prepare_reader)), "Saved replay ended before returning a preparation capability");
}

TEST(ReplySlotConcurrent, EveryReaderSeesExactlyOneTerminalReply) {
    constexpr int kSlots = 100'000;
    // Optional, so that the writer can destroy a publisher without publishing by resetting it.
    std::vector<std::optional<ReplyPublisher<std::string>>> publishers;
    std::vector<ReplyReader<std::string>> readers;
    publishers.reserve(kSlots);
    readers.reserve(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        auto [publisher, reader] = reply_slot<std::string>();
        publishers.emplace_back(std::move(publisher));
        readers.push_back(std::move(reader));
    }
    std::thread writer([&] {
        for (int i = 0; i < kSlots; ++i) {
            // Slots 0, 3, 6 and so on are dropped, 33334 in total; the other 66666 get their own
            // index as text, so a reply that reached the wrong reader would show.
            if (i % 3 == 0) {
                publishers[i].reset();
            } else {
                std::move(*publishers[i]).publish_once(std::to_string(i));
            }
        }
    });
    int seen = 0;
    std::vector<bool> done(kSlots, false);
    while (seen < kSlots) {
        for (int i = 0; i < kSlots; ++i) {
            // Settled slots are skipped, because a slot that has given its final reply reads as
            // Pending again. Each slot thus adds one to seen, which ends the loop.
            if (done[i]) continue;
            auto found = readers[i].poll_slot();
            if (found.kind == ReplyPoll<std::string>::Pending) continue;
            done[i] = true;
            ++seen;
            if (i % 3 == 0) {
                EXPECT_EQ(found.kind, ReplyPoll<std::string>::Ended);
            } else {
                ASSERT_EQ(found.kind, ReplyPoll<std::string>::Reply);
                EXPECT_EQ(*found.reply, std::to_string(i));
            }
            EXPECT_EQ(readers[i].poll_slot().kind, ReplyPoll<std::string>::Pending);
        }
    }
    // The thread uses the publishers by reference, so it has to end before the vectors are
    // destroyed.
    writer.join();
}

struct SessionSaved {
    SessionSaved() {
        auto built = PlaybackSession::build(nullptr);
        session.emplace(std::move(built.first));
        // The receivers are kept, as dropping them makes the session report the owner as
        // unavailable.
        receivers.emplace(std::move(built.second));
        // This status passes the checks of prepare_saved_control; the table of cases below changes
        // one field at a time from it.
        PlaybackSnapshot status;
        status.audio_running = true;
        status.performance_replay = true;
        status.saved_controls_open = true;
        status.replay_stream = kStream;
        status.saved_binding = std::pair{kDocument, kRevision};
        session->publish_snapshot(status);
    }
    SavedControlRequest request() const {
        return {token, token, std::make_unique<synth::ControlRequest>(), {kDocument, kRevision, kStream, 0}};
    }
    SourceToken token = std::make_shared<const SavedSourceToken>();
    std::optional<PlaybackSession> session;
    std::optional<SessionReceivers> receivers;
};

TEST(SessionSavedControls, PrepareRefusesWithoutAMatchingSavedReplay) {
    struct Case {
        const char* name;
        void (*change)(PlaybackSnapshot&);
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"opening",   [](PlaybackSnapshot& s) { s.audio_opening = true; },        "Wait for a matching saved replay with a future source boundary"},
        {"stopped",   [](PlaybackSnapshot& s) { s.audio_running = false; },       "Wait for a matching saved replay with a future source boundary"},
        {"live",      [](PlaybackSnapshot& s) { s.performance_replay = false; },  "Wait for a matching saved replay with a future source boundary"},
        {"closed",    [](PlaybackSnapshot& s) { s.saved_controls_open = false; }, "Wait for a matching saved replay with a future source boundary"},
        {"revision",  [](PlaybackSnapshot& s) { s.saved_binding->second += 1; },  "Wait for a matching saved replay with a future source boundary"},
        {"no stream", [](PlaybackSnapshot& s) { s.replay_stream.reset(); },       "No saved replay stream identity"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SessionSaved rig;
        auto status = rig.session->snapshot();
        c.change(status);
        rig.session->publish_snapshot(status);
        auto refused = rig.session->prepare_saved_control(kDocument, kRevision, rig.token);
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error(), c.text) << c.name;
        // Nothing may have been sent: a command left in the one-slot channel would block the next.
        EXPECT_FALSE(rig.receivers->saved_controls.try_recv().has_value()) << c.name;
    }
    SessionSaved exhausted;
    // At the largest value no further identity can be given out, and the session refuses instead
    // of wrapping round to 0.
    exhausted.session->shared().audio_request_counter.store(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(exhausted.session->prepare_saved_control(kDocument, kRevision, exhausted.token).error(),
              "Audio request identities exhausted");
}

TEST(SessionSavedControls, OneSlotChannelHandsTheRequestBack) {
    SessionSaved rig;
    auto prepared = rig.session->prepare_saved_control(kDocument, kRevision, rig.token);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->identity, (SavedUpdateIdentity{kDocument, kRevision, kStream, 1}));
    EXPECT_EQ(rig.session->prepare_saved_control(kDocument, kRevision, rig.token).error(),
              "Saved control command is already pending");

    auto request = rig.request();
    // Kept before the move; the same address afterwards shows that the draft was returned and not
    // rebuilt.
    auto* plan = request.plan.get();
    auto full = rig.session->submit_saved_control(std::move(request));
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().message, "Saved control command is already pending");
    EXPECT_EQ(full.error().request.plan.get(), plan) << "the draft comes back unchanged";

    // The slot is still full, yet the text is about the changed replay, so the identity is checked
    // before the channel is tried.
    auto stale = rig.request();
    stale.identity.stream += 1;
    EXPECT_EQ(rig.session->submit_saved_control(std::move(stale)).error().message,
              "Saved replay stopped or changed before submission");

    // The worker took the command and went without answering it.
    EXPECT_TRUE(rig.receivers->saved_controls.try_recv().has_value());
    // The received command was a temporary, so its publisher was destroyed with it and the reader
    // sees an ended slot.
    EXPECT_EQ(message_of(*prepared->poll()), "Saved replay ended before returning a preparation capability");

    rig.receivers.reset();
    EXPECT_EQ(rig.session->prepare_saved_control(kDocument, kRevision, rig.token).error(),
              "Saved control owner is unavailable");
    auto gone = rig.session->submit_saved_control(rig.request());
    EXPECT_EQ(gone.error().message, "Saved control owner is unavailable");
    // An unavailable owner also gives the request back, so the caller still has its draft.
    EXPECT_NE(gone.error().request.plan, nullptr);
}

}  // namespace
}  // namespace orrin::service
