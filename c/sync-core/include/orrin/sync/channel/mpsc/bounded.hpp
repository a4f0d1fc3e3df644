// Bounded multi-producer single-consumer channel of owned values. Producers
// never wait: `try_send` either claims a free slot or reports the channel full
// or its receiver gone, so a GUI thread can hand work to a worker without ever
// blocking on it. Slots carry a sequence number (a bounded queue after
// Vyukov): a producer claims a slot by compare-and-swap on the tail and
// publishes it by storing the slot's sequence, so no producer sees another's
// half-written value and a stalled producer delays only the receiver's next
// slot, never the other producers' claims.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "orrin/base/assert.hpp"

namespace orrin::sync {

enum class SendOutcome : std::uint8_t {
    Sent,
    Full,          // every slot holds a value the receiver has not taken
    Disconnected,  // the receiver is gone; nothing will take the value
};

template <class T>
class MpscSender;
template <class T>
class MpscReceiver;

namespace detail {

template <class T>
class MpscShared {
public:
    explicit MpscShared(std::size_t capacity) : capacity_(capacity), slots_(new Slot[capacity]) {
        for (std::size_t i = 0; i < capacity; ++i) slots_[i].sequence.store(2 * i, std::memory_order_relaxed);
    }
    MpscShared(const MpscShared&) = delete;
    MpscShared& operator=(const MpscShared&) = delete;
    // Both ends are gone: no other thread touches the slots any more.
    ~MpscShared() {
        while (try_take()) {
        }
    }

    std::size_t capacity() const noexcept { return capacity_; }

    SendOutcome try_send(T&& value) noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (!receiver_alive_.load(std::memory_order_acquire)) return SendOutcome::Disconnected;
        std::uint64_t position = tail_.load(std::memory_order_relaxed);
        Slot* slot = nullptr;
        for (;;) {
            slot = &slots_[position % capacity_];
            const std::uint64_t sequence = slot->sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<std::int64_t>(sequence - 2 * position);
            if (lag == 0) {
                // The slot is free for this position; claim the position.
                if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
            } else if (lag < 0) {
                // The slot still holds the value of the previous lap.
                return SendOutcome::Full;
            } else {
                // Another producer claimed this position first.
                position = tail_.load(std::memory_order_relaxed);
            }
        }
        ::new (static_cast<void*>(slot->storage)) T(std::move(value));
        // Release: the receiver that sees this sequence sees the whole value.
        slot->sequence.store(2 * position + 1, std::memory_order_release);
        return SendOutcome::Sent;
    }

    std::optional<T> try_take() noexcept(std::is_nothrow_move_constructible_v<T>) {
        const std::uint64_t position = head_;
        Slot& slot = slots_[position % capacity_];
        // Acquire pairs with the producer's release of this slot.
        if (slot.sequence.load(std::memory_order_acquire) != 2 * position + 1) return std::nullopt;
        T* stored = std::launder(reinterpret_cast<T*>(slot.storage));
        std::optional<T> value(std::move(*stored));
        stored->~T();
        head_ = position + 1;
        // Frees the slot for the producer one lap later.
        slot.sequence.store(2 * (position + capacity_), std::memory_order_release);
        return value;
    }

    void add_sender() noexcept { senders_.fetch_add(1, std::memory_order_relaxed); }
    void drop_sender() noexcept { senders_.fetch_sub(1, std::memory_order_acq_rel); }
    bool has_senders() const noexcept { return senders_.load(std::memory_order_acquire) != 0; }
    void drop_receiver() noexcept { receiver_alive_.store(false, std::memory_order_release); }

private:
    // Even 2p: free for position p; odd 2p + 1: holds position p's value.
    // Doubling keeps the two apart even with a single slot.
    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        alignas(T) unsigned char storage[sizeof(T)];
    };

    const std::size_t capacity_;
    std::unique_ptr<Slot[]> slots_;
    // Producers contend on the tail; keep it off the receiver's line.
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    alignas(64) std::uint64_t head_ = 0;  // the receiver's alone
    std::atomic<std::size_t> senders_{1};
    std::atomic<bool> receiver_alive_{true};
};

}  // namespace detail

// A producer end; copies share the channel, each counted as a sender.
template <class T>
class MpscSender {
public:
    MpscSender(const MpscSender& other) noexcept : shared_(other.shared_) {
        if (shared_) shared_->add_sender();
    }
    MpscSender(MpscSender&&) noexcept = default;
    MpscSender& operator=(MpscSender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~MpscSender() {
        if (shared_) shared_->drop_sender();
    }

    // Never waits. On Full or Disconnected the value is released here.
    SendOutcome try_send(T value) { return shared_->try_send(std::move(value)); }
    // Never waits. The value is moved out only when Sent, so a refused one stays with the caller.
    SendOutcome try_send_or_keep(T& value) { return shared_->try_send(std::move(value)); }
    std::size_t capacity() const noexcept { return shared_->capacity(); }

private:
    template <class U>
    friend std::pair<MpscSender<U>, MpscReceiver<U>> bounded_channel(std::size_t);
    explicit MpscSender(std::shared_ptr<detail::MpscShared<T>> shared) noexcept : shared_(std::move(shared)) {}
    std::shared_ptr<detail::MpscShared<T>> shared_;
};

// The one consumer end. Dropping it makes later sends report Disconnected.
template <class T>
class MpscReceiver {
public:
    MpscReceiver(const MpscReceiver&) = delete;
    MpscReceiver& operator=(const MpscReceiver&) = delete;
    MpscReceiver(MpscReceiver&&) noexcept = default;
    MpscReceiver& operator=(MpscReceiver&&) noexcept = delete;
    ~MpscReceiver() {
        if (shared_) shared_->drop_receiver();
    }

    // The oldest published value, if any. Never waits.
    std::optional<T> try_recv() { return shared_->try_take(); }
    // Every sender is gone; values already sent may still be waiting.
    bool senders_gone() const noexcept { return !shared_->has_senders(); }

private:
    template <class U>
    friend std::pair<MpscSender<U>, MpscReceiver<U>> bounded_channel(std::size_t);
    explicit MpscReceiver(std::shared_ptr<detail::MpscShared<T>> shared) noexcept : shared_(std::move(shared)) {}
    std::shared_ptr<detail::MpscShared<T>> shared_;
};

// A channel of `capacity` slots (at least 1), allocated here once.
template <class T>
std::pair<MpscSender<T>, MpscReceiver<T>> bounded_channel(std::size_t capacity) {
    check(capacity != 0, "a bounded channel needs at least one slot");
    auto shared = std::make_shared<detail::MpscShared<T>>(capacity);
    return {MpscSender<T>(shared), MpscReceiver<T>(std::move(shared))};
}

}  // namespace orrin::sync
