// The editor session's prepared edit handed to the controller's endpoint.
#pragma once

#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/service/editor/session/session.hpp"

namespace orrin::plugin {

// The session's transfer with its request sender bound to `transport`: the
// request payload is written and sent once, and the endpoint's ticket is
// recorded in the session. `handle` comes back with the delivered result.
Result<RequestTicket, EditorSessionError> transfer_prepared_edit(service::editor::EditorSession& session,
                                                                 EditorTransport& transport,
                                                                 const service::editor::PreparedEditTicket& ticket,
                                                                 CompletionHandle handle = {});

}  // namespace orrin::plugin
