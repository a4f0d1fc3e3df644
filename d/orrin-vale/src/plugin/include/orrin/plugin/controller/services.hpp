// The controller's editor services over its transport's client end: a request
// sent to the processor, its answer taken once delivered, or the request
// abandoned. All on the host UI thread the controller was initialized on.
#pragma once

#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/plugin/controller/model.hpp"

namespace orrin::plugin::controller {

inline constexpr std::string_view kNotInitialized = "controller is not initialized";

// The controller's IConnectionPoint: its connection number is the
// transport's.
vst::tresult connect_point(ControllerShared& shared, vst::IConnectionPoint* other);
vst::tresult disconnect_point(ControllerShared& shared, vst::IConnectionPoint* other);
vst::tresult notify_point(ControllerShared& shared, vst::IMessage* message);

Result<RequestTicket, EditorSessionError> send_editor_request(ControllerShared& shared, std::string_view payload);
// The answer once delivered; StillPending before.
PollOutcome take_editor_answer(ControllerShared& shared, const RequestTicket& ticket);
bool abandon_editor_request(ControllerShared& shared, const RequestTicket& ticket);

}  // namespace orrin::plugin::controller
