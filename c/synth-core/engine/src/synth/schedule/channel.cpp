/*
 * Takes timed commands from producers and hands them to a renderer through a ring that both sides
 * share. A submission is checked, stamped with consecutive orders and the current epochs in a
 * staging array, counted as in flight and pushed as one batch, all under a lock that refuses
 * rather than waits. Cancelling only advances an epoch; slots stamped with a lower one are dropped
 * later by the renderer. A tracked batch also claims a registry entry, which its receipt gives
 * back on release.
 */
#include "orrin/synth/schedule/channel.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "orrin/synth/schedule/render.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The registry gets one entry per slot and checks that its indices fit 16 bits, so this limit must
// stay at or below 65536.
constexpr std::uint64_t kMaxSlots = 16384;

// Holds the producer lock for one operation; every exit releases it.
class ProducerLock {
public:
    // An old value of 0 means this object took the lock. There is no waiting, so the caller must
    // test held() before it touches shared state.
    explicit ProducerLock(std::atomic<std::uint8_t>& lock) noexcept
        : lock_(lock), held_(lock.exchange(1, std::memory_order_acquire) == 0) {}
    ~ProducerLock() {
        if (held_) lock_.store(0, std::memory_order_release);
    }
    ProducerLock(const ProducerLock&) = delete;
    ProducerLock& operator=(const ProducerLock&) = delete;
    bool held() const noexcept { return held_; }

private:
    std::atomic<std::uint8_t>& lock_;
    bool held_;
};

}  // namespace

// An odd sequence marks a write in progress, which allows for one writer only. The release stores
// on the fields let a reader that picks up a new value also see the odd sequence and retry.
void PublishedStats::publish(const ScheduleStats& stats) noexcept {
    const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    const std::uint64_t values[5] = {stats.stream_position, stats.epoch_seen, stats.committed, stats.late,
                                     stats.cancelled};
    for (std::size_t i = 0; i < 5; ++i) fields_[i].store(values[i], std::memory_order_release);
    sequence_.store(s + 2, std::memory_order_release);
}

// Retries until the sequence is even and the same on both sides of the copy. With 4 before and 5
// after, a publish began in between and the values may be mixed.
ScheduleStats PublishedStats::read() const noexcept {
    std::uint64_t values[5];
    for (;;) {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < 5; ++i) values[i] = fields_[i].load(std::memory_order_acquire);
        if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) break;
    }
    return {values[0], values[1], values[2], values[3], values[4]};
}

ScheduleShared::ScheduleShared(std::uint64_t slots)
    : ring(slots), receipts(slots), staging(std::make_unique<std::array<ScheduleSlot, kCommandBudget>>()) {}

CommandReceipt& CommandReceipt::operator=(CommandReceipt&& other) noexcept {
    if (this != &other) {
        // Without this the entry held so far would stay occupied with no receipt left to free it.
        release();
        shared_ = std::move(other.shared_);
        generation_ = other.generation_;
        last_order_ = other.last_order_;
        count_ = other.count_;
        index_ = other.index_;
    }
    return *this;
}

ReceiptStatus CommandReceipt::status() const noexcept {
    return shared_->receipts.status(index_, generation_,
                                    shared_->consumer_stopped.load(std::memory_order_acquire) != 0);
}

void CommandReceipt::release() noexcept {
    if (shared_) {
        shared_->receipts.release(index_);
        shared_.reset();
    }
}

Status<ScheduleError> ScheduleProducer::push(const TimedCommand& command) noexcept {
    return submit(std::span(&command, 1));
}

Result<CommandReceipt, ScheduleError> ScheduleProducer::push_tracked(const TimedCommand& command) noexcept {
    return submit_tracked(std::span(&command, 1));
}

Status<ScheduleError> ScheduleProducer::submit(std::span<const TimedCommand> batch) noexcept {
    ORRIN_TRY(submit_impl(batch, false));
    return {};
}

Result<CommandReceipt, ScheduleError> ScheduleProducer::submit_tracked(std::span<const TimedCommand> batch) noexcept {
    ORRIN_ASSIGN_OR_RETURN(auto&& done, submit_impl(batch, true));
    return std::move(*done);
}

Result<std::optional<CommandReceipt>, ScheduleError> ScheduleProducer::submit_impl(std::span<const TimedCommand> batch,
                                                                                   bool tracked) noexcept {
    const std::uint64_t n = batch.size();
    if (n == 0) {
        if (tracked) return std::unexpected(ScheduleError::EmptyTrackedBatch);
        return std::optional<CommandReceipt>{};
    }
    if (n > kCommandBudget) return std::unexpected(ScheduleError::BatchTooLarge);
    const std::uint64_t frame = batch.front().frame;
    if (std::ranges::any_of(batch, [frame](const TimedCommand& c) { return c.frame != frame; })) {
        return std::unexpected(ScheduleError::BatchFrameMismatch);
    }

    ScheduleShared& s = *shared_;
    const ProducerLock lock(s.producer_lock);
    if (!lock.held()) return std::unexpected(ScheduleError::ProducerBusy);
    if (s.consumer_stopped.load(std::memory_order_acquire) != 0) return std::unexpected(ScheduleError::Disconnected);
    // in_flight covers commands in the ring and in the renderer until they are committed or
    // discarded. With 1024 slots and 1020 in flight, a batch of 5 is refused because only 4 fit.
    if (s.slots() - s.in_flight.load(std::memory_order_acquire) < n) return std::unexpected(ScheduleError::QueueFull);
    const std::uint64_t order = s.next_order.load(std::memory_order_relaxed);
    if (n > kMax - order) return std::unexpected(ScheduleError::OrderExhausted);

    const std::uint64_t epoch = s.global_epoch.load(std::memory_order_relaxed);
    std::optional<SlotLane> lane;
    if (lane_) lane = SlotLane{*lane_, s.lane_epochs[*lane_].load(std::memory_order_relaxed)};
    std::optional<ReceiptRegistry::Allocation> allocation;
    if (tracked) {
        ORRIN_ASSIGN_OR_RETURN(
            auto allocated,
            s.receipts.allocate(epoch, lane ? std::optional(ReceiptLane{lane->index, lane->epoch}) : std::nullopt));
        allocation = allocated;
    }

    auto& staging = *s.staging;
    for (std::uint64_t i = 0; i < n; ++i) {
        ScheduleSlot& slot = staging[i];
        slot.lane = lane;
        slot.receipt.reset();
        slot.command = batch[i].command;
        slot.frame = frame;
        slot.order = order + i;
        slot.epoch = epoch;
        // Only the first slot carries the batch size: a batch of 3 is stamped 3, 1, 1, and the
        // renderer learns from the first how many to take together.
        slot.group_size = static_cast<std::uint16_t>(i == 0 ? n : 1);
    }
    // The receipt rides on the last command, so it is finished as applied only when the end of the
    // batch is committed.
    if (allocation) staging[n - 1].receipt = SlotReceipt{allocation->generation, allocation->index};

    // Counted before the push, since the renderer may pop and subtract at once and would otherwise
    // take the counter below zero.
    s.in_flight.fetch_add(n, std::memory_order_acq_rel);
    if (!s.ring.push_all(staging.data(), n)) {
        s.in_flight.fetch_sub(n, std::memory_order_acq_rel);
        if (allocation) s.receipts.abandon(*allocation);
        return std::unexpected(ScheduleError::QueueFull);
    }
    // Orders advance only after a successful push, so accepted commands are numbered without gaps.
    // The renderer needs that to tell when a batch has arrived in full.
    s.next_order.store(order + n, std::memory_order_relaxed);
    if (!allocation) return std::optional<CommandReceipt>{};
    return std::optional<CommandReceipt>(std::in_place, shared_, allocation->generation, order + n - 1, n,
                                         allocation->index);
}

// Holding the producer lock keeps the epoch from moving between the moment a submission reads it
// and the moment it is pushed. A producer bound to a lane cancels that lane only, an unbound one
// everything submitted so far.
Result<std::uint64_t, ScheduleError> ScheduleProducer::cancel() noexcept {
    ScheduleShared& s = *shared_;
    const ProducerLock lock(s.producer_lock);
    if (!lock.held()) return std::unexpected(ScheduleError::ProducerBusy);
    if (s.consumer_stopped.load(std::memory_order_acquire) != 0) return std::unexpected(ScheduleError::Disconnected);
    std::atomic<std::uint64_t>& epoch = lane_ ? s.lane_epochs[*lane_] : s.global_epoch;
    const std::uint64_t value = epoch.load(std::memory_order_relaxed);
    if (value == kMax) return std::unexpected(ScheduleError::EpochExhausted);
    epoch.store(value + 1, std::memory_order_release);
    return value + 1;
}

// Raises lane_count to at least lane + 1, so that the renderer includes this lane in its epoch
// snapshot. Lane 3 needs a count of 4; a higher count set by another thread is left alone.
ScheduleProducer ScheduleProducer::bind_lane(std::uint8_t lane) const noexcept {
    const std::uint64_t wanted = std::uint64_t{lane} + 1;
    std::uint64_t count = shared_->lane_count.load(std::memory_order_acquire);
    while (count < wanted && !shared_->lane_count.compare_exchange_weak(count, wanted, std::memory_order_acq_rel)) {
    }
    return ScheduleProducer(shared_, lane);
}

// Yields a power of two from 2 to 16384: 0 gives 1024, 1 gives 2, 1000 gives 1024 and 20000 gives
// 16384.
std::uint64_t ScheduleChannel::slot_count(std::uint64_t capacity) noexcept {
    const std::uint64_t requested = capacity == 0 ? 1024 : std::min(capacity, kMaxSlots);
    return std::bit_ceil(std::max<std::uint64_t>(requested, 2));
}

std::pair<ScheduleProducer, BudgetRenderer> ScheduleChannel::create(std::uint64_t capacity) {
    auto shared = std::make_shared<ScheduleShared>(slot_count(capacity));
    return {ScheduleProducer(shared), BudgetRenderer(shared)};
}

}  // namespace orrin::synth
