/*
 * Carries editor requests and their answers between the controller and its peer over the shared
 * transport. A send returns a ticket; the answer arrives through notify_point, which adopts a
 * document it brings, and is then fetched or abandoned by that ticket. The private_ calls offer
 * the same exchange as raw bytes, with the ticket spread over three words. Without a transport
 * nothing is sent and the calls report failure.
 */
#include "orrin/plugin/controller/services.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"

namespace orrin::plugin::controller {

namespace {

EditorSessionError not_initialized() { return EditorSessionError::message(kNotInitialized); }
EditorSessionError callback_refused(GestureError error) { return EditorSessionError::message(message(error)); }

EditorSessionError admission_refused(synth::SynthesisStorageError error) {
    return EditorSessionError::authoring(
        sound_design::AuthoringError::patch(synth::PatchError::storage(std::move(error))));
}

const std::string& snapshot_payload() {
    // Written once, on first use, and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string payload =
        service::editor::write_request_payload({service::editor::RequestWire::Snapshot{}}).value();
    return payload;
}

const std::string& render_diagnostics_payload() {
    static const std::string payload =
        service::editor::write_render_diagnostics_request(service::editor::diagnostics::Request{}).value();
    return payload;
}

std::optional<RequestTicket> ticket_of(const std::uint64_t* words) noexcept {
    // A zero in any of the three words means no ticket, which is what private_submit leaves behind
    // when it fails after clearing them. The pointer must lead to three words.
    if (words == nullptr || words[0] == 0 || words[1] == 0 || words[2] == 0) return std::nullopt;
    return RequestTicket{words[0], words[1], words[2]};
}

}  // namespace

// Each of the three runs as a host callback: a gesture or request started
// from inside one (the peer answers a connect's Hello at once) is refused.
vst::tresult connect_point(ControllerShared& shared, vst::IConnectionPoint* other) {
    const DepthRaise raised(shared.depth);
    if (other == nullptr) return vst::kInvalidArgument;
    if (!shared.transport) return vst::kResultFalse;
    return shared.transport->connect(other) ? vst::kResultOk : vst::kResultFalse;
}

vst::tresult disconnect_point(ControllerShared& shared, vst::IConnectionPoint* other) {
    const DepthRaise raised(shared.depth);
    if (other == nullptr) return vst::kInvalidArgument;
    if (!shared.transport) return vst::kResultFalse;
    return shared.transport->disconnect(other) ? vst::kResultOk : vst::kResultFalse;
}

vst::tresult notify_point(ControllerShared& shared, vst::IMessage* message) {
    const DepthRaise raised(shared.depth);
    // A message that does not read as an editor message is refused before the transport is looked
    // at.
    if (message == nullptr || !read_editor_message(message)) return vst::kInvalidArgument;
    if (!shared.transport) return vst::kResultFalse;
    // A delivered result stays in the transport until taken; a message the
    // endpoint refuses is the host's bad argument, a document that cannot be
    // adopted is ours.
    const ReceiveOutcome outcome = shared.transport->receive_controller(message);
    if (std::holds_alternative<EditorSessionError>(outcome)) return vst::kInvalidArgument;
    // An outcome that is neither an error nor a delivery is accepted with nothing to adopt.
    if (const auto* delivery = std::get_if<Delivery>(&outcome)) {
        if (!adopt_document(shared, delivery->result)) return vst::kResultFalse;
    }
    return vst::kResultOk;
}

// The form for requests that carry no compiled programs.
Result<RequestTicket, EditorSessionError> send_editor_request(ControllerShared& shared, std::string_view payload) {
    return send_editor_request(shared, payload, {});
}

Result<RequestTicket, EditorSessionError> send_editor_request(
    ControllerShared& shared, std::string_view payload, std::span<const synth::compile::CompiledPatchHandle> prepared) {
    if (!shared.initialized || !shared.transport) return std::unexpected(not_initialized());
    // As a gesture: on the host UI thread, never inside another host callback.
    ORRIN_ASSIGN_OR_RETURN_WITH(const HostCallback callback, HostCallback::enter(shared), callback_refused);
    // The account check, not the install check: the processor checks what it
    // installs for itself.
    for (const synth::compile::CompiledPatchHandle& program : prepared) {
        // All programs are checked before anything is sent, so a single refusal stops the whole
        // request.
        ORRIN_TRY_WITH(synth::compile::check_program_account(*program, shared.budget), admission_refused);
    }
    // The span may lead to a caller's local, so the handles are copied into a shared vector that
    // the transport can hold on to. It stays null when there are no programs.
    CompletionHandle attached;
    if (!prepared.empty())
        attached = std::make_shared<std::vector<synth::compile::CompiledPatchHandle>>(prepared.begin(), prepared.end());
    return shared.transport->send_request(payload, std::move(attached));
}

// Sends an edit the session has prepared, together with the compiled programs it refers to.
// transfer_prepared_edit supplies the request and gets the send function below.
Result<RequestTicket, EditorSessionError> send_prepared_edit(ControllerShared& shared,
                                                             service::editor::EditorSession& session,
                                                             const service::editor::PreparedEditTicket& ticket) {
    ORRIN_ASSIGN_OR_RETURN(const auto candidate, session.prepared_candidate(ticket));
    std::vector<synth::compile::CompiledPatchHandle> prepared;
    // The candidate goes first. An admit with a candidate thus carries two handles: the candidate,
    // then the baseline.
    if (candidate) prepared.push_back(candidate->patch());
    auto send = [&](const service::editor::RequestWire& request) -> Result<RequestTicket, EditorSessionError> {
        // An admit carries its baseline too: the session's current sound until
        // the answer commits the edit.
        if (std::holds_alternative<service::editor::RequestWire::Admit>(request.value))
            prepared.push_back(session.edits().current().patch());
        // Encoding comes before sending, so a request that cannot be encoded never reaches the
        // transport.
        ORRIN_ASSIGN_OR_RETURN(const std::string payload, service::editor::encode_request_payload(request));
        return send_editor_request(shared, payload, prepared);
    };
    return service::editor::transfer_prepared_edit(session, ticket, send);
}

Result<RequestTicket, EditorSessionError> send_snapshot_request(ControllerShared& shared,
                                                                const synth::compile::CompiledPatchHandle& program) {
    // Wraps the caller's single handle as a span of one; the handle is copied before the call
    // returns.
    return send_editor_request(shared, snapshot_payload(), std::span(&program, 1));
}

// Goes straight to the transport, without the HostCallback that send_editor_request enters and
// without programs to check.
Result<RequestTicket, EditorSessionError> send_render_diagnostics_request(ControllerShared& shared) {
    if (!shared.initialized || !shared.transport) return std::unexpected(not_initialized());
    return shared.transport->send_request(render_diagnostics_payload());
}

Result<std::optional<service::editor::CollectedRenderDiagnostics>, EditorSessionError> take_render_diagnostics(
    ControllerShared& shared, const RequestTicket& ticket) {
    if (!shared.initialized || !shared.transport) return std::unexpected(not_initialized());
    ORRIN_ASSIGN_OR_RETURN(const auto bytes, shared.transport->response_bytes(ticket));
    // No bytes yet is not an error: the caller gets an empty optional and can ask again with the
    // same ticket.
    if (!bytes || !*bytes) return std::optional<service::editor::CollectedRenderDiagnostics>();
    // A processor without diagnostics and a refused reply both end the poll
    // as an error: the view shows the diagnostics as unavailable.
    auto reply = service::editor::decode_render_diagnostics_reply(**bytes);
    if (auto* failure = std::get_if<EditorSessionError>(&reply)) return std::unexpected(std::move(*failure));
    if (std::holds_alternative<service::editor::RenderDiagnosticsUnsupported>(reply))
        return std::unexpected(EditorSessionError::unsupported());
    // The other two alternatives were ruled out above, so the get cannot throw.
    return std::optional(std::move(std::get<service::editor::CollectedRenderDiagnostics>(reply)));
}

PollOutcome take_editor_answer(ControllerShared& shared, const RequestTicket& ticket) {
    // The error is one of the alternatives of PollOutcome, so a poller handles it like any other
    // failed answer.
    if (!shared.initialized || !shared.transport) return not_initialized();
    return shared.transport->poll_result(ticket);
}

vst::tresult private_submit(ControllerShared& shared, const std::uint8_t* payload, vst::uint32 length,
                            std::uint64_t* ticket) {
    // Entered before the arguments are looked at: a call at a wrong moment gets kResultFalse and
    // leaves the ticket words untouched.
    const auto callback = HostCallback::enter(shared);
    if (!callback) return vst::kResultFalse;
    if (ticket == nullptr) return vst::kInvalidArgument;
    // Cleared before the remaining checks, so each failure from here on leaves three zeros, which
    // ticket_of does not accept.
    std::memset(ticket, 0, 3 * sizeof(std::uint64_t));
    if (payload == nullptr || length == 0 || length > kPrivatePayloadLimit) return vst::kInvalidArgument;
    if (!shared.transport) return vst::kResultFalse;
    const auto sent = shared.transport->send_request(std::string_view(reinterpret_cast<const char*>(payload), length));
    if (!sent) return vst::kResultFalse;
    // ticket_of reads the words back in this same order, so the two must change together.
    ticket[0] = sent->client_owner;
    ticket[1] = sent->client_connection;
    ticket[2] = sent->number;
    return vst::kResultOk;
}

// Fetches an answer as bytes. A bad ticket gives kInvalidArgument, an answer that is not there yet
// kResultFalse.
vst::tresult private_take(ControllerShared& shared, const std::uint64_t* ticket, std::uint8_t* buffer,
                          vst::uint32 capacity, vst::int32* length) {
    const DepthRaise raised(shared.depth);
    if (length == nullptr) return vst::kInvalidArgument;
    *length = 0;
    const auto taken = ticket_of(ticket);
    if (!taken || capacity > kPrivatePayloadLimit || !shared.transport) return vst::kInvalidArgument;
    const auto bytes = shared.transport->response_bytes(*taken);
    if (!bytes) return vst::kInvalidArgument;
    if (!*bytes) return vst::kResultFalse;
    const std::string& answer = ***bytes;
    // An answer is a frame payload: never longer than the request limit.
    *length = static_cast<vst::int32>(answer.size());
    // The length is stored before this test, so a caller with no buffer or a small one still
    // learns the size: 500 bytes against a capacity of 100 gives kOutOfMemory and a length of 500.
    if (buffer == nullptr || capacity < answer.size()) return vst::kOutOfMemory;
    std::memcpy(buffer, answer.data(), answer.size());
    return vst::kResultOk;
}

// A malformed ticket and one the transport does not accept look the same to the caller:
// kInvalidArgument.
vst::tresult private_abandon(ControllerShared& shared, const std::uint64_t* ticket) {
    const DepthRaise raised(shared.depth);
    const auto taken = ticket_of(ticket);
    if (!taken || !shared.transport) return vst::kInvalidArgument;
    return shared.transport->abandon_request(*taken) ? vst::kResultOk : vst::kInvalidArgument;
}

// The editor's counterpart of private_abandon: it starts from a typed ticket and does not raise
// the depth. False also covers a missing transport.
bool abandon_editor_request(ControllerShared& shared, const RequestTicket& ticket) {
    return shared.transport && shared.transport->abandon_request(ticket);
}

}  // namespace orrin::plugin::controller
