// Nothing may unwind into the host. Failures inside the plug-in are values;
// what still escapes a method body (an allocation failure, a broken invariant
// under test) is caught here, the method's bookkeeping is undone, and the
// method answers its fallback. A lock whose holder unwound stays poisoned.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "orrin/base/error.hpp"

namespace orrin::plugin {

// Runs `body`; when it throws, the payload is dropped and `fallback` answered.
template <class R, class Body>
R guarded(R fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

// As above, calling `undo` (which must not throw) before answering the fallback.
template <class R, class Body, class Undo>
R guarded(R fallback, Body&& body, Undo&& undo) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        std::forward<Undo>(undo)();
        return fallback;
    }
}

// The same for a method without a result.
template <class Body>
void guarded_call(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

enum class LockErrorKind { poisoned, busy };

// A refused lock, naming the lock ("host authoring lock").
class LockError {
public:
    static LockError poisoned(std::string_view lock) { return LockError(LockErrorKind::poisoned, lock); }
    static LockError busy(std::string_view lock) { return LockError(LockErrorKind::busy, lock); }
    LockErrorKind kind() const noexcept { return kind_; }
    std::string_view lock() const noexcept { return lock_; }
    std::string message() const {
        return std::string(lock_) + (kind_ == LockErrorKind::poisoned ? " poisoned" : " busy");
    }

private:
    LockError(LockErrorKind kind, std::string_view lock) : kind_(kind), lock_(lock) {}
    LockErrorKind kind_;
    std::string_view lock_;
};

// A mutex around a value. A holder that leaves by an exception poisons it for
// good: every later taker is refused with "<name> poisoned".
template <class T>
class PoisonLock {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), uncaught_(other.uncaught_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > uncaught_) owner_->poisoned_.store(true, std::memory_order_release);
            owner_->mutex_.unlock();
        }
        T& operator*() const noexcept { return owner_->value_; }
        T* operator->() const noexcept { return &owner_->value_; }

    private:
        friend class PoisonLock;
        explicit Guard(PoisonLock* owner) noexcept : owner_(owner), uncaught_(std::uncaught_exceptions()) {}
        PoisonLock* owner_;
        int uncaught_;
    };

    // `name` must outlive the lock (a literal).
    template <class... Args>
    explicit PoisonLock(std::string_view name, Args&&... args) : name_(name), value_(std::forward<Args>(args)...) {}
    PoisonLock(const PoisonLock&) = delete;
    PoisonLock& operator=(const PoisonLock&) = delete;

    // Waits for the lock.
    Result<Guard, LockError> lock() {
        mutex_.lock();
        return admit();
    }
    // Never waits: busy when another holds it.
    Result<Guard, LockError> try_lock() {
        if (!mutex_.try_lock()) return fail(LockError::busy(name_));
        return admit();
    }
    // Waits for the lock and takes it poisoned or not, clearing the poison: for
    // the one operation that starts its value afresh.
    Guard lock_clearing_poison() {
        mutex_.lock();
        poisoned_.store(false, std::memory_order_release);
        return Guard(this);
    }
    bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }
    std::string_view name() const noexcept { return name_; }

private:
    Result<Guard, LockError> admit() {
        if (poisoned()) {
            mutex_.unlock();
            return fail(LockError::poisoned(name_));
        }
        return Guard(this);
    }

    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    std::string_view name_;
    T value_;
};

}  // namespace orrin::plugin
