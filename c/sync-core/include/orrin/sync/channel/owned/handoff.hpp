// Single-value hand-over of boxed values from a control thread to the audio
// thread. The control end publishes; the audio end takes the newest value and
// gives it back through a return ring; only the control end frees values.
#pragma once

#include "orrin/sync/channel/owned/shared_record.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <utility>

namespace orrin::sync {

// A request below 5 gives a return ring of 4 values; larger ones round up to a
// power of two, refused when that ring cannot be laid out.
std::expected<std::uint64_t, RingError> handoff_return_capacity(std::uint64_t requested) noexcept;

template <class V>
class HandoffSender;
template <class V>
class HandoffReceiver;

namespace detail {

template <class V>
class HandoffShared final : public SharedRecord {
public:
    explicit HandoffShared(RingSlots<V*> return_slots) noexcept : returned(std::move(return_slots)) {}

    // Pops and frees every returned value and an orphan left by a dropped receiver.
    void drain() noexcept {
        V* value = nullptr;
        while (returned.pop_one(value)) delete value;
        delete orphan.exchange(nullptr, std::memory_order_acq_rel);
    }

    SpscRing<V*> returned;
    std::atomic<V*> latest{nullptr};
    // The value a dropped receiver could not return through the full ring.
    std::atomic<V*> orphan{nullptr};
    std::atomic<std::uint64_t> held{0};

private:
    ~HandoffShared() override {
        delete latest.exchange(nullptr);
        drain();
    }
};

}  // namespace detail

template <class V>
class HandoffSender {
public:
    HandoffSender(HandoffSender&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    HandoffSender& operator=(HandoffSender&& other) noexcept {
        if (this != &other) {
            reset();
            shared_ = std::exchange(other.shared_, nullptr);
        }
        return *this;
    }
    ~HandoffSender() { reset(); }

    // Frees returned values, then publishes; a value never taken is freed here.
    void publish(std::unique_ptr<V> value) noexcept {
        drain_retired_values();
        delete shared_->latest.exchange(value.release(), std::memory_order_seq_cst);
    }

    void drain_retired_values() noexcept {
        shared_->drain();
        collect_retired_records();
    }

private:
    template <class U>
    friend std::expected<std::pair<HandoffSender<U>, HandoffReceiver<U>>, RingError> handoff_channel(std::uint64_t);
    explicit HandoffSender(detail::HandoffShared<V>* shared) noexcept : shared_(shared) {}
    void reset() noexcept {
        if (shared_ != nullptr) std::exchange(shared_, nullptr)->release_on_control_side();
    }
    detail::HandoffShared<V>* shared_;
};

template <class V>
class HandoffReceiver {
public:
    HandoffReceiver(HandoffReceiver&& other) noexcept
        : shared_(std::exchange(other.shared_, nullptr)), held_(std::exchange(other.held_, nullptr)) {}
    HandoffReceiver& operator=(HandoffReceiver&& other) noexcept {
        if (this != &other) {
            reset();
            shared_ = std::exchange(other.shared_, nullptr);
            held_ = std::exchange(other.held_, nullptr);
        }
        return *this;
    }
    // Never frees: a held value goes to the return ring, or to the orphan slot
    // for the control side when the ring is full.
    ~HandoffReceiver() { reset(); }

    // Returns the newest published value, which stays held until give_back()
    // or the next take. Returns none while a held value cannot be given back.
    V* take_latest() noexcept {
        if (held_ != nullptr) {
            if (!shared_->returned.push_one(held_)) return nullptr;
            held_ = nullptr;
        }
        shared_->held.store(0, std::memory_order_relaxed);
        V* value = shared_->latest.exchange(nullptr, std::memory_order_seq_cst);
        held_ = value;
        return value;
    }

    // Gives the held value back; when the ring refuses it, it stays held and
    // goes back first on the next take.
    void give_back() noexcept {
        if (held_ == nullptr) return;
        if (shared_->returned.push_one(held_)) {
            held_ = nullptr;
        } else {
            shared_->held.store(1, std::memory_order_relaxed);
        }
    }

    // The value taken last and not yet given back.
    V* held() const noexcept { return held_; }

private:
    template <class U>
    friend std::expected<std::pair<HandoffSender<U>, HandoffReceiver<U>>, RingError> handoff_channel(std::uint64_t);
    explicit HandoffReceiver(detail::HandoffShared<V>* shared) noexcept : shared_(shared) {}
    void reset() noexcept {
        if (shared_ == nullptr) return;
        if (held_ != nullptr && !shared_->returned.push_one(held_)) {
            shared_->orphan.store(held_, std::memory_order_release);
        }
        held_ = nullptr;
        std::exchange(shared_, nullptr)->release_on_audio_side();
    }
    detail::HandoffShared<V>* shared_;
    V* held_ = nullptr;
};

// Refuses a return capacity whose ring cannot be laid out or allocated.
template <class V>
std::expected<std::pair<HandoffSender<V>, HandoffReceiver<V>>, RingError> handoff_channel(
    std::uint64_t requested_return_capacity) {
    ORRIN_ASSIGN_OR_RETURN(const auto capacity, handoff_return_capacity(requested_return_capacity));
    auto slots = RingSlots<V*>::allocate(capacity);
    if (!slots) return std::unexpected(RingError::capacity_too_large(requested_return_capacity, sizeof(V*)));
    collect_retired_records();
    auto* shared = new (std::nothrow) detail::HandoffShared<V>(std::move(*slots));
    if (shared == nullptr) {
        return std::unexpected(RingError::capacity_too_large(requested_return_capacity, sizeof(V*)));
    }
    shared->retain();
    return std::pair{HandoffSender<V>(shared), HandoffReceiver<V>(shared)};
}

}  // namespace orrin::sync
