/*
 * Turns each refusal code of a control revision into one fixed sentence for display or logging.
 * The text depends on the code alone, so two refusals with the same code read the same, whichever
 * check raised them.
 */
#include "orrin/synth/project/output/buffered/control_error.hpp"

namespace orrin::synth {

std::string ControlRevisionError::message() const {
    switch (code_) {
        case Budget: return "control revision exceeds its preparation or command-density budget";
        case Origin: return "control revision does not retain exact original source/graph owners";
        case NonControlEvent:
            return "control revision changes a note, expression, transport or other non-control event";
        case MusicalTimeRows: return "preserve-time continuation requires unchanged MusicalTime rows";
        case UnavailableControl: return "control revision references an unavailable control or generation";
        case StaleRevision: return "control revision belongs to another replay or an older revision";
        case IncompleteBoundary: return "control revision requires a complete successful source boundary before EOF";
        case NotAccepting: return "the saved source no longer accepts control revisions";
        case InFlight: return "the previous control request must be reclaimed first";
        case OtherStream: return "control request or plan belongs to another saved source stream";
        case IdsExhausted: return "control request identifiers are exhausted";
        case BlockSize: return "control preparation must reserve the actual source block size";
        case MissingReceipt:
            return "source claimed this request without completing an owner receipt; application is unknown";
    }
    // Every case above returns, so this line is reached only when code_ matches none of them. With
    // no default label in the switch, a compiler that checks enum switches can still warn when a
    // new code has no text.
    return "unknown control revision error";
}

}  // namespace orrin::synth
