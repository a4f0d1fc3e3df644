// The edit session: the one road by which a sound changes. `begin` opens a
// transaction on a copy of the current sound, the caller turns it into a
// prepared edit, and `commit` makes that current, recording the change for
// undo. Transactions carry the session's stamps (identity token, revision,
// reservations) from when they were opened; once any other commit, undo or
// redo has happened they are stale and refused.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/sound_design/session/editing/history.hpp"
#include "orrin/sound_design/session/editing/reservations.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

// Where a session's compiled patches must live: the account their storage is
// charged to and the engine stream they are admitted to. Compared by identity.
struct AllocationHistory {
    dsp::SynthesisBudget owner;
    synth::StreamIdentity stream = synth::kNoStream;
};
using AllocationHistoryHandle = dsp::SharedHandle<AllocationHistory>;

// 5 when every prepared resource of the program is the history's and the
// program is installed on its stream, 4 when the resources are but the
// program is not, 3 when some resource is not.
std::uint8_t ownership_status(const CompiledPatch& program, const AllocationHistory& history) noexcept;

class EditSession;

// What a transaction and a prepared edit have in common.
class EditStamps {
public:
    const std::optional<std::uint64_t>& merge_key() const noexcept { return merge_key_; }
    const std::string& label() const noexcept { return label_; }
    // A copy of the working document; none in a prepared edit that changed nothing.
    std::optional<SoundDocument> document() const { return document_; }
    bool has_document() const noexcept { return document_.has_value(); }
    // Identity allocations during the edit raise these.
    IdentityReservations& reservations() noexcept { return reservations_; }
    const IdentityReservations& reservations() const noexcept { return reservations_; }
    const IdentityReservations& opened_reservations() const noexcept { return opened_reservations_; }
    std::uint64_t opened_revision() const noexcept { return opened_revision_; }

    // Accepted by `session`: same token, revision and reservations.
    bool is_current(const EditSession& session) const noexcept;
    // Token, opened revision and both reservations equal.
    bool same_stamps(const EditStamps& other) const noexcept;

protected:
    EditStamps(std::optional<std::uint64_t> merge_key, std::string label, std::optional<SoundDocument> document,
               IdentityToken token, const IdentityReservations& reservations, std::uint64_t revision)
        : merge_key_(merge_key),
          label_(std::move(label)),
          document_(std::move(document)),
          identity_token_(std::move(token)),
          reservations_(reservations),
          opened_reservations_(reservations),
          opened_revision_(revision) {}

    bool same_origin(const EditStamps& other) const noexcept;

    std::optional<std::uint64_t> merge_key_;
    std::string label_;
    std::optional<SoundDocument> document_;
    IdentityToken identity_token_;
    IdentityReservations reservations_;
    IdentityReservations opened_reservations_;
    std::uint64_t opened_revision_;

    friend class EditSession;
};

// A transaction whose change is made, ready for `EditSession::commit`.
class PreparedEdit : public EditStamps {
private:
    friend class EditTransaction;
    explicit PreparedEdit(EditStamps stamps) : EditStamps(std::move(stamps)) {}
};

class EditTransaction : public EditStamps {
public:
    const std::optional<AllocationHistoryHandle>& allocation_history() const noexcept { return allocation_history_; }

    // Ends the transaction with `document`; a document of the working
    // document's digest leaves the prepared edit without one. Patch when the
    // document's program does not belong to the allocation history.
    Result<PreparedEdit, AuthoringError> set_document(SoundDocument document) &&;
    // Compiles `patch` against the working program, keeps the output effects.
    Result<PreparedEdit, AuthoringError> replace_patch(const synth::Patch& patch) &&;
    // The working sound with `patch` compiled against the working program in
    // place of its program and `effects` in place of its output effects, each
    // only when given: one compile at most, none without a patch.
    Result<PreparedEdit, AuthoringError> replace_sound(const synth::Patch* patch,
                                                       std::optional<fx::EffectDocument> effects) &&;
    // Compiles `patch` against the working program, with pass-through effects.
    Result<PreparedEdit, AuthoringError> replace_with_patch(const synth::Patch& patch) &&;
    Result<PreparedEdit, AuthoringError> replace_with_compiled(CompiledPatchHandle program) &&;

    // The transaction the session accepts once `committed` (an edit of the same
    // origin as this one) has been committed.
    Result<EditTransaction, AuthoringError> follow_up(const PreparedEdit& committed) const;

private:
    friend class EditSession;
    EditTransaction(EditStamps stamps, std::optional<AllocationHistoryHandle> history)
        : EditStamps(std::move(stamps)), allocation_history_(std::move(history)) {}

    std::optional<AllocationHistoryHandle> allocation_history_;
};

// `patch` compiled from scratch, against the history when one is given.
Result<CompiledPatchHandle, AuthoringError> compile_sound_patch(const synth::Patch& patch,
                                                                const std::optional<AllocationHistoryHandle>& history);
// `patch` compiled with the transaction's working program lending its sources.
Result<CompiledPatchHandle, AuthoringError> compile_patch_with_history(const EditTransaction& transaction,
                                                                       const synth::Patch& patch);
// `patch` compiled with `base` lending its sources, against the history when given.
Result<CompiledPatchHandle, AuthoringError> compile_against(const synth::Patch& patch, const CompiledPatch* base,
                                                            const std::optional<AllocationHistoryHandle>& history);
// With a history, the document's program must have ownership status 5: status
// 3 or 4 gives the storage refusal of that number.
Status<AuthoringError> check_owned(const SoundDocument& document,
                                   const std::optional<AllocationHistoryHandle>& history);
// An imported candidate's program must have been compiled against `budget`
// (`check_program_admission`); the refusal is the storage error of its status.
Status<AuthoringError> check_candidate_ownership(const SoundDocument& candidate, const dsp::SynthesisBudget& budget);
// Before an edit is admitted: candidate and baseline were read against one
// stream, and candidate, baseline and the prepared current document were all
// compiled within `budget`.
Status<AuthoringError> check_edit_candidate(const SoundDocument& candidate, const SoundDocument& baseline,
                                            const CompiledPatch& current, const dsp::SynthesisBudget& budget);
// How many patches the three operations above have compiled on this thread, so
// tests and benchmarks can tell which edits compile.
std::uint64_t sound_compile_count() noexcept;

class EditSession {
public:
    static constexpr std::uint64_t kRevisionExhausted = std::numeric_limits<std::uint64_t>::max();

    // Compiles the patch (Patch on failure), then as open_compiled.
    static Result<EditSession, AuthoringError> open(const synth::Patch& patch, std::uint64_t history_depth,
                                                    std::uint64_t history_budget, IdentityReservations reservations,
                                                    std::optional<AllocationHistoryHandle> history);
    // With a history, the program must be admitted to its stream (storage
    // errors 3 and 4); the sound gets pass-through output effects.
    static Result<EditSession, AuthoringError> open_compiled(CompiledPatchHandle program, std::uint64_t history_depth,
                                                             std::uint64_t history_budget,
                                                             IdentityReservations reservations,
                                                             std::optional<AllocationHistoryHandle> history);
    // With a history, the document's program must have ownership status 5.
    static Result<EditSession, AuthoringError> open_with_history(SoundDocument document, std::uint64_t history_depth,
                                                                 std::uint64_t history_budget,
                                                                 IdentityReservations reservations,
                                                                 std::optional<AllocationHistoryHandle> history);
    static EditSession from_document(SoundDocument document, std::uint64_t history_depth, std::uint64_t history_budget);
    static Result<EditSession, AuthoringError> from_patch(const synth::Patch& patch, std::uint64_t history_depth,
                                                          std::uint64_t history_budget);

    EditSession(EditSession&&) noexcept = default;
    EditSession& operator=(EditSession&&) noexcept = default;
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    EditTransaction begin(std::string_view label, std::optional<std::uint64_t> merge_key = std::nullopt) const;
    bool accepts(const EditStamps& edit) const noexcept;

    // Whether `commit` would accept the edit: true when it would commit a
    // document, false when it has none. Nothing changes.
    Result<bool, AuthoringError> commit_preflight(const PreparedEdit& edit) const;
    // True when a document was committed, false when the edit had none (its
    // reservations are still merged). A refused commit changes nothing.
    Result<bool, AuthoringError> commit(PreparedEdit edit);
    // `saved` becomes `current`; the newest undo entry is sealed.
    void mark_saved();

    bool undo();
    bool redo();
    // The document undo or redo would make current.
    std::optional<SoundDocument> undo_entry() const;
    std::optional<SoundDocument> redo_entry() const;

    // True when the current sound is the saved one.
    bool is_at_savepoint() const noexcept;
    // The identity of the newest undo or redo entry; it stays with the entry
    // between the two histories.
    std::optional<IdentityToken> newest_undo_key() const;
    std::optional<IdentityToken> newest_redo_key() const;
    const SoundDocument& current() const noexcept { return current_; }
    const SoundDocument& saved() const noexcept { return saved_; }
    std::uint64_t revision() const noexcept { return revision_; }
    // The stamp the next commit, undo or redo takes; refused once exhausted.
    Result<std::uint64_t, AuthoringError> next_revision() const;
    const IdentityReservations& reservations() const noexcept { return reservations_; }
    const std::optional<AllocationHistoryHandle>& allocation_history() const noexcept { return allocation_history_; }
    const EditHistory& undo_history() const noexcept { return undo_history_; }
    // The entry redo restores first is the last.
    const std::vector<HistoryEntry>& redo_history() const noexcept { return redo_history_; }
    std::uint64_t history_depth() const noexcept { return history_depth_; }
    std::uint64_t history_budget() const noexcept { return history_budget_; }

    // Only for tests of revision exhaustion.
    void set_revision_for_testing(std::uint64_t revision) noexcept { revision_ = revision; }

private:
    friend class EditStamps;
    EditSession(SoundDocument document, std::uint64_t depth, std::uint64_t budget, IdentityReservations reservations,
                std::optional<AllocationHistoryHandle> history);

    EditHistory undo_history_;
    std::vector<HistoryEntry> redo_history_;
    std::uint64_t history_depth_;
    std::uint64_t history_budget_;
    SoundDocument current_;
    SoundDocument saved_;
    IdentityToken identity_token_;
    std::uint64_t revision_ = 0;
    IdentityReservations reservations_;
    std::optional<AllocationHistoryHandle> allocation_history_;
};

}  // namespace orrin::sound_design
