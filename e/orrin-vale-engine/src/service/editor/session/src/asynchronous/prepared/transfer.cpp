// The hand-over of the prepared edit to the transport.
#include "orrin/base/assert.hpp"
#include "orrin/service/editor/session/session.hpp"

namespace orrin::service::editor {

Result<PreparedEdit*, EditorSessionError> EditorSession::take_prepared_edit(const PreparedEditTicket& ticket) {
    if (ticket.token != token_)
        return std::unexpected(EditorSessionError::message("prepared edit belongs to a different editor session"));
    if (!pending_ || pending_->number != ticket.number)
        return std::unexpected(EditorSessionError::message("prepared edit is no longer pending"));
    return &*pending_;
}

Result<std::optional<sound_design::SoundDocument>, EditorSessionError> EditorSession::prepared_candidate(
    const PreparedEditTicket& ticket) {
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit * edit, take_prepared_edit(ticket));
    return edit->candidate;
}

}  // namespace orrin::service::editor

namespace orrin::service::editor {

Result<RequestTicket, EditorSessionError> transfer_prepared_edit(EditorSession& session,
                                                                 const PreparedEditTicket& ticket, RequestSender send) {
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit * edit, session.take_prepared_edit(ticket));
    if (edit->sent) return *edit->sent;
    ORRIN_ASSIGN_OR_RETURN(const RequestTicket sent, send(edit->request));
    // The sender runs outside the session: take the slot again rather than
    // trusting the pointer taken before it.
    auto retained = session.take_prepared_edit(ticket);
    check(retained.has_value(), "matching retained edit");
    (*retained)->sent = sent;
    return sent;
}

}  // namespace orrin::service::editor
