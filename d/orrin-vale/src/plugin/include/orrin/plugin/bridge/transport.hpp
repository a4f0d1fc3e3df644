// The editor transport's two endpoints: the processor's ("server") and the edit
// controller's ("client"). They pair through the host's connection points, then
// the controller sends numbered requests, at most one in flight, and the
// processor answers each once, repeating the same answer for a repeated request.
// Every operation runs on the host UI thread recorded by initialize.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/plugin/bridge/dispatch.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"
#include "orrin/service/editor/wire/frame.hpp"

namespace orrin::plugin {

using service::editor::EditorResult;
using service::editor::EditorSessionError;
using service::editor::Pair;
using service::editor::Peer;
using service::editor::RequestClassification;
using service::editor::RequestTicket;
using service::editor::TransportRole;

inline constexpr std::string_view kRequiresUiThread = "editor transport requires its initialized UI thread";
inline constexpr std::string_view kNotPaired = "editor connection is not paired";
inline constexpr std::string_view kNoMessageFactory = "host message factory unavailable";
inline constexpr std::string_view kNoConnection = "editor connection unavailable";
inline constexpr std::string_view kAdmissionAwaiting = "an editor admission is awaiting its host result";
inline constexpr std::string_view kIdentitiesExhausted = "editor revision identities exhausted";

// One counted reference to a host interface; released when dropped.
template <class I>
class InterfaceRef {
public:
    InterfaceRef() = default;
    // Adds a reference to `p`.
    static InterfaceRef adding(I* p) noexcept {
        if (p != nullptr) vst::add_ref(p);
        return InterfaceRef(p);
    }
    // Takes over a reference the caller holds.
    static InterfaceRef adopting(I* p) noexcept { return InterfaceRef(p); }
    InterfaceRef(const InterfaceRef& other) noexcept : p_(other.p_) {
        if (p_ != nullptr) vst::add_ref(p_);
    }
    InterfaceRef(InterfaceRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    InterfaceRef& operator=(InterfaceRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~InterfaceRef() {
        if (p_ != nullptr) vst::release(p_);
    }
    I* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    explicit InterfaceRef(I* p) noexcept : p_(p) {}
    I* p_ = nullptr;
};

// The process-wide identity counter: owners and connection numbers, from 1;
// 2^64 - 1 is never handed out.
std::atomic<std::uint64_t>& editor_identity_counter() noexcept;
std::optional<std::uint64_t> take_editor_identity() noexcept;

// One transport message through the host: a message made by the host
// application, its id, the envelope as the "payload" binary attribute, handed
// to the peer's connection point. Delivery is not reported.
Status<EditorSessionError> send_editor_message(vst::IHostApplication* host, vst::IConnectionPoint* peer,
                                               std::string_view bytes);
// The envelope text of a transport message; none for another id or a missing
// or empty attribute.
std::optional<std::string_view> read_editor_message(vst::IMessage* message);

using CompletionHandle = std::shared_ptr<void>;

struct PendingRequest {
    RequestClassification classification;
    std::shared_ptr<const std::string> frame;
    Peer client;
    std::uint64_t number = 0;
    std::shared_ptr<const std::string> response;
    CompletionHandle handle;
};

struct ReplayCache {
    std::shared_ptr<const std::string> request;  // the whole envelope text
    std::uint64_t number = 0;
    std::shared_ptr<const std::string> response;
};

struct TransportState {
    std::optional<Peer> remote;
    std::optional<RequestTicket> released;
    std::optional<PendingRequest> pending;
    std::optional<std::thread::id> ui_thread;
    InterfaceRef<vst::IHostApplication> host;
    InterfaceRef<vst::IConnectionPoint> connection_point;
    std::uint64_t owner = 0;
    std::uint64_t connection = 0;
    std::uint64_t highest_remote_connection = 0;
    std::uint64_t next_number = 1;
    std::optional<ReplayCache> replay;
    std::uint64_t last_number = 0;
    bool paired = false;
};

// A delivered result with the handle its request was sent with.
struct Delivery {
    EditorResult result;
    CompletionHandle handle;
};
struct NothingToDeliver {};
using ReceiveOutcome = std::variant<NothingToDeliver, EditorSessionError, Delivery>;

struct StillPending {};
using PollOutcome = std::variant<StillPending, EditorSessionError, EditorResult>;

class EditorTransport {
public:
    // None when the identity counter is exhausted.
    static std::unique_ptr<EditorTransport> create(TransportRole role, std::shared_ptr<void> creator,
                                                   service::editor::HostedObservationCheck check = nullptr);
    EditorTransport(const EditorTransport&) = delete;
    EditorTransport& operator=(const EditorTransport&) = delete;

    TransportRole role() const noexcept { return role_; }

    bool initialize(vst::FUnknown* context);
    bool connect(vst::IConnectionPoint* peer);
    bool disconnect(vst::IConnectionPoint* peer);
    void reset() noexcept;

    Status<EditorSessionError> receive_processor(vst::IMessage* message, EditorRequestHandlers& processor);
    ReceiveOutcome receive_controller(vst::IMessage* message);

    Result<RequestTicket, EditorSessionError> send_request(std::string_view payload, CompletionHandle handle = {});
    Status<EditorSessionError> resend_request(const RequestTicket& ticket);
    bool abandon_request(const RequestTicket& ticket);
    Result<std::optional<std::shared_ptr<const std::string>>, EditorSessionError> response_bytes(
        const RequestTicket& ticket);
    PollOutcome poll_result(const RequestTicket& ticket);

    // Every refusal of connect: the reference it took released and, when
    // `stored`, the connection point and number it stored cleared with it.
    // Public so that its effect can be shown.
    static bool refuse_connect(TransportState& state, InterfaceRef<vst::IConnectionPoint> peer, bool stored);

    // For tests: the state as it is.
    template <class F>
    auto inspect(F&& f) {
        auto guard = state_.lock();
        return std::forward<F>(f)(guard ? &**guard : static_cast<TransportState*>(nullptr));
    }

private:
    struct Outgoing {
        InterfaceRef<vst::IHostApplication> host;
        InterfaceRef<vst::IConnectionPoint> peer;
    };
    using Answer = std::optional<std::pair<Outgoing, std::string>>;

    EditorTransport(TransportRole role, std::shared_ptr<void> creator, std::uint64_t owner,
                    service::editor::HostedObservationCheck check);

    static Result<Outgoing, EditorSessionError> create_message(const TransportState& state);
    Result<Answer, EditorSessionError> reply(TransportState& state, const service::editor::Frame& frame);
    Status<EditorSessionError> check_pairing(const TransportState& state, const Pair& pair) const;
    Status<EditorSessionError> handshake(const service::editor::Frame& frame);

    TransportRole role_;
    std::shared_ptr<void> creator_;
    service::editor::HostedObservationCheck check_;
    PoisonLock<TransportState> state_;
};

}  // namespace orrin::plugin
