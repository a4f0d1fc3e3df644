// The prepare operations that change the sound or only the saved allocation
// history: edit transactions, imports, and undo and redo steps.
#include <limits>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth_host/state/history.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace orrin::service::editor {

namespace {

Result<SoundWire, EditorSessionError> sound_wire(const sound_design::SoundDocument& sound) {
    return SoundWire::from_sound(sound);
}

// The identities below each reservation counter; counters start above the
// first free identity.
synth_host::AllocationHistory reserved_history(const sound_design::IdentityReservations& reservations) {
    // A field left unset here means that nothing has been reserved for that kind of identity.
    synth_host::AllocationHistory history;
    // Turns a next-free counter into the highest identity already taken: 5 gives 4, while 0 and 1
    // give nothing, because no identity lies below the first. The 64-bit counter is clamped to the
    // 32-bit maximum before the cast, so a huge value saturates instead of wrapping round to a
    // small identity.
    const auto below = [](std::uint64_t next) -> std::optional<std::uint32_t> {
        if (next <= 1) return std::nullopt;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(next - 1, std::numeric_limits<std::uint32_t>::max()));
    };
    history.maximum_node = below(reservations.node);
    history.maximum_effect = below(reservations.effect);
    history.maximum_sample = below(reservations.sample);
    history.maximum_wavetable = below(reservations.wavetable);
    history.maximum_spectrum = below(reservations.spectrum);
    // Macros count as reserved only once the counter has passed the legacy macro count. At or
    // below that count the field stays unset, so a sound with no further macros asks for no macro
    // history.
    if (reservations.macro > sound_design::kLegacyMacroCount) history.maximum_macro = below(reservations.macro);
    return history;
}

// True when the bindings ask for no change of their own. ReplaceWithPolicy is never empty in this
// sense, even with no targets, because it still replaces the bindings and sets a policy.
bool binds_nothing(const BindingsWire& bindings) {
    return bindings.mode == BindingsWire::Mode::AutomaticNewTargets ||
           (bindings.mode == BindingsWire::Mode::Explicit && bindings.targets.empty());
}

BindingsWire policy_bindings(std::vector<synth_host::HostTarget> targets, synth_host::NewTargetPolicy policy) {
    return BindingsWire{BindingsWire::Mode::ReplaceWithPolicy, std::move(targets), policy};
}

}  // namespace

// Computes the allocation history that must hold once this sound is in place. It builds a
// throwaway state from the patch and any custom effects, infers the identities they use, and
// merges that into the shared history, so identities used earlier stay recorded even if this sound
// no longer has them.
Result<synth_host::AllocationHistory, EditorSessionError> EditorSession::transaction_history(
    const sound_design::SoundDocument& sound) const {
    State implied;
    implied.patch = sound.patch()->document;
    // Effects are copied only when the sound has custom ones. Otherwise the field stays empty, so
    // the inference sees no effect document.
    if (sound.custom_effects()) implied.output_effects = *sound.effects();
    return merged_history(shared_history_, synth_host::infer_allocation_history(implied));
}

// Guards each prepare operation against a caller acting on an outdated view. The document shown
// must be the same as the session's current one, otherwise the result is a stale host error. The
// state is then prepared afresh from the shown snapshot, with the current compiled program offered
// for reuse.
Result<HostDocument, EditorSessionError> EditorSession::check_host_document(const HostDocument& shown) const {
    if (!shown.same_document(document_)) return std::unexpected(EditorSessionError::stale_host());
    return prepare_document(HostSnapshot{shown.state(), shown.session, shown.authoring, shown.status},
                            &document_.prepared.program.get(), budget_);
}

// Dry run of the replacement: the document is built from the prepared state, the candidate sound
// and the bindings, then thrown away, and only a failure is reported. This lets a prepare method
// refuse an impossible binding change before it registers a request.
Status<EditorSessionError> EditorSession::preflight_replacement(const HostDocument& prepared,
                                                                const sound_design::SoundDocument& candidate,
                                                                const BindingsWire& bindings) const {
    auto current = synth_host::prepare_host_state(prepared.state(), &prepared.prepared.program.get(), budget_);
    ORRIN_TRY_WITH(current, EditorSessionError::host);
    auto built = synth_host::ReplacementDocument::build(*current, candidate.patch(), *candidate.effects(),
                                                        binding_selection(bindings));
    ORRIN_TRY_WITH(built, EditorSessionError::host);
    return {};
}

// Turns an edit transaction into one pending request. A changed sound becomes an Admit request
// with baseline and candidate; a transaction that changes only reservations becomes a Reserve
// request. The edit history is not altered here: the transaction travels in the CommitStep, and
// accept_result commits it once the answer has passed its checks.
Result<PreparedEditTicket, EditorSessionError> EditorSession::prepare_transaction(
    const HostDocument& shown, sound_design::PreparedEdit transaction, const BindingsWire& bindings) {
    // Only one prepared edit may be outstanding, so a second prepare fails until the first is
    // resolved.
    if (pending_) return std::unexpected(EditorSessionError::admission_pending());
    auto changes = edits_.commit_preflight(transaction);
    ORRIN_TRY_WITH(changes, EditorSessionError::authoring);
    ORRIN_ASSIGN_OR_RETURN(auto prepared, check_host_document(shown));
    const RevisionDto expected = RevisionDto::from(document_.authoring);
    // The preflight yields two things: an error if the transaction cannot be committed, and
    // otherwise whether it changes the sound.
    if (*changes) {
        auto sound = transaction.document();
        if (!sound) return std::unexpected(EditorSessionError::message("missing prepared sound"));
        ORRIN_TRY(preflight_replacement(prepared, *sound, bindings));
        ORRIN_ASSIGN_OR_RETURN(auto allocations, transaction_history(*sound));
        // The sound shows only the identities it uses. Reservations may reach further, for
        // identities handed out during the edit but absent from the result, so both are merged
        // into the request.
        ORRIN_ASSIGN_OR_RETURN(allocations,
                               merged_history(std::move(allocations), reserved_history(transaction.reservations())));
        ORRIN_ASSIGN_OR_RETURN(auto baseline, sound_wire(edits_.current()));
        ORRIN_ASSIGN_OR_RETURN(auto candidate, sound_wire(*sound));
        RequestWire request{
            RequestWire::Admit{expected, std::move(baseline), std::move(candidate), std::move(allocations), bindings}};
        // The transaction is moved last, after its document and reservations have been read.
        return register_prepared_edit(std::move(prepared), std::move(request), std::move(sound),
                                      CommitStep{std::move(transaction)});
    }
    // A reservation carries no bindings, so a request to change them is refused here instead of
    // being dropped silently.
    if (!binds_nothing(bindings))
        return std::unexpected(EditorSessionError::message("binding edits require a sound admission"));
    ORRIN_ASSIGN_OR_RETURN(auto allocations,
                           merged_history(shared_history_, reserved_history(transaction.reservations())));
    RequestWire request{RequestWire::Reserve{expected, std::move(allocations)}};
    // With no candidate sound stored, accept_result takes the reservation path and looks only at
    // the history.
    return register_prepared_edit(std::move(prepared), std::move(request), std::nullopt,
                                  CommitStep{std::move(transaction)});
}

// Prepares a sound that also replaces the set of exposed targets and the policy for new ones.
// Unlike prepare_transaction it requires a changed sound and sends an Import request without a
// baseline. It also records the bindings on both sides of the import, so that a later undo or redo
// can restore them together with the sound.
Result<PreparedEditTicket, EditorSessionError> EditorSession::prepare_import(
    const HostDocument& shown, sound_design::PreparedEdit transaction, std::vector<synth_host::HostTarget> exposed,
    synth_host::NewTargetPolicy policy) {
    if (pending_) return std::unexpected(EditorSessionError::admission_pending());
    auto changes = edits_.commit_preflight(transaction);
    ORRIN_TRY_WITH(changes, EditorSessionError::authoring);
    if (!*changes) return std::unexpected(EditorSessionError::message("sound import requires a changed sound"));
    auto sound = transaction.document();
    if (!sound) return std::unexpected(EditorSessionError::message("missing imported sound"));
    ORRIN_ASSIGN_OR_RETURN(auto prepared, check_host_document(shown));
    // The targets are copied here because the same list is moved into the record further down.
    BindingsWire bindings = policy_bindings(exposed, policy);
    ORRIN_TRY(preflight_replacement(prepared, *sound, bindings));
    ExposureRecord record;
    // Empty slots are skipped, so the record holds a dense list in slot order and does not keep
    // the slot numbers.
    for (const auto& bound : document_.state().bindings)
        if (bound) record.before_targets.push_back(*bound);
    record.before_policy = document_.state().new_target_policy;
    record.after_targets = std::move(exposed);
    record.after_policy = policy;
    ORRIN_ASSIGN_OR_RETURN(auto allocations, transaction_history(*sound));
    ORRIN_ASSIGN_OR_RETURN(auto candidate, sound_wire(*sound));
    RequestWire request{RequestWire::Import{RevisionDto::from(document_.authoring), std::move(candidate),
                                            std::move(allocations), std::move(bindings)}};
    return register_prepared_edit(std::move(prepared), std::move(request), std::move(sound),
                                  CommitWithExposureStep{std::move(transaction), std::move(record)});
}

Result<std::optional<PreparedEditTicket>, EditorSessionError> EditorSession::prepare_undo(
    const HostDocument& shown, const BindingsWire& bindings) {
    return prepare_history_step(shown, bindings, true);
}

Result<std::optional<PreparedEditTicket>, EditorSessionError> EditorSession::prepare_redo(
    const HostDocument& shown, const BindingsWire& bindings) {
    return prepare_history_step(shown, bindings, false);
}

// Shared body of undo and redo. It sends the neighbouring history entry as the candidate sound and
// stores an UndoStep or RedoStep, which moves the edit history only after the answer is accepted.
// An entry with an exposure record goes out as an Import that restores its bindings; any other
// goes out as an Admit with the caller's bindings.
Result<std::optional<PreparedEditTicket>, EditorSessionError> EditorSession::prepare_history_step(
    const HostDocument& shown, const BindingsWire& bindings, bool undo) {
    if (pending_) return std::unexpected(EditorSessionError::admission_pending());
    auto entry = undo ? edits_.undo_entry() : edits_.redo_entry();
    // Nothing to undo or redo is a normal outcome, reported as an empty optional and not as an
    // error.
    if (!entry) return std::optional<PreparedEditTicket>();
    // A revision counter at its maximum has no following number for the step, so it is refused
    // before anything is prepared.
    if (edits_.revision() == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(EditorSessionError::revisions_exhausted());
    ORRIN_ASSIGN_OR_RETURN(auto prepared, check_host_document(shown));
    // The key identifies the history entry itself, while the entry above is the sound to return
    // to. Records are matched by the identity of the token, so two entries with equal sounds are
    // not confused.
    const auto key = undo ? edits_.newest_undo_key() : edits_.newest_redo_key();
    const KeyedExposureRecord* keyed = nullptr;
    for (const auto& r : exposure_records_)
        if (key && r.entry.same_block(*key)) keyed = &r;
    const RevisionDto expected = RevisionDto::from(document_.authoring);
    ORRIN_ASSIGN_OR_RETURN(auto candidate, sound_wire(*entry));
    LocalStep step = undo ? LocalStep(UndoStep{}) : LocalStep(RedoStep{});
    // Without a record the step is an ordinary sound change. The shared history is sent as it
    // stands, with nothing inferred from the entry.
    if (!keyed) {
        ORRIN_TRY(preflight_replacement(prepared, *entry, bindings));
        ORRIN_ASSIGN_OR_RETURN(auto baseline, sound_wire(edits_.current()));
        RequestWire request{
            RequestWire::Admit{expected, std::move(baseline), std::move(candidate), shared_history_, bindings}};
        ORRIN_ASSIGN_OR_RETURN(auto ticket, register_prepared_edit(std::move(prepared), std::move(request),
                                                                   std::move(entry), std::move(step)));
        return std::optional(std::move(ticket));
    }
    // The caller's bindings are ignored for a recorded entry. Undoing an import that went from
    // targets A and B to target C asks for A and B with the old policy; redoing it asks for C with
    // the new one.
    BindingsWire side = undo ? policy_bindings(keyed->record.before_targets, keyed->record.before_policy)
                             : policy_bindings(keyed->record.after_targets, keyed->record.after_policy);
    ORRIN_TRY(preflight_replacement(prepared, *entry, side));
    RequestWire request{RequestWire::Import{expected, std::move(candidate), shared_history_, std::move(side)}};
    ORRIN_ASSIGN_OR_RETURN(auto ticket, register_prepared_edit(std::move(prepared), std::move(request),
                                                               std::move(entry), std::move(step)));
    return std::optional(std::move(ticket));
}

}  // namespace orrin::service::editor
