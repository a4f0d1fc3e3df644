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
    if (target.kind() == HostTargetKind::Macro) return "Set Macro " + std::to_string(target.macro_id() + 1ull);
    const auto text = target.parameter_key().parameter.text();
    return "Set " + std::string(text.view());
}

namespace {

// Same kind (0 to 3) and the same bits; effect and global values never count
// as equal, so each one is sent.
bool same_private_value(const PrivateUpdate& a, const PrivateUpdate& b) noexcept {
    const std::size_t kind = a.value.index();
    if (kind != b.value.index() || kind > 3) return false;
    return a == b;
}

bool bound_in(const Observation& observation, const HostTarget& target) {
    return std::any_of(observation.exposure.begin(), observation.exposure.end(),
                       [&](const synth_host::BindingExposure& e) { return e.target == target && e.bound_slot; });
}

std::unexpected<Error> refused_with(std::string_view text) { return std::unexpected(Error(text)); }

}  // namespace

Status<Error> ViewCoordinator::begin_private_gesture(std::uint64_t view, const HostTarget& target,
                                                     std::uint64_t connection) {
    const PrivateTargetKind kind = target_kind(target);
    if (kind != PrivateTargetKind::Parameter && kind != PrivateTargetKind::Macro)
        return refused_with(kUnsupportedGesture);
    if (gesture) {
        if (gesture->view == view && !gesture->finished && gesture->target == target) return {};
        return refused_with(kBusy);
    }
    if (uncertain || pending || reload_requested || import_open || !pending_values.empty() || batch)
        return refused_with(kBusy);
    if (!session) return refused_with(kMissingSession);
    if (!observation) return refused_with(kMissingObservation);
    if (observation->sound != session_sound || observation->doc != session_doc) return refused_with(kDocumentChanged);
    if (bound_in(*observation, target)) return refused_with(kHostBound);
    PrivateGesture started;
    started.view = view;
    started.connection = connection;
    started.session_number = session_number;
    started.sound = observation->sound;
    started.doc = observation->doc;
    started.transaction.emplace(session->edits().begin("Authoring baseline"));
    started.target = target;
    gesture = std::move(started);
    return {};
}

Status<Error> ViewCoordinator::private_gesture_value(std::uint64_t view, const PrivateUpdate& update) {
    if (!gesture) return refused_with(kNeedsGesture);
    const HostTarget target = target_of(update);
    if (gesture->view != view || gesture->finished || target != gesture->target) return refused_with(kBusy);
    if (gesture->last && same_private_value(*gesture->last, update)) return {};
    if (auto queued = queue_private_value(update); !queued) {
        gesture.reset();
        return queued;
    }
    gesture->last = update;
    gesture->phase = GesturePhase::Moved;
    last_delivered = LastDeliveredTarget{target, gesture->connection, gesture->sound, gesture->doc};
    return {};
}

Status<Error> ViewCoordinator::queue_private_value(const PrivateUpdate& update) {
    if (uncertain || pending || reload_requested || import_open || (gesture && gesture->finished))
        return refused_with(kBusy);
    if (!session) return refused_with(kMissingSession);
    const HostTarget target = target_of(update);
    if (target.kind() == HostTargetKind::Global && !synth_host::is_hot_global(target.global_id()))
        return refused_with(kColdGlobal);
    if (auto checked = ed::ControlWire::check(update); !checked) return std::unexpected(checked.error().message());
    auto same = std::find_if(pending_values.begin(), pending_values.end(),
                             [&](const PrivateUpdate& queued) { return target_of(queued) == target; });
    if (same != pending_values.end()) {
        *same = update;
    } else {
        if (pending_values.size() >= kPendingValueLimit) return refused_with(kTooManyValues);
        pending_values.push_back(update);
    }
    if (last_delivered && last_delivered->target == target) last_delivered.reset();
    return {};
}

Status<Error> ViewCoordinator::end_private_gesture(std::uint64_t view, const HostTarget& target) {
    if (!gesture || gesture->view != view || gesture->target != target) return {};
    if (gesture->phase == GesturePhase::Started) {
        gesture.reset();
        return {};
    }
    gesture->finished = true;
    if (pending_values.empty() && !batch) needs_snapshot = true;
    return {};
}

void ViewCoordinator::drop_pending_gesture(std::uint64_t view, bool force) noexcept {
    if (gesture && gesture->view == view && (force || !gesture->finished)) gesture.reset();
}

Status<Error> ViewCoordinator::commit_finished_gesture() {
    if (!observation) return refused_with(kMissingObservation);
    PrivateGesture finished = std::move(*gesture);
    gesture.reset();
    if (!finished.last) return {};
    const auto live = resolve_target(observation->document.state(), finished.target);
    if (!live ||
        std::bit_cast<std::uint64_t>(live->value) != std::bit_cast<std::uint64_t>(update_value(*finished.last))) {
        status = kLiveValueChanged;
        return {};
    }
    PendingEdit edit = PendingEdit::of(PendingKind::PhysicalValues, private_edit_label(finished.target));
    edit.controls.push_back(*finished.last);
    pending = std::move(edit);
    return {};
}

void ViewCoordinator::private_snapshot_checks(controller::ControllerShared& shared, const Observation& answer,
                                              std::uint64_t connection) {
    if (last_delivered && (last_delivered->connection != connection || last_delivered->sound != answer.sound ||
                           last_delivered->doc != answer.doc)) {
        last_delivered.reset();
        pending_values.clear();
    }
    if (batch) {
        const DeliveryCheck check = check_delivered_batch(answer, connection, *batch);
        if (check.mismatch) status = kControlsChanged;
        if (check.changed) controller::mark_dirty(shared);
        if (check.decided) batch.reset();
    }
    if (gesture) {
        const bool survives = gesture->sound == answer.sound && gesture->doc == answer.doc && session &&
                              gesture->session_number == session_number && gesture->transaction &&
                              session->edits().accepts(*gesture->transaction);
        if (!survives) {
            gesture.reset();
            status = kGestureDiscarded;
        }
    }
}

}  // namespace orrin::plugin::coordinator
