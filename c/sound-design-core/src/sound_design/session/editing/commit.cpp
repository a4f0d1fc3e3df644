/*
 * Runs the editing cycle of a sound. EditSession::begin hands out a transaction stamped with the
 * session's identity, revision and reservations; the transaction's consuming methods compile and
 * wrap a new document into a PreparedEdit; commit accepts that edit only while its stamps still
 * match. Committing, undoing and redoing each move the revision forward, which turns edits opened
 * earlier stale. Where an allocation history is present, programs must also belong to its stream
 * and budget.
 */
#include "orrin/sound_design/session/editing/commit.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"

namespace orrin::sound_design {

namespace {

using Admission = synth::SynthesisStorageError::Admission;

AuthoringError storage_refusal(synth::SynthesisStorageError error) {
    return AuthoringError::patch(PatchError::storage(std::move(error)));
}

AuthoringError admission_refusal(Admission admission) {
    return storage_refusal(synth::SynthesisStorageError(admission));
}

// Each thread has its own count, so sound_compile_count() reports only compiles started on the
// calling thread.
thread_local std::uint64_t compiles = 0;

AuthoringError revisions_exhausted() { return AuthoringError::message("revision identities exhausted"); }

}  // namespace

// A program outside the history's stream gives 3 at once. Otherwise the budget's owner decides,
// told whether the stream lookup succeeded. check_owned accepts 5 alone.
std::uint8_t ownership_status(const CompiledPatch& program, const AllocationHistory& history) noexcept {
    if (!synth::compile::owned_by_stream(program, history.stream)) return 3;
    const bool installed = synth::compile::stream_ownership(program, history.stream).has_value();
    return synth::compile::ownership_status(program, history.owner, installed);
}

std::uint64_t sound_compile_count() noexcept { return compiles; }

Status<AuthoringError> check_owned(const SoundDocument& document,
                                   const std::optional<AllocationHistoryHandle>& history) {
    // Without a history there is no owner to compare with, so the document passes.
    if (!history) return {};
    const std::uint8_t status = ownership_status(*document.patch(), **history);
    if (status == 5) return {};
    return fail(admission_refusal(status == 3 ? Admission::SourcesNotAdmitted : Admission::PatchNotAdmitted));
}

Status<AuthoringError> check_candidate_ownership(const SoundDocument& candidate, const dsp::SynthesisBudget& budget) {
    ORRIN_TRY_WITH(synth::compile::check_program_admission(*candidate.patch(), budget), storage_refusal);
    return {};
}

Status<AuthoringError> check_edit_candidate(const SoundDocument& candidate, const SoundDocument& baseline,
                                            const CompiledPatch& current, const dsp::SynthesisBudget& budget) {
    // Candidate and baseline must share a stream before any budget check runs. After that the
    // baseline, the candidate and the current program must each be admitted by the same budget,
    // and the first refusal is returned.
    if (candidate.patch()->stream != baseline.patch()->stream)
        return fail(admission_refusal(Admission::PatchNotAdmitted));
    ORRIN_TRY(check_candidate_ownership(baseline, budget));
    ORRIN_TRY(check_candidate_ownership(candidate, budget));
    ORRIN_TRY_WITH(synth::compile::check_program_admission(current, budget), storage_refusal);
    return {};
}

Result<CompiledPatchHandle, AuthoringError> compile_against(const synth::Patch& patch, const CompiledPatch* base,
                                                            const std::optional<AllocationHistoryHandle>& history) {
    // Without a history the compile runs with no budget owner and no stream.
    const dsp::SynthesisBudget* owner = history ? &(*history)->owner : nullptr;
    const synth::StreamIdentity stream = history ? (*history)->stream : synth::kNoStream;
    // Counted before the compile, so failed attempts are included.
    ++compiles;
    ORRIN_ASSIGN_OR_RETURN_WITH(auto program, synth::compile::compile_patch(patch, base, owner, stream),
                                AuthoringError::patch);
    return program;
}

Result<CompiledPatchHandle, AuthoringError> compile_sound_patch(const synth::Patch& patch,
                                                                const std::optional<AllocationHistoryHandle>& history) {
    return compile_against(patch, nullptr, history);
}

Result<CompiledPatchHandle, AuthoringError> compile_patch_with_history(const EditTransaction& transaction,
                                                                       const synth::Patch& patch) {
    // This local copy keeps the base program alive while the compile uses a pointer to it.
    const std::optional<SoundDocument> working = transaction.document();
    return compile_against(patch, working ? &*working->patch() : nullptr, transaction.allocation_history());
}

// ---- Stamps ------------------------------------------------------------------

bool EditStamps::same_origin(const EditStamps& other) const noexcept {
    // Compares the session's identity block, the revision and the reservations at opening. The
    // label, merge key and document play no part.
    return identity_token_.same_block(other.identity_token_) && opened_revision_ == other.opened_revision_ &&
           opened_reservations_ == other.opened_reservations_;
}

bool EditStamps::is_current(const EditSession& session) const noexcept { return session.accepts(*this); }

bool EditStamps::same_stamps(const EditStamps& other) const noexcept {
    return same_origin(other) && reservations_ == other.reservations_;
}

// ---- Transactions --------------------------------------------------------------

Result<PreparedEdit, AuthoringError> EditTransaction::set_document(SoundDocument document) && {
    // Ownership is checked before anything changes. If the new document has the same digest as the
    // working one, the document is dropped, and commit then returns false without adding an undo
    // step.
    ORRIN_TRY(check_owned(document, allocation_history_));
    // An open transaction always holds its working document.
    if (document.digest() != document_->digest())
        document_ = std::move(document);
    else
        document_.reset();
    // The prepared edit needs no history of its own, because commit checks ownership against the
    // session's.
    allocation_history_.reset();
    return PreparedEdit(std::move(*this));
}

Result<PreparedEdit, AuthoringError> EditTransaction::replace_patch(const synth::Patch& patch) && {
    return std::move(*this).replace_sound(&patch, std::nullopt);
}

Result<PreparedEdit, AuthoringError> EditTransaction::replace_sound(const synth::Patch* patch,
                                                                    std::optional<fx::EffectDocument> effects) && {
    // An open transaction always holds its working document.
    CompiledPatchHandle program = document_->patch();
    // A null patch keeps the current program and skips the compile, so an edit of the effects
    // alone costs no compilation.
    if (patch != nullptr) {
        ORRIN_ASSIGN_OR_RETURN(program, compile_patch_with_history(*this, *patch));
    }
    // Without new effects the working document's are copied, so replacing a patch leaves them as
    // they were.
    fx::EffectDocument output = effects ? std::move(*effects) : *document_->effects();
    ORRIN_ASSIGN_OR_RETURN(SoundDocument document, document_digest(std::move(program), std::move(output)));
    return std::move(*this).set_document(std::move(document));
}

Result<PreparedEdit, AuthoringError> EditTransaction::replace_with_patch(const synth::Patch& patch) && {
    // Unlike replace_patch, this passes on the program alone, so the working document's effects
    // are not handed to the new document.
    ORRIN_ASSIGN_OR_RETURN(CompiledPatchHandle program, compile_patch_with_history(*this, patch));
    return std::move(*this).replace_with_compiled(std::move(program));
}

Result<PreparedEdit, AuthoringError> EditTransaction::replace_with_compiled(CompiledPatchHandle program) && {
    ORRIN_ASSIGN_OR_RETURN(SoundDocument document, document_digest_of(std::move(program)));
    return std::move(*this).set_document(std::move(document));
}

Result<EditTransaction, AuthoringError> EditTransaction::follow_up(const PreparedEdit& committed) const {
    // The committed edit must come from the same opening as this transaction, or the stamps worked
    // out below would not describe the session after the commit.
    if (!same_origin(committed)) return fail(AuthoringError::stale());
    EditTransaction next = *this;
    // Repeats what commit does to the session's reservations, merging the edit's and absorbing its
    // document. The new stamps can then match in accepts() without asking the session.
    IdentityReservations working = committed.reservations_;
    if (committed.document_) working.absorb(*committed.document_);
    IdentityReservations stamped = opened_reservations_;
    stamped.merge(working);
    next.reservations_ = stamped;
    next.opened_reservations_ = stamped;
    // Only an edit with a document moves the revision. One opened at revision 7 continues at 8,
    // while after an edit without a change it stays at 7 and keeps this transaction's document.
    if (committed.document_) {
        if (opened_revision_ == EditSession::kRevisionExhausted) return fail(revisions_exhausted());
        next.document_ = committed.document_;
        next.opened_revision_ = opened_revision_ + 1;
    }
    return next;
}

// ---- Session ---------------------------------------------------------------------

EditSession::EditSession(SoundDocument document, std::uint64_t depth, std::uint64_t budget,
                         IdentityReservations reservations, std::optional<AllocationHistoryHandle> history)
    : history_depth_(depth),
      history_budget_(budget),
      current_(document),
      saved_(std::move(document)),
      identity_token_(new_identity_token()),
      reservations_(reservations),
      allocation_history_(std::move(history)) {
    // The opening document's own identities join the reservations here, so transactions begun
    // later already carry them. Current and saved start out as the same document, so a new session
    // is at its savepoint.
    reservations_.absorb(current_);
}

Result<EditSession, AuthoringError> EditSession::open(const synth::Patch& patch, std::uint64_t history_depth,
                                                      std::uint64_t history_budget, IdentityReservations reservations,
                                                      std::optional<AllocationHistoryHandle> history) {
    ORRIN_ASSIGN_OR_RETURN(CompiledPatchHandle program, compile_sound_patch(patch, history));
    return open_compiled(std::move(program), history_depth, history_budget, reservations, std::move(history));
}

Result<EditSession, AuthoringError> EditSession::open_compiled(CompiledPatchHandle program, std::uint64_t history_depth,
                                                               std::uint64_t history_budget,
                                                               IdentityReservations reservations,
                                                               std::optional<AllocationHistoryHandle> history) {
    if (history) {
        // The program must already belong to the history's stream. The storage error is passed on
        // as it came, without being reduced to an admission code.
        if (auto owned = synth::compile::stream_ownership(*program, (*history)->stream); !owned) {
            return fail(AuthoringError::patch(PatchError::storage(std::move(owned).error())));
        }
    }
    ORRIN_ASSIGN_OR_RETURN(SoundDocument document, document_digest_of(std::move(program)));
    return EditSession(std::move(document), history_depth, history_budget, reservations, std::move(history));
}

Result<EditSession, AuthoringError> EditSession::open_with_history(SoundDocument document, std::uint64_t history_depth,
                                                                   std::uint64_t history_budget,
                                                                   IdentityReservations reservations,
                                                                   std::optional<AllocationHistoryHandle> history) {
    // A document with its effects is taken as it is here, so the fuller check_owned test replaces
    // the stream lookup of open_compiled.
    ORRIN_TRY(check_owned(document, history));
    return EditSession(std::move(document), history_depth, history_budget, reservations, std::move(history));
}

// g++ 12 at -O3 reads the handle inside the empty optional it moves (a false
// maybe-uninitialized report inside libstdc++'s optional).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
EditSession EditSession::from_document(SoundDocument document, std::uint64_t history_depth,
                                       std::uint64_t history_budget) {
    return EditSession(std::move(document), history_depth, history_budget, IdentityReservations::fresh(), std::nullopt);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Result<EditSession, AuthoringError> EditSession::from_patch(const synth::Patch& patch, std::uint64_t history_depth,
                                                            std::uint64_t history_budget) {
    return open(patch, history_depth, history_budget, IdentityReservations::fresh(), std::nullopt);
}

// Copies the session's present state and changes nothing in it, so several transactions can be
// open at once. The first to commit a change makes the others stale.
EditTransaction EditSession::begin(std::string_view label, std::optional<std::uint64_t> merge_key) const {
    return EditTransaction(
        EditStamps(merge_key, std::string(label), current_, identity_token_, reservations_, revision_),
        allocation_history_);
}

bool EditSession::accepts(const EditStamps& edit) const noexcept {
    // Reservations are compared as well as the revision, because commit can merge new ones without
    // moving the revision.
    return edit.identity_token_.same_block(identity_token_) && edit.opened_revision_ == revision_ &&
           edit.opened_reservations_ == reservations_;
}

Result<std::uint64_t, AuthoringError> EditSession::next_revision() const {
    if (revision_ == kRevisionExhausted) return fail(revisions_exhausted());
    return revision_ + 1;
}

Result<bool, AuthoringError> EditSession::commit_preflight(const PreparedEdit& edit) const {
    // Staleness comes first. An edit without a document then returns false before the revision
    // test, so it still succeeds when revisions are exhausted.
    if (!accepts(edit)) return fail(AuthoringError::stale());
    if (!edit.document_) return false;
    ORRIN_TRY(check_owned(*edit.document_, allocation_history_));
    if (revision_ == kRevisionExhausted) return fail(revisions_exhausted());
    return true;
}

Result<bool, AuthoringError> EditSession::commit(PreparedEdit edit) {
    // Nothing in the session changes until the preflight has passed, so a refused edit leaves
    // history, document and reservations alone.
    ORRIN_ASSIGN_OR_RETURN(const bool has_document, commit_preflight(edit));
    // Merged even when the edit has no document, so identities handed out during the edit stay
    // reserved.
    reservations_.merge(edit.reservations_);
    if (!has_document) return false;
    check(revision_ != kRevisionExhausted, "commit preflight rejects revision exhaustion");
    SoundDocument next = std::move(*edit.document_);
    reservations_.absorb(next);

    // Read before the clear below. An edit made after an undo must start its own entry and not
    // merge into an older one.
    const bool redo_was_empty = redo_history_.empty();
    redo_history_.clear();
    // The key must be present, since two edits without keys would otherwise compare equal. With
    // key 5, an edit from A to B and then one from B to C leave a single entry from A to C, and
    // one undo returns to A.
    const bool merges = edit.merge_key_ && redo_was_empty && !undo_history_.empty() &&
                        undo_history_.newest().merge_key == edit.merge_key_;
    if (merges) {
        undo_history_.newest().replace_after(next);
    } else {
        // current_ must still be the old document here, because it becomes the entry's before
        // state. That is why it is replaced only further down.
        undo_history_.push(HistoryEntry(edit.merge_key_, std::move(edit.label_), current_, next));
    }
    // Runs after the new or merged entry is in place, so that entry counts towards the depth and
    // budget.
    trim_history(undo_history_, redo_history_, history_depth_, history_budget_);

    current_ = std::move(next);
    ++revision_;
    return true;
}

// Compared by digest, so undoing back to the saved content counts as being at the savepoint again.
bool EditSession::is_at_savepoint() const noexcept { return current_.digest() == saved_.digest(); }

std::optional<IdentityToken> EditSession::newest_undo_key() const {
    if (undo_history_.empty()) return std::nullopt;
    return undo_history_.newest().entry_token;
}

std::optional<IdentityToken> EditSession::newest_redo_key() const {
    if (redo_history_.empty()) return std::nullopt;
    // The back of the redo list is the entry undone last, and so the one redo() takes next.
    return redo_history_.back().entry_token;
}

void EditSession::mark_saved() {
    saved_ = current_;
    // The newest entry may end in the document just saved, and merging a later edit into it would
    // overwrite that state.
    if (!undo_history_.empty()) undo_history_.newest().seal();
}

bool EditSession::undo() {
    // Returns false with nothing changed, both when there is no step to undo and when no revision
    // is left.
    if (revision_ == kRevisionExhausted || undo_history_.empty()) return false;
    HistoryEntry entry = undo_history_.pop_newest();
    current_ = entry.before;
    // The whole entry moves to the redo list, so its after state is there for redo().
    redo_history_.push_back(std::move(entry));
    if (!undo_history_.empty()) undo_history_.newest().seal();
    // The revision goes up and never back, so a transaction opened before the undo is refused even
    // if the same document returns later.
    ++revision_;
    return true;
}

bool EditSession::redo() {
    if (revision_ == kRevisionExhausted || redo_history_.empty()) return false;
    HistoryEntry entry = std::move(redo_history_.back());
    redo_history_.pop_back();
    current_ = entry.after;
    // Sealed before it goes back on the undo list, just as undo() seals the entry it uncovers.
    entry.seal();
    undo_history_.push(std::move(entry));
    ++revision_;
    return true;
}

// Shows the document that undo() would restore, without moving history or the revision. It does
// not test for exhausted revisions, so undo() can still return false.
std::optional<SoundDocument> EditSession::undo_entry() const {
    if (undo_history_.empty()) return std::nullopt;
    return undo_history_.newest().before;
}

std::optional<SoundDocument> EditSession::redo_entry() const {
    if (redo_history_.empty()) return std::nullopt;
    // The after state of the entry that redo() would take next.
    return redo_history_.back().after;
}

}  // namespace orrin::sound_design
