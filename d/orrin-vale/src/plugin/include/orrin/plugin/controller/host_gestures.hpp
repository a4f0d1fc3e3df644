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
Result<double, GestureError> gesture_value(const synth_host::LiveBinding& binding, double plain) noexcept;

}  // namespace orrin::plugin::controller
