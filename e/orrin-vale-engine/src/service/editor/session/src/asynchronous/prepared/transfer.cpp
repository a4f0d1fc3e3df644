// The hand-over of the prepared edit to the transport.
#include "orrin/service/editor/session/session.hpp"

namespace orrin::service::editor {

Result<PreparedEdit*, EditorSessionError> EditorSession::take_prepared_edit(const PreparedEditTicket& ticket) {
    if (ticket.token != token_)
        return std::unexpected(EditorSessionError::message("prepared edit belongs to a different editor session"));
    if (!pending_ || pending_->number != ticket.number)
        return std::unexpected(EditorSessionError::message("prepared edit is no longer pending"));
    return &*pending_;
}

Result<std::optional<RequestIdentity>, EditorSessionError> EditorSession::sent_request(
    const PreparedEditTicket& ticket) {
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit * edit, take_prepared_edit(ticket));
    return edit->sent;
}

Result<std::optional<sound_design::SoundDocument>, EditorSessionError> EditorSession::prepared_candidate(
    const PreparedEditTicket& ticket) {
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit * edit, take_prepared_edit(ticket));
    return edit->candidate;
}

}  // namespace orrin::service::editor

namespace orrin::service::editor {

Result<RequestIdentity, EditorSessionError> send_prepared_edit(EditorSession& session, const PreparedEditTicket& ticket,
                                                               RequestSender send) {
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit * edit, session.take_prepared_edit(ticket));
    if (edit->sent) return *edit->sent;
    ORRIN_ASSIGN_OR_RETURN(auto identity, send(edit->request));
    edit->sent = identity;
    return identity;
}

}  // namespace orrin::service::editor
