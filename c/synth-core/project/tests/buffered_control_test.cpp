/*
 * Sends control revisions through a ControlEndpoint and ControlSource pair and checks what comes
 * back. A request is planned against the stream's token, prepared with a payload, submitted,
 * served by the source on a target and reclaimed with its answer; only one may be in flight.
 * Ownership of the request moves along this path and returns to the sender, even after a refusal.
 * Most tests play both sides on one thread, and the last one puts the source on a worker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "orrin/synth/project/output/buffered/control.hpp"

namespace orrin::synth {
namespace {

using Code = ControlRevisionError::Code;

struct Revision final : ControlPayload {
    explicit Revision(int v) : value(v) {}
    int value;
};

// Admits even values and refuses odd ones with 5; every admission bumps the revision.
class FakeTarget final : public ControlTarget {
public:
    // Only the pointer's identity counts, to show which source a receipt came from; the int is
    // never read.
    std::shared_ptr<const void> owner = std::make_shared<int>(1);
    std::shared_ptr<const PerformanceProject> owners;
    std::uint64_t revision = 0;
    int applied = 0;

    OwnerReceipt owner_receipt() const override { return {owner, owners, revision}; }
    // The payload goes back to the caller on both paths, so the target does not destroy it. A
    // refusal leaves revision and applied as they were.
    ControlAdmission admit(std::unique_ptr<ControlPayload> payload) override {
        if (static_cast<Revision&>(*payload).value % 2 != 0) return {Code::StaleRevision, std::move(payload)};
        ++revision;
        applied = static_cast<Revision&>(*payload).value;
        return {std::nullopt, std::move(payload)};
    }
};

// The value is captured by copy because the preparer runs after this function has returned.
ControlPreparer revision_of(int value) {
    return [value](const OwnerReceipt&) -> Result<std::unique_ptr<ControlPayload>, ControlRevisionError> {
        return std::make_unique<Revision>(value);
    };
}

// Members are built in the order of their declarations, and each needs an earlier one: pair takes
// its receipt from target, and the two references point into pair.
struct Stream {
    Stream() : pair(ControlEndpoint::create(target.owner_receipt(), 512)) {}
    FakeTarget target;
    std::pair<ControlEndpoint, ControlSource> pair;
    ControlEndpoint& endpoint = pair.first;
    ControlSource& source = pair.second;

    // Uses EXPECT because the fatal ASSERT macros return without a value and so cannot stand in a
    // function that has a result. 512 is the block size given to create.
    std::unique_ptr<ControlRequest> request(int value) {
        auto plan = endpoint.plan({endpoint.token(), endpoint.saved()});
        EXPECT_TRUE(plan);
        auto prepared = endpoint.prepare(*plan, 512, revision_of(value));
        EXPECT_TRUE(prepared);
        return std::move(*prepared);
    }
};

TEST(ControlRevisionError, TextsByCode) {
    // Each row's position must equal the byte of its code, so a new code needs its row at the
    // matching place.
    const std::pair<Code, const char*> texts[] = {
        {Code::Budget, "control revision exceeds its preparation or command-density budget"},
        {Code::Origin, "control revision does not retain exact original source/graph owners"},
        {Code::NonControlEvent, "control revision changes a note, expression, transport or other non-control event"},
        {Code::MusicalTimeRows, "preserve-time continuation requires unchanged MusicalTime rows"},
        {Code::UnavailableControl, "control revision references an unavailable control or generation"},
        {Code::StaleRevision, "control revision belongs to another replay or an older revision"},
        {Code::IncompleteBoundary, "control revision requires a complete successful source boundary before EOF"},
        {Code::NotAccepting, "the saved source no longer accepts control revisions"},
        {Code::InFlight, "the previous control request must be reclaimed first"},
        {Code::OtherStream, "control request or plan belongs to another saved source stream"},
        {Code::IdsExhausted, "control request identifiers are exhausted"},
        {Code::BlockSize, "control preparation must reserve the actual source block size"},
        {Code::MissingReceipt,
         "source claimed this request without completing an owner receipt; application is unknown"},
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(ControlRevisionError(texts[i].first).byte(), i);
        EXPECT_EQ(ControlRevisionError(texts[i].first).message(), texts[i].second);
    }
}

TEST(ControlEndpoint, AppliedAndRefusedRequestsComeBackWithReceipts) {
    Stream s;
    auto first = s.request(4);
    EXPECT_EQ(first->id, 1u);
    ASSERT_TRUE(s.endpoint.submit(std::move(first)));
    EXPECT_EQ(s.endpoint.reclaim(), nullptr);  // not served yet
    s.source.serve(s.target);
    EXPECT_EQ(s.target.applied, 4);
    auto answered = s.endpoint.reclaim();
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->state, ControlRequest::Applied);
    EXPECT_EQ(answered->response_id, 1u);
    // The payload has left the request by way of the target; a request that was never served still
    // holds its own.
    EXPECT_EQ(answered->revision, nullptr);
    auto receipt = ControlEndpoint::take_receipt(*answered);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->revision, 1u);
    EXPECT_EQ(receipt->source_owner, s.target.owner);
    // By now the saved receipt is up to date, so the next request is planned from revision 1.
    EXPECT_EQ(s.endpoint.saved().revision, 1u);

    ASSERT_TRUE(s.endpoint.submit(s.request(3)));
    s.source.serve(s.target);
    answered = s.endpoint.reclaim();
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->state, ControlRequest::Refused);
    EXPECT_EQ(answered->code, Code::StaleRevision);
    EXPECT_EQ(static_cast<Revision&>(*answered->answer).value, 3);  // handed back to be freed here
    // A refused request uses up an id too.
    EXPECT_EQ(answered->response_id, 2u);
    EXPECT_FALSE(s.endpoint.in_flight());
}

TEST(ControlEndpoint, RefusalsOfPlanPrepareAndSubmit) {
    Stream s;
    Stream other;
    EXPECT_EQ(s.endpoint.plan({other.endpoint.token(), {}}).error(), Code::OtherStream);
    auto plan = s.endpoint.plan({s.endpoint.token(), {}});
    ASSERT_TRUE(plan);
    // One frame less than the stream's 512 is refused. The 4096 below is larger and gets as far as
    // the preparer, whose own error is then returned unchanged.
    EXPECT_EQ(s.endpoint.prepare(*plan, 511, revision_of(2)).error(), Code::BlockSize);
    auto refuse = [](const OwnerReceipt&) -> Result<std::unique_ptr<ControlPayload>, ControlRevisionError> {
        return fail(Code::MusicalTimeRows);
    };
    EXPECT_EQ(s.endpoint.prepare(*plan, 4096, refuse).error(), Code::MusicalTimeRows);

    auto foreign = other.request(2);
    auto refused = s.endpoint.submit(std::move(foreign));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error(), Code::OtherStream);

    ASSERT_TRUE(s.endpoint.submit(s.request(2)));
    // Planning and preparing a second request works while one is in flight; only submit refuses
    // it. The error keeps the request, so it can be taken back and submitted again.
    auto second = s.endpoint.submit(s.request(6));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().error(), Code::InFlight);
    ASSERT_NE(second.error().request(), nullptr);

    s.source.serve(s.target);
    // The first request must be reclaimed here, so that the late submit below is refused for the
    // closed stream and not for a request still in flight.
    ASSERT_NE(s.endpoint.reclaim(), nullptr);
    s.source.close();
    EXPECT_EQ(s.endpoint.plan({s.endpoint.token(), {}}).error(), Code::NotAccepting);
    // A plan made before the close gives no right to prepare after it.
    EXPECT_EQ(s.endpoint.prepare(*plan, 512, revision_of(2)).error(), Code::NotAccepting);
    auto late = s.endpoint.submit(second.error().take_request());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().error(), Code::NotAccepting);
}

// The replay ended after a request was submitted but before the worker served
// it: the service takes it back and it reads as refused with 7, no receipt.
TEST(ControlEndpoint, RequestPendingWhenTheStreamClosesIsReclaimedAsRefused) {
    Stream s;
    ASSERT_TRUE(s.endpoint.submit(s.request(2)));
    s.source.close();
    // Serving after the close must not touch the target, so applied stays 0.
    s.source.serve(s.target);
    EXPECT_EQ(s.target.applied, 0);
    auto answered = s.endpoint.reclaim();
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->state, ControlRequest::Refused);
    EXPECT_EQ(answered->code, Code::NotAccepting);
    EXPECT_NE(answered->revision, nullptr);
    EXPECT_FALSE(ControlEndpoint::take_receipt(*answered));
    EXPECT_FALSE(s.endpoint.in_flight());
    EXPECT_EQ(s.endpoint.reclaim(), nullptr);
}

// A worker that ends without closing (stopped, or its replay threw) drops its
// source; the stream must not keep accepting requests nobody will serve.
TEST(ControlEndpoint, DroppedSourceClosesTheStream) {
    auto [endpoint, source] = ControlEndpoint::create({}, 64);
    auto plan = endpoint.plan({endpoint.token(), {}});
    ASSERT_TRUE(plan);
    auto request = endpoint.prepare(*plan, 64, revision_of(2));
    ASSERT_TRUE(request);
    ASSERT_TRUE(endpoint.submit(std::move(*request)));
    { ControlSource gone = std::move(source); }
    EXPECT_EQ(endpoint.plan({endpoint.token(), {}}).error(), Code::NotAccepting);
    auto answered = endpoint.reclaim();
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->code, Code::NotAccepting);
}

// Submits race the worker serving and then closing the stream at the end of
// the replay: every submitted request comes back exactly once, applied with a
// receipt or refused with 7, and the endpoint is never left in flight.
TEST(ControlEndpointConcurrent, SubmitRacingTheEndOfTheReplay) {
    // The worker serves 40 to 59 times, so the close falls at a different point of the exchange
    // from round to round.
    for (int round = 0; round < 20; ++round) {
        Stream s;
        std::atomic<bool> go{false};
        std::thread worker([&] {
            while (!go.load()) std::this_thread::yield();
            for (int block = 0; block < 40 + round; ++block) s.source.serve(s.target);
            s.source.close();
        });
        int submitted = 0, applied = 0, refused = 0;
        go.store(true);
        for (;;) {
            // Each pass either waits for the one request in flight or sends the next. The wait
            // ends even for a request that was never served, because closing the stream makes it
            // reclaimable as refused.
            if (s.endpoint.in_flight()) {
                auto answered = s.endpoint.reclaim();
                if (!answered) {
                    std::this_thread::yield();
                    continue;
                }
                if (answered->state == ControlRequest::Applied) {
                    ASSERT_TRUE(ControlEndpoint::take_receipt(*answered));
                    ++applied;
                } else {
                    ASSERT_EQ(answered->code, Code::NotAccepting);
                    ++refused;
                }
                continue;
            }
            auto plan = s.endpoint.plan({s.endpoint.token(), s.endpoint.saved()});
            if (!plan) break;
            auto request = s.endpoint.prepare(*plan, 512, revision_of(2));
            if (!request) break;
            auto submit = s.endpoint.submit(std::move(*request));
            // The stream may close between plan and submit. Such a request never went in, so it is
            // not counted as submitted.
            if (!submit) {
                ASSERT_EQ(submit.error().error(), Code::NotAccepting);
                break;
            }
            ++submitted;
        }
        // The target's revision is a plain integer written by the worker, so it may be read only
        // after the join.
        worker.join();
        EXPECT_FALSE(s.endpoint.in_flight());
        EXPECT_EQ(submitted, applied + refused);
        EXPECT_EQ(static_cast<std::uint64_t>(applied), s.target.revision);
    }
}

}  // namespace
}  // namespace orrin::synth
