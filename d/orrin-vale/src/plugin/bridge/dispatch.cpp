/*
 * Turns one editor request payload into one framed response, calling the processor's handlers on
 * the way. Render diagnostics and observations are recognised first and have their own paths; the
 * rest is classified, decoded against the current state and passed to the handler for its type. A
 * handler's error is encoded as a failure response with the same pair and number, so the asker
 * gets an answer either way. An error is returned to the caller only when the response itself
 * cannot be built.
 */
#include "orrin/plugin/bridge/dispatch.hpp"

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

namespace orrin::plugin {

using service::editor::EditorFailure;
using service::editor::EditorResult;
using service::editor::EditorSessionError;
using service::editor::RequestKind;

namespace {

// The wire form is resolved against the prepared history, so the result depends on which state was
// prepared as well as on the wire bytes.
Result<sound_design::SoundDocument, EditorSessionError> sound_of(const service::editor::SoundWire& wire,
                                                                 const PreparedCurrentState& prepared) {
    return wire.into_sound(prepared.history);
}

// Picks the handler from the request's type at compile time. The handlers return different value
// types, and `as_result` brings them to one `EditorResult`.
Result<EditorResult, EditorSessionError> run_handler(const ProcessorRequest& request,
                                                     EditorRequestHandlers& processor) {
    // Takes the outcome by value so that its content can be moved into the result; an error passes
    // through unchanged.
    const auto as_result = [](auto outcome) -> Result<EditorResult, EditorSessionError> {
        ORRIN_ASSIGN_OR_RETURN(auto value, std::move(outcome));
        return EditorResult{std::move(value)};
    };
    // A type without a branch of its own reaches the last `else` and is refused. Observations
    // belong there, since `dispatch_editor_request` answers them before this point. A new request
    // type that gets no branch still compiles, and is refused at run time.
    return std::visit(
        [&]<typename T>(const T& r) -> Result<EditorResult, EditorSessionError> {
            if constexpr (std::is_same_v<T, RequestWire::Snapshot>)
                return as_result(processor.handle_state_snapshot_request());
            else if constexpr (std::is_same_v<T, RequestWire::SnapshotFenced>)
                return as_result(processor.handle_fenced_snapshot_request());
            else if constexpr (std::is_same_v<T, RequestWire::Status>)
                return as_result(processor.handle_status_request());
            else if constexpr (std::is_same_v<T, ProcessorAdmit>)
                return as_result(processor.handle_admit_request(r));
            else if constexpr (std::is_same_v<T, ProcessorImport>)
                return as_result(processor.handle_import_request(r));
            else if constexpr (std::is_same_v<T, RequestWire::Reserve>)
                return as_result(processor.handle_reserve_request(r));
            else if constexpr (std::is_same_v<T, RequestWire::UnboundControls>)
                return as_result(processor.handle_unbound_controls_request(r));
            else if constexpr (std::is_same_v<T, RequestWire::UnboundControlsFenced>)
                return as_result(processor.handle_fenced_unbound_controls_request(r));
            else
                return std::unexpected(EditorSessionError::message(kObservationNeedsColdOwner));
        },
        request);
}

// Steps 3 and 4: an ordinary request from classification to its handler's result.
Result<EditorResult, EditorSessionError> ordinary_result(std::string_view payload, EditorRequestHandlers& processor) {
    ORRIN_ASSIGN_OR_RETURN(const auto classified, service::editor::classify_request(payload));
    // Stays empty when there is no decoding context; `decode_processor_request` then falls back to
    // a default state.
    std::optional<PreparedCurrentState> prepared;
    if (classified.kind == RequestKind::Admit) {
        // The revision first: a stale admit is answered before its candidate is read.
        ORRIN_ASSIGN_OR_RETURN(const auto current, processor.read_authoring_snapshot());
        // Both parts must match. With owner 3 and number 7 expected, a current state of owner 3
        // and number 8 is stale, and so is number 7 under another owner.
        if (current.owner != classified.expected_owner || current.number != classified.expected_number)
            return std::unexpected(EditorSessionError::stale_host());
        // The full snapshot is asked for only once the revision matches, and a failure here ends
        // the request before decoding.
        ORRIN_ASSIGN_OR_RETURN(prepared, processor.handle_snapshot_request());
    } else {
        // An import's candidate is read against it; other requests ignore it.
        prepared = processor.decoding_context();
    }
    ORRIN_ASSIGN_OR_RETURN(const auto request, decode_processor_request(payload, prepared));
    return run_handler(request, processor);
}

// Embeds a finished result payload in a response. The pair and number are those of the request,
// which is how the receiver matches the answer to it.
Result<std::string, EditorSessionError> response_frame(const service::editor::Pair& pair, std::uint64_t number,
                                                       std::string_view result_payload) {
    ORRIN_ASSIGN_OR_RETURN(auto embedded, service::editor::embed_payload(result_payload));
    return service::editor::encode_frame(service::editor::Response{pair, number, std::move(embedded)});
}

// A result that cannot be encoded is answered like a handler error, so the client gets a failure
// response for it too.
Result<std::string, EditorSessionError> result_frame(const service::editor::Pair& pair, std::uint64_t number,
                                                     const Result<EditorResult, EditorSessionError>& outcome,
                                                     service::editor::HostedObservationCheck check) {
    if (!outcome) return failure_response(pair, number, outcome.error());
    auto bytes = service::editor::encode_result_payload(*outcome, check);
    if (!bytes) return failure_response(pair, number, bytes.error());
    return response_frame(pair, number, *bytes);
}

}  // namespace

Result<ProcessorRequest, EditorSessionError> decode_processor_request(
    std::string_view payload, const std::optional<PreparedCurrentState>& prepared) {
    // Observations have a decoder of their own, so they are tried before the general envelope is
    // read.
    if (auto observation = service::editor::decode_signals_request(payload))
        return ProcessorRequest{std::move(*observation)};
    ORRIN_ASSIGN_OR_RETURN(auto envelope, service::editor::read_request_payload(payload));
    // `against` is a reference, so this default state has to be a named local that lives until the
    // visit is over.
    const PreparedCurrentState none;
    const PreparedCurrentState& against = prepared ? *prepared : none;
    // The visit takes the request by mutable reference, so its allocations and bindings are moved
    // out of the envelope, which is not used again.
    return std::visit(
        [&]<typename T>(T& r) -> Result<ProcessorRequest, EditorSessionError> {
            if constexpr (std::is_same_v<T, RequestWire::Admit>) {
                // Baseline and candidate are read against the same prepared state. The first that
                // fails ends the decoding.
                ORRIN_ASSIGN_OR_RETURN(auto baseline, sound_of(r.baseline, against));
                ORRIN_ASSIGN_OR_RETURN(auto candidate, sound_of(r.candidate, against));
                return ProcessorRequest{ProcessorAdmit{r.expected, std::move(baseline), std::move(candidate),
                                                       std::move(r.allocations), std::move(r.bindings)}};
            } else if constexpr (std::is_same_v<T, RequestWire::Import>) {
                ORRIN_ASSIGN_OR_RETURN(auto candidate, sound_of(r.candidate, against));
                return ProcessorRequest{
                    ProcessorImport{r.expected, std::move(candidate), std::move(r.allocations), std::move(r.bindings)}};
            } else {
                return ProcessorRequest{std::move(r)};
            }
        },
        envelope.request.value);
}

// Classifies the error and encodes it as an ordinary result payload, with no observation check.
// Should that encoding fail as well, the error goes to the caller, as there is nothing left to
// send.
Result<std::string, EditorSessionError> failure_response(const service::editor::Pair& pair, std::uint64_t number,
                                                         const EditorSessionError& error) {
    ORRIN_ASSIGN_OR_RETURN(const auto bytes,
                           service::editor::encode_result_payload(
                               service::editor::failure_of(service::editor::classify_failure(error)), nullptr));
    return response_frame(pair, number, bytes);
}

Result<std::string, EditorSessionError> dispatch_editor_request(const service::editor::Pair& pair, std::uint64_t number,
                                                                std::string_view payload,
                                                                EditorRequestHandlers& processor) {
    // Diagnostics come first because their snapshot has its own encoder and never becomes an
    // `EditorResult`.
    if (service::editor::is_render_diagnostics_request(payload)) {
        auto snapshot = processor.handle_render_diagnostics_request();
        if (!snapshot) return failure_response(pair, number, snapshot.error());
        auto bytes = service::editor::encode_render_diagnostics(*snapshot);
        if (!bytes) return failure_response(pair, number, bytes.error());
        return response_frame(pair, number, *bytes);
    }
    // An observation skips classification and the decoding context, and goes from its decoder
    // directly to its handler.
    if (auto observation = service::editor::decode_signals_request(payload)) {
        auto snapshot = processor.handle_observation_request(*observation);
        if (!snapshot) return failure_response(pair, number, snapshot.error());
        return result_frame(pair, number, EditorResult{std::move(*snapshot)}, processor.observation_check());
    }
    // The handler runs while the arguments are evaluated, so its success or error is settled
    // before any framing starts.
    return result_frame(pair, number, ordinary_result(payload, processor), processor.observation_check());
}

}  // namespace orrin::plugin
