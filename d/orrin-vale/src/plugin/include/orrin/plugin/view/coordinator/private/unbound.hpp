// Gestures on controls that are not bound to a host slot: the editor drags
// them against its own session and sends each value to the processor as an
// unbound-control update, never through the host. At most one such gesture is
// open per coordinator; the coordinator holds the state record below and lends
// the rest of what the operations read as an `UnboundContext`. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/service/editor/wire/codec/controls.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"

namespace orrin::plugin::view {

using service::editor::ControlWire;
using service::editor::EditorSessionError;
using synth_host::AuthoringRevision;
using synth_host::HostTarget;
using synth_host::SessionRevision;

inline constexpr std::string_view kAuthoringBaseline = "Authoring baseline";

enum class UnboundKind : std::uint8_t { Parameter = 0, Macro = 1 };

// What a gesture started from: a change of any of them means the controls
// changed meanwhile.
struct UnboundRevisions {
    SessionRevision session;
    AuthoringRevision authoring;
    synth::Digest state{};  // the editor session's document identity
    friend bool operator==(const UnboundRevisions&, const UnboundRevisions&) = default;
};

// The one form of an unbound-control gesture, also the view coordinator's
// private gesture.
struct UnboundGesture {
    // "Authoring baseline"; present for every gesture begun.
    std::optional<sound_design::EditTransaction> transaction;
    std::uint64_t session = 0;  // the editor view's session that drags it
    std::uint64_t authoring_marker = 0;
    UnboundRevisions revisions;
    UnboundKind kind = UnboundKind::Parameter;
    HostTarget target;  // a parameter or a macro
    // Its variant and bits; none until a value was applied.
    std::optional<ControlWire> last_value;
    // The host changed the control after a value: it can only be finished.
    bool stale = false;
    // The coordinator's transport connection and editor session number when
    // it began.
    std::uint64_t connection = 0;
    std::uint64_t session_number = 0;
    // The user ended the drag; it waits for its value to be confirmed.
    bool finished = false;
};

// The fenced unbound-control batch the processor has not yet answered.
struct UnboundBatchTicket {
    service::editor::RequestTicket request;
    SessionRevision session;  // the session the batch was sent against
    std::optional<synth_host::FenceDto> fence;
};

struct LatestUnboundEdit {
    UnboundRevisions revisions;
    HostTarget target;
    std::uint64_t connection = 0;  // the gesture's
};

// The coordinator's part that these operations own.
struct UnboundState {
    std::optional<UnboundGesture> gesture;
    std::optional<UnboundBatchTicket> batch;
    std::optional<LatestUnboundEdit> latest;
    // A fresh observation of the processor is wanted.
    bool needs_observation = false;
};

// The coherent observation of the processor, as far as these operations read it.
struct UnboundObservation {
    SessionRevision session;
    AuthoringRevision authoring;
    std::span<const HostTarget> bound;  // the controls bound to host slots
    bool private_fence = false;         // the processor reported a private fence
};

// What the coordinator lends besides the state record.
struct UnboundContext {
    service::editor::EditorSession* session = nullptr;  // none without an editor session
    std::optional<UnboundObservation> observation;      // none without a coherent one
    bool request_pending = false;                       // an editor request in flight
    bool admission_pending = false;                     // an editor admission awaiting its result
    bool not_idle = false;                              // the coordinator is in a state other than idle
    bool refresh_pending = false;                       // an observation refresh in flight
    bool blocked = false;
    std::uint64_t authoring_counter = 0;
    // The session revision the coordinator recorded, when it has one.
    std::optional<SessionRevision> session_revision;
    // The attached editor owner's identity, when one is attached.
    std::optional<std::uint64_t> owner;
    // Recorded in a gesture begun now.
    std::uint64_t connection = 0;
    std::uint64_t session_number = 0;
};

// What the host panels need to draw editable controls.
struct EditingContext {
    std::uint64_t owner = 0;
    SessionRevision session_revision;
    std::uint64_t authoring_stamp = 0;
    bool private_fence = false;
    bool awaits_admission = false;
    bool watches_installation = false;
    friend bool operator==(const EditingContext&, const EditingContext&) = default;
};

Status<EditorSessionError> begin_unbound_gesture(UnboundState& state, const UnboundContext& context,
                                                 std::uint64_t session, std::uint8_t kind, const HostTarget& target);

// Applies the value through the editor session and sends it; the caller's
// step does both and answers whether they succeeded.
using UnboundValueSender = FunctionRef<Status<EditorSessionError>(const ControlWire& value)>;
Status<EditorSessionError> perform_unbound_gesture(UnboundState& state, std::uint64_t session, const ControlWire& value,
                                                   UnboundValueSender apply_and_send);

// The host changed the control `target`; always succeeds.
Status<EditorSessionError> note_host_control_change(UnboundState& state, const UnboundContext& context,
                                                    std::uint64_t session, const HostTarget& target);

// Abandons the session's gesture (nothing is committed) unless it is stale or
// finished and `force` is false.
void drop_pending_for_session(UnboundState& state, std::uint64_t session, bool force) noexcept;

// The processor's reply to the fenced unbound-control batch.
Status<EditorSessionError> apply_unbound_batch_reply(UnboundState& state, const service::editor::EditorResult& reply);

std::optional<EditingContext> coherent_editing_context(const UnboundContext& context);

// The gesture's target as the value names it; none for output effects and
// globals, which no unbound gesture edits.
std::optional<HostTarget> unbound_target_of(const ControlWire& value) noexcept;

}  // namespace orrin::plugin::view
