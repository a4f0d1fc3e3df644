/*
 * Carries framed editor messages between the two halves of a plug-in over the host's connection
 * points. `initialize` binds the thread and host, `connect` stores the peer and sends a Hello, and
 * a handshake of Paired frames must finish before requests pass. The client keeps one pending
 * request, and the server keeps its latest request and response so that a repeat gets the same
 * bytes. State sits behind one lock, and messages are sent after it is released because `notify`
 * can re-enter the transport.
 */
#include "orrin/plugin/bridge/transport.hpp"

#include <cstring>
#include <limits>

#include "orrin/service/editor/wire/diagnostics/wire.hpp"

namespace orrin::plugin {

using service::editor::Frame;
using service::editor::Hello;
using service::editor::Paired;
using service::editor::RequestKind;
using service::editor::Response;

namespace {

// The largest value is a stop mark and is never handed out or sent, so the counters cannot wrap
// round to a used number.
constexpr std::uint64_t kExhausted = std::numeric_limits<std::uint64_t>::max();
// A payload of exactly 65,536 bytes still counts as small; one byte more needs a kind that allows
// large replies.
constexpr std::size_t kSmallReplyMaxBytes = 65'536;

// Owners and connections draw from this one process-wide counter. It starts at 1, which leaves 0
// free to mean no connection.
std::atomic<std::uint64_t> g_editor_identity{1};

EditorSessionError transport_invalid() { return EditorSessionError::invalid_payload(); }

template <class T = void>
Result<T, EditorSessionError> transport_refusal(std::string_view text) {
    return std::unexpected(EditorSessionError::message(text));
}

// Owner, connection and number must all agree, so a ticket from before a reconnect does not match
// even if its number does.
bool ticket_matches(const PendingRequest& pending, const RequestTicket& ticket) noexcept {
    return RequestTicket{pending.client.owner, pending.client.connection, pending.number} == ticket;
}

// Only kinds 5 to 11 (the snapshot, status and edit requests) carry a large reply.
bool allows_large_reply(RequestKind kind) noexcept {
    // The test relies on the numeric order of the enumerators: a kind added between these two
    // would be allowed large replies as well.
    const auto k = static_cast<std::uint8_t>(kind);
    return k >= static_cast<std::uint8_t>(RequestKind::Snapshot) &&
           k <= static_cast<std::uint8_t>(RequestKind::UnboundControlsFenced);
}

}  // namespace

std::atomic<std::uint64_t>& editor_identity_counter() noexcept { return g_editor_identity; }

// Takes the next identity without a lock. A failed exchange reloads `value`, so the exhaustion
// test runs again on each attempt. Relaxed order is enough because only uniqueness matters and no
// other data is published through the counter.
std::optional<std::uint64_t> take_editor_identity() noexcept {
    std::uint64_t value = g_editor_identity.load(std::memory_order_relaxed);
    do {
        if (value == kExhausted) return std::nullopt;
    } while (!g_editor_identity.compare_exchange_weak(value, value + 1, std::memory_order_relaxed));
    return value;
}

// Builds a host message, puts the bytes in as one binary attribute and passes it to the peer. Call
// it without the transport lock, since the peer can answer before `notify` returns.
Status<EditorSessionError> send_editor_message(vst::IHostApplication* host, vst::IConnectionPoint* peer,
                                               std::string_view bytes) {
    if (host == nullptr) return transport_refusal(kNoMessageFactory);
    if (peer == nullptr) return transport_refusal(kNoConnection);
    // The attribute's size is 32 bits wide, so longer data is refused here instead of being cut by
    // the cast below.
    if (bytes.size() > std::numeric_limits<vst::uint32>::max()) return std::unexpected(transport_invalid());
    // The same id serves as class and interface, copied into local arrays of the type the host
    // call takes.
    vst::TUID cid;
    vst::TUID iid;
    std::memcpy(cid, vst::iid::IMessage.bytes.data(), sizeof cid);
    std::memcpy(iid, vst::iid::IMessage.bytes.data(), sizeof iid);
    void* made = nullptr;
    if (host->vtbl->createInstance(host, cid, iid, &made) != vst::kResultOk || made == nullptr)
        return transport_refusal(kNoMessageFactory);
    // Adopting takes over the reference the host returned without adding one, so each return below
    // releases the message.
    const auto message = InterfaceRef<vst::IMessage>::adopting(static_cast<vst::IMessage*>(made));
    message.get()->vtbl->setMessageID(message.get(), service::editor::kEditorMessageId.data());
    vst::IAttributeList* list = message.get()->vtbl->getAttributes(message.get());
    if (list == nullptr) return transport_refusal(kNoMessageFactory);
    if (list->vtbl->setBinary(list, service::editor::kEditorMessageAttribute.data(), bytes.data(),
                              static_cast<vst::uint32>(bytes.size())) != vst::kResultOk)
        return transport_refusal(kNoMessageFactory);
    // The outcome of `notify` is not examined: success here means the message was handed over, not
    // that the peer accepted it.
    peer->vtbl->notify(peer, message.get());
    return {};
}

// Gives nothing for a foreign message or an empty attribute. The returned view points into the
// message's own data, so bytes needed after the call must be copied.
std::optional<std::string_view> read_editor_message(vst::IMessage* message) {
    if (message == nullptr) return std::nullopt;
    const char* id = message->vtbl->getMessageID(message);
    if (id == nullptr || std::string_view(id) != service::editor::kEditorMessageId) return std::nullopt;
    vst::IAttributeList* list = message->vtbl->getAttributes(message);
    if (list == nullptr) return std::nullopt;
    const void* data = nullptr;
    vst::uint32 size = 0;
    if (list->vtbl->getBinary(list, service::editor::kEditorMessageAttribute.data(), &data, &size) != vst::kResultOk ||
        data == nullptr || size == 0)
        return std::nullopt;
    return std::string_view(static_cast<const char*>(data), size);
}

EditorTransport::EditorTransport(TransportRole role, std::shared_ptr<void> creator, std::uint64_t owner,
                                 service::editor::HostedObservationCheck check)
    : role_(role), creator_(std::move(creator)), check_(check), state_("editor transport lock") {
    if (auto guard = state_.lock()) (*guard)->owner = owner;
}

// Gives null when the identities have run out. Otherwise the transport keeps its owner number for
// life, through disconnects and resets.
std::unique_ptr<EditorTransport> EditorTransport::create(TransportRole role, std::shared_ptr<void> creator,
                                                         service::editor::HostedObservationCheck check) {
    const auto owner = take_editor_identity();
    if (!owner) return nullptr;
    return std::unique_ptr<EditorTransport>(new EditorTransport(role, std::move(creator), *owner, check));
}

namespace {

// The lock (poisoned: the payload refusal), then the thread rule.
using StateGuard = PoisonLock<TransportState>::Guard;

// Entry check for nearly all state access. An unset thread never equals the current one, so calls
// before `initialize` or after `reset` are refused as well.
Result<StateGuard, EditorSessionError> lock_on_ui_thread(PoisonLock<TransportState>& lock) {
    auto guard = lock.lock();
    if (!guard) return std::unexpected(transport_invalid());
    if ((*guard)->ui_thread != std::this_thread::get_id()) return transport_refusal<StateGuard>(kRequiresUiThread);
    return std::move(*guard);
}

}  // namespace

// Binds the transport to the calling thread and to the host's application interface. A second call
// fails until `reset` clears the thread.
bool EditorTransport::initialize(vst::FUnknown* context) {
    if (context == nullptr) return false;
    void* obj = nullptr;
    // The query returns a counted reference, which the next line adopts.
    if (vst::query(context, vst::iid::IHostApplication, &obj) != vst::kResultOk || obj == nullptr) return false;
    auto host = InterfaceRef<vst::IHostApplication>::adopting(static_cast<vst::IHostApplication*>(obj));
    InterfaceRef<vst::IHostApplication> earlier;  // released after the lock
    auto guard = state_.lock();
    if (!guard || (*guard)->ui_thread) return false;
    (*guard)->ui_thread = std::this_thread::get_id();
    earlier = std::exchange((*guard)->host, std::move(host));
    return true;
}

// Undoes a connect that cannot go on. It returns false in all cases, so `connect` can pass the
// value straight on.
bool EditorTransport::refuse_connect(TransportState& state, InterfaceRef<vst::IConnectionPoint> peer, bool stored) {
    if (stored) {
        // The reference taken is the one the state holds: nothing it no longer
        // references may stay behind.
        peer = std::move(state.connection_point);
        state.connection = 0;
    }
    return false;
}

bool EditorTransport::connect(vst::IConnectionPoint* peer) {
    if (peer == nullptr) return false;
    // The peer is referenced before the lock is taken, and a successful connect moves that
    // reference into the state.
    auto taken = InterfaceRef<vst::IConnectionPoint>::adding(peer);
    std::string hello;
    Outgoing out;
    {
        auto guard = lock_on_ui_thread(state_);
        if (!guard) return false;
        TransportState& s = **guard;
        // One peer at a time: a second connect is refused and the existing connection stays as it
        // was.
        if (s.connection_point || !s.host) return refuse_connect(s, std::move(taken), false);
        // Each connect gets a fresh number, so pairs and tickets from an earlier connection no
        // longer match.
        const auto connection = take_editor_identity();
        if (!connection) return refuse_connect(s, std::move(taken), false);
        s.connection = *connection;
        s.last_number = 0;
        s.released.reset();
        s.connection_point = std::move(taken);
        auto made = create_message(s);
        if (!made) return refuse_connect(s, InterfaceRef<vst::IConnectionPoint>{}, true);
        out = std::move(*made);
        // If the Hello cannot be encoded the string stays empty and nothing is sent, yet the
        // connection stands.
        if (auto bytes = service::editor::encode_frame(Hello{Peer{s.owner, s.connection}, role_})) hello = *bytes;
    }
    if (!hello.empty()) (void)send_editor_message(out.host.get(), out.peer.get(), hello);
    return true;
}

// Ends the connection only for the peer that is stored. The locals come before the guard and are
// destroyed after it, so the peer, the completion handle and the replay are released outside the
// lock.
bool EditorTransport::disconnect(vst::IConnectionPoint* peer) {
    InterfaceRef<vst::IConnectionPoint> dropped;
    std::optional<PendingRequest> pending;
    std::optional<ReplayCache> replay;
    auto guard = lock_on_ui_thread(state_);
    if (!guard) return false;
    TransportState& s = **guard;
    if (!s.connection_point || s.connection_point.get() != peer) return false;
    s.connection = 0;
    s.remote.reset();
    s.paired = false;
    // Only the count of received requests starts over. `next_number` and
    // `highest_remote_connection` are kept, so sent numbers go on rising and an old remote
    // connection stays refused.
    s.last_number = 0;
    s.released.reset();
    dropped = std::move(s.connection_point);
    pending = std::exchange(s.pending, std::nullopt);
    replay = std::exchange(s.replay, std::nullopt);
    return true;
}

// Works from any thread and through a poisoned lock, so teardown cannot be refused. Clearing the
// thread lets a later `initialize` bind a different one.
void EditorTransport::reset() noexcept {
    InterfaceRef<vst::IHostApplication> host;
    InterfaceRef<vst::IConnectionPoint> dropped;
    std::optional<PendingRequest> pending;
    auto guard = state_.lock_clearing_poison();
    TransportState& s = *guard;
    s.ui_thread.reset();
    host = std::move(s.host);
    dropped = std::move(s.connection_point);
    s.connection = 0;
    s.remote.reset();
    s.paired = false;
    s.last_number = 0;
    s.released.reset();
    pending = std::exchange(s.pending, std::nullopt);
    s.replay.reset();
}

// Copies the host and peer references; no message is made yet. The copies keep both alive for a
// send after the lock is released, even if a disconnect comes in between.
Result<EditorTransport::Outgoing, EditorSessionError> EditorTransport::create_message(const TransportState& state) {
    if (!state.host) return transport_refusal<Outgoing>(kNoMessageFactory);
    if (!state.connection_point) return transport_refusal<Outgoing>(kNoConnection);
    return Outgoing{state.host, state.connection_point};
}

// Accepts a pair only if this side's half is its current identity and the other half is the stored
// remote. A server {3, 5} paired with client {4, 6} refuses the old pair once a reconnect has made
// it {3, 7}.
Status<EditorSessionError> EditorTransport::check_pairing(const TransportState& state, const Pair& pair) const {
    if (!state.paired || !state.connection_point) return transport_refusal(kNotPaired);
    if (!state.remote) return std::unexpected(transport_invalid());
    const Peer self{state.owner, state.connection};
    const bool server = role_ == TransportRole::Server;
    const Peer& mine = server ? pair.server : pair.client;
    const Peer& theirs = server ? pair.client : pair.server;
    if (mine != self || theirs != *state.remote) return std::unexpected(transport_invalid());
    return {};
}

// Advances the handshake and returns the frame to send, if any. Say A's Hello reaches B: B stores
// A and sends Paired; A becomes paired and sends it back; B becomes paired and sends it once more;
// A is already paired and stays silent, which ends the exchange.
Result<EditorTransport::Answer, EditorSessionError> EditorTransport::reply(TransportState& s, const Frame& frame) {
    const Peer self{s.owner, s.connection};
    const bool server = role_ == TransportRole::Server;
    Pair answer;
    if (const auto* hello = std::get_if<Hello>(&frame)) {
        // Two ends with the same role cannot pair, and a transport does not pair with itself.
        if (hello->role == role_ || hello->peer.owner == s.owner) return std::unexpected(transport_invalid());
        // A Hello that arrives before this side has connected is dropped without an answer or a
        // stored remote.
        if (!s.connection_point) return Answer{};
        if (!(s.remote && *s.remote == hello->peer)) {
            // A new remote must have a higher connection number than any seen so far. After 6, a
            // late Hello from 5 is refused and one from 8 is accepted.
            if (s.paired || hello->peer.connection <= s.highest_remote_connection)
                return std::unexpected(transport_invalid());
        }
        s.remote = hello->peer;
        s.highest_remote_connection = std::max(s.highest_remote_connection, hello->peer.connection);
        // The client comes first in a pair, so both ends build the same value. A Hello only
        // records the remote; `paired` waits for a Paired frame.
        answer = server ? Pair{hello->peer, self} : Pair{self, hello->peer};
    } else {
        const auto& pair = std::get<Paired>(frame).pair;
        const Peer& mine = server ? pair.server : pair.client;
        const Peer& theirs = server ? pair.client : pair.server;
        if (mine != self || !s.connection_point) return std::unexpected(transport_invalid());
        if (s.remote && *s.remote == theirs) {
            s.highest_remote_connection = std::max(s.highest_remote_connection, theirs.connection);
            if (s.paired) return Answer{};
        } else {
            if (s.paired || theirs.connection <= s.highest_remote_connection)
                return std::unexpected(transport_invalid());
            s.remote = theirs;
            s.highest_remote_connection = theirs.connection;
        }
        s.paired = true;
        answer = pair;
    }
    ORRIN_ASSIGN_OR_RETURN(auto out, create_message(s));
    auto bytes = service::editor::encode_frame(Paired{answer});
    // A frame that cannot be encoded is not sent, but the state reached so far is kept.
    if (!bytes) return Answer{};
    return Answer{std::pair{std::move(out), std::move(*bytes)}};
}

// The answer leaves after the inner block has released the lock, because the peer's own answer can
// arrive during the send.
Status<EditorSessionError> EditorTransport::handshake(const Frame& frame) {
    Answer answer;
    {
        ORRIN_ASSIGN_OR_RETURN(auto guard, lock_on_ui_thread(state_));
        ORRIN_ASSIGN_OR_RETURN(answer, reply(*guard, frame));
    }
    if (answer) (void)send_editor_message(answer->first.host.get(), answer->first.peer.get(), answer->second);
    return {};
}

// Takes handshake frames and responses. Decoding and copying come before the lock, and a response
// must then pass all the checks below before it is stored.
ReceiveOutcome EditorTransport::receive_controller(vst::IMessage* message) {
    const auto bytes = read_editor_message(message);
    if (!bytes) return transport_invalid();
    auto frame = service::editor::decode_frame(*bytes);
    if (!frame) return std::move(frame.error());
    if (std::holds_alternative<Hello>(*frame) || std::holds_alternative<Paired>(*frame)) {
        if (auto done = handshake(*frame); !done) return std::move(done.error());
        return NothingToDeliver{};
    }
    const auto* response = std::get_if<Response>(&*frame);
    if (response == nullptr) return transport_invalid();

    const std::string_view payload = response->payload;
    const bool diagnostics = static_cast<bool>(service::editor::decode_render_diagnostics(payload));
    std::optional<EditorResult> result;
    if (!diagnostics) {
        auto decoded = service::editor::decode_observation_reply(payload, check_);
        if (!decoded) return std::move(decoded.error());
        result = std::move(*decoded);
    }
    auto shared = std::make_shared<const std::string>(payload);
    CompletionHandle handle;
    {
        auto guard = lock_on_ui_thread(state_);
        if (!guard) return std::move(guard.error());
        TransportState& s = **guard;
        if (auto paired = check_pairing(s, response->pair); !paired) return std::move(paired.error());
        const RequestTicket ticket{response->pair.client.owner, response->pair.client.connection, response->number};
        // A late reply to an abandoned request is ignored quietly; without this test it would be
        // reported as invalid.
        if (s.released == ticket) return NothingToDeliver{};
        if (!s.pending || !ticket_matches(*s.pending, ticket)) return transport_invalid();
        const RequestKind kind = s.pending->classification.kind;
        if (payload.size() > kSmallReplyMaxBytes && !allows_large_reply(kind)) return transport_invalid();
        // The reply must fit the kind that was asked for, so a valid payload that answers another
        // question is refused.
        const bool answers =
            diagnostics ? kind == RequestKind::RenderDiagnostics
                        : service::editor::response_answers_request(s.pending->classification, *result, check_);
        if (!answers) return transport_invalid();
        // The first response stands: an identical repeat is ignored, and a different one is an
        // error.
        if (s.pending->response) {
            if (*s.pending->response == payload) return NothingToDeliver{};
            return transport_invalid();
        }
        // The bytes stay for polling, while the handle is moved out, so a request is delivered
        // once at most.
        s.pending->response = std::move(shared);
        handle = std::move(s.pending->handle);
    }
    // Failures and diagnostics are not delivered; their bytes can still be fetched with the
    // ticket.
    if (result && !std::holds_alternative<service::editor::EditorFailure>(*result))
        return Delivery{std::move(*result), std::move(handle)};
    return NothingToDeliver{};
}

// Handles a request in three locked steps: look for a repeat, register the request, store the
// response. The handler runs between them with the lock free, so each step checks the pairing
// anew.
Status<EditorSessionError> EditorTransport::receive_processor(vst::IMessage* message,
                                                              EditorRequestHandlers& processor) {
    const auto bytes = read_editor_message(message);
    if (!bytes) return std::unexpected(transport_invalid());
    ORRIN_ASSIGN_OR_RETURN(const auto frame, service::editor::decode_frame(*bytes));
    if (std::holds_alternative<Hello>(frame) || std::holds_alternative<Paired>(frame)) return handshake(frame);
    const auto* request = std::get_if<service::editor::Request>(&frame);
    if (request == nullptr || role_ == TransportRole::Client) return std::unexpected(transport_invalid());
    const std::uint64_t number = request->number;

    {
        Outgoing out;
        std::shared_ptr<const std::string> again;
        {
            ORRIN_ASSIGN_OR_RETURN(auto guard, lock_on_ui_thread(state_));
            TransportState& s = *guard;
            ORRIN_TRY(check_pairing(s, request->pair));
            // With request 4 answered and kept, the same bytes under 4 get the stored response,
            // other bytes under 4 are refused, 3 is refused and 5 goes on. While 4 is unanswered,
            // 5 is refused too.
            if (s.replay && s.replay->number == number) {
                if (*s.replay->request != *bytes) return std::unexpected(transport_invalid());
                ORRIN_ASSIGN_OR_RETURN(out, create_message(s));
                again = s.replay->response;
            } else if (s.replay && !s.replay->response) {
                return std::unexpected(transport_invalid());
            } else if (number <= s.last_number) {
                return std::unexpected(transport_invalid());
            } else {
                out = {};
            }
            // A set peer marks a repeat. Without a response the first copy is still being handled,
            // so the repeat ends here and the handler does not run twice.
            if (out.peer && !again) return {};
        }
        if (again) {
            (void)send_editor_message(out.host.get(), out.peer.get(), *again);
            return {};
        }
    }

    // The frame is copied because the view ends with the message. The copy's address also
    // identifies this very attempt in the checks further down.
    auto received = std::make_shared<const std::string>(*bytes);
    {
        ORRIN_ASSIGN_OR_RETURN(auto guard, lock_on_ui_thread(state_));
        TransportState& s = *guard;
        ORRIN_TRY(check_pairing(s, request->pair));
        // Tested again because the lock was free since the first look, and another request may
        // have been registered.
        if (number <= s.last_number) return std::unexpected(transport_invalid());
        s.last_number = number;
        // The null response marks the request as in progress.
        s.replay = ReplayCache{received, number, nullptr};
    }
    // Unless answered, the entry goes, so that the request can be sent again.
    bool answered = false;
    // Runs on each exit below. Later locks live in inner blocks, so they are released before this
    // destructor takes its own; comparing the shared pointer keeps it from dropping a newer entry.
    struct ReplayGuard {
        PoisonLock<TransportState>& lock;
        const std::shared_ptr<const std::string>& request;
        const bool& answered;
        ~ReplayGuard() {
            if (answered) return;
            auto guard = lock.lock();
            if (!guard) return;
            auto& replay = (*guard)->replay;
            if (replay && replay->request == request && !replay->response) replay.reset();
        }
    } replay_guard{state_, received, answered};

    // An error left over from dispatch gets one more try as a failure response; if that fails too,
    // nothing is sent.
    auto response = dispatch_editor_request(request->pair, number, request->payload, processor);
    if (!response) {
        ORRIN_ASSIGN_OR_RETURN(response, failure_response(request->pair, number, response.error()));
    }
    auto shared = std::make_shared<const std::string>(std::move(*response));
    Outgoing out;
    {
        ORRIN_ASSIGN_OR_RETURN(auto guard, lock_on_ui_thread(state_));
        TransportState& s = *guard;
        // The handler may have taken long enough for a disconnect or a new pairing, and the
        // response is then not sent.
        ORRIN_TRY(check_pairing(s, request->pair));
        if (!s.replay || s.replay->number != number || s.replay->request != received)
            return std::unexpected(transport_invalid());
        // Stored before sending, so a repeat can be answered from the cache even if this send gets
        // lost.
        s.replay->response = shared;
        answered = true;
        ORRIN_ASSIGN_OR_RETURN(out, create_message(s));
    }
    (void)send_editor_message(out.host.get(), out.peer.get(), *shared);
    return {};
}

// Sends one request from the client side and returns the ticket that the other calls need. An
// unanswered request blocks the next; an answered one is replaced, and its ticket stops working.
Result<RequestTicket, EditorSessionError> EditorTransport::send_request(std::string_view payload,
                                                                        CompletionHandle handle) {
    if (role_ == TransportRole::Server) return std::unexpected(transport_invalid());
    RequestClassification classification;
    if (service::editor::is_render_diagnostics_request(payload)) {
        classification.kind = RequestKind::RenderDiagnostics;
    } else {
        ORRIN_ASSIGN_OR_RETURN(classification, service::editor::classify_request(payload));
    }
    std::optional<PendingRequest> replaced;
    Outgoing out;
    std::shared_ptr<const std::string> frame;
    RequestTicket ticket;
    {
        ORRIN_ASSIGN_OR_RETURN(auto guard, lock_on_ui_thread(state_));
        TransportState& s = *guard;
        if (s.pending && !s.pending->response) return transport_refusal<RequestTicket>(kAdmissionAwaiting);
        if (!s.paired || !s.connection_point) return transport_refusal<RequestTicket>(kNotPaired);
        if (!s.remote) return std::unexpected(transport_invalid());
        const std::uint64_t number = s.next_number;
        if (number == kExhausted) return transport_refusal<RequestTicket>(kIdentitiesExhausted);
        ORRIN_ASSIGN_OR_RETURN(auto embedded, service::editor::embed_payload(payload));
        const Peer self{s.owner, s.connection};
        ORRIN_ASSIGN_OR_RETURN(auto bytes, service::editor::encode_frame(service::editor::Request{
                                               Pair{self, *s.remote}, number, std::move(embedded)}));
        ORRIN_ASSIGN_OR_RETURN(out, create_message(s));
        // The number is used up only once the frame and its addressees are ready, so a failed
        // attempt leaves no gap.
        s.next_number = number + 1;
        frame = std::make_shared<const std::string>(std::move(bytes));
        // The request is pending before it is sent, since the answer can arrive during the send.
        // The old entry moves to `replaced` and is destroyed outside the lock.
        replaced = std::exchange(
            s.pending, PendingRequest{std::move(classification), frame, self, number, nullptr, std::move(handle)});
        ticket = RequestTicket{self.owner, self.connection, number};
    }
    (void)send_editor_message(out.host.get(), out.peer.get(), *frame);
    return ticket;
}

// Sends the stored frame again with its old number and bytes, which the server needs to recognise
// a repeat. Once an answer is in, it succeeds without sending.
Status<EditorSessionError> EditorTransport::resend_request(const RequestTicket& ticket) {
    Outgoing out;
    std::shared_ptr<const std::string> frame;
    {
        ORRIN_ASSIGN_OR_RETURN(auto guard, lock_on_ui_thread(state_));
        TransportState& s = *guard;
        if (!s.pending || !ticket_matches(*s.pending, ticket)) return std::unexpected(transport_invalid());
        if (s.pending->response) return {};
        ORRIN_ASSIGN_OR_RETURN(out, create_message(s));
        frame = s.pending->frame;
    }
    (void)send_editor_message(out.host.get(), out.peer.get(), *frame);
    return {};
}

// Gives up a read-only request so that the next can be sent. Other kinds stay pending, because
// forgetting one would lose the answer that tells whether it took effect.
bool EditorTransport::abandon_request(const RequestTicket& ticket) {
    std::optional<PendingRequest> dropped;
    auto guard = lock_on_ui_thread(state_);
    if (!guard) return false;
    TransportState& s = **guard;
    if (!s.pending || !ticket_matches(*s.pending, ticket) ||
        !service::editor::is_read_only_kind(s.pending->classification.kind))
        return false;
    // Only the latest abandoned ticket is remembered, for `receive_controller` to recognise its
    // late reply.
    s.released = ticket;
    dropped = std::exchange(s.pending, std::nullopt);
    return true;
}

// An error means the ticket is not the pending one, and an empty optional means no answer yet. The
// bytes are shared, so they outlive a later replacement of the request.
Result<std::optional<std::shared_ptr<const std::string>>, EditorSessionError> EditorTransport::response_bytes(
    const RequestTicket& ticket) {
    ORRIN_ASSIGN_OR_RETURN(auto guard, lock_on_ui_thread(state_));
    const TransportState& s = *guard;
    if (!s.pending || !ticket_matches(*s.pending, ticket)) return std::unexpected(transport_invalid());
    if (!s.pending->response) return std::optional<std::shared_ptr<const std::string>>{};
    return std::optional{s.pending->response};
}

// Decodes the stored bytes afresh on each call and removes nothing, so polling can be repeated
// until another request takes the place.
PollOutcome EditorTransport::poll_result(const RequestTicket& ticket) {
    auto bytes = response_bytes(ticket);
    if (!bytes) return std::move(bytes.error());
    if (!*bytes) return StillPending{};
    auto decoded = service::editor::decode_observation_reply(***bytes, check_);
    if (!decoded) return std::move(decoded.error());
    return std::move(*decoded);
}

}  // namespace orrin::plugin
