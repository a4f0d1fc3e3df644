// The private gesture of an unbound control and the queue of its values.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"

namespace orrin::plugin::coordinator {

using synth_host::HostTarget;
using synth_host::HostTargetKind;

// Drops the value and its width: Parameter and Parameter64 with one key give the same target. The
// queue and the batch rely on this to find two values for one control.
HostTarget target_of(const PrivateUpdate& update) noexcept {
    struct Of {
        HostTarget operator()(const ed::ControlWire::Parameter& p) const { return HostTarget::parameter(p.key); }
        HostTarget operator()(const ed::ControlWire::Parameter64& p) const { return HostTarget::parameter(p.key); }
        HostTarget operator()(const ed::ControlWire::Macro& m) const { return HostTarget::macro(m.id); }
        HostTarget operator()(const ed::ControlWire::Macro64& m) const { return HostTarget::macro(m.id); }
        HostTarget operator()(const ed::ControlWire::OutputEffect& e) const { return HostTarget::output_effect(e.key); }
        HostTarget operator()(const ed::ControlWire::Global& g) const {
            return HostTarget::global(static_cast<std::uint8_t>(g.id));
        }
    };
    return std::visit(Of{}, update.value);
}

PrivateTargetKind target_kind(const HostTarget& target) noexcept {
    switch (target.kind()) {
        case HostTargetKind::Parameter: return PrivateTargetKind::Parameter;
        case HostTargetKind::Macro: return PrivateTargetKind::Macro;
        case HostTargetKind::OutputEffect: return PrivateTargetKind::OutputEffect;
        case HostTargetKind::Global: return PrivateTargetKind::Global;
    }
    return PrivateTargetKind::Parameter;
}

std::string private_edit_label(const HostTarget& target) {
    // The label is one above the id, so id 0 reads "Set Macro 1"; the ull suffix does the sum in
    // 64 bits.
    if (target.kind() == HostTargetKind::Macro) return "Set Macro " + std::to_string(target.macro_id() + 1ull);
    // Every other kind is read as a parameter. That holds for a gesture's target, since
    // begin_unbound_gesture takes only parameters and macros.
    const auto text = target.parameter_key().parameter.text();
    return "Set " + std::string(text.view());
}

namespace {

std::unexpected<Error> refused_with(std::string_view text) { return std::unexpected(Error(text)); }

}  // namespace

// Gathers the coordinator's state into the form the unbound functions work on. The context only
// borrows: bound has to outlive it, and the session pointer aims at the coordinator's own session,
// through which begin_unbound_gesture begins a transaction.
view::UnboundContext ViewCoordinator::unbound_context(std::span<const HostTarget> bound,
                                                      std::uint64_t connection) const {
    view::UnboundContext context;
    context.session = session ? const_cast<ed::EditorSession*>(&*session) : nullptr;
    if (observation) {
        context.observation = view::UnboundObservation{
            .session = observation->document.session,
            .authoring = observation->document.authoring,
            .bound = bound,
            .private_fence = observation->private_fence,
        };
    }
    // The coordinator's busy rule: values still to deliver count as a
    // request, the uncertain edit as the admission, the rest as not idle.
    context.request_pending = !pending_values.empty() || batch.has_value();
    context.admission_pending = uncertain.has_value();
    context.not_idle = pending.has_value() || reload_requested || import_open;
    context.connection = connection;
    context.session_number = session_number;
    return context;
}

Status<Error> ViewCoordinator::begin_private_gesture(std::uint64_t view, const HostTarget& target,
                                                     std::uint64_t connection) {
    // Holds the controls that a host slot is bound to, which begin_unbound_gesture refuses.
    // Without an observation the list stays empty, but then no new gesture is begun either.
    std::vector<HostTarget> bound;
    if (observation) {
        for (const synth_host::BindingExposure& e : observation->exposure) {
            if (e.bound_slot) bound.push_back(e.target);
        }
    }
    const auto kind = static_cast<std::uint8_t>(target_kind(target));
    auto begun = view::begin_unbound_gesture(unbound, unbound_context(bound, connection), view, kind, target);
    if (!begun) return std::unexpected(begun.error().message());
    return {};
}

Status<Error> ViewCoordinator::private_gesture_value(std::uint64_t view, const PrivateUpdate& update) {
    // The queue's refusal is a text; the gesture's operation carries only
    // fixed messages, so the text waits here.
    std::optional<Error> refused;
    // Called by perform_unbound_gesture for a value that differs from the last one; a refusal here
    // makes it discard the gesture as well, so later values need a new begin.
    auto queue = [&](const PrivateUpdate& value) -> Status<view::EditorSessionError> {
        if (auto queued = queue_private_value(value); !queued) {
            refused = std::move(queued.error());
            return std::unexpected(view::EditorSessionError::message(kUnsupportedRequest));
        }
        return {};
    };
    auto performed = view::perform_unbound_gesture(unbound, view, update, queue);
    if (refused) return std::unexpected(std::move(*refused));
    if (!performed) return std::unexpected(performed.error().message());
    return {};
}

Status<Error> ViewCoordinator::queue_private_value(const PrivateUpdate& update) {
    // A batch under way is not in this list, so a drag goes on queueing while earlier values wait
    // for confirmation; a finished gesture takes no more values.
    if (uncertain || pending || reload_requested || import_open || (unbound.gesture && unbound.gesture->finished))
        return refused_with(kBusy);
    if (!session) return refused_with(kMissingSession);
    const HostTarget target = target_of(update);
    if (target.kind() == HostTargetKind::Global && !synth_host::is_hot_global(target.global_id()))
        return refused_with(kColdGlobal);
    if (auto checked = ed::ControlWire::check(update); !checked) return std::unexpected(checked.error().message());
    // A newer value for a queued target takes the older one's place: values 0.2, 0.4 and 0.6
    // queued in a row leave one entry with 0.6. So the queue gains no duplicate target, which
    // build_delivery_batch would refuse.
    auto same = std::find_if(pending_values.begin(), pending_values.end(),
                             [&](const PrivateUpdate& queued) { return target_of(queued) == target; });
    if (same != pending_values.end()) {
        *same = update;
    } else {
        // Only a new target can meet the limit; replacing still works when the queue is full.
        if (pending_values.size() >= kPendingValueLimit) return refused_with(kTooManyValues);
        pending_values.push_back(update);
    }
    // The record of the last edit no longer fits this target; perform_unbound_gesture writes a new
    // one once this method has succeeded.
    if (unbound.latest && unbound.latest->target == target) unbound.latest.reset();
    return {};
}

Status<Error> ViewCoordinator::end_private_gesture(std::uint64_t view, const HostTarget& target) {
    PrivateGesture* gesture = unbound.gesture ? &*unbound.gesture : nullptr;
    // An end that fits no open gesture is ignored and counts as success.
    if (gesture == nullptr || gesture->session != view || gesture->target != target) return {};
    if (!gesture->last_value) {
        unbound.gesture.reset();
        return {};
    }
    gesture->finished = true;
    if (pending_values.empty() && !batch) needs_snapshot = true;
    return {};
}

void ViewCoordinator::drop_pending_gesture(std::uint64_t view, bool force) noexcept {
    view::drop_pending_for_session(unbound, view, force);
}

Status<Error> ViewCoordinator::commit_finished_gesture() {
    // Checked before the gesture is moved out, so a missing observation leaves it in place for
    // another try. The caller must make sure that a gesture exists, as it is dereferenced without
    // a test.
    if (!observation) return refused_with(kMissingObservation);
    PrivateGesture finished = std::move(*unbound.gesture);
    unbound.gesture.reset();
    if (!finished.last_value) return {};
    const auto live = resolve_target(observation->document.state(), finished.target);
    // The edit is made only if the sound still holds exactly the drag's last value, bit for bit.
    // Otherwise the gesture is dropped with a status text and the call still succeeds.
    if (!live ||
        std::bit_cast<std::uint64_t>(live->value) != std::bit_cast<std::uint64_t>(update_value(*finished.last_value))) {
        status = kLiveValueChanged;
        return {};
    }
    PendingEdit edit = PendingEdit::of(PendingKind::PhysicalValues, private_edit_label(finished.target));
    // However many values the drag sent, one edit with the last of them remains.
    edit.controls.push_back(*finished.last_value);
    pending = std::move(edit);
    return {};
}

void ViewCoordinator::private_snapshot_checks(controller::ControllerShared& shared, const Observation& answer,
                                              std::uint64_t connection) {
    // The queued values go too, since they were meant for the sound, document or connection that
    // is gone.
    if (const auto& latest = unbound.latest;
        latest && (latest->connection != connection || sound_identity(latest->revisions) != answer.sound ||
                   document_identity(latest->revisions) != answer.doc)) {
        unbound.latest.reset();
        pending_values.clear();
    }
    // Settled before the gesture is judged: host_changed_control does not compare the drag's value
    // as long as a batch is out.
    if (batch) {
        const DeliveryCheck check = check_delivered_batch(answer, connection, *batch);
        if (check.mismatch) status = kControlsChanged;
        if (check.changed) controller::mark_dirty(shared);
        if (check.decided) {
            batch.reset();
            unbound.batch.reset();
        }
    }
    if (const PrivateGesture* gesture = unbound.gesture ? &*unbound.gesture : nullptr) {
        // Applies to finished gestures as well: one that waits for its commit is lost if sound,
        // document, session or transaction has moved on.
        const bool survives = sound_identity(gesture->revisions) == answer.sound &&
                              document_identity(gesture->revisions) == answer.doc && session &&
                              gesture->session_number == session_number && gesture->transaction &&
                              session->edits().accepts(*gesture->transaction);
        if (!survives) {
            unbound.gesture.reset();
            status = kGestureDiscarded;
            return;
        }
        if (!gesture->finished && host_changed_control(*gesture, answer)) {
            // Copied out, because the call below can reset the gesture they belong to. It gets an
            // empty bound list, as note_host_control_change reads only the pending flags of the
            // context.
            const std::uint64_t view = gesture->session;
            const HostTarget target = gesture->target;
            (void)view::note_host_control_change(unbound, unbound_context({}, connection), view, target);
        }
    }
}

bool ViewCoordinator::host_changed_control(const PrivateGesture& gesture, const Observation& answer) const {
    // The host took the control over with one of its slots.
    for (const synth_host::BindingExposure& e : answer.exposure)
        if (e.bound_slot && e.target == gesture.target) return true;
    // Every value of the drag was delivered, yet the sound holds another one.
    if (!gesture.last_value || batch) return false;
    // A queued value has not reached the sound yet, so a difference proves nothing.
    const bool queued =
        std::ranges::any_of(pending_values, [&](const PrivateUpdate& u) { return target_of(u) == gesture.target; });
    if (queued) return false;
    const auto live = resolve_target(answer.document.state(), gesture.target);
    return !live ||
           std::bit_cast<std::uint64_t>(live->value) != std::bit_cast<std::uint64_t>(update_value(*gesture.last_value));
}

}  // namespace orrin::plugin::coordinator
