/*
 * Carries one edit, undo or redo of a saved performance to the running replay and records it in
 * the authoring history once the audio side has confirmed it. A job waits for a capability from
 * the session, builds a control request in the background, submits it and waits for the receipt;
 * repeated calls to `poll` drive these steps. Document, revision and stream identity are compared
 * again along the way, so that a change made meanwhile stops the job. If the audio may have
 * changed but the history can't follow, the reply is retained and a panic is requested.
 */
#include "orrin/service/performance/saved_update.hpp"

#include <algorithm>
#include <utility>

#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"

namespace orrin::service {

namespace {

namespace sd = sound_design;

// Position of an alternative in the `PerformanceEdit` variant, compared with `index()` in
// `start_edit`. Reordering the variant would make the check refuse the wrong edits.
constexpr std::size_t kTempoEdit = 4;

// The history check of an undo or redo: the performance it moves to, if any.
Result<std::optional<dsp::SharedHandle<synth::PerformanceProject>>, std::string> history_step(
    const sd::PerformanceAuthoring& authoring, SavedUpdateKind kind) {
    // Only asks; the history is const here and doesn't move until `commit`.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto step, kind == SavedUpdateKind::Redo ? authoring.check_redo() : authoring.check_undo(), error_message);
    return step;
}

const SavedUpdateIdentity& identity_of(const SubmissionReply& reply) {
    // The return type is spelled out because plain `auto` would return a copy. The reference lives
    // only as long as the reply.
    return std::visit([](const auto& answer) -> const SavedUpdateIdentity& { return answer.identity; }, reply);
}

std::uint64_t control_request_of(const SubmissionReply& reply) {
    return std::visit([](const auto& answer) { return answer.control_request; }, reply);
}

// Goes by the position of the alternative in the variant, so this switch has to follow its order.
SavedUpdateState retained_state_of(const SubmissionReply& reply) {
    switch (reply.index()) {
        case 0: return SavedUpdateState::RetainedApplied;
        case 1: return SavedUpdateState::RetainedRefused;
        default: return SavedUpdateState::RetainedFailed;
    }
}

}  // namespace

// Runs on the background thread and owns its input. An undo or redo brings its performance as the
// candidate, an edit gets one from running its batch.
JobResult<SavedControlsPrepared> prepare_saved_controls(SavedControlsInput input) {
    SavedControlsPrepared prepared;
    std::optional<dsp::SharedHandle<synth::PerformanceProject>> performance = std::move(input.candidate);
    if (input.batch) {
        ORRIN_ASSIGN_OR_RETURN(auto transaction,
                               run_performance_edit(std::move(input.batch->snapshot), input.batch->edits));
        // An edit without a new revision leaves the performance empty. The result then has a
        // transaction but no request, and `poll_build` commits it without asking the audio side.
        if (transaction.revision) performance = transaction.revision->content->project;
        prepared.transaction = std::move(transaction);
    }
    if (!performance) return prepared;
    SourceToken successor = saved_source_token(*performance);
    // Equal tokens mean the audio would move to the source it already plays, so no request is
    // built.
    if (successor == input.source) return fail(std::string(kUnchangedPerformanceText));
    const synth::ControlPlan& plan = input.capability.plan;
    // A plan without a shared part gives a block length of 0.
    const std::uint64_t block = plan.shared ? plan.shared->block_frames : 0;
    const synth::ControlBudget budget{kSavedRevisionCommands, block, kSavedRevisionRows, kSavedRevisionPoints};
    ORRIN_ASSIGN_OR_RETURN_WITH(auto request, synth::prepare_control_request(plan, **performance, budget),
                                error_message);
    // The capability's identity travels with the request, so that `poll_build` can compare it with
    // the expected one before submitting.
    prepared.request = SavedControlRequest{std::move(input.source), std::move(successor), std::move(request),
                                           input.capability.identity};
    return prepared;
}

// The identity is copied in the initialiser list, which runs before the body moves the preparation
// away.
SavedUpdateJob::SavedUpdateJob(SavedUpdateKind kind, std::string label, std::uint64_t document, std::uint64_t revision,
                               PendingPreparation preparation)
    : expected_(preparation.identity), label_(std::move(label)), document_(document), revision_(revision), kind_(kind) {
    preparation_.emplace(std::move(preparation));
}

Result<std::unique_ptr<SavedUpdateJob>, std::string> SavedUpdateJob::start_edit(
    PlaybackSession& session, const sd::PerformanceAuthoring& authoring, std::uint64_t document, std::string label,
    std::vector<sd::PerformanceEdit> batch) {
    // Checked before `begin`, so a batch with a tempo edit never reaches the session.
    if (std::ranges::any_of(batch, [](const sd::PerformanceEdit& edit) { return edit.index() == kTempoEdit; })) {
        return fail(std::string(kSavedTempoEditText));
    }
    // Uses the label before the next statement moves it into the job.
    SavedEditBatch payload{std::move(batch), authoring.request(label)};
    ORRIN_ASSIGN_OR_RETURN(auto job, begin(session, authoring, document, SavedUpdateKind::Edit, std::move(label)));
    job->batch_.emplace(std::move(payload));
    return job;
}

Result<std::unique_ptr<SavedUpdateJob>, std::string> SavedUpdateJob::start_history_action(
    std::uint64_t document, const sd::PerformanceAuthoring& authoring, PlaybackSession& session, bool redo) {
    const SavedUpdateKind kind = redo ? SavedUpdateKind::Redo : SavedUpdateKind::Undo;
    ORRIN_ASSIGN_OR_RETURN(auto candidate, history_step(authoring, kind));
    // Must stay ahead of the `back()` calls below, which are undefined on an empty list.
    if (!candidate) return fail(std::string(kNoSavedHistoryText));
    const std::string& entry = redo ? authoring.redo_entries().back().label : authoring.undo_entries().back().label;
    // An entry named "Cut" gives "Redo Cut"; one without a name gives "Undo performance edit".
    std::string label = std::string(redo ? "Redo " : "Undo ") + (entry.empty() ? "performance edit" : entry);
    ORRIN_ASSIGN_OR_RETURN(auto job, begin(session, authoring, document, kind, std::move(label)));
    job->candidate_ = std::move(candidate);
    return job;
}

Result<std::unique_ptr<SavedUpdateJob>, std::string> SavedUpdateJob::begin(PlaybackSession& session,
                                                                           const sd::PerformanceAuthoring& authoring,
                                                                           std::uint64_t document, SavedUpdateKind kind,
                                                                           std::string label) {
    // Token and revision are taken from the same state of the history. `check_history` later
    // compares the revision with the live one.
    SourceToken source = saved_source_token(authoring.current().content->project);
    const std::uint64_t revision = authoring_revision(authoring);
    ORRIN_ASSIGN_OR_RETURN(auto preparation, session.prepare_saved_control(document, revision, source));
    std::unique_ptr<SavedUpdateJob> job(
        new SavedUpdateJob(kind, std::move(label), document, revision, std::move(preparation)));
    job->source_ = std::move(source);
    return job;
}

bool SavedUpdateJob::retained() const noexcept {
    return state_ == SavedUpdateState::RetainedApplied || state_ == SavedUpdateState::RetainedRefused ||
           state_ == SavedUpdateState::RetainedFailed;
}

std::string_view SavedUpdateJob::status_label() const noexcept {
    switch (state_) {
        case SavedUpdateState::AwaitingCapability: return "Waiting for saved source";
        case SavedUpdateState::Building: return "Preparing saved controls";
        case SavedUpdateState::AwaitingReceipt: return "Applying to saved audio";
        case SavedUpdateState::Ended: return "Finished";
        default: return "Update not confirmed";
    }
}

// `Ended` is final: later polls return `Nothing`.
PerformanceTaskEvent SavedUpdateJob::end_with(std::string text) {
    state_ = SavedUpdateState::Ended;
    return task_event::Message{std::move(text)};
}

// Moves the job at most one state further per call and returns `Nothing` while it waits.
PerformanceTaskEvent SavedUpdateJob::poll(std::uint64_t document, sd::PerformanceAuthoring* authoring,
                                          PlaybackSession& session, const std::shared_ptr<JobStarter>& starter) {
    const PlaybackSnapshot status = session.state();
    const bool current = status.audio_running && !status.audio_opening && status.performance_replay;
    // A replay that runs on another stream counts as gone, because the capability belongs to the
    // expected stream.
    const bool replay_gone = !current || status.replay_stream != expected_.stream;
    switch (state_) {
        case SavedUpdateState::AwaitingCapability: return poll_capability(replay_gone, starter);
        case SavedUpdateState::Building: return poll_build(replay_gone, document, authoring, session);
        // Isn't told whether the replay is gone: once submitted, the request may have taken
        // effect, so its reply is awaited in any case.
        case SavedUpdateState::AwaitingReceipt: return poll_receipt(document, authoring, session);
        case SavedUpdateState::Ended: return task_event::Nothing{};
        default:
            if (reported_) return task_event::Nothing{};
            reported_ = true;
            return task_event::Message{retained_text_};
    }
}

PerformanceTaskEvent SavedUpdateJob::poll_capability(bool replay_gone, const std::shared_ptr<JobStarter>& starter) {
    if (replay_gone) return end_with(std::string(kSavedReplayStoppedText));
    std::optional<PreparationReply> reply = preparation_->poll();
    if (!reply) return task_event::Nothing{};
    preparation_.reset();
    if (auto* text = std::get_if<std::string>(&*reply)) return end_with(std::move(*text));
    auto& capability = std::get<PreparationCapability>(*reply);
    if (capability.identity != expected_) return end_with(std::string(kForeignCapabilityText));
    // The batch is given away, but the candidate and the source are copied, since `check_history`
    // still needs the candidate after the build.
    SavedControlsInput input{std::move(batch_), candidate_, source_, std::move(capability)};
    // An optional that was moved from still counts as filled, so it is emptied by hand.
    batch_.reset();
    build_.emplace(spawn_background_job(starter, "saved-controls", [input = std::move(input)]() mutable {
        return prepare_saved_controls(std::move(input));
    }));
    state_ = SavedUpdateState::Building;
    return task_event::Nothing{};
}

PerformanceTaskEvent SavedUpdateJob::poll_build(bool replay_gone, std::uint64_t document,
                                                sd::PerformanceAuthoring* authoring, PlaybackSession& session) {
    // The build goes on; its result is dropped when it comes.
    if (replay_gone) replay_stopped_ = true;
    if (!build_->is_finished()) return task_event::Nothing{};
    JobResult<SavedControlsPrepared> built = std::move(*build_).join();
    build_.reset();
    if (!built) return end_with(std::move(built.error()));
    if (replay_stopped_) return end_with(std::string(kSavedReplayStoppedText));
    if (authoring == nullptr) return end_with(std::string(kSavedPerformanceGoneText));
    // Has to be in place before `check_history`, which validates this transaction for an edit.
    transaction_ = std::move(built->transaction);
    if (auto checked = check_history(document, *authoring); !checked) return end_with(std::move(checked.error()));
    // There is nothing to send to the audio side, so the history alone moves on. The event passes
    // on whether the commit advanced it.
    if (!built->request) {
        auto committed = commit(*authoring);
        if (!committed) return end_with(std::move(committed.error()));
        state_ = SavedUpdateState::Ended;
        return task_event::AppliedLocally{label_, *committed};
    }
    if (built->request->identity != expected_) return end_with(std::string(kForeignRequestText));
    auto submitted = session.submit_saved_control(std::move(*built->request));
    if (!submitted) return end_with(std::move(submitted.error().message));
    submission_.emplace(std::move(*submitted));
    state_ = SavedUpdateState::AwaitingReceipt;
    return task_event::Nothing{};
}

PerformanceTaskEvent SavedUpdateJob::poll_receipt(std::uint64_t document, sd::PerformanceAuthoring* authoring,
                                                  PlaybackSession& session) {
    std::optional<SubmissionReply> reply = submission_->poll();
    if (!reply) return task_event::Nothing{};
    // Read before the submission is dropped; the reply must name the same control request.
    const std::uint64_t submitted = submission_->control_request;
    submission_.reset();
    if (identity_of(*reply) != expected_ || control_request_of(*reply) != submitted) {
        return fail_unconfirmed(session, std::move(*reply), std::string(kForeignReceiptText));
    }
    // A refusal ends the job without a panic, and the history hasn't been touched.
    if (auto* refused = std::get_if<submission::Refused>(&*reply)) return end_with(std::move(refused->message));
    if (std::holds_alternative<submission::Failed>(*reply)) {
        return fail_unconfirmed(session, std::move(*reply), std::string(kUnconfirmedText));
    }
    // From here on the reply is `Applied`, so the audio already has the change. Each failure to
    // record it therefore goes through `fail_unconfirmed` and not through `end_with`.
    if (authoring == nullptr) return fail_unconfirmed(session, std::move(*reply), std::string(kLostAuthoringText));
    if (auto checked = check_history(document, *authoring); !checked) {
        return fail_unconfirmed(session, std::move(*reply), std::move(checked.error()));
    }
    auto committed = commit(*authoring);
    if (!committed) return fail_unconfirmed(session, std::move(*reply), std::move(committed.error()));
    // A commit may succeed and still return false, meaning the history didn't advance; that
    // doesn't count as confirmed.
    if (!*committed) return fail_unconfirmed(session, std::move(*reply), std::string(kNotAdvancedText));
    const auto& applied = std::get<submission::Applied>(*reply);
    state_ = SavedUpdateState::Ended;
    return task_event::Confirmed{label_, {applied.completion[0], applied.completion[1]}};
}

Status<std::string> SavedUpdateJob::check_history(std::uint64_t document, const sd::PerformanceAuthoring& authoring) {
    // The live document and revision must equal those the job began with, and so must the identity
    // the session gave. A job begun at revision 7 fails once the history stands at 8.
    if (document != document_ || authoring_revision(authoring) != revision_ || expected_.document != document_ ||
        expected_.revision != revision_) {
        return fail(std::string(kChangedWhilePendingText));
    }
    if (kind_ == SavedUpdateKind::Edit) {
        if (!transaction_) return fail(std::string(kTransactionMissingText));
        ORRIN_TRY_WITH(authoring.validate(*transaction_), error_message);
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(auto step, history_step(authoring, kind_));
    if (!step) return fail(std::string(kHistoryActionGoneText));
    // The undo or redo must still lead to the very same shared block; a performance with equal
    // content in another block is refused.
    if (!candidate_ || !step->same_block(*candidate_)) return fail(std::string(kHistoryCandidateChangedText));
    return {};
}

Result<bool, std::string> SavedUpdateJob::commit(sd::PerformanceAuthoring& authoring) {
    if (kind_ == SavedUpdateKind::Undo) return authoring.undo();
    if (kind_ == SavedUpdateKind::Redo) return authoring.redo();
    if (!transaction_) return fail(std::string(kTransactionMissingText));
    // Consuming takes the transaction whole, so the member is emptied at once and refilled only on
    // a refusal.
    auto consumed = authoring.try_consume(std::move(*transaction_));
    transaction_.reset();
    if (!consumed) {
        // A refusal hands the transaction back; the draft keeps it.
        transaction_.emplace(std::move(consumed.error().transaction));
        return fail(error_message(consumed.error().error));
    }
    return *consumed;
}

PerformanceTaskEvent SavedUpdateJob::fail_unconfirmed(PlaybackSession& session, SubmissionReply reply,
                                                      std::string text) {
    // The engine worker answers with its panic release.
    session.shared().panic_requested.store(true, std::memory_order_release);
    // The state is derived from the reply before the next line moves it away.
    state_ = retained_state_of(reply);
    retained_reply_.emplace(std::move(reply));
    retained_text_ = std::move(text);
    // The message goes out with this return, so later polls in a retained state stay silent.
    reported_ = true;
    return task_event::Message{retained_text_ + std::string(kRetainedSuffix)};
}

// Besides a running replay with open controls and no other task, the audio must be bound to
// exactly this document and revision. A view at document 3, revision 8 isn't usable while the
// binding says 3 and 7.
bool saved_controls_usable(const PerformanceView& view, const PlaybackSnapshot& status) {
    return view.authoring_open && !view.task_running && status.audio_running && status.performance_replay &&
           status.saved_controls_open && !status.audio_opening &&
           status.saved_binding == std::pair{view.document_identity, view.revision};
}

}  // namespace orrin::service
