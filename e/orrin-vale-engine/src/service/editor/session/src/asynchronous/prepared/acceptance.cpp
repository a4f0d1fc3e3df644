// The acceptance of the processor's answer to a prepared edit, and the checks
// of its receipt.
#include <algorithm>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/session/receipts.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace orrin::service::editor {

namespace {

EditorSessionError fixed(std::string_view text) { return EditorSessionError::message(text); }

Result<PreparedState, EditorSessionError> prepared_state(State state, const synth::compile::CompiledPatch* reuse,
                                                         const dsp::SynthesisBudget* budget) {
    auto prepared = synth_host::prepare_host_state(std::move(state), reuse, budget);
    ORRIN_TRY_WITH(prepared, EditorSessionError::host);
    return std::move(prepared).value();
}

// Compares the binding lists, the omissions and the policy exactly, for a reservation, which must
// leave them untouched.
bool same_binding_history(const State& a, const State& b) {
    return a.bindings == b.bindings && a.dormant_bindings == b.dormant_bindings &&
           a.retired_bindings == b.retired_bindings && a.absent_omissions == b.absent_omissions &&
           a.new_target_policy == b.new_target_policy;
}

// Compares pairwise, so the records must come back in the same order as well as the same number.
bool records_match(const State& basis, const std::vector<synth_host::RetiredBinding>& rebuilt,
                   const std::vector<synth_host::RetiredBinding>& returned) {
    if (rebuilt.size() != returned.size()) return false;
    for (std::size_t i = 0; i < rebuilt.size(); ++i)
        if (!binding_record_matches(basis, rebuilt[i], returned[i])) return false;
    return true;
}

}  // namespace

// Compares a binding record rebuilt here with the one returned. Slot, target and normalization
// must always agree. The last active values must agree only if the basis already held a record for
// that slot and target, since such a record should be carried over unchanged. For a newly made
// record, differing last active values are accepted.
bool binding_record_matches(const State& basis, const synth_host::RetiredBinding& rebuilt,
                            const synth_host::RetiredBinding& returned) {
    if (rebuilt.slot != returned.slot || !(rebuilt.target == returned.target) ||
        !(rebuilt.normalization == returned.normalization))
        return false;
    const auto held = [&](const std::vector<synth_host::RetiredBinding>& records) {
        return std::any_of(records.begin(), records.end(), [&](const synth_host::RetiredBinding& r) {
            return r.slot == rebuilt.slot && r.target == rebuilt.target;
        });
    };
    if (!held(basis.retired_bindings) && !held(basis.dormant_bindings)) return true;
    return rebuilt.last_active_physical_bits == returned.last_active_physical_bits &&
           rebuilt.last_active_normalized_bits == returned.last_active_normalized_bits;
}

// First half of the admission check: revisions, policy and allocation history. It turns the
// returned snapshot into a prepared document, which check_binding_admission then compares with the
// requested sound and bindings.
Result<HostDocument, EditorSessionError> check_admission_receipt(
    const EditorSession& session, const HostDocument& basis, const AuthoringRevision& expected, HostSnapshot returned,
    const synth_host::AllocationHistory& requested, const sound_design::SoundDocument& candidate,
    const BindingsWire& bindings) {
    // The authoring revision must be the direct successor of the expected one, while the session
    // revision need only be ahead of the basis.
    if (!synth_host::is_next_revision(returned.authoring.owner, returned.authoring.number, expected.owner,
                                      expected.number) ||
        StatusDto::classify_revision(basis.status, returned.session.owner, returned.session.number) !=
            synth_host::RevisionPlace::Ahead)
        return std::unexpected(fixed(kInvalidAdmissionReceipt));
    // Only ReplaceWithPolicy may alter the policy for new targets; in the other modes the basis
    // policy must come back unchanged.
    const auto policy =
        bindings.mode == BindingsWire::Mode::ReplaceWithPolicy ? bindings.policy : basis.state().new_target_policy;
    if (returned.state.new_target_policy != policy) return std::unexpected(fixed(kUnrequestedBindingAdmission));
    ORRIN_ASSIGN_OR_RETURN(bool equal, state_holds_sound(returned.state, candidate));
    // The compiled program offered for reuse is the candidate's if the returned state holds that
    // sound, and otherwise the one from the basis.
    const auto* reuse = equal ? &candidate.patch().get() : &basis.prepared.program.get();
    ORRIN_ASSIGN_OR_RETURN(auto document, prepare_document(std::move(returned), reuse, session.budget()));
    // Tests coverage by merging: if adding the basis and requested histories to the returned one
    // changes nothing, it already contained both. The returned history may hold more than was
    // asked for, but not less.
    ORRIN_ASSIGN_OR_RETURN(auto covered, merged_history(document.allocations, basis.allocations));
    ORRIN_ASSIGN_OR_RETURN(covered, merged_history(std::move(covered), requested));
    if (covered != document.allocations) return std::unexpected(fixed(kDiscardedAllocationHistory));
    return document;
}

// Second half of the admission check. It repeats the replacement locally from the basis and
// requires the returned document to agree in sound identity, bindings, omissions and policy.
Status<EditorSessionError> check_binding_admission(const EditorSession& session, const HostDocument& basis,
                                                   const HostDocument& returned,
                                                   const sound_design::SoundDocument& candidate,
                                                   const BindingsWire& bindings, bool import) {
    synth::Digest identity = candidate.digest();
    // An import must return exactly the candidate's digest. For an ordinary admission the expected
    // identity is computed instead, by placing the candidate's patch and effects in the returned
    // state and preparing it, so the rest of that state takes part on both sides of the
    // comparison.
    if (!import) {
        State again = returned.state();
        again.patch = candidate.patch()->document;
        again.output_effects = candidate.custom_effects() ? std::optional(*candidate.effects()) : std::nullopt;
        ORRIN_ASSIGN_OR_RETURN(auto compiled,
                               prepared_state(std::move(again), &candidate.patch().get(), session.budget()));
        ORRIN_ASSIGN_OR_RETURN(identity, prepared_sound_identity(compiled));
    }
    if (returned.identity != identity) return std::unexpected(fixed(kUnrequestedSoundAdmission));
    ORRIN_ASSIGN_OR_RETURN(auto current,
                           prepared_state(basis.state(), &basis.prepared.program.get(), session.budget()));
    const fx::EffectDocument effects = returned.state().output_effects.value_or(fx::EffectDocument{});
    // The rebuild starts from the basis state but uses the returned program and effects, whose
    // identity has just been matched. Any remaining difference therefore lies in the bindings.
    auto rebuilt = synth_host::ReplacementDocument::build(current, returned.prepared.program, effects,
                                                          binding_selection(bindings));
    ORRIN_TRY_WITH(rebuilt, EditorSessionError::host);
    const State& a = rebuilt->state;
    const State& b = returned.state();
    if (a.bindings != b.bindings || a.new_target_policy != b.new_target_policy ||
        a.absent_omissions != b.absent_omissions ||
        !records_match(basis.state(), a.dormant_bindings, b.dormant_bindings) ||
        !records_match(basis.state(), a.retired_bindings, b.retired_bindings))
        return std::unexpected(fixed(kUnrequestedBindingAdmission));
    return {};
}

// Checks that a reservation changed the allocation history and nothing else that matters to the
// sound: session revision, bindings, voice pool topology and sound identity must equal those of
// the basis.
Result<HostDocument, EditorSessionError> check_reservation_receipt(const EditorSession& session,
                                                                   const HostDocument& basis,
                                                                   const AuthoringRevision& expected,
                                                                   HostSnapshot returned,
                                                                   const synth_host::AllocationHistory& requested) {
    ORRIN_ASSIGN_OR_RETURN(auto merged, merged_history(basis.allocations, requested));
    const bool nothing_new = merged == basis.allocations;
    // If the basis already covered the request, the authoring revision must stay at the expected
    // one; otherwise it must advance by one step.
    const bool authoring_ok = nothing_new
                                  ? returned.authoring == expected
                                  : synth_host::is_next_revision(returned.authoring.owner, returned.authoring.number,
                                                                 expected.owner, expected.number);
    if (!authoring_ok || returned.session != basis.session) return std::unexpected(fixed(kInvalidReservationReceipt));
    ORRIN_ASSIGN_OR_RETURN(auto document,
                           prepare_document(std::move(returned), &basis.prepared.program.get(), session.budget()));
    // Equality is required here, not just coverage as for an admission, so extra allocations are
    // refused too.
    if (document.allocations != merged) return std::unexpected(fixed(kUnrequestedAllocationHistory));
    if (!same_binding_history(document.state(), basis.state())) return std::unexpected(fixed(kBindingHistoryChanged));
    if (!same_voice_pool_topology(*document.prepared.program, *basis.prepared.program))
        return std::unexpected(fixed(kTopologyChanged));
    if (document.identity != basis.identity) return std::unexpected(fixed(kSoundStructureChanged));
    return document;
}

// Matches an answer to the pending edit, checks it, and only then changes the session. The order
// is fixed: identify the request, handle refusals, verify the returned document, move the edit
// history, then install the document. The result is the flag from the commit, undo or redo, and
// false for an exposure step.
Result<bool, EditorSessionError> EditorSession::accept_result(const PreparedEditTicket& ticket,
                                                              const RequestTicket& response, const ResultWire& result) {
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit * edit, take_prepared_edit(ticket));
    // The edit must have been sent, and this answer must carry the ticket of that very request.
    if (!edit->sent || *edit->sent != response)
        return std::unexpected(fixed("response belongs to a different editor request"));
    // The checks below assume the history seen at preparation, so any change to the revision or
    // shared history since then stops the acceptance.
    if (edits_.revision() != edit->revision || shared_history_ != edit->history)
        return std::unexpected(fixed("prepared editor history changed before completion"));
    const sound_design::PreparedEdit* transaction = nullptr;
    if (const auto* commit = std::get_if<CommitStep>(&edit->step)) transaction = &commit->transaction;
    if (const auto* commit = std::get_if<CommitWithExposureStep>(&edit->step)) transaction = &commit->transaction;
    if (transaction) {
        // The preflight is repeated so that a transaction that can no longer be committed is found
        // before the answer is acted on.
        auto accepted = edits_.commit_preflight(*transaction);
        ORRIN_TRY_WITH(accepted, EditorSessionError::authoring);
    }

    // An explicit refusal ends the pending edit, which frees the session for another prepare. The
    // edit history and document stay as they were.
    if (std::holds_alternative<ResultWire::StaleHost>(result.value)) {
        pending_.reset();
        return std::unexpected(EditorSessionError::stale_host());
    }
    // Only the refusal's class travels; its text is the class's.
    if (std::holds_alternative<ResultWire::Rejected>(result.value)) {
        pending_.reset();
        return std::unexpected(EditorSessionError::host_rejected(std::string(failure_of(FailureKind::Rejected).text)));
    }
    if (std::holds_alternative<ResultWire::Invalid>(result.value)) {
        pending_.reset();
        return std::unexpected(EditorSessionError::host_rejected(std::string(failure_of(FailureKind::Invalid).text)));
    }
    if (std::holds_alternative<ResultWire::Unsupported>(result.value)) {
        pending_.reset();
        return std::unexpected(fixed("unsupported editor request"));
    }

    const auto* admit = std::get_if<RequestWire::Admit>(&edit->request.value);
    const auto* import = std::get_if<RequestWire::Import>(&edit->request.value);
    const auto* reserve = std::get_if<RequestWire::Reserve>(&edit->request.value);
    const auto* admitted = std::get_if<ResultWire::Admitted>(&result.value);
    const auto* reserved = std::get_if<ResultWire::Reserved>(&result.value);
    // Admit and Import are answered by Admitted, and Reserve by Reserved. Any other pairing is an
    // error that leaves the pending edit in place, as do the failed receipt checks below.
    if (!((admit || import) && admitted) && !(reserve && reserved))
        return std::unexpected(fixed("response does not match the prepared operation"));

    const DocumentWire& wire = admitted ? admitted->document : reserved->document;
    // The status for the snapshot is taken from the basis.
    ORRIN_ASSIGN_OR_RETURN(auto snapshot, snapshot_from_wire(wire, StatusDto::from(edit->basis.status)));
    std::optional<HostDocument> checked;
    if (reserve) {
        const AuthoringRevision expected{reserve->expected.owner, reserve->expected.number};
        ORRIN_ASSIGN_OR_RETURN(checked, check_reservation_receipt(*this, edit->basis, expected, std::move(snapshot),
                                                                  reserve->allocations));
    } else {
        const RevisionDto& expected_dto = admit ? admit->expected : import->expected;
        const AuthoringRevision expected{expected_dto.owner, expected_dto.number};
        const auto& requested = admit ? admit->allocations : import->allocations;
        const auto& bindings = admit ? admit->bindings : import->bindings;
        if (!edit->candidate) return std::unexpected(fixed("missing prepared sound"));
        ORRIN_ASSIGN_OR_RETURN(checked, check_admission_receipt(*this, edit->basis, expected, std::move(snapshot),
                                                                requested, *edit->candidate, bindings));
        ORRIN_TRY(check_binding_admission(*this, edit->basis, *checked, *edit->candidate, bindings, import != nullptr));
    }

    HostDocument returned = std::move(*checked);
    // From here on the session changes. The edit is moved out before pending_ is reset, because
    // its step is still needed.
    PreparedEdit taken = std::move(*pending_);
    pending_.reset();
    bool flag = false;
    if (auto* commit = std::get_if<CommitStep>(&taken.step)) {
        auto committed = edits_.commit(std::move(commit->transaction));
        ORRIN_TRY_WITH(committed, EditorSessionError::authoring);
        flag = *committed;
    } else if (auto* with = std::get_if<CommitWithExposureStep>(&taken.step)) {
        auto committed = edits_.commit(std::move(with->transaction));
        ORRIN_TRY_WITH(committed, EditorSessionError::authoring);
        flag = *committed;
        // The commit has just added the newest undo entry, so its key ties the exposure record to
        // that entry. prepare_history_step later finds the record through the same key.
        if (auto key = edits_.newest_undo_key())
            exposure_records_.push_back({std::move(*key), std::move(with->record)});
    } else if (std::holds_alternative<UndoStep>(taken.step)) {
        flag = edits_.undo();
    } else if (std::holds_alternative<RedoStep>(taken.step)) {
        flag = edits_.redo();
    }

    // The pointer is only tested for null, since the request it points to may be gone after the
    // reset above.
    const bool admission = !reserve;
    // Copied now because the document is moved into install before this revision is used.
    const SessionRevision installed = returned.session;
    // An exposure step moves the exposure history itself, so it skips the pruning and survival
    // test that other admissions need.
    if (auto* exposure = std::get_if<ExposureStep>(&taken.step)) {
        exposure_.apply(exposure->direction, std::move(exposure->entry));
    } else if (admission) {
        // An admitted sound change: records of entries no longer held go,
        // and the exposure history goes when the inventory or bindings moved.
        prune_exposure_records();
        ORRIN_ASSIGN_OR_RETURN(bool survives, exposure_survives(returned));
        if (!survives) exposure_.clear();
    }
    install(std::move(returned));
    // Only an admission brings a new session revision to wait for; a reservation keeps the one
    // already in use.
    if (admission) awaiting_installation_ = installed;
    return flag;
}

// Must run after the commit, undo or redo, so that records are judged against the histories as
// they now stand. An entry counts as held in either the undo or the redo history, which keeps an
// undone import's record available for its redo.
void EditorSession::prune_exposure_records() {
    // A record lives as long as its history entry does.
    const auto alive = [&](const sound_design::IdentityToken& token) {
        const auto& undo = edits_.undo_history();
        for (std::size_t i = 0; i < undo.size(); ++i)
            if (undo[i].entry_token.same_block(token)) return true;
        return std::any_of(edits_.redo_history().begin(), edits_.redo_history().end(),
                           [&](const sound_design::HistoryEntry& e) { return e.entry_token.same_block(token); });
    };
    std::erase_if(exposure_records_, [&](const KeyedExposureRecord& r) { return !alive(r.entry); });
}

}  // namespace orrin::service::editor
