// One slot holding the editor's coordinator state. Each operation takes the
// state out into a guard and works on it without the lock; the guard hands
// it back. The lock is held only for those moves, and a state that leaves
// the slot for good is released after the lock, since releasing it may stop
// and wait for the import worker.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/plugin/interface/guard.hpp"

namespace orrin::plugin {

// The name the coordinator's slot refuses with: "editor owner lock poisoned".
inline constexpr std::string_view kEditorOwnerLock = "editor owner lock";

template <class T>
class OwnerSlot {
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                  "the hand-back cannot fail");

public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : slot_(std::exchange(other.slot_, nullptr)), state_(std::move(other.state_)), uncaught_(other.uncaught_) {}
        Guard& operator=(Guard&&) = delete;
        // An operation that left by an exception poisons the slot, yet its
        // state goes back all the same.
        ~Guard() {
            if (slot_ != nullptr) slot_->hand_back(std::move(state_), std::uncaught_exceptions() > uncaught_);
        }
        T& operator*() noexcept { return state_; }
        T* operator->() noexcept { return &state_; }

    private:
        friend class OwnerSlot;
        Guard(OwnerSlot* slot, T&& state) noexcept
            : slot_(slot), state_(std::move(state)), uncaught_(std::uncaught_exceptions()) {}
        OwnerSlot* slot_;
        T state_;
        int uncaught_;
    };

    // `name` must outlive the slot (a literal).
    explicit OwnerSlot(std::string_view name) : name_(name) {}
    OwnerSlot(std::string_view name, T state) : name_(name), state_(std::move(state)) {}
    OwnerSlot(const OwnerSlot&) = delete;
    OwnerSlot& operator=(const OwnerSlot&) = delete;

    // Takes the state out for one operation. Refused with "<name> poisoned"
    // after an operation unwound, and busy while another operation (further
    // up the same call stack) holds the state or none was stored.
    Result<Guard, LockError> take() {
        std::lock_guard lock(mutex_);
        if (poisoned_) return fail(LockError::poisoned(name_));
        if (!state_) return fail(LockError::busy(name_));
        T state = std::move(*state_);
        state_.reset();
        return Guard(this, std::move(state));
    }

    // Puts a state in; the one it replaces is released after the lock.
    void store(T state) noexcept { swap_in(std::optional<T>(std::move(state)), false); }

    // Takes the state out for good, poisoned or not: none while an operation
    // holds it. The caller releases it, outside the lock.
    std::optional<T> release() noexcept { return swap_in(std::nullopt, false); }

    bool poisoned() const noexcept {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    void hand_back(T&& state, bool unwinding) noexcept { swap_in(std::optional<T>(std::move(state)), unwinding); }

    // Never refused: a poisoned slot takes the state too. Returns what was
    // there, released by the caller after the lock (a discarded result at the
    // end of the caller's statement).
    std::optional<T> swap_in(std::optional<T>&& next, bool poison) noexcept {
        std::lock_guard lock(mutex_);
        if (poison) poisoned_ = true;
        return std::exchange(state_, std::move(next));
    }

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    std::string_view name_;
    std::optional<T> state_;
};

}  // namespace orrin::plugin
