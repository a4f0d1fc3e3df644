/*
 * Runs the gesture of a control that no host slot is bound to, on the state held in UnboundState.
 * A gesture is begun against a session and observation that agree, each new value goes out through
 * the caller's sender, and the reply to a batch records its fence or clears both batch and
 * gesture. At most one gesture is open at a time; a stale or finished one takes no more values but
 * keeps its place until it is reset, which makes a new begin answer busy.
 */
#include "orrin/plugin/view/coordinator/private/unbound.hpp"

#include <algorithm>
#include <variant>

namespace orrin::plugin::view {
namespace {

using service::editor::EditorFailure;
using service::editor::FailureKind;
using service::editor::ResultWire;

EditorSessionError unbound_busy() noexcept { return EditorSessionError::admission_pending(); }

// The number and the target have to agree: 0 with a parameter, 1 with a macro. This pairing also
// keeps the later cast to UnboundKind within these two numbers.
bool kind_names(std::uint8_t kind, const HostTarget& target) noexcept {
    return (kind == 0 && target.kind() == synth_host::HostTargetKind::Parameter) ||
           (kind == 1 && target.kind() == synth_host::HostTargetKind::Macro);
}

// The value bits of a variant an unbound gesture can repeat.
std::optional<std::uint64_t> repeatable_bits(const ControlWire& value) noexcept {
    return std::visit(
        [](const auto& v) -> std::optional<std::uint64_t> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ControlWire::OutputEffect> || std::is_same_v<V, ControlWire::Global>) {
                return std::nullopt;
            } else {
                return v.bits;
            }
        },
        value.value);
}

bool same_value(const ControlWire& a, const ControlWire& b) noexcept {
    // Width counts: 0.5 as binary32 and 0.5 as binary64 are different variants and so never the
    // same value.
    if (a.value.index() != b.value.index()) return false;
    const auto bits = repeatable_bits(a);
    // An empty result on both sides would compare equal, so bits is tested first.
    return bits && bits == repeatable_bits(b);
}

EditorSessionError reply_error(const service::editor::EditorResult& reply) {
    if (const auto* failure = std::get_if<EditorFailure>(&reply)) {
        switch (failure->kind) {
            case FailureKind::StaleHost: return EditorSessionError::stale_host();
            // The controller's fixed text of the class.
            case FailureKind::Rejected:
            case FailureKind::Invalid: return EditorSessionError::message(failure->text);
            case FailureKind::Unsupported: break;
        }
    }
    return EditorSessionError::message("unsupported editor request");
}

}  // namespace

// Output effects and globals yield no target, so perform_unbound_gesture refuses them; target_of,
// by contrast, maps every variant.
std::optional<HostTarget> unbound_target_of(const ControlWire& value) noexcept {
    return std::visit(
        [](const auto& v) -> std::optional<HostTarget> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ControlWire::Parameter> || std::is_same_v<V, ControlWire::Parameter64>) {
                return HostTarget::parameter(v.key);
            } else if constexpr (std::is_same_v<V, ControlWire::Macro> || std::is_same_v<V, ControlWire::Macro64>) {
                return HostTarget::macro(v.id);
            } else {
                return std::nullopt;
            }
        },
        value.value);
}

Status<EditorSessionError> begin_unbound_gesture(UnboundState& state, const UnboundContext& context,
                                                 std::uint64_t session, std::uint8_t kind, const HostTarget& target) {
    if (!kind_names(kind, target)) return fail(EditorSessionError::message("unsupported private authored gesture"));
    if (state.gesture) {
        const UnboundGesture& open = *state.gesture;
        const bool same_drag = open.session == session && static_cast<std::uint8_t>(open.kind) == kind &&
                               open.target == target && !open.stale && !open.finished;
        // Beginning the same live drag twice is a success and keeps its transaction and last
        // value.
        if (same_drag) return {};
        return fail(unbound_busy());
    }
    if (state.batch || context.request_pending || context.admission_pending || context.not_idle ||
        context.refresh_pending) {
        return fail(unbound_busy());
    }
    if (context.session == nullptr) return fail(EditorSessionError::message("missing editor session"));
    if (!context.observation) return fail(EditorSessionError::message("missing coherent observation"));
    const service::editor::HostDocument& document = context.session->document();
    const UnboundObservation& observation = *context.observation;
    // The session's document and the observation have to be of the same session and authoring
    // state, or the transaction would start from something other than what was observed.
    if (observation.session != document.session || observation.authoring != document.authoring) {
        return fail(EditorSessionError::stale_host());
    }
    if (std::ranges::find(observation.bound, target) != observation.bound.end()) {
        return fail(EditorSessionError::message("host-bound controls require host gestures"));
    }
    state.gesture.emplace(UnboundGesture{
        .transaction = context.session->edits().begin(kAuthoringBaseline),
        .session = session,
        .authoring_marker = context.authoring_counter,
        .revisions = {document.session, document.authoring, document.identity},
        .kind = static_cast<UnboundKind>(kind),
        .target = target,
        .last_value = std::nullopt,
        .stale = false,
        .connection = context.connection,
        .session_number = context.session_number,
        .finished = false,
    });
    return {};
}

Status<EditorSessionError> perform_unbound_gesture(UnboundState& state, std::uint64_t session, const ControlWire& value,
                                                   UnboundValueSender apply_and_send) {
    if (!state.gesture) return fail(EditorSessionError::message("private parameter requires a live gesture"));
    UnboundGesture& gesture = *state.gesture;
    const std::optional<HostTarget> target = unbound_target_of(value);
    if (gesture.session != session || !target || !(*target == gesture.target) || gesture.stale || gesture.finished)
        return fail(unbound_busy());
    // A repeat is accepted without being sent. It is compared with the last value sent, not with
    // the live sound.
    if (gesture.last_value && same_value(*gesture.last_value, value)) return {};
    // A refused value ends the whole gesture. The local reference is dead after the reset, hence
    // the return at once.
    if (auto sent = apply_and_send(value); !sent) {
        state.gesture.reset();
        return sent;
    }
    // Set only after a successful send, so an end without a value means that nothing was sent.
    gesture.last_value = value;
    state.latest = LatestUnboundEdit{gesture.revisions, gesture.target, gesture.connection};
    return {};
}

Status<EditorSessionError> note_host_control_change(UnboundState& state, const UnboundContext& context,
                                                    std::uint64_t session, const HostTarget& target) {
    if (!state.gesture || state.gesture->session != session || !(state.gesture->target == target)) return {};
    if (!state.gesture->last_value) {
        state.gesture.reset();
        return {};
    }
    // From here on values are refused, but the gesture stays in place; drop_pending_for_session
    // removes it only when forced.
    state.gesture->stale = true;
    if (!context.refresh_pending && !context.request_pending) state.needs_observation = true;
    return {};
}

void drop_pending_for_session(UnboundState& state, std::uint64_t session, bool force) noexcept {
    if (state.gesture && state.gesture->session == session &&
        (force || !(state.gesture->stale || state.gesture->finished))) {
        state.gesture.reset();
    }
}

Status<EditorSessionError> apply_unbound_batch_reply(UnboundState& state, const service::editor::EditorResult& reply) {
    state.needs_observation = true;
    const auto* accepted = std::get_if<ResultWire::UnboundControlsFencedAccepted>(&reply);
    if (accepted == nullptr) {
        state.batch.reset();
        state.gesture.reset();
        return fail(reply_error(reply));
    }
    // The batch was already let go, so its acceptance has nothing left to update.
    if (!state.batch) return {};
    UnboundBatchTicket& batch = *state.batch;
    std::optional<EditorSessionError> refused;
    if (accepted->fence.session != synth_host::RevisionDto::from(batch.session)) {
        refused = EditorSessionError::stale_host();
    } else if (batch.fence && *batch.fence != accepted->fence) {
        // The first reply stores its fence, and a repeat with the same fence passes. A different
        // one makes it unclear which queue position confirms the batch, so batch and gesture are
        // both dropped.
        refused = EditorSessionError::message("private batch returned conflicting queue fences");
    }
    if (refused) {
        state.batch.reset();
        state.gesture.reset();
        return fail(std::move(*refused));
    }
    batch.fence = accepted->fence;
    return {};
}

// Gives a context only when session, revision, observation and owner are all present, nothing
// blocks, and the revision is that of both the session's document and the observation; otherwise
// the result is empty.
std::optional<EditingContext> coherent_editing_context(const UnboundContext& context) {
    if (context.session == nullptr || !context.session_revision || !context.observation || context.blocked ||
        !context.owner) {
        return std::nullopt;
    }
    const SessionRevision revision = *context.session_revision;
    if (revision != context.session->document().session || revision != context.observation->session) {
        return std::nullopt;
    }
    return EditingContext{
        .owner = *context.owner,
        .session_revision = revision,
        .authoring_stamp = context.authoring_counter,
        .private_fence = context.observation->private_fence,
        .awaits_admission = context.session->awaits_admission(),
        .watches_installation = context.session->awaiting_installation().has_value(),
    };
}

}  // namespace orrin::plugin::view
