// A read or write hold of a shared mutex that stops the process, with the
// owner's message, when the same thread already holds the same owner's lock:
// taking it again would deadlock or, for a shared hold, be undefined.
#pragma once

#include <shared_mutex>
#include <string_view>

#include "orrin/base/assert.hpp"

namespace orrin::ulvar::gui {

class CheckedLock {
public:
    CheckedLock(std::shared_mutex& mutex, const void* owner, bool write, std::string_view message)
        : mutex_(mutex), write_(write), outer_(held_) {
        for (const CheckedLock* h = held_; h != nullptr; h = h->outer_) {
            check(h->owner_ != owner, message);
        }
        if (write) {
            mutex.lock();
        } else {
            mutex.lock_shared();
        }
        owner_ = owner;
        held_ = this;
    }
    ~CheckedLock() {
        held_ = outer_;
        if (write_) {
            mutex_.unlock();
        } else {
            mutex_.unlock_shared();
        }
    }
    CheckedLock(const CheckedLock&) = delete;
    CheckedLock& operator=(const CheckedLock&) = delete;

private:
    // The locks this thread holds, innermost first.
    static inline thread_local const CheckedLock* held_ = nullptr;
    std::shared_mutex& mutex_;
    bool write_;
    const CheckedLock* outer_;
    const void* owner_ = nullptr;
};

}  // namespace orrin::ulvar::gui
