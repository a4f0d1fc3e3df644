// The edit controller's open host gestures: each moves one bound control slot
// through the host's component handler (beginEdit, performEdit, endEdit). The
// registry lives inside the controller model and is used under its lock; the
// host calls are made with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"

namespace orrin::plugin::controller {

// A failed gesture or lifecycle operation; `message` gives its fixed text.
enum class GestureError : std::uint8_t {
    ControllerLockPoisoned,
    WrongThread,
    CallbackInProgress,
    HandlerLockPoisoned,
    NoHandler,
    NotBound,
    AlreadyActive,
    Exhausted,
    BeginRejected,
    Stale,
    OutsideDomain,
    PerformRejected,
    EndRejected,
    InvalidStream,
};
std::string_view message(GestureError error) noexcept;

// A counted reference to the host's component handler.
class HandlerRef {
public:
    HandlerRef() noexcept = default;
    // Adds a reference to `handler` (none for null).
    static HandlerRef retain(vst::IComponentHandler* handler) noexcept;
    HandlerRef(const HandlerRef& other) noexcept : HandlerRef(retain(other.handler_)) {}
    HandlerRef(HandlerRef&& other) noexcept : handler_(std::exchange(other.handler_, nullptr)) {}
    HandlerRef& operator=(HandlerRef other) noexcept {
        std::swap(handler_, other.handler_);
        return *this;
    }
    ~HandlerRef() { reset(); }
    void reset() noexcept;
    vst::IComponentHandler* get() const noexcept { return handler_; }
    explicit operator bool() const noexcept { return handler_ != nullptr; }

    vst::tresult begin_edit(vst::ParamID id) const noexcept;
    vst::tresult perform_edit(vst::ParamID id, double normalized) const noexcept;
    vst::tresult end_edit(vst::ParamID id) const noexcept;
    vst::tresult restart_component(std::int32_t flags) const noexcept;

private:
    vst::IComponentHandler* handler_ = nullptr;
};

// What the editor holds to name an open gesture.
struct GestureToken {
    std::uint64_t owner = 0;
    std::uint64_t number = 0;
    synth_host::HostTarget target;
    friend bool operator==(const GestureToken&, const GestureToken&) = default;
};

struct ActiveGesture {
    synth_host::LiveBinding binding;
    std::uint16_t parameter_id = 0;
    std::uint64_t owner = 0;
    std::uint64_t number = 0;
    synth_host::HostTarget target;
    HandlerRef handler;
    // False while a beginEdit or performEdit for it is in flight.
    bool acknowledged = false;
    // The host wrote the slot while a call for this gesture was in flight.
    bool superseded = false;

    GestureToken token() const { return {owner, number, target}; }
};

class GestureRegistry {
public:
    explicit GestureRegistry(std::uint64_t owner) noexcept : owner_(owner) {}

    std::uint64_t owner() const noexcept { return owner_; }
    // None once advancing it would have overflowed.
    std::optional<std::uint64_t> generation() const noexcept { return generation_; }

    // Records the calling thread unless one is recorded already (false then).
    bool record_gesture_thread();
    void clear_gesture_thread() noexcept { ui_thread_.reset(); }
    Status<GestureError> require_gesture_thread() const;

    // Opens an unacknowledged gesture on the binding's slot: refused while
    // another moves the same slot, or when gesture numbers are exhausted.
    Result<GestureToken, GestureError> open(const synth_host::LiveBinding& binding, HandlerRef handler);
    // The gesture the token names, when it is live.
    ActiveGesture* live(const GestureToken& token) noexcept;
    std::optional<ActiveGesture> remove_live_gesture(const GestureToken& token);
    // Every gesture, in gesture-number order; the generation advances, so
    // every outstanding token goes stale.
    std::vector<ActiveGesture> take_active_gestures();
    // Supersedes the gestures of the slot whose host call is in flight.
    void mark_host_write(std::uint16_t parameter_id) noexcept;
    std::size_t size() const noexcept { return gestures_.size(); }
    void set_next_number_for_testing(std::uint64_t number) noexcept { next_number_ = number; }

private:
    std::optional<std::uint64_t> generation_{0};
    std::uint64_t owner_;
    std::uint64_t next_number_ = 0;
    std::optional<std::thread::id> ui_thread_;
    std::map<std::uint64_t, ActiveGesture> gestures_;
};

// Calls endEdit, in order, for each taken gesture whose beginEdit completed,
// with `depth` raised for the duration. Never called with a lock held.
void end_gestures(std::atomic<std::uint64_t>& depth, std::vector<ActiveGesture> gestures) noexcept;

}  // namespace orrin::plugin::controller
