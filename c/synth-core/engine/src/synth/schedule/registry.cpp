/*
 * Tracks the outcome of submitted batches in a fixed table that producers, receipts and the render
 * thread share through atomics. An entry is outstanding while its finished number is below its
 * generation, and occupied while a receipt holds it; it can be allocated again only when neither
 * is so. Allocation opens a new generation, and finishing raises the finished number to it. A
 * bounded sweep completes the receipts of cancelled batches.
 */
#include "orrin/synth/schedule/registry.hpp"

#include <algorithm>
#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Atomic maximum: the cell only grows here. A failed exchange reloads old, so the loop ends as
// soon as another thread has stored the same or a higher value.
void raise_to(std::atomic<std::uint64_t>& cell, std::uint64_t value) noexcept {
    std::uint64_t old = cell.load(std::memory_order_seq_cst);
    while (old < value && !cell.compare_exchange_weak(old, value, std::memory_order_seq_cst)) {
    }
}

}  // namespace

ReceiptRegistry::ReceiptRegistry(std::uint64_t entries) : entries_(std::make_unique<Entry[]>(entries)), size_(entries) {
    check(entries <= std::uint64_t{1} << 16, "receipt entry indices fit 16 bits");
}

ReceiptRegistry::Entry& ReceiptRegistry::entry(std::uint16_t index) const noexcept {
    check(index < size_, "receipt entry index inside the registry");
    return entries_[index];
}

Result<ReceiptRegistry::Allocation, ScheduleError> ReceiptRegistry::allocate(std::uint64_t epoch,
                                                                             std::optional<ReceiptLane> lane) noexcept {
    for (std::uint64_t i = 0; i < size_; ++i) {
        Entry& e = entries_[i];
        // An entry whose generation has reached the maximum is passed over for good, since one
        // more step would wrap.
        const std::uint64_t generation = e.generation.load(std::memory_order_relaxed);
        if (e.occupied.load(std::memory_order_acquire) != 0 || generation == kMax ||
            e.finished.load(std::memory_order_acquire) != generation) {
            continue;
        }
        e.occupied.store(1, std::memory_order_relaxed);
        e.epoch.store(epoch, std::memory_order_relaxed);
        e.lane_epoch.store(lane ? lane->epoch : 0, std::memory_order_relaxed);
        e.lane.store(lane ? lane->index : kNoLane, std::memory_order_relaxed);
        // The render thread reads the tags only after it sees the new generation.
        e.generation.store(generation + 1, std::memory_order_release);
        // Bounds the sweep to entries used at least once; taking entry 4 makes the mark at least
        // 5.
        raise_to(high_water_, i + 1);
        return Allocation{generation + 1, static_cast<std::uint16_t>(i)};
    }
    return std::unexpected(ScheduleError::ReceiptCapacityFull);
}

void ReceiptRegistry::abandon(Allocation allocation) noexcept {
    Entry& e = entry(allocation.index);
    // The batch never reached the ring, so nobody else would finish it and the entry could not be
    // allocated again.
    raise_to(e.finished, allocation.generation);
    e.occupied.store(0, std::memory_order_release);
}

// Leaves the finished number alone. If the command is still pending, the entry stays out of
// allocation until the render thread finishes it.
void ReceiptRegistry::release(std::uint16_t index) noexcept {
    entry(index).occupied.store(0, std::memory_order_release);
}

ReceiptStatus ReceiptRegistry::status(std::uint16_t index, std::uint64_t generation,
                                      bool consumer_stopped) const noexcept {
    const Entry& e = entry(index);
    // Tested before consumer_stopped, so a command finished before the renderer went away still
    // reports its result.
    if (e.finished.load(std::memory_order_seq_cst) == generation) {
        if (e.status.load(std::memory_order_relaxed) == kApplied) {
            return {ReceiptStatus::Kind::Applied, e.value.load(std::memory_order_relaxed)};
        }
        return {ReceiptStatus::Kind::Completed, 0};
    }
    return {consumer_stopped ? ReceiptStatus::Kind::Stopped : ReceiptStatus::Kind::Pending, 0};
}

// The first outcome wins: a stale generation or a second call returns without effect. Value and
// status are stored before finished is raised, because status() reads them once it sees the
// matching number.
void ReceiptRegistry::finish(std::uint16_t index, std::uint64_t generation, std::uint64_t value,
                             std::uint8_t status) noexcept {
    Entry& e = entry(index);
    if (e.generation.load(std::memory_order_acquire) != generation ||
        e.finished.load(std::memory_order_seq_cst) >= generation) {
        return;
    }
    e.value.store(value, std::memory_order_relaxed);
    e.status.store(status, std::memory_order_relaxed);
    raise_to(e.finished, generation);
}

void ReceiptRegistry::finish_applied(std::uint16_t index, std::uint64_t generation, std::uint64_t frame) noexcept {
    finish(index, generation, frame, kApplied);
}

void ReceiptRegistry::finish_completed(std::uint16_t index, std::uint64_t generation) noexcept {
    finish(index, generation, 0, kCompleted);
}

// Visits at most 256 entries a call and carries on from the cursor next time. With 600 entries and
// the cursor at 512 it covers 512 to 599, then 0 to 167, and leaves the cursor at 168.
void ReceiptRegistry::sweep_cancelled(std::uint64_t& cursor, std::uint64_t global_epoch,
                                      const std::array<std::uint64_t, 256>& lane_epochs) noexcept {
    const std::uint64_t h = high_water();
    if (h == 0) return;
    const std::uint64_t visits = std::min<std::uint64_t>(h, 256);
    for (std::uint64_t step = 0; step < visits; ++step) {
        const std::uint64_t index = cursor % h;
        cursor = index + 1;
        Entry& e = entries_[index];
        const std::uint64_t generation = e.generation.load(std::memory_order_acquire);
        if (e.finished.load(std::memory_order_seq_cst) == generation) continue;
        const std::uint16_t lane = e.lane.load(std::memory_order_relaxed);
        // A lower stamp means the batch was submitted before the cancellation. kNoLane is tested
        // before the lane is used as an index, so an entry without a lane is judged by the global
        // epoch alone.
        const bool cancelled = e.epoch.load(std::memory_order_relaxed) < global_epoch ||
                               (lane != kNoLane && e.lane_epoch.load(std::memory_order_relaxed) < lane_epochs[lane]);
        if (cancelled) finish_completed(static_cast<std::uint16_t>(index), generation);
    }
}

std::uint64_t ReceiptRegistry::generation(std::uint16_t index) const noexcept {
    return entry(index).generation.load(std::memory_order_acquire);
}

bool ReceiptRegistry::occupied(std::uint16_t index) const noexcept {
    return entry(index).occupied.load(std::memory_order_acquire) != 0;
}

}  // namespace orrin::synth
