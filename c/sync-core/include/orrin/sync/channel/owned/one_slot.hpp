// One value handed once from one thread to another, with a bounded wait on
// the receiving side: an output worker sends what it prepared beside its
// device state, and the thread that started it waits for it a limited time.
// A value nobody will take (the receiver gone, or one already waiting) is
// dropped on the sender's thread, and an unclaimed value on the receiver's,
// always outside the lock. Not for the audio thread: it locks and may free.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orrin::sync {

namespace detail {
template <class T>
struct OneSlotShared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class OneSlotSender {
public:
    explicit OneSlotSender(std::shared_ptr<detail::OneSlotShared<T>> shared) noexcept : shared_(std::move(shared)) {}
    OneSlotSender(OneSlotSender&&) noexcept = default;
    OneSlotSender& operator=(OneSlotSender&& other) noexcept {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    // Without a send, the receiver stops waiting at once.
    ~OneSlotSender() { close(); }

    void send(T value) {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->receiver_gone || shared_->value) return;  // `value` is dropped after the lock
            shared_->value.emplace(std::move(value));
        }
        shared_->changed.notify_all();
    }

private:
    void close() noexcept {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->sender_gone = true;
        }
        shared_->changed.notify_all();
        shared_.reset();
    }

    std::shared_ptr<detail::OneSlotShared<T>> shared_;
};

template <class T>
class OneSlotReceiver {
public:
    explicit OneSlotReceiver(std::shared_ptr<detail::OneSlotShared<T>> shared) noexcept : shared_(std::move(shared)) {}
    OneSlotReceiver(OneSlotReceiver&&) noexcept = default;
    OneSlotReceiver& operator=(OneSlotReceiver&&) = delete;
    ~OneSlotReceiver() {
        if (!shared_) return;
        // An unclaimed value is released after the lock is given up.
        auto unclaimed = [&] {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_gone = true;
            std::optional<T> value(std::move(shared_->value));
            shared_->value.reset();
            return value;
        }();
    }

    // Empty when nothing arrived within `limit` or the sender went away without sending.
    std::optional<T> receive_for(std::chrono::nanoseconds limit) {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait_for(lock, limit, [&] { return shared_->value.has_value() || shared_->sender_gone; });
        std::optional<T> out = std::move(shared_->value);
        shared_->value.reset();
        return out;
    }

private:
    std::shared_ptr<detail::OneSlotShared<T>> shared_;
};

template <class T>
std::pair<OneSlotSender<T>, OneSlotReceiver<T>> one_slot_channel() {
    auto shared = std::make_shared<detail::OneSlotShared<T>>();
    return {OneSlotSender<T>(shared), OneSlotReceiver<T>(std::move(shared))};
}

}  // namespace orrin::sync
