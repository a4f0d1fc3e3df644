/*
 * Keeps the table of open gestures and the counted reference to the host's component handler. Each
 * gesture gets a number that is not reused, and a token must match its number, owner and target
 * before it gives access. The registry takes no lock itself; the gesture functions call it while
 * holding the model lock. Removal hands the gestures to the caller, so that the host can be called
 * after the lock is released.
 */
#include <limits>

#include "orrin/plugin/controller/gestures.hpp"

namespace orrin::plugin::controller {

std::string_view message(GestureError error) noexcept {
    switch (error) {
        case GestureError::ControllerLockPoisoned: return "controller lock poisoned";
        case GestureError::WrongThread: return "parameter gestures require the initialized host UI thread";
        case GestureError::CallbackInProgress: return "parameter host callback is already in progress";
        case GestureError::HandlerLockPoisoned: return "host handler lock poisoned";
        case GestureError::NoHandler: return "the host has no component handler";
        case GestureError::NotBound: return "target is not bound to host automation";
        case GestureError::AlreadyActive: return "parameter already has an active gesture";
        case GestureError::Exhausted: return "editor revision identities exhausted";
        case GestureError::BeginRejected: return "host rejected beginEdit";
        case GestureError::Stale: return "stale or foreign parameter gesture";
        case GestureError::OutsideDomain: return "physical parameter is outside its descriptor domain";
        case GestureError::PerformRejected: return "host rejected performEdit";
        case GestureError::EndRejected: return "host rejected endEdit";
        case GestureError::InvalidStream: return "Invalid or incomplete host state stream";
    }
    // Reached only for a value outside the enumerators. The other results are views of string
    // literals, so they stay valid.
    return "";
}

// Adds its own reference to the handler, which reset gives back. A null handler yields an empty
// ref.
HandlerRef HandlerRef::retain(vst::IComponentHandler* handler) noexcept {
    HandlerRef ref;
    if (handler != nullptr) {
        vst::add_ref(handler);
        ref.handler_ = handler;
    }
    return ref;
}

void HandlerRef::reset() noexcept {
    // The member is cleared before release is called, so a repeated or nested reset finds null and
    // does not release twice.
    if (vst::IComponentHandler* h = std::exchange(handler_, nullptr)) vst::release(h);
}

// This and the other forwarding calls dereference the handler without a test, so the ref must not
// be empty. begin_gesture refuses an empty one before opening a gesture.
vst::tresult HandlerRef::begin_edit(vst::ParamID id) const noexcept { return handler_->vtbl->beginEdit(handler_, id); }
vst::tresult HandlerRef::perform_edit(vst::ParamID id, double normalized) const noexcept {
    return handler_->vtbl->performEdit(handler_, id, normalized);
}
vst::tresult HandlerRef::end_edit(vst::ParamID id) const noexcept { return handler_->vtbl->endEdit(handler_, id); }
vst::tresult HandlerRef::restart_component(std::int32_t flags) const noexcept {
    return handler_->vtbl->restartComponent(handler_, flags);
}

// The first call fixes the thread; later calls return false and change nothing.
bool GestureRegistry::record_gesture_thread() {
    if (ui_thread_) return false;
    ui_thread_ = std::this_thread::get_id();
    return true;
}

Status<GestureError> GestureRegistry::require_gesture_thread() const {
    // Until a thread has been recorded, all threads are refused.
    if (!ui_thread_ || *ui_thread_ != std::this_thread::get_id()) return fail(GestureError::WrongThread);
    return {};
}

Result<GestureToken, GestureError> GestureRegistry::open(const synth_host::LiveBinding& binding, HandlerRef handler) {
    // The map is keyed by gesture number, so finding a gesture on the same parameter takes a scan.
    for (const auto& [number, gesture] : gestures_) {
        if (gesture.parameter_id == binding.slot()) return fail(GestureError::AlreadyActive);
    }
    // Stopping at the maximum keeps the counter from wrapping to 0 and handing out old numbers
    // again.
    if (next_number_ == std::numeric_limits<std::uint64_t>::max()) return fail(GestureError::Exhausted);
    const std::uint64_t number = next_number_++;
    ActiveGesture gesture{binding, binding.slot(), owner_, number, binding.target(), std::move(handler)};
    // The token must be made before the gesture is moved into the map.
    const GestureToken token = gesture.token();
    gestures_.emplace(number, std::move(gesture));
    return token;
}

ActiveGesture* GestureRegistry::live(const GestureToken& token) noexcept {
    const auto found = gestures_.find(token.number);
    if (found == gestures_.end()) return nullptr;
    ActiveGesture& gesture = found->second;
    // The owner check turns away a token from another registry that happens to carry the same
    // number.
    if (gesture.owner != token.owner || gesture.number != token.number || !(gesture.target == token.target)) {
        return nullptr;
    }
    return &gesture;
}

std::optional<ActiveGesture> GestureRegistry::remove_live_gesture(const GestureToken& token) {
    if (live(token) == nullptr) return std::nullopt;
    // Extracting the node allows the gesture to be moved out, handler reference included, instead
    // of copied.
    auto node = gestures_.extract(token.number);
    return std::move(node.mapped());
}

std::vector<ActiveGesture> GestureRegistry::take_active_gestures() {
    std::vector<ActiveGesture> taken;
    taken.reserve(gestures_.size());
    for (auto& [number, gesture] : gestures_) taken.push_back(std::move(gesture));
    gestures_.clear();
    // Moves on even if no gesture was open: 7 becomes 8. At the maximum it becomes empty and stays
    // so, because wrapping would repeat old generations.
    if (generation_) {
        generation_ =
            *generation_ == std::numeric_limits<std::uint64_t>::max() ? std::nullopt : std::optional(*generation_ + 1);
    }
    return taken;
}

void GestureRegistry::mark_host_write(std::uint16_t parameter_id) noexcept {
    for (auto& [number, gesture] : gestures_) {
        // Only a gesture with a host call in progress is marked; perform_gesture reads the mark
        // when that call returns.
        if (gesture.parameter_id == parameter_id && !gesture.acknowledged) gesture.superseded = true;
    }
}

void end_gestures(std::atomic<std::uint64_t>& depth, std::vector<ActiveGesture> gestures) noexcept {
    depth.fetch_add(1);
    for (ActiveGesture& gesture : gestures) {
        // An unacknowledged gesture still has beginEdit or perfomEdit running. The function that
        // made that call will find it gone and send endEdit, so sending it here too would end the
        // edit twice.
        if (gesture.acknowledged && gesture.handler) gesture.handler.end_edit(gesture.parameter_id);
        // Drops the reference while depth is still raised, as releasing the handler is also a call
        // into the host.
        gesture.handler.reset();
    }
    depth.fetch_sub(1);
}

}  // namespace orrin::plugin::controller
