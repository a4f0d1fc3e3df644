/*
 * Checks how a controller tracks what is being watched and refreshes a resting observation from
 * its processor. An intent records the wanted selection under a number, a request carries it
 * through the transport under a ticket, and each poll step takes an answer, drops a late request
 * or sends a new one. The paired tests join two transports in one thread, where queueing the
 * messages to the server keeps a request pending and a hand-set clock ages it. The request state
 * and the transport's own pending entry are checked separately, since they can part.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "controller_fixture.hpp"
#include "editor_transport_fixture.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/signals.hpp"

namespace orrin::plugin::controller {
namespace {

using editor_fixture::CountingHandlers;
using editor_fixture::FakePoint;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr synth_host::SessionRevision kSession{3, 7};

// A controller paired with a processor endpoint through connection points
// that deliver at once until told to hold messages back, on a fake clock.
struct PairedController {
    testing::HostApplication app;
    FakePoint to_server;
    FakePoint to_client;
    std::unique_ptr<EditorTransport> server = EditorTransport::create(TransportRole::Server, nullptr);
    CountingHandlers handlers;
    HeldController held;
    Clock::time_point now = Clock::time_point{} + 1h;

    // Both delivery callbacks are set before either transport connects, so a message sent from
    // then on has a receiver. Each end is initialized before it is connected, and each connects to
    // the point that delivers to the other end.
    PairedController() {
        ControllerShared& s = held.shared();
        s.observation_clock = [this] { return now; };
        to_server.deliver = [this](vst::IMessage* m) { static_cast<void>(server->receive_processor(m, handlers)); };
        to_client.deliver = [this](vst::IMessage* m) {
            static_cast<void>(held.shared().transport->receive_controller(m));
        };
        auto* context = static_cast<host::FUnknown*>(static_cast<host::IHostApplication*>(&app));
        EXPECT_TRUE(server->initialize(editor_fixture::as_abi<vst::FUnknown>(context)));
        EXPECT_EQ(held.ec->initialize(context), host::kResultOk);
        EXPECT_TRUE(server->connect(to_client.abi()));
        EXPECT_TRUE(s.transport->connect(to_server.abi()));
    }
    ControllerShared& shared() { return held.shared(); }
    // Returns a copy made while the observation lock is held; the lock ends with this statement,
    // so the tests may call into the controller again afterwards.
    ObservationRequestState request() { return (*shared().observation.lock())->request; }
    bool transport_pending() {
        return shared().transport->inspect([](TransportState* t) { return t->pending.has_value(); });
    }
    // The resting intent answered once, so that the poll keeps refreshing it.
    void rest_and_answer() {
        // The order matters: the intent is set, the request is sent for the same selection, and
        // the answer is taken with the ticket of that request. Immediate delivery means the answer
        // is already there when it is asked for.
        ASSERT_TRUE(set_intent(shared(), kSession, WatchSelection::resting()));
        const auto ticket = send_observation_request(shared(), WatchSelection::resting());
        ASSERT_TRUE(ticket) << ticket.error().message();
        const auto answer = take_observation_answer(shared(), *ticket);
        ASSERT_TRUE(answer) << answer.error().message();
        ASSERT_TRUE(*answer);
        ASSERT_TRUE(std::holds_alternative<synth_host::HostedObservationSnapshot>(**answer));
        ASSERT_TRUE(std::holds_alternative<RequestIdle>(request()));
        EXPECT_TRUE(observation_idle(shared()));
    }
};

// Fills row 0 only, which is enough for a valid selection; a probe with no row filled is refused
// further down.
synth::ProbeRequest output_probe(std::uint32_t node) {
    synth::ProbeRequest probe;
    probe.rows[0].kind = synth::ProbeRow::Kind::NodeOutput;
    probe.rows[0].node = synth::NodeId{node};
    return probe;
}

TEST(ControllerSignals, EightWatchClientsAreAcceptedAndANinthRefused) {
    HeldController held;
    EXPECT_FALSE(observation_active(held.shared()));
    ASSERT_TRUE(set_watch_clients(held.shared(), 8));
    EXPECT_TRUE(observation_active(held.shared()));
    const auto nine = set_watch_clients(held.shared(), 9);
    ASSERT_FALSE(nine);
    EXPECT_EQ(nine.error(), "too many Watch clients");
    // The refused count of 9 leaves the accepted 8 in place.
    EXPECT_EQ((*held.shared().observation.lock())->watch_clients, 8u);
    ASSERT_TRUE(set_watch_clients(held.shared(), 0));
    EXPECT_FALSE(observation_active(held.shared()));
}

TEST(ControllerSignals, IntentsKeepTheirNumberWhileEqualAndEqualityLooksAtWhatTheKindUses) {
    HeldController held;
    ControllerShared& s = held.shared();
    const auto first = set_intent(s, kSession, WatchSelection::source(output_probe(1)));
    ASSERT_TRUE(first);
    // Asking again for an equal selection in the same session returns the same number, so a caller
    // may repeat its intent without making a new one.
    EXPECT_EQ(set_intent(s, kSession, WatchSelection::source(output_probe(1))).value(), *first);
    const auto other_taps = set_intent(s, kSession, WatchSelection::source(output_probe(2)));
    EXPECT_GT(other_taps.value(), *first);
    // The selection is the same as before and only the session differs, which is enough for a
    // higher number.
    const auto other_session = set_intent(s, {3, 8}, WatchSelection::source(output_probe(2)));
    EXPECT_GT(other_session.value(), *other_taps);

    // A slot source compares its slot; resting compares nothing but its kind.
    auto slot = output_probe(2);
    slot.voice = synth::ProbeRequest::Voice::Slot;
    slot.slot = 4;
    const auto slot_intent = set_intent(s, kSession, WatchSelection::source(slot));
    slot.slot = 5;
    EXPECT_GT(set_intent(s, kSession, WatchSelection::source(slot)).value(), slot_intent.value());
    const auto resting = set_intent(s, kSession, WatchSelection::resting());
    EXPECT_EQ(set_intent(s, kSession, WatchSelection::resting()).value(), resting.value());

    // A selection without taps, or a slot past 63, is refused.
    EXPECT_EQ(set_intent(s, kSession, WatchSelection::source({})).error(), "invalid observation selection");
    slot.slot = 64;
    EXPECT_EQ(set_intent(s, kSession, WatchSelection::source(slot)).error(), "invalid observation selection");
    // Both refusals leave the earlier resting intent and its number untouched.
    EXPECT_EQ(intent(s).value().number, resting.value());

    // With nothing watching the reset step rests a watching intent.
    ASSERT_TRUE(set_intent(s, kSession, WatchSelection::source(output_probe(1))));
    observation_reset_step(s);
    EXPECT_TRUE(intent(s).value().selection.is_resting());
    // Resting alone does not make the observation idle; rest_and_answer finds it idle after an
    // answer has been taken.
    EXPECT_FALSE(observation_idle(s));
}

TEST(ControllerSignals, ASelectionChangeWhileARefreshIsPendingDropsIt) {
    PairedController p;
    p.rest_and_answer();
    // Holding messages back keeps the coming refresh unanswered, so both the request state and the
    // transport still show it as pending.
    p.to_server.queue = true;
    observation_poll_step(p.shared());
    ASSERT_TRUE(std::holds_alternative<RequestPending>(p.request()));
    EXPECT_TRUE(p.transport_pending());

    // The new selection makes the pending answer useless, so set_intent itself closes the request
    // and clears the transport's entry, without waiting for a poll.
    ASSERT_TRUE(set_intent(p.shared(), kSession, WatchSelection::source(output_probe(1))));
    EXPECT_TRUE(std::holds_alternative<RequestClosed>(p.request()));
    EXPECT_FALSE(p.transport_pending());
    p.to_server.flush();
}

TEST(ControllerSignals, AnUnansweredRefreshIsDroppedAfter500msAndItsErrorClosesTheState) {
    PairedController p;
    p.rest_and_answer();
    p.to_server.queue = true;
    observation_poll_step(p.shared());
    const auto sent = std::get<RequestPending>(p.request());

    // At 499 ms the poll leaves the request alone, and its instant still names the time of
    // sending.
    p.now += 499ms;
    observation_poll_step(p.shared());
    EXPECT_TRUE(p.transport_pending());
    EXPECT_EQ(std::get<RequestPending>(p.request()).instant, sent.instant);

    // This makes exactly 500 ms, so the limit itself already counts as late.
    p.now += 1ms;
    observation_poll_step(p.shared());
    EXPECT_FALSE(p.transport_pending());
    const auto renewed = std::get<RequestPending>(p.request());
    // The drop keeps the old ticket and only moves the instant to now. The next poll therefore
    // asks the transport about a ticket it has forgotten, and that error is what closes the state.
    EXPECT_EQ(renewed.ticket, sent.ticket);
    EXPECT_EQ(renewed.instant, p.now);

    // The transport no longer knows the ticket: the state closes, and the
    // poll sends nothing more.
    observation_poll_step(p.shared());
    EXPECT_TRUE(std::holds_alternative<RequestClosed>(p.request()));
    // The count of held messages is compared across a further poll, which shows that a closed
    // state sends nothing even when its request was never answered.
    const std::size_t held_back = p.to_server.waiting();
    observation_poll_step(p.shared());
    EXPECT_EQ(p.to_server.waiting(), held_back);
    EXPECT_FALSE(p.transport_pending());
    p.to_server.queue = false;
}

TEST(ControllerSignals, AnAnsweredRefreshClosesTheRequestAndWatchersStopThePoll) {
    PairedController p;
    p.rest_and_answer();
    observation_poll_step(p.shared());  // sent and answered at once
    // The answer has already arrived, but the state stays pending until the next poll takes it.
    ASSERT_TRUE(std::holds_alternative<RequestPending>(p.request()));
    observation_poll_step(p.shared());
    EXPECT_TRUE(std::holds_alternative<RequestClosed>(p.request()));
    EXPECT_TRUE(intent(p.shared()).value().selection.is_resting());

    // A Watch client makes the observation active: the poll cancels instead.
    p.rest_and_answer();
    ASSERT_TRUE(set_watch_clients(p.shared(), 1));
    // Counts the requests that reached the server so far; the same count after the poll shows that
    // it closed the request without asking again.
    const int asked = p.handlers.dispatched;
    observation_poll_step(p.shared());
    EXPECT_TRUE(std::holds_alternative<RequestClosed>(p.request()));
    EXPECT_EQ(p.handlers.dispatched, asked);
}

TEST(ControllerRequests, NoRequestLeavesFromInsideAHostCallback) {
    PairedController p;
    const auto ticket = send_observation_request(p.shared(), WatchSelection::resting());
    ASSERT_TRUE(ticket) << ticket.error().message();
    // A depth above zero marks a host callback in progress. Both ways of sending must refuse then,
    // the direct call with an error and private_submit with a result code.
    p.shared().depth.store(1);
    const auto inside = send_observation_request(p.shared(), WatchSelection::resting());
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error().message(), "parameter host callback is already in progress");
    const std::uint8_t raw[] = {'{', '}'};
    std::uint64_t out[3] = {};
    EXPECT_EQ(private_submit(p.shared(), raw, sizeof raw, out), vst::kResultFalse);
    p.shared().depth.store(0);
    // Works again as soon as the depth is back at zero, even though nobody took the answer to the
    // first ticket.
    EXPECT_TRUE(send_observation_request(p.shared(), WatchSelection::resting()));
}

}  // namespace
}  // namespace orrin::plugin::controller
