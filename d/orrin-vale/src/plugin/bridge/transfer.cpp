/*
 * Hands a prepared edit to the editor session along with a callback that encodes the request and
 * sends it over the transport.
 */
#include "orrin/plugin/bridge/transfer.hpp"

namespace orrin::plugin {

Result<RequestTicket, EditorSessionError> transfer_prepared_edit(service::editor::EditorSession& session,
                                                                 EditorTransport& transport,
                                                                 const service::editor::PreparedEditTicket& ticket,
                                                                 CompletionHandle handle) {
    // The callback moves the completion handle out, so it can send one request at most; a failed
    // encoding leaves the handle untouched.
    auto send = [&](const service::editor::RequestWire& request) -> Result<RequestTicket, EditorSessionError> {
        ORRIN_ASSIGN_OR_RETURN(const std::string payload, service::editor::encode_request_payload(request));
        return transport.send_request(payload, std::move(handle));
    };
    return service::editor::transfer_prepared_edit(session, ticket, send);
}

}  // namespace orrin::plugin
