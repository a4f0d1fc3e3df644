// The editor's side of the plug-in's document: the editor session built from
// the processor's snapshots, at most one pending document edit, the one
// request in flight and the status line. The sound lives in the processor;
// every change is sent as an admission and enters the local undo history only
// when the processor accepts it. One coordinator per edit controller, kept in
// its editor owner slot and used on the host UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/base/error.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/observation/records.hpp"
#include "orrin/plugin/owner_slot/slot.hpp"
#include "orrin/plugin/view/coordinator/import/preview.hpp"
#include "orrin/plugin/view/coordinator/private/unbound.hpp"
#include "orrin/plugin/view/panels/watch_registry.hpp"
#include "orrin/service/editor/session/asynchronous/observation.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"

namespace orrin::plugin::coordinator {

namespace ed = service::editor;
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
// Every operation's refusal is the text the status line shows.
using Error = std::string;

inline constexpr std::string_view kOwnerLockPoisoned = "editor owner lock poisoned";
inline constexpr std::string_view kBusy = kAdmissionAwaiting;
inline constexpr std::string_view kDocumentChanged = ed::kReloadBeforeEdit;
inline constexpr std::string_view kWaitingForDocument = "waiting for the host document";
inline constexpr std::string_view kSoundChanged = "The sound changed; make this edit again";
inline constexpr std::string_view kNotADocumentEdit = "not a document edit";
inline constexpr std::string_view kMissingSession = "missing editor session";
inline constexpr std::string_view kMissingPreparedEdit = "missing prepared edit";
inline constexpr std::string_view kMissingObservation = "missing coherent observation";
inline constexpr std::string_view kMismatchedAnswer = "host response does not match the editor request";
inline constexpr std::string_view kUnsupportedRequest = "unsupported editor request";
inline constexpr std::string_view kFenceOmitted = "fenced snapshot omitted queue progress";
inline constexpr std::string_view kReconnectFirst =
    "Reconnect the host before reloading an uncertain edit; it may already have committed";

inline constexpr std::string_view kRendering = "The edited circuit is rendering.";
inline constexpr std::string_view kSavedHistory = "Host saved the allocation history.";
inline constexpr std::string_view kAccepted = "Host accepted the edit; waiting for audio to render it.";
inline constexpr std::string_view kNoChanges = "No changes to apply.";
inline constexpr std::string_view kReloaded =
    "Reloaded the actual host state. Local history was reset; no host edit was rolled back.";
inline constexpr std::string_view kOtherSound =
    "The host loaded a different sound. The editor and Live signals now follow it; local history was reset.";
inline constexpr std::string_view kReady = "Edit the circuit or refine a module. Audio is controlled by your host.";
inline constexpr std::string_view kConnectionChanged =
    "Host connection changed. Reload from host to reconcile the uncertain edit; no rollback is implied.";

inline constexpr std::uint64_t kHistorySteps = 64;
inline constexpr std::uint64_t kHistoryBytes = 134'217'728;
inline constexpr std::chrono::nanoseconds kResendAfter = std::chrono::milliseconds(500);
inline constexpr std::chrono::nanoseconds kWatchedStatusEvery = std::chrono::milliseconds(30);
inline constexpr std::chrono::nanoseconds kStatusEvery = std::chrono::milliseconds(500);
inline constexpr std::chrono::nanoseconds kDiagnosticsEvery = std::chrono::milliseconds(33);
inline constexpr std::chrono::nanoseconds kFrameGap = std::chrono::milliseconds(33);
inline constexpr std::size_t kPendingValueLimit = 256;

inline constexpr std::string_view kUnsupportedGesture = "unsupported private authored gesture";
inline constexpr std::string_view kHostBound = "host-bound controls require host gestures";
inline constexpr std::string_view kNeedsGesture = "private parameter requires a live gesture";
inline constexpr std::string_view kColdGlobal = "cold globals require prepared authoring";
inline constexpr std::string_view kTooManyValues = "too many pending physical controls";
inline constexpr std::string_view kInvalidBatch = "invalid private delivery batch";
inline constexpr std::string_view kInvalidGlobal = "invalid private global value";
inline constexpr std::string_view kColdInBatch = "cold globals cannot enter private delivery";
inline constexpr std::string_view kTargetAbsent = "private delivery target is absent";
inline constexpr std::string_view kParameterAbsent = "private parameter is absent";
inline constexpr std::string_view kControlsChanged =
    "The controls changed before this edit finished. Current values were kept.";
inline constexpr std::string_view kGestureDiscarded = "The sound changed; the unfinished parameter edit was discarded.";
inline constexpr std::string_view kLiveValueChanged =
    "The live parameter changed before this edit finished; make the edit again.";

// Two 64-bit words naming a sound (the processor's session revision running
// it) or a document (its authoring revision).
struct Identity {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    friend constexpr bool operator==(Identity, Identity) = default;
};
Identity sound_identity(const ed::HostDocument& document) noexcept;
Identity document_identity(const ed::HostDocument& document) noexcept;
// The same of what a private gesture began on.
Identity sound_identity(const view::UnboundRevisions& revisions) noexcept;
Identity document_identity(const view::UnboundRevisions& revisions) noexcept;

enum class RequestKind : std::uint8_t {
    Snapshot = 0,
    FencedSnapshot = 1,
    WatchedStatus = 2,
    Status = 3,
    Transfer = 4,
    PrivateDelivery = 5,
    RenderDiagnostics = 6,
};
constexpr bool blocks_edits(RequestKind kind) noexcept {
    return kind == RequestKind::Snapshot || kind == RequestKind::FencedSnapshot || kind == RequestKind::PrivateDelivery;
}

struct InFlightRequest {
    Instant sent_at;
    ed::RequestTicket ticket;
    RequestKind kind = RequestKind::Snapshot;
};

enum class PendingKind : std::uint8_t {
    SoundEdit,
    Import,
    GlobalValues,
    PhysicalValues,
    Undo,
    Redo,
    AutomationChoices,
    UndoAutomation,
    RedoAutomation,
};

struct PendingEdit {
    PendingKind kind = PendingKind::Undo;
    std::string label;
    // Sound edit and import: the edited transaction.
    std::optional<sound_design::PreparedEdit> edit;
    // Physical control values.
    std::vector<ed::ControlWire> controls;
    // Global control values: the values and which controls they set.
    synth::GlobalControlState globals;
    std::vector<std::uint8_t> global_selection;
    // Import and automation choices.
    std::vector<synth_host::HostTarget> targets;
    std::optional<synth_host::NewTargetPolicy> policy;

    static PendingEdit of(PendingKind kind, std::string label = {}) {
        PendingEdit made;
        made.kind = kind;
        made.label = std::move(label);
        return made;
    }
};

// The prepared admission handed to the transport, with the connection it was
// prepared on.
struct UncertainEdit {
    std::shared_ptr<const ed::PreparedEditTicket> ticket;
    std::uint64_t connection = 0;
};

// The last snapshot answer applied.
struct Observation {
    ed::HostDocument document;
    ed::StatusDto status;
    bool private_fence = false;
    std::optional<ed::FenceDto> fence;
    Identity sound;
    Identity doc;
    std::vector<synth_host::BindingExposure> exposure;
    std::optional<double> sample_rate;  // the host's, once it set up processing
};

struct SlotSummary {
    synth_host::SlotCounts counts;
    Identity document;
};

// What the host status panel shows of the host's slots.
struct HostSlotSummary {
    synth_host::SlotCounts counts;
    Identity document;
    std::size_t exposed = 0;  // the kept binding exposure's entries
    bool private_fence = false;
    bool can_undo_automation = false;
    bool can_redo_automation = false;
};

// The panel actions the history takes.
namespace command {
struct SoundEdits {
    std::string label;
    std::vector<sound_design::SoundEdit> edits;
};
struct PhysicalValues {
    std::optional<sound_design::EditTransaction> transaction;
    std::uint64_t session_number = 0;
    std::string label;
    std::vector<ed::ControlWire> values;
};
struct GlobalValues {
    std::optional<sound_design::EditTransaction> transaction;
    std::uint64_t session_number = 0;
    std::string label;
    synth::GlobalControlState values;
    std::vector<std::uint8_t> selection;
};
enum class AutomationStep : std::uint8_t { Apply, Undo, Redo };
struct Automation {
    AutomationStep step = AutomationStep::Apply;
    Identity document;
    std::vector<synth_host::HostTarget> targets;
    std::optional<synth_host::NewTargetPolicy> policy;
};
struct Undo {};
struct Redo {};
// Anything else a panel reports (a selection change, a view toggle).
struct Other {};
}  // namespace command
using HistoryCommand = std::variant<command::SoundEdits, command::PhysicalValues, command::GlobalValues,
                                    command::Automation, command::Undo, command::Redo, command::Other>;

// One value for a control without a host slot.
using PrivateUpdate = ed::ControlWire;

enum class PrivateTargetKind : std::uint8_t { Parameter = 0, Macro = 1, OutputEffect = 2, Global = 3 };
// Kinds 0 and 1 address one parameter target, 2 and 3 one macro target.
synth_host::HostTarget target_of(const PrivateUpdate& update) noexcept;
PrivateTargetKind target_kind(const synth_host::HostTarget& target) noexcept;

// The gesture on an unbound parameter or macro; `session` is the dragging
// view's number, `revisions` the sound and document it began on.
using PrivateGesture = view::UnboundGesture;

enum class ValueClass : std::uint8_t { Parameter, Macro, OutputEffect, Global };
struct DeliveryEntry {
    synth_host::HostTarget target;
    ValueClass value_class = ValueClass::Parameter;
    PrivateUpdate update;  // the value as sent, at its width
    std::optional<double> before;
};
struct PrivateDeliveryBatch {
    std::vector<DeliveryEntry> entries;
    std::uint64_t connection = 0;
    Identity sound;
    Identity doc;
    synth_host::SessionRevision session;
    std::optional<ed::FenceDto> delivered;  // the acknowledged fence
    bool changed_reported = false;
};

struct DeliveryCheck {
    bool decided = false;
    bool changed = false;
    bool mismatch = false;
};

struct Observation;
// The pending values resolved against the observation, in queue order.
Result<PrivateDeliveryBatch, Error> build_delivery_batch(const Observation& observation, std::uint64_t connection,
                                                         std::span<const PrivateUpdate> values);
// Whether a fenced snapshot answer decides the batch in flight.
DeliveryCheck check_delivered_batch(const Observation& answer, std::uint64_t connection, PrivateDeliveryBatch& batch);
// A target's stored value in a host state, with whether it is kept in
// binary64; none when any piece of the target is missing.
struct ResolvedValue {
    double value = 0.0;
    bool binary64 = false;
};
std::optional<ResolvedValue> resolve_target(const synth_host::State& state, const synth_host::HostTarget& target);
// The value an update carries, widened to binary64.
double update_value(const PrivateUpdate& update) noexcept;

// The undo label of a committed private gesture.
std::string private_edit_label(const synth_host::HostTarget& target);

class ViewCoordinator {
public:
    // The session and what it was built from.
    std::optional<ed::EditorSession> session;
    std::uint64_t session_number = 0;
    Identity session_sound;
    Identity session_doc;

    std::optional<Observation> observation;
    std::optional<PendingEdit> pending;
    std::optional<InFlightRequest> in_flight;
    std::optional<UncertainEdit> uncertain;
    std::uint64_t connection_seen = 0;
    std::optional<SlotSummary> slot_summary;

    std::optional<Instant> last_status_poll;
    std::optional<Instant> last_diagnostics_poll;
    std::optional<Instant> not_before;
    bool diagnostics_answered = false;
    bool status_answered = false;
    std::optional<ed::CollectedRenderDiagnostics> diagnostics;
    bool diagnostics_unavailable = false;
    // The held diagnostics as `fingerprint` hashes them; kept for its capacity.
    mutable std::string diagnostics_text;
    // The observation records of the last fingerprint with their hash, and
    // the scratch of their canonical texts.
    struct RecordsPrint {
        observation::LiveSignalViewSnapshot live;
        observation::SessionStatus status;
        observation::RenderDiagnosticHealth health;
        observation::OutputScopeSnapshot scope;
        std::uint64_t value = 0;
    };
    mutable std::optional<RecordsPrint> records_print;
    mutable std::string records_text;

    bool needs_snapshot = false;
    bool reload_requested = false;
    bool detached = false;
    bool import_open = false;
    // The sound import's session and its worker.
    import::ImportState import_state;
    // The Watch panes and the one selection they share.
    view::panels::WatchRegistry watch;
    // The live-signal state, made for one controller observation intent.
    struct LiveSignals {
        std::optional<controller::ObservationIntent> made_for;
        view::panels::WatchSelection selection;  // the registry's, when it was made
        std::optional<ed::RequestTicket> ticket;
        Instant sent_at;
        std::optional<synth_host::HostedObservationSnapshot> snapshot;
        // The kept snapshots' packets of one stream, from which the panes
        // plot; made at the first kept snapshot.
        std::unique_ptr<service::editor::ObservationHistory> history;
        // The newest packet's refusal, while no packet since was sampled.
        std::optional<synth::ObservationError> refusal;
        std::string text;
    };
    LiveSignals live_signals;
    // What the processor last reported of its live-signal observation, kept
    // across intents: its query is what the processor observes until it
    // confirms a stop. Each frame shows it through the panel's request.
    observation::LiveSignalViewSnapshot live_snapshot;

    std::uint64_t refresh_counter = 0;
    std::string status;

    // Private control values: the gesture, the last delivered target
    // (`unbound.latest`) and the fence of the batch in flight
    // (`unbound.batch`), whose values are `batch` below.
    view::UnboundState unbound;
    std::vector<PrivateUpdate> pending_values;
    std::optional<PrivateDeliveryBatch> batch;

    // The history command's busy rule.
    bool busy() const noexcept;
    // An answer or an edit still to come (the controller's tick, closing).
    bool outstanding_work() const noexcept;
    bool history_available(bool redo) const noexcept;
    // Present only while session, observation and slot counts are of one
    // document and no reload is asked for.
    std::optional<HostSlotSummary> host_slot_summary() const;

    Status<Error> apply_history_command(HistoryCommand command);
    Status<Error> tick(controller::ControllerShared& shared, Instant now);
    Status<Error> pump_requests(controller::ControllerShared& shared, Instant now);
    Status<Error> apply_answer(controller::ControllerShared& shared, InFlightRequest request,
                               const ed::EditorResult& answer);
    Status<Error> apply_snapshot(controller::ControllerShared& shared, const ed::EditorResult& answer, bool fenced);
    Status<Error> reload_from_host(std::uint64_t connection);
    void close(controller::ControllerShared& shared);
    void frame_bookkeeping(Instant now) noexcept;
    std::uint64_t fingerprint(std::uint64_t client) const;
    // The view fingerprint of the observation records the page draws of
    // `live` and the held render diagnostics.
    std::uint64_t records_fingerprint(const observation::LiveSignalViewSnapshot& live) const;

    // Private delivery.
    Status<Error> begin_private_gesture(std::uint64_t view, const synth_host::HostTarget& target,
                                        std::uint64_t connection);
    Status<Error> private_gesture_value(std::uint64_t view, const PrivateUpdate& update);
    Status<Error> queue_private_value(const PrivateUpdate& update);
    Status<Error> end_private_gesture(std::uint64_t view, const synth_host::HostTarget& target);
    void drop_pending_gesture(std::uint64_t view, bool force) noexcept;
    void drop_private_work() noexcept;
    // What the unbound-gesture operations read of this coordinator.
    view::UnboundContext unbound_context(std::span<const synth_host::HostTarget> bound, std::uint64_t connection) const;

private:
    Status<Error> prepare_pending();
    Status<Error> commit_finished_gesture();
    Status<Error> apply_delivery_answer(controller::ControllerShared& shared, const ed::EditorResult& answer);
    Status<Error> apply_transfer_answer(controller::ControllerShared& shared, const InFlightRequest& request,
                                        const ed::EditorResult& answer);
    void private_snapshot_checks(controller::ControllerShared& shared, const Observation& answer,
                                 std::uint64_t connection);
    // The answer shows that the host changed the gesture's control.
    bool host_changed_control(const PrivateGesture& gesture, const Observation& answer) const;
    Status<Error> open_or_follow(controller::ControllerShared& shared, const ed::HostSnapshot& snapshot,
                                 const ed::HostDocument& document);
    void connection_changed(std::uint64_t connection);
};

// The controller's transport connection number (0 before pairing).
std::uint64_t connection_number(controller::ControllerShared& shared);

// The editor owner slot: the coordinator is taken out for one operation and
// put back when it ends, also by an operation that leaves by an exception
// (which poisons the slot for good); an empty slot means an operation further
// up the same call stack holds it. The coordinator is released outside the
// slot's lock, and releasing it stops the import worker and waits for it.
class EditorOwner {
public:
    EditorOwner() : slot_(kEditorOwnerLock, std::make_unique<ViewCoordinator>()) {}

    template <class F>
    auto with(controller::ControllerShared& shared, F&& operation)
        -> decltype(operation(std::declval<ViewCoordinator&>())) {
        using R = decltype(operation(std::declval<ViewCoordinator&>()));
        if (auto ready = controller::preflight(shared); !ready) return R(std::unexpected(ready.error()));
        auto taken = slot_.take();
        if (!taken) {
            const bool poisoned = taken.error().kind() == LockErrorKind::poisoned;
            return R(std::unexpected(Error(poisoned ? kOwnerLockPoisoned : kBusy)));
        }
        return operation(***taken);
    }

    // For tests: the slot's content as it is, without the preflight; none
    // while poisoned or held.
    template <class F>
    void inspect(F&& f) {
        auto taken = slot_.take();
        if (!taken) return;
        std::optional<ViewCoordinator> held(std::move(***taken));
        f(held);
        **taken = std::make_unique<ViewCoordinator>(held ? std::move(*held) : ViewCoordinator{});
    }

private:
    // Held by pointer: an operation moves only the pointer in and out.
    OwnerSlot<std::unique_ptr<ViewCoordinator>> slot_;
};

// The controller's one owner, made on first use (host UI thread).
std::shared_ptr<EditorOwner> editor_owner(controller::ControllerShared& shared);

// The controller pump's variant of tick: the tick, its failure as the status
// message, the frame bookkeeping; true while work is outstanding (a failed
// owner access counts as outstanding).
bool controller_tick(controller::ControllerShared& shared, Instant now);

}  // namespace orrin::plugin::coordinator
