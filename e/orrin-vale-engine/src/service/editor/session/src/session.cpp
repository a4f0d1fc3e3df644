/*
 * Turns host snapshots into prepared documents and keeps an editor session in step with them. A
 * snapshot is parsed, prepared with a compiled program offered for reuse, and identified by the
 * digest of its sound; a session then opens on it or replaces its document with it. Registering an
 * edit fills the single pending slot and returns a ticket made of the session token and a number.
 * Reconciling takes that ticket back and replaces the document, which changes the token and so
 * retires all earlier tickets.
 */
#include "orrin/service/editor/session/session.hpp"

#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/synth_host/state/history.hpp"

namespace orrin::service::editor {

namespace {

EditorSessionError status_error(synth_host::StatusRecordError error) {
    return EditorSessionError::host(synth_host::HostStateError::fixed(synth_host::message(error)));
}

Result<sound_design::EditSession, EditorSessionError> open_edits(const HostDocument& document, std::uint64_t steps,
                                                                 std::uint64_t bytes) {
    ORRIN_ASSIGN_OR_RETURN(auto sound, prepared_sound(document.prepared));
    auto edits = sound_design::EditSession::open_with_history(std::move(sound), steps, bytes, {}, std::nullopt);
    ORRIN_TRY_WITH(edits, EditorSessionError::authoring);
    return std::move(edits).value();
}

}  // namespace

Result<HostSnapshot, EditorSessionError> snapshot_from_wire(const DocumentWire& document, const StatusDto& status) {
    auto state = synth_host::parse_host_state(document.state);
    ORRIN_TRY_WITH(state, EditorSessionError::host);
    auto session = document.revision.session_revision();
    ORRIN_TRY_WITH(session, status_error);
    auto authoring = document.authoring.authoring_revision();
    ORRIN_TRY_WITH(authoring, status_error);
    auto checked = status.status();
    ORRIN_TRY_WITH(checked, status_error);
    return HostSnapshot{std::move(state).value(), *session, *authoring, *checked};
}

// Output effects stored in the State are digested together with the program; without them the
// digest is made from the program alone.
Result<sound_design::SoundDocument, EditorSessionError> prepared_sound(const PreparedState& prepared) {
    auto sound = prepared.state.output_effects
                     ? sound_design::document_digest(prepared.program, *prepared.state.output_effects)
                     : sound_design::document_digest_of(prepared.program);
    ORRIN_TRY_WITH(sound, EditorSessionError::authoring);
    return std::move(sound).value();
}

Result<synth::Digest, EditorSessionError> prepared_sound_identity(const PreparedState& prepared) {
    ORRIN_ASSIGN_OR_RETURN(auto sound, prepared_sound(prepared));
    return sound.digest();
}

// Whether the State's sound has the candidate's canonical texts.
Result<bool, EditorSessionError> state_holds_sound(const State& state, const sound_design::SoundDocument& candidate) {
    // Compares serialized texts, so no compile is needed to recognize the sound. A text that
    // cannot be produced is an error rather than a mismatch.
    auto wire = SoundWire::from_sound(candidate);
    auto patch = sound_patch_text(state.patch);
    if (!wire || !patch) return std::unexpected(EditorSessionError::message("invalid source identity"));
    if (*patch != wire->patch) return false;
    // A State without effects can only match a candidate that has no custom effects.
    if (!state.output_effects) return !candidate.custom_effects();
    auto effects = fx::effect_document_to_json(*state.output_effects);
    if (!effects) return std::unexpected(EditorSessionError::message("invalid source identity"));
    return *effects == wire->effects;
}

// Parameter values play no part, so two programs that differ only in them match. The size test
// must precede the loop, which indexes both node lists by the length of the first.
bool same_voice_pool_topology(const synth::compile::CompiledPatch& a, const synth::compile::CompiledPatch& b) noexcept {
    // What the voice pool allocates per voice: its nodes, their order and slots.
    if (a.nodes.size() != b.nodes.size() || a.slot_count != b.slot_count || a.max_inputs != b.max_inputs) return false;
    if (a.execution_order != b.execution_order || a.unit_delay_order != b.unit_delay_order) return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i)
        if (a.nodes[i].planned.spec->id != b.nodes[i].planned.spec->id) return false;
    return true;
}

// Works on its own copy, so a failed merge leaves the caller's history untouched.
Result<synth_host::AllocationHistory, EditorSessionError> merged_history(synth_host::AllocationHistory into,
                                                                         const synth_host::AllocationHistory& other) {
    auto absorbed = synth_host::absorb(into, other);
    ORRIN_TRY_WITH(absorbed, EditorSessionError::host);
    return into;
}

// Compares the revisions and the new-target policy only; bindings, status and sound are not looked
// at.
bool HostDocument::same_document(const HostDocument& other) const noexcept {
    return session == other.session && authoring == other.authoring &&
           state().new_target_policy == other.state().new_target_policy;
}

// The document starts with empty allocations and identity. Both are filled from the prepared
// state, not the raw snapshot, and a document whose sound cannot be digested is not returned.
Result<HostDocument, EditorSessionError> prepare_document(HostSnapshot snapshot,
                                                          const synth::compile::CompiledPatch* reuse,
                                                          const dsp::SynthesisBudget* budget) {
    auto prepared = synth_host::prepare_host_state(std::move(snapshot.state), reuse, budget);
    ORRIN_TRY_WITH(prepared, EditorSessionError::host);
    HostDocument document{std::move(prepared).value(), snapshot.session, snapshot.authoring, snapshot.status, {}, {}};
    document.allocations = document.prepared.state.allocation_history();
    ORRIN_ASSIGN_OR_RETURN(document.identity, prepared_sound_identity(document.prepared));
    return document;
}

// Each session allocates its own token, so tickets of two sessions differ even when their numbers
// agree. The budget is kept as a plain pointer and must outlive the session.
EditorSession::EditorSession(HostDocument document, sound_design::EditSession edits,
                             synth_host::AllocationHistory shared, std::uint64_t steps, std::uint64_t bytes,
                             const dsp::SynthesisBudget* budget)
    : document_(std::move(document)),
      edits_(std::move(edits)),
      history_limit_steps_(steps),
      history_limit_bytes_(bytes),
      token_(std::make_shared<const Token>()),
      budget_(budget),
      shared_history_(std::move(shared)) {}

Result<EditorSession, EditorSessionError> EditorSession::open(HostSnapshot snapshot,
                                                              const synth::compile::CompiledPatch* reuse,
                                                              std::uint64_t history_limit_steps,
                                                              std::uint64_t history_limit_bytes,
                                                              const dsp::SynthesisBudget* budget) {
    ORRIN_ASSIGN_OR_RETURN(auto document, prepare_document(std::move(snapshot), reuse, budget));
    ORRIN_ASSIGN_OR_RETURN(auto edits, open_edits(document, history_limit_steps, history_limit_bytes));
    // Copied before the document is moved into the constructor call.
    auto shared = document.allocations;
    return EditorSession(std::move(document), std::move(edits), std::move(shared), history_limit_steps,
                         history_limit_bytes, budget);
}

// Everything that can fail runs before the first assignment, so an error leaves the session on its
// old document. The edit history is opened afresh, which drops the old undo steps, while the
// allocation history is merged and carried on.
Status<EditorSessionError> EditorSession::replace_document(HostDocument document) {
    ORRIN_ASSIGN_OR_RETURN(auto shared, merged_history(shared_history_, document.allocations));
    ORRIN_ASSIGN_OR_RETURN(auto edits, open_edits(document, history_limit_steps_, history_limit_bytes_));
    edits_ = std::move(edits);
    shared_history_ = std::move(shared);
    document_ = std::move(document);
    // Numbers can restart at 1 because of the new token: an old ticket with number 1 already fails
    // on the token comparison.
    token_ = std::make_shared<const Token>();
    next_number_ = 1;
    pending_.reset();
    exposure_records_.clear();
    exposure_.clear();
    return {};
}

// Accepts the host's state as the outcome of a pending edit. The edit and reuse pointers lead into
// pending_ or document_, so both must stay in place until prepare_document has returned.
Status<EditorSessionError> EditorSession::reconcile(const PreparedEditTicket& ticket, HostSnapshot snapshot) {
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit * edit, take_prepared_edit(ticket));
    const synth::compile::CompiledPatch* reuse = &document_.prepared.program.get();
    if (edit->candidate) {
        ORRIN_ASSIGN_OR_RETURN(bool equal, state_holds_sound(snapshot.state, *edit->candidate));
        // When the host already holds the candidate's sound, its compiled program is the better
        // one to offer for reuse.
        if (equal) reuse = &edit->candidate->patch().get();
    }
    // Refuses a snapshot under which the session's revision classifies as Ahead or Foreign, or
    // whose authoring number went back. With authoring number 7 here, 6 is stale, while 7 and 8
    // pass this test.
    const auto place = StatusDto::classify_revision(snapshot.status, document_.session.owner, document_.session.number);
    if (place == synth_host::RevisionPlace::Ahead || place == synth_host::RevisionPlace::Foreign ||
        snapshot.authoring.number < document_.authoring.number)
        return std::unexpected(EditorSessionError::stale_host());
    ORRIN_ASSIGN_OR_RETURN(auto document, prepare_document(std::move(snapshot), reuse, budget_));
    return replace_document(std::move(document));
}

// An invalid status is an error even when no installation is awaited. True is returned once for
// each awaited installation, since reaching Rendered clears it.
Result<bool, EditorSessionError> EditorSession::observe_status(const StatusDto& status) {
    auto checked = status.status();
    ORRIN_TRY_WITH(checked, status_error);
    if (!awaiting_installation_) return false;
    const auto place =
        StatusDto::classify_revision(*checked, awaiting_installation_->owner, awaiting_installation_->number);
    if (place != synth_host::RevisionPlace::Rendered) return false;
    awaiting_installation_.reset();
    return true;
}

// Prepares a document for inspection without changing the session.
Result<HostDocument, EditorSessionError> EditorSession::check_snapshot(HostSnapshot snapshot) const {
    auto checked = StatusDto::check(snapshot.status);
    ORRIN_TRY_WITH(checked, status_error);
    return prepare_document(std::move(snapshot), &document_.prepared.program.get(), budget_);
}

// Does not test for an edit already pending: emplace would replace it, so callers check pending_
// first.
Result<PreparedEditTicket, EditorSessionError> EditorSession::register_prepared_edit(
    HostDocument basis, RequestWire request, std::optional<sound_design::SoundDocument> candidate, LocalStep step) {
    // Stopping at the maximum keeps the increment below from wrapping round to numbers already
    // handed out.
    if (next_number_ == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(EditorSessionError::revisions_exhausted());
    pending_.emplace(PreparedEdit{std::nullopt, next_number_, edits_.revision(), shared_history_, std::move(basis),
                                  std::move(request), std::move(candidate), std::move(step)});
    ++next_number_;
    return PreparedEditTicket{token_, pending_->number};
}

// Unlike replace_document, this keeps the token, the pending edit and the edit history. The merge
// reads the document's allocations, so it comes before the move; if it fails, the shared history
// stays as it was and the document is still installed.
void EditorSession::install(HostDocument document) {
    auto shared = merged_history(shared_history_, document.allocations);
    if (shared) shared_history_ = std::move(shared).value();
    document_ = std::move(document);
}

}  // namespace orrin::service::editor
