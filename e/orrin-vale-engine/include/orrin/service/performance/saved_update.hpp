// A curve edit, undo or redo of a saved performance that is replaying: it
// reaches the replaying audio first, and the history moves only after the
// saved source confirmed it. The job asks the engine worker for a preparation
// capability, builds the revision on a "saved-controls" job thread, submits
// it and waits for the receipt; every step is polled once per frame and never
// waits. An update the audio may have applied but could not confirm keeps its
// draft and asks for audio to stop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/performance/jobs.hpp"
#include "orrin/service/performance/task_events.hpp"
#include "orrin/service/playback/engine/saved_control.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/sound_design/performance/entry/authoring.hpp"

namespace orrin::service {

struct PerformanceView;

inline constexpr std::string_view kSavedTempoEditText =
    "Stop audio before editing tempo; no part of this batch was applied";
inline constexpr std::string_view kNoSavedHistoryText = "No saved performance history is available";
inline constexpr std::string_view kSavedReplayStoppedText =
    "Saved replay stopped before submission; curve draft retained";
inline constexpr std::string_view kForeignCapabilityText = "Foreign saved preparation capability was refused";
inline constexpr std::string_view kForeignRequestText = "Foreign saved request was refused";
inline constexpr std::string_view kSavedPerformanceGoneText = "Saved performance no longer exists";
inline constexpr std::string_view kForeignReceiptText = "Saved update returned a foreign receipt";
inline constexpr std::string_view kUnconfirmedText = "Saved audio could not confirm this update";
inline constexpr std::string_view kLostAuthoringText = "Applied source lost its authoring session";
inline constexpr std::string_view kNotAdvancedText = "Applied source did not advance the expected history action";
inline constexpr std::string_view kChangedWhilePendingText =
    "The saved performance changed while its update was pending";
inline constexpr std::string_view kHistoryActionGoneText = "The saved history action is no longer available";
inline constexpr std::string_view kHistoryCandidateChangedText = "The saved history candidate changed";
inline constexpr std::string_view kTransactionMissingText = "Compiled edit transaction is missing";
inline constexpr std::string_view kUnchangedPerformanceText = "An unchanged performance needs no source revision";
inline constexpr std::string_view kRetainedSuffix =
    ". Stop audio, then keep the draft to retry; saved history was not advanced";
inline constexpr std::string_view kSavedUpdateUnusableText =
    "Wait for a matching saved replay with a future source boundary";

// The block reservation of a saved revision besides the source's block length:
// commands, rows and points.
inline constexpr std::uint64_t kSavedRevisionCommands = 2'000'000;
inline constexpr std::uint64_t kSavedRevisionRows = 4096;
inline constexpr std::uint64_t kSavedRevisionPoints = 1'000'000;

enum class SavedUpdateState : std::uint8_t {
    AwaitingCapability,
    Building,
    AwaitingReceipt,
    RetainedApplied,
    RetainedRefused,
    RetainedFailed,
    Ended,
};

enum class SavedUpdateKind : std::uint8_t { Edit = 0, Undo = 1, Redo = 2 };

// An edit batch and the authoring head it is authored against.
struct SavedEditBatch {
    std::vector<sound_design::PerformanceEdit> edits;
    sound_design::PerformanceEditRequest snapshot;
};

// What the "saved-controls" job is given: the batch of an edit, or the
// performance an undo or redo moves to; the token and capability it builds on.
struct SavedControlsInput {
    std::optional<SavedEditBatch> batch;
    std::optional<dsp::SharedHandle<synth::PerformanceProject>> candidate;
    SourceToken source;
    PreparationCapability capability;
};

// The job's result: the compiled edit (an edit only) and the request, when the
// update changes the performance.
struct SavedControlsPrepared {
    std::optional<sound_design::PerformanceTransaction> transaction;
    std::optional<SavedControlRequest> request;
};

// The job body: authors the batch, then builds the saved source's revision.
JobResult<SavedControlsPrepared> prepare_saved_controls(SavedControlsInput input);

class SavedUpdateJob {
public:
    static Result<std::unique_ptr<SavedUpdateJob>, std::string> start_edit(
        PlaybackSession& session, const sound_design::PerformanceAuthoring& authoring, std::uint64_t document,
        std::string label, std::vector<sound_design::PerformanceEdit> batch);
    static Result<std::unique_ptr<SavedUpdateJob>, std::string> start_history_action(
        std::uint64_t document, const sound_design::PerformanceAuthoring& authoring, PlaybackSession& session,
        bool redo);

    // One step; `authoring` is null once the saved performance was closed.
    PerformanceTaskEvent poll(std::uint64_t document, sound_design::PerformanceAuthoring* authoring,
                              PlaybackSession& session, const std::shared_ptr<JobStarter>& starter);

    SavedUpdateState state() const noexcept { return state_; }
    bool ended() const noexcept { return state_ == SavedUpdateState::Ended; }
    bool retained() const noexcept;
    // The slot's status label of the current state.
    std::string_view status_label() const noexcept;
    const std::string& label() const noexcept { return label_; }
    SavedUpdateKind kind() const noexcept { return kind_; }
    // The compiled edit a retained update keeps.
    const std::optional<sound_design::PerformanceTransaction>& transaction() const noexcept { return transaction_; }

private:
    SavedUpdateJob(SavedUpdateKind kind, std::string label, std::uint64_t document, std::uint64_t revision,
                   PendingPreparation preparation);
    static Result<std::unique_ptr<SavedUpdateJob>, std::string> begin(
        PlaybackSession& session, const sound_design::PerformanceAuthoring& authoring, std::uint64_t document,
        SavedUpdateKind kind, std::string label);

    PerformanceTaskEvent poll_capability(bool replay_gone, const std::shared_ptr<JobStarter>& starter);
    PerformanceTaskEvent poll_build(bool replay_gone, std::uint64_t document,
                                    sound_design::PerformanceAuthoring* authoring, PlaybackSession& session);
    PerformanceTaskEvent poll_receipt(std::uint64_t document, sound_design::PerformanceAuthoring* authoring,
                                      PlaybackSession& session);
    Status<std::string> check_history(std::uint64_t document, const sound_design::PerformanceAuthoring& authoring);
    Result<bool, std::string> commit(sound_design::PerformanceAuthoring& authoring);
    PerformanceTaskEvent end_with(std::string text);
    PerformanceTaskEvent fail_unconfirmed(PlaybackSession& session, SubmissionReply reply, std::string text);

    SavedUpdateState state_ = SavedUpdateState::AwaitingCapability;
    // The payload while building.
    std::optional<SavedEditBatch> batch_;
    SourceToken source_;
    // After the build: the compiled edit transaction, if any.
    std::optional<sound_design::PerformanceTransaction> transaction_;
    // In a retained state: the reply that ended the update and its message.
    std::optional<SubmissionReply> retained_reply_;
    std::string retained_text_;
    SavedUpdateIdentity expected_;
    std::optional<PendingPreparation> preparation_;
    std::optional<JobHandle<SavedControlsPrepared>> build_;
    std::optional<PendingSubmission> submission_;
    std::string label_;
    std::uint64_t document_ = 0;
    std::uint64_t revision_ = 0;
    // Undo and redo: the performance the action moves to.
    std::optional<dsp::SharedHandle<synth::PerformanceProject>> candidate_;
    bool replay_stopped_ = false;
    SavedUpdateKind kind_ = SavedUpdateKind::Edit;
    bool reported_ = false;
};

// Whether a saved update may start from this view while the session is in this state.
bool saved_controls_usable(const PerformanceView& view, const PlaybackSnapshot& status);

}  // namespace orrin::service
