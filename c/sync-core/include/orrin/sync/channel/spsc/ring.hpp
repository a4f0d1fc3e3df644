// Bounded lock-free single-producer single-consumer ring of plain records.
// Each end is guarded by a busy flag taken by atomic exchange: an end that is
// already busy gives up at once instead of waiting, so every operation is safe
// on the audio thread. The ring never runs a record's destructor.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/error.hpp"

namespace orrin::sync {

// A ring request whose slots cannot be laid out in memory.
class RingError {
public:
    enum class Kind : std::uint8_t { CapacityTooLarge };

    static RingError capacity_too_large(std::uint64_t requested, std::uint64_t record_bytes) noexcept {
        return RingError(requested, record_bytes);
    }

    Kind kind() const noexcept { return Kind::CapacityTooLarge; }
    std::uint64_t requested() const noexcept { return requested_; }
    std::uint64_t record_bytes() const noexcept { return record_bytes_; }
    std::string message() const;

    friend bool operator==(const RingError&, const RingError&) = default;

private:
    RingError(std::uint64_t requested, std::uint64_t record_bytes) noexcept
        : requested_(requested), record_bytes_(record_bytes) {}
    std::uint64_t requested_;
    std::uint64_t record_bytes_;
};

// 2 for requests below 3, otherwise the smallest power of two not below the
// request. Refused when that power of two does not exist in 64 bits or its
// records of `record_bytes` each would not fit in one allocation.
std::expected<std::uint64_t, RingError> ring_capacity_for(std::uint64_t requested, std::uint64_t record_bytes) noexcept;

// The largest slot storage a ring may take. The rings of this system hold at
// most a few megabytes; a request past this is a damaged count, refused before
// the allocator is asked (which may otherwise hand out address space that is
// never backed, or stop the process under a sanitizer).
inline constexpr std::uint64_t kMaxRingBytes = std::uint64_t{1} << 30;

// Slot storage for a ring, allocated before the ring is built so that a creator
// whose request may come from outside gets a refusal instead of an exception.
template <class T>
class RingSlots {
public:
    // Refused when the capacity cannot be laid out, passes kMaxRingBytes, or
    // the memory cannot be had.
    static std::expected<RingSlots, RingError> allocate(std::uint64_t requested_capacity) noexcept {
        ORRIN_ASSIGN_OR_RETURN(const auto capacity, ring_capacity_for(requested_capacity, sizeof(T)));
        if (capacity > kMaxRingBytes / sizeof(T)) {
            return std::unexpected(RingError::capacity_too_large(requested_capacity, sizeof(T)));
        }
        void* data = ::operator new (capacity * sizeof(T), std::align_val_t{alignof(T)}, std::nothrow);
        if (data == nullptr) return std::unexpected(RingError::capacity_too_large(requested_capacity, sizeof(T)));
        return RingSlots(capacity, static_cast<T*>(data));
    }

    RingSlots(RingSlots&& other) noexcept
        : capacity_(std::exchange(other.capacity_, 0)), data_(std::exchange(other.data_, nullptr)) {}
    RingSlots& operator=(RingSlots&&) = delete;
    ~RingSlots() {
        if (data_ != nullptr) ::operator delete (data_, std::align_val_t{alignof(T)});
    }

    std::uint64_t capacity() const noexcept { return capacity_; }

private:
    template <class>
    friend class SpscRing;
    RingSlots(std::uint64_t capacity, T* data) noexcept : capacity_(capacity), data_(data) {}
    T* release() noexcept { return std::exchange(data_, nullptr); }

    std::uint64_t capacity_;
    T* data_;
};

template <class T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring records move by plain byte copy");

public:
    // A ring for a request that may come from outside: refused instead of built
    // when it cannot be laid out or allocated.
    static std::expected<std::unique_ptr<SpscRing>, RingError> create(std::uint64_t requested_capacity,
                                                                      std::uint64_t start_index = 0) noexcept {
        ORRIN_ASSIGN_OR_RETURN(auto slots, RingSlots<T>::allocate(requested_capacity));
        auto* ring = new (std::nothrow) SpscRing(std::move(slots), start_index);
        if (ring == nullptr) return std::unexpected(RingError::capacity_too_large(requested_capacity, sizeof(T)));
        return std::unique_ptr<SpscRing>(ring);
    }

    // Callers whose request may be too large use create (or RingSlots): a
    // request that cannot be laid out or passes kMaxRingBytes stops the process
    // here rather than allocate a wrapped or absurd size.
    explicit SpscRing(std::uint64_t requested_capacity) : SpscRing(requested_capacity, 0) {}

    // Starts both free-running indices at `start_index` (index wrap is exercised in tests).
    SpscRing(std::uint64_t requested_capacity, std::uint64_t start_index)
        : capacity_(checked_capacity(requested_capacity)),
          mask_(capacity_ - 1),
          slots_(static_cast<T*>(::operator new (capacity_ * sizeof(T), std::align_val_t{alignof(T)}))) {
        write_.store(start_index, std::memory_order_relaxed);
        read_.store(start_index, std::memory_order_relaxed);
    }

    // Over storage allocated up front; never fails.
    explicit SpscRing(RingSlots<T> slots, std::uint64_t start_index = 0) noexcept
        : capacity_(slots.capacity()), mask_(capacity_ - 1), slots_(slots.release()) {
        write_.store(start_index, std::memory_order_relaxed);
        read_.store(start_index, std::memory_order_relaxed);
    }

    ~SpscRing() { ::operator delete (slots_, std::align_val_t{alignof(T)}); }

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::uint64_t capacity() const noexcept { return capacity_; }

    // Records held right now, as seen by either end.
    std::uint64_t size() const noexcept {
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    }

    // Moves as many records as fit, in order; 0 when full or the producer end is busy.
    std::uint64_t push(const T* records, std::uint64_t n) noexcept { return push_impl(records, n, false); }

    // Moves all n records or none; false when they do not fit or the producer end is busy.
    bool push_all(const T* records, std::uint64_t n) noexcept {
        if (n == 0) return true;
        return push_impl(records, n, true) == n;
    }

    bool push_one(const T& record) noexcept { return push_impl(&record, 1, true) == 1; }

    // Moves the oldest min(held, m) records, in order; 0 when empty or the consumer end is busy.
    std::uint64_t pop(T* out, std::uint64_t m) noexcept {
        if (consumer_busy_.exchange(1, std::memory_order_acquire) != 0) return 0;
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t w = write_.load(std::memory_order_acquire);
        const std::uint64_t k = std::min<std::uint64_t>(w - r, m);
        copy_out(r, out, k);
        read_.store(r + k, std::memory_order_release);
        consumer_busy_.store(0, std::memory_order_release);
        return k;
    }

    bool pop_one(T& out) noexcept { return pop(&out, 1) == 1; }

private:
    static std::uint64_t checked_capacity(std::uint64_t requested) noexcept {
        const auto capacity = ring_capacity_for(requested, sizeof(T));
        check(capacity.has_value() && *capacity <= kMaxRingBytes / sizeof(T),
              "ring capacity cannot be laid out in memory");
        return *capacity;
    }

    std::uint64_t push_impl(const T* records, std::uint64_t n, bool all_or_nothing) noexcept {
        if (producer_busy_.exchange(1, std::memory_order_acquire) != 0) return 0;
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        const std::uint64_t r = read_.load(std::memory_order_acquire);
        const std::uint64_t free_room = r + capacity_ - w;
        std::uint64_t k = std::min(free_room, n);
        if (all_or_nothing && k < n) k = 0;
        copy_in(w, records, k);
        write_.store(w + k, std::memory_order_release);
        producer_busy_.store(0, std::memory_order_release);
        return k;
    }

    // At most two contiguous runs: up to the end of the buffer, then from its start.
    void copy_in(std::uint64_t index, const T* src, std::uint64_t k) noexcept {
        const std::uint64_t start = index & mask_;
        const std::uint64_t first = std::min(k, capacity_ - start);
        if (first) std::memcpy(static_cast<void*>(slots_ + start), src, first * sizeof(T));
        if (k > first) std::memcpy(static_cast<void*>(slots_), src + first, (k - first) * sizeof(T));
    }

    void copy_out(std::uint64_t index, T* dst, std::uint64_t k) const noexcept {
        const std::uint64_t start = index & mask_;
        const std::uint64_t first = std::min(k, capacity_ - start);
        if (first) std::memcpy(static_cast<void*>(dst), slots_ + start, first * sizeof(T));
        if (k > first) std::memcpy(static_cast<void*>(dst + first), slots_, (k - first) * sizeof(T));
    }

    const std::uint64_t capacity_;
    const std::uint64_t mask_;
    T* const slots_;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint8_t> producer_busy_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint8_t> consumer_busy_{0};
};

}  // namespace orrin::sync
