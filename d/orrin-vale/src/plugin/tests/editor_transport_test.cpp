/*
 * Runs a processor-side and a controller-side editor transport against each other in one process
 * and checks the rules between them, such as pairing, numbering, cached answers and reconnection.
 * EndpointPair joins each side's outgoing point to the other's receive call, so without queueing a
 * request, its handling and its response all happen inside send_request(). Outcomes gather in
 * `processed` for the server and `received` for the client. Tests that need a gap between request
 * and answer queue messages in a FakePoint and flush it by hand. The transfer test adds an editor
 * session whose prepared edit travels over the same pair.
 */
#include "orrin/plugin/bridge/transport.hpp"

#include "orrin/service/editor/session/session.hpp"

#include "editor_transport_fixture.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>
#include <thread>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"

namespace orrin::plugin {
namespace {

using namespace editor_fixture;  // NOLINT: the fixture's names are the test's

template <class T>
std::string error_text(const T& r) {
    // A success gets a text of its own, so comparing with an expected error fails readably when
    // the call went through.
    return r ? std::string("(success)") : r.error().message();
}

// A server and a client endpoint, initialized but not yet connected, with the points that carry
// messages between them. connect() is a separate step so that tests can look at the unpaired state
// first.
struct EndpointPair {
    // Declared first and so destroyed last, after the endpoints that were initialized with it.
    testing::HostApplication app;
    // Before the endpoints, which hold references to them until destroyed.
    FakePoint to_server;  // the processor's connection point, as the controller holds it
    FakePoint to_client;
    std::unique_ptr<EditorTransport> server = EditorTransport::create(TransportRole::Server, nullptr);
    std::unique_ptr<EditorTransport> client = EditorTransport::create(TransportRole::Client, nullptr, passing_check);
    CountingHandlers handlers;
    // Outcomes of what to_client delivers, the handshake included, so tests look at back() or
    // clear the list first. Frames that a test hands straight to an endpoint are not recorded
    // here.
    std::vector<ReceiveOutcome> received;
    std::vector<Status<EditorSessionError>> processed;

    EndpointPair() {
        // The callbacks capture `this`, so the pair must stay where it was built. FakePoint's
        // deleted copy operations already prevent a copy or a move.
        to_server.deliver = [this](vst::IMessage* m) { processed.push_back(server->receive_processor(m, handlers)); };
        to_client.deliver = [this](vst::IMessage* m) { received.push_back(client->receive_controller(m)); };
        auto* context = as_abi<vst::FUnknown>(static_cast<host::IHostApplication*>(&app));
        EXPECT_TRUE(server->initialize(context));
        EXPECT_TRUE(client->initialize(context));
    }
    // Each side is given the point that leads to the other: the server sends through to_client and
    // the client through to_server.
    void connect() {
        EXPECT_TRUE(server->connect(to_client.abi()));
        EXPECT_TRUE(client->connect(to_server.abi()));
    }
    bool paired(EditorTransport& t) {
        return t.inspect([](TransportState* s) { return s != nullptr && s->paired; });
    }
    // Reads the state without the null check in paired(), so it may be called only while the
    // endpoint has a state.
    std::uint64_t connection(EditorTransport& t) {
        return t.inspect([](TransportState* s) { return s->connection; });
    }
};

std::string request_payload_of(RequestWire request) { return ed::write_request_payload(request).value(); }
const std::string kSnapshotRequest = request_payload_of({RequestWire::Snapshot{}});
const std::string kStatusRequest = request_payload_of({RequestWire::Status{}});

// An error and a ticket with no stored response both come back as an empty string. Callers that
// depend on a response being there check for text or decode it.
std::string last_response_payload(EditorTransport& client, const RequestTicket& ticket) {
    auto bytes = client.response_bytes(ticket);
    return bytes && *bytes ? ***bytes : std::string();
}

TEST(EditorEndpoints, PairAndAnswerEachKindOnce) {
    EndpointPair p;
    // A refused send uses up no number: the first request after pairing still gets number 1.
    const auto early = p.client->send_request(kStatusRequest);
    EXPECT_EQ(error_text(early), kNotPaired);
    {
        // The four peer numbers are made up. Before pairing there is nothing to match them
        // against, so the processor reports kNotPaired and not an invalid payload.
        const auto text = ed::encode_frame(ed::Request{Pair{Peer{1, 2}, Peer{3, 4}}, 1, kStatusRequest}).value();
        host::IMessage* m = testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload",
                                                          std::vector<std::uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(error_text(p.server->receive_processor(as_abi<vst::IMessage>(m), p.handlers)), kNotPaired);
        // make_binary() leaves one reference with the caller, which has to give it back on top of
        // whatever the receiver does.
        m->release();
    }
    p.connect();
    ASSERT_TRUE(p.paired(*p.client));
    ASSERT_TRUE(p.paired(*p.server));

    // The handle is opaque to the transport and has to come back as the same pointer with the
    // delivery.
    auto handle = std::make_shared<int>(5);
    const auto ticket = p.client->send_request(kSnapshotRequest, handle);
    ASSERT_TRUE(ticket) << error_text(ticket);
    EXPECT_EQ(ticket->number, 1u);
    // Both points deliver at once, so the answer is already here when send_request() returns.
    ASSERT_FALSE(p.received.empty());
    auto* delivery = std::get_if<Delivery>(&p.received.back());
    ASSERT_NE(delivery, nullptr);
    EXPECT_TRUE(std::holds_alternative<ResultWire::Snapshot>(delivery->result));
    EXPECT_EQ(delivery->handle, handle);

    // Status, then render diagnostics (in its own record) and a failing handler.
    const auto status = p.client->send_request(kStatusRequest);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->number, 2u);
    // The result can still be polled by ticket although its delivery has already been handed out.
    auto polled = p.client->poll_result(*status);
    ASSERT_TRUE(std::holds_alternative<EditorResult>(polled));
    EXPECT_TRUE(std::holds_alternative<ResultWire::Status>(std::get<EditorResult>(polled)));

    const auto diagnostics =
        p.client->send_request(ed::write_render_diagnostics_request(ed::diagnostics::Request{}).value());
    ASSERT_TRUE(diagnostics) << error_text(diagnostics);
    // A diagnostics response gives no delivery. Its bytes are kept under the ticket and decoded
    // separately.
    EXPECT_TRUE(std::holds_alternative<NothingToDeliver>(p.received.back()));
    EXPECT_TRUE(ed::decode_render_diagnostics(last_response_payload(*p.client, *diagnostics)));

    // The handler's own words do not reach the controller. A host rejection arrives as the fixed
    // text of the Rejected kind.
    p.handlers.fail_with = EditorSessionError::host_rejected("the handler's own words");
    const auto rejected =
        p.client->send_request(ed::write_render_diagnostics_request(ed::diagnostics::Request{}).value());
    ASSERT_TRUE(rejected);
    polled = p.client->poll_result(*rejected);
    ASSERT_TRUE(std::holds_alternative<EditorResult>(polled));
    EXPECT_EQ(std::get<ed::EditorFailure>(std::get<EditorResult>(polled)), ed::failure_of(ed::FailureKind::Rejected));
    EXPECT_EQ(std::get<ed::EditorFailure>(std::get<EditorResult>(polled)).text, "processor rejected editor request");

    // An error made from a plain message arrives as Invalid, in contrast to the host rejection
    // above.
    p.handlers.fail_with = EditorSessionError::message("host authoring lock poisoned");
    const auto poisoned = p.client->send_request(kStatusRequest);
    ASSERT_TRUE(poisoned);
    polled = p.client->poll_result(*poisoned);
    EXPECT_EQ(std::get<ed::EditorFailure>(std::get<EditorResult>(polled)).kind, ed::FailureKind::Invalid);
    // A failing handler is still an answered request, so none of the processed messages may count
    // as a transport error.
    for (const auto& s : p.processed) EXPECT_TRUE(s) << error_text(s);
}

TEST(EditorEndpoints, AdmitAgainstAStaleRevisionIsNotDecoded) {
    EndpointPair p;
    p.connect();
    // Readable precision header, but no patch the decoder takes.
    const ed::SoundWire broken{R"({"nodes":[]})", "{}"};
    // Only the authoring number varies between the requests, so a different failure must come from
    // the revision check.
    const auto admit = [&](std::uint64_t number) {
        return request_payload_of({RequestWire::Admit{
            ed::RevisionDto{1, RevisionKind::Authoring, 3, number}, broken, broken, {}, ed::BindingsWire{}}});
    };
    const struct {
        std::uint64_t expected;
        ed::FailureKind kind;
    } cases[] = {{8, ed::FailureKind::StaleHost}, {9, ed::FailureKind::Rejected}};
    // The current revision is 3/9. Expecting 3/8 gives StaleHost, which shows that the revision
    // was compared before the broken candidate was decoded; expecting 3/9 passes that comparison
    // and fails in decoding, as Rejected.
    for (const auto& c : cases) {
        const auto ticket = p.client->send_request(admit(c.expected));
        ASSERT_TRUE(ticket) << error_text(ticket);
        const auto polled = p.client->poll_result(*ticket);
        ASSERT_TRUE(std::holds_alternative<EditorResult>(polled));
        EXPECT_EQ(std::get<ed::EditorFailure>(std::get<EditorResult>(polled)).kind, c.kind) << c.expected;
    }
    // Neither request got as far as the handler, since answer() would have counted it.
    EXPECT_EQ(p.handlers.dispatched, 0);

    // A candidate that decodes, against the current revision, reaches the handler.
    const ed::SoundWire sound{synth::patch_to_json(synth::presets::warm_poly()).value(),
                              fx::effect_document_to_json(fx::EffectDocument{}).value()};
    const auto ticket = p.client->send_request(
        request_payload_of({RequestWire::Admit{kCurrentAuthoring, sound, sound, {}, ed::BindingsWire{}}}));
    ASSERT_TRUE(ticket) << error_text(ticket);
    // The total for the test is 1, as the two refused candidates added nothing.
    EXPECT_EQ(p.handlers.dispatched, 1);
    const auto* delivery = std::get_if<Delivery>(&p.received.back());
    ASSERT_NE(delivery, nullptr);
    EXPECT_TRUE(std::holds_alternative<ResultWire::Admitted>(delivery->result));
}

TEST(EditorEndpoints, OneRequestInFlightAndRepeatsAnsweredFromTheCache) {
    EndpointPair p;
    p.connect();
    // Requests now wait in the point, which keeps the first one in flight while a second is tried.
    p.to_server.queue = true;
    const auto first = p.client->send_request(kStatusRequest);
    ASSERT_TRUE(first);
    EXPECT_EQ(error_text(p.client->send_request(kStatusRequest)), kAdmissionAwaiting);
    // The request delivered twice: one dispatch, two identical answers.
    p.to_server.repeat = 2;
    // Answers are held back so that both can be counted before the client sees the first.
    p.to_client.queue = true;
    // Drops the handshake outcomes, so indexes 0 and 1 below are the two answers.
    p.received.clear();
    p.to_server.flush();
    EXPECT_EQ(p.handlers.dispatched, 1);
    ASSERT_EQ(p.to_client.waiting(), 2u);
    p.to_client.flush();
    ASSERT_EQ(p.received.size(), 2u);
    // The first answer completes the request. The identical second one is ignored and is not an
    // error.
    EXPECT_TRUE(std::holds_alternative<Delivery>(p.received[0]));
    EXPECT_TRUE(std::holds_alternative<NothingToDeliver>(p.received[1]));
    p.to_server.repeat = 1;
    p.to_client.queue = false;

    // After the response the next request takes the next number.
    const auto second = p.client->send_request(kSnapshotRequest);
    ASSERT_TRUE(second);
    // The attempt refused with kAdmissionAwaiting took no number, so this one is 2 and not 3.
    EXPECT_EQ(second->number, 2u);
    p.to_server.flush();
    EXPECT_EQ(p.handlers.dispatched, 2);
    EXPECT_TRUE(p.client->resend_request(*second));  // answered already: nothing is sent
    EXPECT_EQ(p.to_server.waiting(), 0u);
}

TEST(EditorEndpoints, RepeatedOrLowerNumbersAndForeignResponsesAreInvalid) {
    EndpointPair p;
    p.connect();
    // The real identities are read from both endpoints, so that a hand-made frame is correct
    // except for the one thing each check gets wrong.
    const auto client_peer =
        Peer{p.client->inspect([](TransportState* s) { return s->owner; }), p.connection(*p.client)};
    const auto server_peer =
        Peer{p.server->inspect([](TransportState* s) { return s->owner; }), p.connection(*p.server)};
    const Pair pair{client_peer, server_peer};
    // Wraps a frame in the transport's message form. The caller owns the returned message and must
    // release it.
    const auto message_of = [](const ed::Frame& frame) {
        return testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload", [&] {
            const auto text = ed::encode_frame(frame).value();
            return std::vector<std::uint8_t>(text.begin(), text.end());
        }());
    };
    // Hands a frame to the processor directly and returns its outcome, past to_server and its
    // record in `processed`.
    const auto deliver = [&](const ed::Frame& frame) {
        host::IMessage* m = message_of(frame);
        auto outcome = p.server->receive_processor(as_abi<vst::IMessage>(m), p.handlers);
        m->release();
        return outcome;
    };
    // On the controller: a second, different response for the answered ticket.
    const auto ticket = p.client->send_request(kStatusRequest);
    ASSERT_TRUE(ticket);
    const auto on_client = [&](const ed::Frame& frame) {
        host::IMessage* m = message_of(frame);
        auto outcome = p.client->receive_controller(as_abi<vst::IMessage>(m));
        m->release();
        return outcome;
    };
    const auto answer = last_response_payload(*p.client, *ticket);
    ASSERT_FALSE(answer.empty());
    // The same bytes for an answered ticket count as a repeat and are ignored. Different bytes for
    // that ticket are refused below.
    EXPECT_TRUE(std::holds_alternative<NothingToDeliver>(on_client(ed::Response{pair, ticket->number, answer})));
    const auto other_answer = ed::encode_result_payload(ed::failure_of(ed::FailureKind::Rejected), nullptr).value();
    const auto refused = on_client(ed::Response{pair, ticket->number, other_answer});
    ASSERT_TRUE(std::holds_alternative<EditorSessionError>(refused));
    EXPECT_EQ(std::get<EditorSessionError>(refused).message(), ed::kInvalidTransportPayload);
    // A request travels from controller to processor, so the controller refuses one whatever its
    // number is.
    EXPECT_TRUE(std::holds_alternative<EditorSessionError>(on_client(ed::Request{pair, 9, kStatusRequest})));

    // On the processor, numbers above the controller's.
    EXPECT_TRUE(deliver(ed::Request{pair, 5, kStatusRequest}));
    EXPECT_EQ(p.handlers.dispatched, 2);
    // The same number with the same payload is a repeat and does not reach the handler, so the
    // count stays at 2. The same number with another payload, or a lower number, is refused.
    EXPECT_TRUE(deliver(ed::Request{pair, 5, kStatusRequest}));
    EXPECT_EQ(p.handlers.dispatched, 2);
    EXPECT_EQ(error_text(deliver(ed::Request{pair, 5, kSnapshotRequest})), ed::kInvalidTransportPayload);
    EXPECT_EQ(error_text(deliver(ed::Request{pair, 4, kSnapshotRequest})), ed::kInvalidTransportPayload);
    // The owner is right but connection 99 is not the paired one, so a fresh number does not help.
    EXPECT_EQ(error_text(deliver(ed::Request{Pair{Peer{client_peer.owner, 99}, server_peer}, 6, kStatusRequest})),
              ed::kInvalidTransportPayload);
    // A response sent to the processor is the mirror image of the request sent to the controller
    // above.
    EXPECT_EQ(error_text(deliver(ed::Response{pair, 6, kStatusRequest})), ed::kInvalidTransportPayload);
    EXPECT_EQ(p.handlers.dispatched, 2);

    // Messages that are not the transport's.
    host::IMessage* other = testing::Message::make_binary("another.id", "payload", {'{', '}'});
    EXPECT_EQ(error_text(p.server->receive_processor(as_abi<vst::IMessage>(other), p.handlers)),
              ed::kInvalidTransportPayload);
    other->release();
    host::IMessage* empty = testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload", {});
    EXPECT_EQ(error_text(p.server->receive_processor(as_abi<vst::IMessage>(empty), p.handlers)),
              ed::kInvalidTransportPayload);
    empty->release();
}

TEST(EditorEndpoints, AbandonOnlyReadOnlyRequests) {
    EndpointPair p;
    p.connect();
    // The request has to be still unanswered when it is abandoned, so it is held in the queue.
    p.to_server.queue = true;
    const auto snapshot = p.client->send_request(kSnapshotRequest);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(p.client->abandon_request(*snapshot));
    p.to_server.flush();  // the late response
    ASSERT_FALSE(p.received.empty());
    EXPECT_TRUE(std::holds_alternative<NothingToDeliver>(p.received.back()));

    const ed::RevisionDto expected{1, RevisionKind::Authoring, 3, 9};
    // Both kinds ask the processor to take something on, so the controller may not give up on
    // their outcome as it can with a snapshot.
    for (const auto& payload : {request_payload_of({RequestWire::UnboundControls{expected, {}}}),
                                request_payload_of({RequestWire::Reserve{expected, {}}})}) {
        const auto ticket = p.client->send_request(payload);
        ASSERT_TRUE(ticket) << error_text(ticket);
        EXPECT_FALSE(p.client->abandon_request(*ticket));
        // Lets the answer through before the next turn. A request still in flight would make the
        // next send fail with kAdmissionAwaiting.
        p.to_server.flush();
    }
}

TEST(EditorEndpoints, LargeRepliesOnlyForTheKindsThatCarryThem) {
    EndpointPair p;
    p.connect();
    // 70,000 spaces push the snapshot's response past 65,536 bytes, a size the snapshot kind is
    // allowed to have.
    p.handlers.padding = std::string(70'000, ' ');  // white space inside the state's text is kept
    const auto snapshot = p.client->send_request(kSnapshotRequest);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(std::holds_alternative<Delivery>(p.received.back()));
    EXPECT_GT(last_response_payload(*p.client, *snapshot).size(), 65'536u);

    // A failure answers every kind, so only the size rule tells them apart.
    const auto client_owner = p.client->inspect([](TransportState* s) { return s->owner; });
    const auto server_owner = p.server->inspect([](TransportState* s) { return s->owner; });
    const Pair pair{Peer{client_owner, p.connection(*p.client)}, Peer{server_owner, p.connection(*p.server)}};
    std::string padded = R"({"version":1,)";
    // Fills the gap between the two JSON members with spaces, which a parser skips. The opening
    // has 13 characters and the ending 20, so 65,504 spaces bring the total to 65,537, one above
    // 65,536.
    padded += std::string(65'537 - padded.size() - std::string_view(R"("result":"rejected"})").size(), ' ');
    padded += R"("result":"rejected"})";
    ASSERT_EQ(padded.size(), 65'537u);
    // Keeps the real requests from the processor, so the hand-made response is the only one the
    // client gets.
    p.to_server.queue = true;
    const auto on_client = [&](std::uint64_t number) {
        const auto text = ed::encode_frame(ed::Response{pair, number, padded}).value();
        host::IMessage* m = testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload",
                                                          std::vector<std::uint8_t>(text.begin(), text.end()));
        auto outcome = p.client->receive_controller(as_abi<vst::IMessage>(m));
        m->release();
        return outcome;
    };
    const auto read = p.client->send_request(
        ed::encode_signals_request(synth_host::ObservationRequest{synth_host::ObservationRequest::Read{}}).value());
    ASSERT_TRUE(read) << error_text(read);
    const auto refused = on_client(read->number);
    ASSERT_TRUE(std::holds_alternative<EditorSessionError>(refused));
    EXPECT_EQ(std::get<EditorSessionError>(refused).message(), ed::kInvalidTransportPayload);
    // The refused response did not complete the request. Abandoning it frees the one in-flight
    // place for the status request.
    EXPECT_TRUE(p.client->abandon_request(*read));
    const auto status = p.client->send_request(kStatusRequest);
    ASSERT_TRUE(status);
    // Nothing to deliver does not mean refused here: the next check finds the padded payload
    // stored under the ticket.
    EXPECT_TRUE(std::holds_alternative<NothingToDeliver>(on_client(status->number)));
    EXPECT_EQ(last_response_payload(*p.client, *status), padded);
}

TEST(EditorEndpoints, HandshakeRefusalsAndReconnection) {
    EndpointPair p;
    p.connect();
    const auto old_connection = p.connection(*p.client);
    const auto server_owner = p.server->inspect([](TransportState* s) { return s->owner; });
    // Sends a handshake frame of the test's choosing to the server, which is already paired.
    const auto send_hello = [&](Peer peer, TransportRole role) {
        const auto text = ed::encode_frame(ed::Hello{peer, role}).value();
        host::IMessage* m = testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload",
                                                          std::vector<std::uint8_t>(text.begin(), text.end()));
        auto outcome = p.server->receive_processor(as_abi<vst::IMessage>(m), p.handlers);
        m->release();
        return outcome;
    };
    // The first hello claims the receiver's own role, the second the receiver's own owner
    // identity, and the third a new owner on the connection number the client is already using.
    EXPECT_EQ(error_text(send_hello(Peer{12345, 999}, TransportRole::Server)), ed::kInvalidTransportPayload);
    EXPECT_EQ(error_text(send_hello(Peer{server_owner, 999}, TransportRole::Client)), ed::kInvalidTransportPayload);
    EXPECT_EQ(error_text(send_hello(Peer{12345, old_connection}, TransportRole::Client)), ed::kInvalidTransportPayload);

    // Uses up number 1 on the first connection, which the numbering check after the reconnection
    // depends on.
    ASSERT_TRUE(p.client->send_request(kStatusRequest));
    EXPECT_FALSE(p.client->disconnect(p.to_client.abi()));  // not its peer
    EXPECT_TRUE(p.client->disconnect(p.to_server.abi()));
    EXPECT_TRUE(p.server->disconnect(p.to_client.abi()));
    // One is the count a FakePoint starts with, so the client no longer holds the point.
    EXPECT_EQ(p.to_server.count(), 1u);  // the references are given back
    p.connect();
    // A reconnected endpoint gets a higher connection number, so a frame that names the old
    // connection does not match the new pair.
    EXPECT_GT(p.connection(*p.client), old_connection);
    ASSERT_TRUE(p.paired(*p.client));
    const auto next = p.client->send_request(kStatusRequest);
    ASSERT_TRUE(next) << error_text(next);
    // Request numbers carry on across a reconnection and do not restart at 1.
    EXPECT_EQ(next->number, 2u);
    EXPECT_TRUE(std::holds_alternative<Delivery>(p.received.back()));
}

TEST(EditorEndpoints, ThreadRuleAndInitializeOnce) {
    EndpointPair p;
    auto* context = as_abi<vst::FUnknown>(static_cast<host::IHostApplication*>(&p.app));
    // A second initialization is refused until reset() has been called, after which it works
    // again.
    EXPECT_FALSE(p.client->initialize(context));
    p.connect();
    p.client->reset();
    // After the reset, sending fails with the thread error and not with kNotPaired, even though
    // this is the thread that initialized the endpoint.
    EXPECT_EQ(error_text(p.client->send_request(kStatusRequest)), kRequiresUiThread);
    EXPECT_TRUE(p.client->initialize(context));
}

TEST(EditorEndpointsConcurrent, AnyOperationFromAWorkerThreadIsRefused) {
    EndpointPair p;
    p.connect();
    std::string text;
    // Starts as true, so that false can only have come from the call in the worker.
    bool abandoned = true;
    std::thread worker([&] {
        text = error_text(p.client->send_request(kStatusRequest));
        abandoned = p.client->abandon_request(RequestTicket{1, 1, 1});
    });
    // The worker writes both variables and they are read after the join, so they need no lock.
    worker.join();
    EXPECT_EQ(text, kRequiresUiThread);
    EXPECT_FALSE(abandoned);
}

TEST(EditorEndpoints, ExhaustedIdentitiesGiveNoEndpoint) {
    auto& counter = editor_identity_counter();
    // The counter is shared by the whole process. Without restoring it, tests that run later could
    // not create an endpoint.
    const auto saved = counter.load();
    counter.store(std::numeric_limits<std::uint64_t>::max());
    // At the largest value there is no next identity, so create() returns null and does not wrap
    // round to numbers already given out.
    EXPECT_EQ(EditorTransport::create(TransportRole::Client, nullptr), nullptr);
    counter.store(saved);
    EXPECT_NE(EditorTransport::create(TransportRole::Client, nullptr), nullptr);
}

TEST(EditorEndpoints, RefusedConnectKeepsNothingItDoesNotReference) {
    FakePoint point;
    // Declared after the point and so destroyed before it, which lets the state give back its
    // reference while the point still exists.
    TransportState state;
    state.connection_point = InterfaceRef<vst::IConnectionPoint>::adding(point.abi());
    state.connection = 41;
    // One for the point itself and one for the state.
    EXPECT_EQ(point.count(), 2u);
    // With true as the last argument the state's point is treated as stored by the refused
    // attempt: it is released and the connection number goes back to 0.
    EXPECT_FALSE(EditorTransport::refuse_connect(state, InterfaceRef<vst::IConnectionPoint>{}, true));
    EXPECT_FALSE(state.connection_point);
    EXPECT_EQ(state.connection, 0u);
    EXPECT_EQ(point.count(), 1u);

    // A refusal before anything was stored leaves the held point alone.
    state.connection_point = InterfaceRef<vst::IConnectionPoint>::adding(point.abi());
    state.connection = 42;
    // The temporary takes a third reference and gives it back, so a count of 2 means that the
    // state's own reference was left alone.
    EXPECT_FALSE(
        EditorTransport::refuse_connect(state, InterfaceRef<vst::IConnectionPoint>::adding(point.abi()), false));
    EXPECT_EQ(point.count(), 2u);
    EXPECT_EQ(state.connection, 42u);
}

// Prepares an edit that adds one sine LFO to the preset, and leaves it pending in the session. The
// returned ticket is what transfer_on() needs to send it.
ed::PreparedEditTicket prepare_edit(ed::EditorSession& session) {
    synth::Patch patch = synth::presets::warm_poly();
    synth::NodeSpec lfo;
    lfo.id = synth::NodeId{50};
    lfo.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
    patch.nodes.push_back(lfo);
    auto edit = session.edits().begin("edit").replace_patch(patch);
    EXPECT_TRUE(edit.has_value());
    auto ticket = session.prepare_transaction(session.document(), std::move(edit).value(), ed::BindingsWire{});
    EXPECT_TRUE(ticket.has_value()) << ticket.error().message();
    return std::move(ticket).value();
}

// The session's transfer with its request sent on `transport`.
Result<RequestTicket, EditorSessionError> transfer_on(ed::EditorSession& session, EditorTransport& transport,
                                                      const ed::PreparedEditTicket& ticket,
                                                      CompletionHandle handle = {}) {
    // The handle is moved out on the first call, so a second call within one transfer would send
    // an empty one. An encoding error returns before the transport is touched.
    auto send = [&](const ed::RequestWire& request) -> Result<RequestTicket, EditorSessionError> {
        ORRIN_ASSIGN_OR_RETURN(const std::string payload, ed::encode_request_payload(request));
        return transport.send_request(payload, std::move(handle));
    };
    return ed::transfer_prepared_edit(session, ticket, send);
}

TEST(EditorTransfer, APreparedEditTravelsOnceAndOnlyUnderItsOwnTicket) {
    EndpointPair p;
    ed::EditorSession session = fixture_session();
    const ed::PreparedEditTicket ticket = prepare_edit(session);

    // A failed send leaves the edit unsent; after pairing it goes.
    EXPECT_EQ(error_text(transfer_on(session, *p.client, ticket)), kNotPaired);
    // With nothing recorded as sent, the same ticket can be tried again once the endpoints are
    // paired.
    EXPECT_FALSE(session.pending()->sent.has_value());
    p.connect();
    // Taken after connect(), because `processed` also holds handshake messages. One more than this
    // means exactly one request has reached the server.
    const std::size_t handshake = p.processed.size();
    auto handle = std::make_shared<int>(3);
    const auto sent = transfer_on(session, *p.client, ticket, handle);
    ASSERT_TRUE(sent) << error_text(sent);
    EXPECT_EQ(sent->number, 1u);
    ASSERT_EQ(p.processed.size(), handshake + 1);
    EXPECT_EQ(p.handlers.dispatched, 1);
    auto* delivery = std::get_if<Delivery>(&p.received.back());
    ASSERT_NE(delivery, nullptr);
    EXPECT_TRUE(std::holds_alternative<ResultWire::Admitted>(delivery->result));
    EXPECT_EQ(delivery->handle, handle);

    // Transferred again: the recorded ticket, nothing sent.
    const auto again = transfer_on(session, *p.client, ticket);
    // The session answers from its record, so neither the processor's message count nor the stored
    // ticket may change.
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *sent);
    EXPECT_EQ(session.pending()->sent, *sent);
    EXPECT_EQ(p.processed.size(), handshake + 1);

    // Tickets of other edits are refused before anything is sent.
    ed::EditorSession other = fixture_session();
    struct Row {
        ed::PreparedEditTicket ticket;
        std::string_view text;
    };
    // The first row keeps the session's token but names another edit number, and the second
    // carries the token of the other session. Each gets an error text of its own.
    const Row rows[] = {
        {ed::PreparedEditTicket{ticket.token, ticket.number - 1}, "prepared edit is no longer pending"},
        {prepare_edit(other), "prepared edit belongs to a different editor session"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(error_text(transfer_on(session, *p.client, row.ticket)), row.text);
        // A refusal must come before sending, and it must not disturb the record of the edit that
        // did go out.
        EXPECT_EQ(p.processed.size(), handshake + 1);
        EXPECT_EQ(session.pending()->sent, *sent);
    }
}

}  // namespace
}  // namespace orrin::plugin
