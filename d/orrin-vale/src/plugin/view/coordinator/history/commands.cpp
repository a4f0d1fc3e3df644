/*
 * Turns one command from the view into the coordinator's single pending edit, and reports the slot
 * counts held beside the current observation. Nothing is sent or applied here: an accepted command
 * is parked in pending and a snapshot is asked for, and the answer to that snapshot is what gets
 * the edit prepared. A refused command leaves pending empty and says why through its error.
 */
#include <utility>

#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/service/editor/session/physical/baseline.hpp"
#include "orrin/sound_design/edit/wiring.hpp"

namespace orrin::plugin::coordinator {

namespace {

// Merges the call operators of several lambdas into one visitor, so std::visit picks the lambda by
// the command's alternative.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

Status<Error> ViewCoordinator::apply_history_command(HistoryCommand action) {
    if (busy()) return std::unexpected(Error(kBusy));
    if (!session) return std::unexpected(Error(kWaitingForDocument));
    // Value commands were made against one session and one sound, and both must still hold.
    // session_number goes up when a session is opened, replaced or reconciled, so a command that
    // carries an older number is refused, as is one without a transaction.
    const auto accepted_here = [&](const std::optional<sound_design::EditTransaction>& transaction,
                                   std::uint64_t number) {
        return number == session_number && transaction && session->edits().accepts(*transaction);
    };
    Result<PendingEdit, Error> made = std::visit(
        Overloaded{
            [&](command::SoundEdits& c) -> Result<PendingEdit, Error> {
                auto edited = sound_design::apply_sound_edit(session->edits().begin(c.label), c.edits);
                if (!edited) {
                    // The counter is part of the view's fingerprint, so a refused edit changes the
                    // fingerprint's input although the session stays the same.
                    ++refresh_counter;
                    return std::unexpected(edited.error().message());
                }
                PendingEdit p = PendingEdit::of(PendingKind::SoundEdit, std::move(c.label));
                p.edit.emplace(std::move(edited).value());
                return p;
            },
            [&](command::PhysicalValues& c) -> Result<PendingEdit, Error> {
                if (!accepted_here(c.transaction, c.session_number)) return std::unexpected(Error(kSoundChanged));
                // A single value is checked against the sound the view shows
                // and, for a global of a binary32 law, narrowed to that width.
                if (c.values.size() == 1) {
                    const auto checked = ed::check_explicit_control(session->edits().current(), c.values.front());
                    if (!checked) return std::unexpected(checked.error().message());
                    c.values.front() = ed::narrow_global_value(c.values.front());
                }
                PendingEdit p = PendingEdit::of(PendingKind::PhysicalValues, std::move(c.label));
                p.controls = std::move(c.values);
                return p;
            },
            [&](command::GlobalValues& c) -> Result<PendingEdit, Error> {
                if (!accepted_here(c.transaction, c.session_number)) return std::unexpected(Error(kSoundChanged));
                PendingEdit p = PendingEdit::of(PendingKind::GlobalValues, std::move(c.label));
                p.globals = c.values;
                p.global_selection = std::move(c.selection);
                return p;
            },
            [&](command::Automation& c) -> Result<PendingEdit, Error> {
                // Automation steps are tied to the document identity instead of a sound
                // transaction.
                if (c.document != session_doc) return std::unexpected(Error(kDocumentChanged));
                PendingEdit p;
                p.kind = c.step == command::AutomationStep::Apply  ? PendingKind::AutomationChoices
                         : c.step == command::AutomationStep::Undo ? PendingKind::UndoAutomation
                                                                   : PendingKind::RedoAutomation;
                p.targets = std::move(c.targets);
                p.policy = c.policy;
                return p;
            },
            [&](command::Undo&) -> Result<PendingEdit, Error> {
                // An undo needs a free revision like a forward edit, so exhaustion is reported
                // before the command takes the pending slot.
                if (!session->edits().next_revision()) return std::unexpected(Error(kIdentitiesExhausted));
                return PendingEdit::of(PendingKind::Undo);
            },
            [&](command::Redo&) -> Result<PendingEdit, Error> {
                if (!session->edits().next_revision()) return std::unexpected(Error(kIdentitiesExhausted));
                return PendingEdit::of(PendingKind::Redo);
            },
            [&](command::Other&) -> Result<PendingEdit, Error> { return std::unexpected(Error(kNotADocumentEdit)); },
        },
        action);
    // A refusal returns here, so neither pending nor needs_snapshot is touched.
    ORRIN_ASSIGN_OR_RETURN(pending, std::move(made));
    needs_snapshot = true;
    return {};
}

std::optional<HostSlotSummary> ViewCoordinator::host_slot_summary() const {
    if (!session || !observation || !slot_summary || reload_requested) return std::nullopt;
    // The counts, the observation and the session must all name the same document. After a
    // transfer that moved session_doc on, the held counts still name the older document, so there
    // is no summary until the next snapshot has been applied.
    if (slot_summary->document != session_doc || slot_summary->document != observation->doc) return std::nullopt;
    return HostSlotSummary{slot_summary->counts,       slot_summary->document,       observation->exposure.size(),
                           observation->private_fence, session->can_undo_exposure(), session->can_redo_exposure()};
}

}  // namespace orrin::plugin::coordinator
