// The editor's actions, applied one at a time on the host UI thread: control
// gestures go to the host when their target is bound to a host slot and to
// the coordinator's private delivery otherwise; document edits go to the
// coordinator's history. The view keeps the host gestures it opened until it
// closes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/plugin/controller/gestures.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"

namespace orrin::plugin::actions {

inline constexpr std::string_view kViewLock = "view lock";
inline constexpr std::string_view kNeedsLiveGesture = "parameter edit requires a live gesture";

// A gesture the view opened with the host; no token when none exists behind
// the entry.
struct HostGesture {
    synth_host::HostTarget target;
    std::optional<controller::GestureToken> token;
};

// Insertion order; removal swaps the last entry into the removed place.
class HostGestureList {
public:
    void add(HostGesture gesture) { entries_.push_back(std::move(gesture)); }
    const HostGesture* find(const synth_host::HostTarget& target) const noexcept;
    std::optional<HostGesture> remove(const synth_host::HostTarget& target);
    std::vector<HostGesture> take_all() noexcept { return std::exchange(entries_, {}); }
    std::size_t size() const noexcept { return entries_.size(); }
    const std::vector<HostGesture>& entries() const noexcept { return entries_; }

private:
    std::vector<HostGesture> entries_;
};

// The value of a parameter edit, at the width the UI carried it.
using EditValue = std::variant<float, double>;

struct GestureBegin {
    synth_host::HostTarget target;
};
struct ParameterEdit {
    synth_host::HostTarget target;
    EditValue value;
};
struct GestureEnd {
    synth_host::HostTarget target;
};
using EditorAction = std::variant<GestureBegin, ParameterEdit, GestureEnd, coordinator::HistoryCommand>;

// What one view lends to the actions.
struct ViewActions {
    controller::ControllerShared& shared;
    coordinator::EditorOwner& owner;
    std::uint64_t view_number = 0;
    PoisonLock<HostGestureList>& gestures;
    // Whether the view is attached now.
    bool attached = true;
};

// The private value of an unbound target.
coordinator::PrivateUpdate private_update(const synth_host::HostTarget& target, EditValue value) noexcept;

Status<coordinator::Error> apply_action(ViewActions& view, EditorAction action);
// Takes the list out under the view lock, then closes each gesture at the
// host in list order (focus loss, detach, the control edits).
void end_host_gestures(ViewActions& view);

}  // namespace orrin::plugin::actions
