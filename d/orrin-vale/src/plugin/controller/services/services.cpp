#include "orrin/plugin/controller/services.hpp"

namespace orrin::plugin::controller {

namespace {

EditorSessionError not_initialized() { return EditorSessionError::message(kNotInitialized); }

}  // namespace

vst::tresult connect_point(ControllerShared& shared, vst::IConnectionPoint* other) {
    if (other == nullptr) return vst::kInvalidArgument;
    if (!shared.transport) return vst::kResultFalse;
    return shared.transport->connect(other) ? vst::kResultOk : vst::kResultFalse;
}

vst::tresult disconnect_point(ControllerShared& shared, vst::IConnectionPoint* other) {
    if (other == nullptr) return vst::kInvalidArgument;
    if (!shared.transport) return vst::kResultFalse;
    return shared.transport->disconnect(other) ? vst::kResultOk : vst::kResultFalse;
}

vst::tresult notify_point(ControllerShared& shared, vst::IMessage* message) {
    if (message == nullptr || !read_editor_message(message)) return vst::kInvalidArgument;
    if (!shared.transport) return vst::kResultFalse;
    // A delivered result stays in the transport until taken.
    const ReceiveOutcome outcome = shared.transport->receive_controller(message);
    return std::holds_alternative<EditorSessionError>(outcome) ? vst::kResultFalse : vst::kResultOk;
}

Result<RequestTicket, EditorSessionError> send_editor_request(ControllerShared& shared, std::string_view payload) {
    if (!shared.initialized || !shared.transport) return std::unexpected(not_initialized());
    return shared.transport->send_request(payload);
}

PollOutcome take_editor_answer(ControllerShared& shared, const RequestTicket& ticket) {
    if (!shared.initialized || !shared.transport) return not_initialized();
    return shared.transport->poll_result(ticket);
}

bool abandon_editor_request(ControllerShared& shared, const RequestTicket& ticket) {
    return shared.transport && shared.transport->abandon_request(ticket);
}

}  // namespace orrin::plugin::controller
