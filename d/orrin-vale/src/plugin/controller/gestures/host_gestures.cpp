/*
 * Runs parameter gestures against the host: begin, any number of performs, then end, tied together
 * by a token. Begin and perform look up what they need under the model lock, release it for the
 * host call, then lock again and look the gesture up anew, since it may have been removed
 * meanwhile. While such a call is running the gesture is marked unacknowledged, which blocks a
 * nested perform or end. Whoever finds the gesture gone after its call sends the endEdit still
 * owed to the host.
 */
#include "orrin/plugin/controller/host_gestures.hpp"

#include <cmath>

namespace orrin::plugin::controller {
namespace {

using synth_host::BindingLaw;

// True for 3.0, false for 2.5. Infinity would also count as whole, so callers test for finiteness
// beforehand.
bool whole(double v) noexcept { return std::trunc(v) == v; }

bool in_range(double v, double minimum, double maximum) noexcept { return v >= minimum && v <= maximum; }

}  // namespace

// Validates a plain value and returns its normalized form. Values outside the domain are refused,
// not clamped: a macro value of 1.2 gives OutsideDomain.
Result<double, GestureError> check_gesture_value(const BindingLaw& law, double plain) noexcept {
    bool admitted = std::isfinite(plain);
    if (admitted) {
        switch (law.kind()) {
            case BindingLaw::Kind::OutputEffect: {
                const auto& d = law.effect_descriptor();
                admitted = in_range(plain, d.minimum, d.maximum) && (!d.integer || whole(plain));
                break;
            }
            case BindingLaw::Kind::ModuleParameter: {
                const auto& d = law.parameter_descriptor();
                const float narrow = static_cast<float>(plain);
                // A finite double can still be too large for a float, as 1e300 is, so finiteness
                // is tested again on the narrowed value. The range test uses the full double, and
                // its upper limit comes from the law, not from the descriptor.
                admitted = std::isfinite(narrow) && in_range(plain, d.minimum, law.upper_bound()) &&
                           (d.scale != synth::ParameterScale::Discrete || whole(plain));
                break;
            }
            case BindingLaw::Kind::Macro: admitted = in_range(plain, 0.0, 1.0); break;
            // The control's own law decides, with its binary32 rounding.
            case BindingLaw::Kind::Global: admitted = law.control_law().admits(plain); break;
        }
    }
    if (!admitted) return fail(GestureError::OutsideDomain);
    return law.normalize(plain);
}

Result<GestureToken, GestureError> begin_gesture(ControllerShared& shared, const synth_host::HostTarget& target) {
    ORRIN_ASSIGN_OR_RETURN(HostCallback callback, HostCallback::enter(shared));
    HandlerRef handler;
    {
        // The handler is copied out and this lock released before the model lock is taken, so the
        // two are not held together here.
        auto slot = shared.handler.lock();
        if (!slot) return fail(GestureError::HandlerLockPoisoned);
        if (!**slot) return fail(GestureError::NoHandler);
        handler = **slot;
    }
    GestureToken token;
    std::uint16_t parameter = 0;
    {
        auto model = shared.model.lock();
        if (!model) return fail(GestureError::ControllerLockPoisoned);
        ORRIN_TRY((*model)->gestures.require_gesture_thread());
        const synth_host::LiveBinding* found = nullptr;
        for (const auto& binding : (*model)->bank.iter()) {
            // Bank entries may be empty, hence the test before comparing targets.
            if (binding && binding->target() == target) {
                found = &*binding;
                break;
            }
        }
        if (found == nullptr) return fail(GestureError::NotBound);
        parameter = found->slot();
        // Registers the gesture before the host hears of it, so a second begin on the same
        // parameter is refused even while beginEdit is running. The gesture gets its own handler
        // reference; the local one serves the calls below.
        ORRIN_ASSIGN_OR_RETURN(token, (*model)->gestures.open(*found, handler));
    }
    // Called without the model lock, so a host that calls back into the controller from beginEdit
    // can still take it.
    const vst::tresult begun = handler.begin_edit(parameter);
    {
        auto model = shared.model.lock();
        if (!model) return fail(GestureError::ControllerLockPoisoned);
        auto& gestures = (*model)->gestures;
        if (begun != vst::kResultOk) {
            // A rejected begin must not leave an entry behind, or the parameter would stay
            // AlreadyActive.
            gestures.remove_live_gesture(token);
            return fail(GestureError::BeginRejected);
        }
        if (ActiveGesture* gesture = gestures.live(token)) {
            gesture->acknowledged = true;
            return token;
        }
    }
    // The gesture was removed while beginEdit ran. end_gestures skips unacknowledged gestures, so
    // the matching endEdit has to be sent from here.
    handler.end_edit(parameter);
    return fail(GestureError::Stale);
}

Result<double, GestureError> perform_gesture(ControllerShared& shared, const GestureToken& token, double plain) {
    ORRIN_ASSIGN_OR_RETURN(HostCallback callback, HostCallback::enter(shared));
    HandlerRef handler;
    std::uint16_t parameter = 0;
    double normalized = 0.0;
    {
        auto model = shared.model.lock();
        if (!model) return fail(GestureError::ControllerLockPoisoned);
        ORRIN_TRY((*model)->gestures.require_gesture_thread());
        ActiveGesture* gesture = (*model)->gestures.live(token);
        if (gesture == nullptr) return fail(GestureError::Stale);
        if (!gesture->acknowledged) return fail(GestureError::CallbackInProgress);
        ORRIN_ASSIGN_OR_RETURN(normalized, check_gesture_value(*gesture, plain));
        // From here until the host returns, another perform or end on this token gets
        // CallbackInProgress. Clearing superseded makes sure only host writes during this call
        // count.
        gesture->acknowledged = false;
        gesture->superseded = false;
        handler = gesture->handler;
        parameter = gesture->parameter_id;
    }
    const vst::tresult performed = handler.perform_edit(parameter, normalized);
    {
        auto model = shared.model.lock();
        if (!model) return fail(GestureError::ControllerLockPoisoned);
        // A fresh lookup is required, as the earlier pointer may be dangling once the lock has
        // been released.
        if (ActiveGesture* gesture = (*model)->gestures.live(token)) {
            // Set before the result is checked, so a rejected perform leaves the gesture open for
            // another try or a normal end.
            gesture->acknowledged = true;
            if (performed != vst::kResultOk) return fail(GestureError::PerformRejected);
            // A host write that arrives during the call wins. If 0.5 is performed and the host
            // writes 0.4 to the same parameter meanwhile, the slot is not overwritten with 0.5,
            // though 0.5 is still returned.
            if (!gesture->superseded) {
                (*model)->set_slot_value(parameter, normalized);
                (*model)->edited.set(parameter);
            }
            return normalized;
        }
    }
    handler.end_edit(parameter);
    return fail(GestureError::Stale);
}

Status<GestureError> end_gesture(ControllerShared& shared, const GestureToken& token) {
    ORRIN_ASSIGN_OR_RETURN(HostCallback callback, HostCallback::enter(shared));
    std::optional<ActiveGesture> gesture;
    {
        auto model = shared.model.lock();
        if (!model) return fail(GestureError::ControllerLockPoisoned);
        ORRIN_TRY((*model)->gestures.require_gesture_thread());
        ActiveGesture* live = (*model)->gestures.live(token);
        if (live == nullptr) return fail(GestureError::Stale);
        if (!live->acknowledged) return fail(GestureError::CallbackInProgress);
        // Removed before the host is told, so the token is stale at once. If endEdit is then
        // rejected the gesture stays gone, and a second end reports Stale, not EndRejected.
        gesture = (*model)->gestures.remove_live_gesture(token);
    }
    if (gesture->handler.end_edit(gesture->parameter_id) != vst::kResultOk) return fail(GestureError::EndRejected);
    return {};
}

void end_gestures_for(ControllerShared& shared, std::span<const GestureToken> tokens) {
    std::vector<ActiveGesture> taken;
    {
        auto model = shared.model.lock();
        if (!model) return;
        for (const GestureToken& token : tokens) {
            // Stale or repeated tokens yield nothing and are skipped.
            if (auto gesture = (*model)->gestures.remove_live_gesture(token)) taken.push_back(std::move(*gesture));
        }
    }
    // Runs after the lock is released, because it calls into the host.
    end_gestures(shared.depth, std::move(taken));
}

// Pairs the controller number with the current generation. The generation moves on whenever all
// gestures are taken, so a stored pair that no longer matches reveals this. Empty if the lock
// fails, the thread is wrong or the generations are used up.
std::optional<std::pair<std::uint64_t, std::uint64_t>> gesture_generation(ControllerShared& shared) {
    auto model = shared.model.lock();
    if (!model) return std::nullopt;
    const auto& gestures = (*model)->gestures;
    if (!gestures.require_gesture_thread() || !gestures.generation()) return std::nullopt;
    return std::pair(shared.controller_number, *gestures.generation());
}

// A failed lock also reads as not bound.
bool is_target_bound(ControllerShared& shared, const synth_host::HostTarget& target) {
    auto model = shared.model.lock();
    if (!model) return false;
    for (const auto& binding : (*model)->bank.iter()) {
        if (binding && binding->target() == target) return true;
    }
    return false;
}

}  // namespace orrin::plugin::controller
