// The gesture operations the plug-in's editor calls on the host UI thread:
// each enters a host callback (right thread, depth 0 to 1), and makes its host
// calls with no lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "orrin/plugin/controller/model.hpp"

namespace orrin::plugin::controller {

// Holds the host-callback depth at 1 for an operation's whole run.
class HostCallback {
public:
    HostCallback(const HostCallback&) = delete;
    HostCallback& operator=(const HostCallback&) = delete;
    HostCallback(HostCallback&& other) noexcept : depth_(std::exchange(other.depth_, nullptr)) {}
    ~HostCallback() {
        if (depth_ != nullptr) depth_->store(0);
    }

    static Result<HostCallback, GestureError> enter(ControllerShared& shared) {
        {
            auto model = shared.model.lock();
            if (!model) return fail(GestureError::ControllerLockPoisoned);
            ORRIN_TRY((*model)->gestures.require_gesture_thread());
        }
        std::uint64_t expected = 0;
        if (!shared.depth.compare_exchange_strong(expected, 1)) return fail(GestureError::CallbackInProgress);
        return HostCallback(&shared.depth);
    }

private:
    explicit HostCallback(std::atomic<std::uint64_t>* depth) noexcept : depth_(depth) {}
    std::atomic<std::uint64_t>* depth_;
};

Result<GestureToken, GestureError> begin_gesture(ControllerShared& shared, const synth_host::HostTarget& target);
// The normalized value sent to the host for the plain value.
Result<double, GestureError> perform_gesture(ControllerShared& shared, const GestureToken& token, double plain);
Status<GestureError> end_gesture(ControllerShared& shared, const GestureToken& token);
// Ends those of the tokens that are live (a panel or view dropping its gestures).
void end_gestures_for(ControllerShared& shared, std::span<const GestureToken> tokens);
// (controller number, generation) on the host UI thread while the generation is valid.
std::optional<std::pair<std::uint64_t, std::uint64_t>> gesture_generation(ControllerShared& shared);
bool is_target_bound(ControllerShared& shared, const synth_host::HostTarget& target);

// The plain value checked against the binding's domain and normalized.
Result<double, GestureError> check_gesture_value(const synth_host::BindingLaw& law, double plain) noexcept;
inline Result<double, GestureError> check_gesture_value(const ActiveGesture& gesture, double plain) noexcept {
    return check_gesture_value(gesture.binding.law(), plain);
}

}  // namespace orrin::plugin::controller
