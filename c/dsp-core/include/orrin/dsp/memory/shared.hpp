// Reference-counted handle to an immutable prepared value whose heap block was
// paid for by a budget reservation. The last handle frees the block and then
// returns the block's cost to the budget. Strong references only; the count
// saturates with a stop instead of wrapping.
#pragma once

#include "orrin/base/assert.hpp"
#include "orrin/dsp/memory/resources.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace orrin::dsp {

namespace detail {
[[noreturn]] void stop_wrong_shared_layout(StorageSize given, StorageSize expected) noexcept;
[[noreturn]] void stop_shared_count_overflow(std::uint64_t count) noexcept;

template <class T>
struct SharedBlock {
    template <class... Args>
    SharedBlock(std::optional<SynthesisReservation> r, Args&&... args)
        : value(std::forward<Args>(args)...), reservation(std::move(r)) {}
    const T value;
    std::atomic<std::uint64_t> count{1};
    std::optional<SynthesisReservation> reservation;
};
}  // namespace detail

inline constexpr std::uint64_t kSharedCountMax = (std::uint64_t{1} << 63) - 1;

template <class T>
class SharedHandle {
public:
    // The storage a reservation for one block must hold exactly.
    static constexpr StorageSize block_size() noexcept { return {sizeof(detail::SharedBlock<T>), 1}; }

    // A given reservation must hold exactly block_size(); anything else stops the process.
    SharedHandle(std::optional<SynthesisReservation> reservation, T value) {
        if (reservation && reservation->size() != block_size()) {
            const StorageSize given = reservation->size();
            reservation.reset();
            detail::stop_wrong_shared_layout(given, block_size());
        }
        block_ = new detail::SharedBlock<T>(std::move(reservation), std::move(value));
    }

    SharedHandle(const SharedHandle& other) noexcept : block_(other.block_) { raise(); }
    SharedHandle& operator=(const SharedHandle& other) noexcept {
        if (this != &other) {
            SharedHandle copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    SharedHandle(SharedHandle&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedHandle& operator=(SharedHandle&& other) noexcept {
        if (this != &other) {
            drop();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    ~SharedHandle() { drop(); }

    SharedHandle share() const noexcept { return SharedHandle(*this); }

    const T& operator*() const noexcept { return block_->value; }
    const T* operator->() const noexcept { return &block_->value; }
    const T& get() const noexcept { return block_->value; }

    std::uint64_t use_count() const noexcept { return block_->count.load(std::memory_order_relaxed); }
    bool same_block(const SharedHandle& other) const noexcept { return block_ == other.block_; }

    // Sets the count directly: only for tests of the saturation limit.
    void set_count_for_testing(std::uint64_t count) noexcept { block_->count.store(count); }

private:
    void raise() noexcept {
        std::uint64_t c = block_->count.load(std::memory_order_relaxed);
        while (true) {
            if (c >= kSharedCountMax) detail::stop_shared_count_overflow(c);
            if (block_->count.compare_exchange_weak(c, c + 1, std::memory_order_relaxed)) return;
        }
    }

    void drop() noexcept {
        if (block_ == nullptr) return;
        detail::SharedBlock<T>* block = std::exchange(block_, nullptr);
        if (block->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        std::optional<SynthesisReservation> reservation = std::move(block->reservation);
        delete block;
        // The block is freed before its cost leaves the budget.
        reservation.reset();
    }

    detail::SharedBlock<T>* block_;
};

}  // namespace orrin::dsp
