/*
 * Turns one editor action into either a host gesture call or a call on the view's coordinator.
 * Begin, edit and end each choose a route per target: a target bound at the host is driven through
 * gesture tokens, and the rest go to the coordinator as private gestures. The view's locked
 * gesture list links the three steps, since begin stores the token that edit looks up and end
 * takes out. History commands skip that routing and go to the coordinator, with control edits
 * closing the view's open gestures first.
 */
#include "orrin/plugin/view/actions/actions.hpp"

#include <bit>
#include <utility>

#include "orrin/plugin/controller/host_gestures.hpp"

namespace orrin::plugin::actions {

using synth_host::HostTarget;
using synth_host::HostTargetKind;
using Error = coordinator::Error;

namespace {

std::unexpected<Error> view_lock_poisoned() { return std::unexpected(Error(kViewLock) + " poisoned"); }

std::unexpected<Error> gesture_failure(controller::GestureError error) {
    return std::unexpected(Error(controller::message(error)));
}

// Unbound targets of these kinds have no private gesture to open or close, so begin and end
// succeed without reaching the coordinator. Their edits are still sent there as values.
bool needs_no_gesture(const HostTarget& target) noexcept {
    return target.kind() == HostTargetKind::OutputEffect || target.kind() == HostTargetKind::Global;
}

// The five control and automation edits end the view's gestures first.
bool is_control_edit(const coordinator::HistoryCommand& command) noexcept {
    return std::holds_alternative<coordinator::command::PhysicalValues>(command) ||
           std::holds_alternative<coordinator::command::GlobalValues>(command) ||
           std::holds_alternative<coordinator::command::Automation>(command);
}

Status<Error> begin(ViewActions& view, const HostTarget& target) {
    if (controller::is_target_bound(view.shared, target)) {
        // The host gesture opens before the list is locked, so each later path must either store
        // the token or end the gesture. Otherwise it would stay open with nothing left to end it.
        auto token = controller::begin_gesture(view.shared, target);
        if (!token) return gesture_failure(token.error());
        bool kept = false;
        {
            auto list = view.gestures.lock();
            if (!list) {
                (void)controller::end_gesture(view.shared, *token);
                return view_lock_poisoned();
            }
            if (view.attached) {
                (*list)->add(HostGesture{target, *token});
                kept = true;
            }
        }
        // A detached view keeps no gesture open at the host.
        if (!kept) (void)controller::end_gesture(view.shared, *token);
        return {};
    }
    if (needs_no_gesture(target)) return {};
    const std::uint64_t connection = coordinator::connection_number(view.shared);
    return view.owner.with(view.shared, [&](coordinator::ViewCoordinator& c) {
        return c.begin_private_gesture(view.view_number, target, connection);
    });
}

// A stored token decides the route before the binding is checked, so an edit inside a live gesture
// goes to the host. A bound target without a token is refused rather than written privately.
Status<Error> edit(ViewActions& view, const HostTarget& target, EditValue value) {
    std::optional<controller::GestureToken> token;
    bool found = false;
    {
        auto list = view.gestures.lock();
        if (!list) return view_lock_poisoned();
        if (const HostGesture* g = (*list)->find(target)) {
            found = true;
            // The token is copied out because the entry pointer is only good while the list is
            // locked.
            token = g->token;
        }
    }
    if (found && token) {
        const double plain = std::visit([](auto v) { return static_cast<double>(v); }, value);
        auto sent = controller::perform_gesture(view.shared, *token, plain);
        if (!sent) return gesture_failure(sent.error());
        return {};
    }
    if (controller::is_target_bound(view.shared, target)) return std::unexpected(Error(kNeedsLiveGesture));
    const coordinator::PrivateUpdate update = private_update(target, value);
    return view.owner.with(view.shared, [&](coordinator::ViewCoordinator& c) {
        return c.private_gesture_value(view.view_number, update);
    });
}

Status<Error> end(ViewActions& view, const HostTarget& target) {
    std::optional<HostGesture> removed;
    {
        auto list = view.gestures.lock();
        if (!list) return view_lock_poisoned();
        removed = (*list)->remove(target);
    }
    // The entry has already left the list here, so a failed end at the host is reported but a
    // second end won't find the token again.
    if (removed && removed->token) {
        auto ended = controller::end_gesture(view.shared, *removed->token);
        if (!ended) return gesture_failure(ended.error());
        return {};
    }
    if (needs_no_gesture(target)) return {};
    return view.owner.with(
        view.shared, [&](coordinator::ViewCoordinator& c) { return c.end_private_gesture(view.view_number, target); });
}

}  // namespace

const HostGesture* HostGestureList::find(const HostTarget& target) const noexcept {
    for (const HostGesture& g : entries_)
        if (g.target == target) return &g;
    return nullptr;
}

std::optional<HostGesture> HostGestureList::remove(const HostTarget& target) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!(entries_[i].target == target)) continue;
        HostGesture taken = std::move(entries_[i]);
        // Fills the gap with the last entry, so order is not kept: removing A from [A, B, C]
        // leaves [C, B]. The check avoids moving the last entry onto itself.
        if (i + 1 != entries_.size()) entries_[i] = std::move(entries_.back());
        entries_.pop_back();
        return taken;
    }
    return std::nullopt;
}

// Values travel as raw bit patterns, not rounded numbers. For a parameter or macro, a float 0.5 is
// sent as 0x3F000000 and a double 0.5 in the 64-bit form as 0x3FE0000000000000. Output effects and
// globals have just the 64-bit form, so a float is widened first.
coordinator::PrivateUpdate private_update(const HostTarget& target, EditValue value) noexcept {
    using W = service::editor::ControlWire;
    const double wide = std::visit([](auto v) { return static_cast<double>(v); }, value);
    const float* narrow = std::get_if<float>(&value);
    switch (target.kind()) {
        case HostTargetKind::Parameter:
            if (narrow) return W{W::Parameter{target.parameter_key(), std::bit_cast<std::uint32_t>(*narrow)}};
            return W{W::Parameter64{target.parameter_key(), std::bit_cast<std::uint64_t>(wide)}};
        case HostTargetKind::Macro:
            if (narrow) return W{W::Macro{target.macro_id(), std::bit_cast<std::uint32_t>(*narrow)}};
            return W{W::Macro64{target.macro_id(), std::bit_cast<std::uint64_t>(wide)}};
        case HostTargetKind::OutputEffect:
            return W{W::OutputEffect{target.effect_key(), std::bit_cast<std::uint64_t>(wide)}};
        case HostTargetKind::Global: break;
    }
    return W{W::Global{static_cast<synth::GlobalControl>(target.global_id()), std::bit_cast<std::uint64_t>(wide)}};
}

void end_host_gestures(ViewActions& view) {
    std::vector<HostGesture> taken;
    {
        auto list = view.gestures.lock();
        if (!list) return;
        // Emptying the list under the lock and ending the gestures after it is released keeps the
        // lock from being held during the host calls.
        taken = (*list)->take_all();
    }
    std::vector<controller::GestureToken> tokens;
    for (const HostGesture& g : taken)
        if (g.token) tokens.push_back(*g.token);
    controller::end_gestures_for(view.shared, tokens);
}

Status<Error> apply_action(ViewActions& view, EditorAction action) {
    if (auto* b = std::get_if<GestureBegin>(&action)) return begin(view, b->target);
    if (auto* e = std::get_if<ParameterEdit>(&action)) return edit(view, e->target, e->value);
    if (auto* g = std::get_if<GestureEnd>(&action)) return end(view, g->target);
    auto& command = std::get<coordinator::HistoryCommand>(action);
    // Worked out before the command is moved from, as both the step below and the lambda need the
    // answer.
    const bool control_edit = is_control_edit(command);
    if (control_edit) end_host_gestures(view);
    return view.owner.with(view.shared, [&](coordinator::ViewCoordinator& c) {
        if (control_edit) c.drop_pending_gesture(view.view_number, false);
        return c.apply_history_command(std::move(command));
    });
}

}  // namespace orrin::plugin::actions
