// The bounded channel of timed commands from control threads into one
// output's render. Producers serialise on a one-byte try-lock and never
// wait: a busy, full or stopped channel refuses at once with a
// ScheduleError. The render side is the BudgetRenderer (render.hpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/schedule/error.hpp"
#include "orrin/synth/schedule/receipt.hpp"
#include "orrin/synth/schedule/registry.hpp"

namespace orrin::synth {

// Commands of one batch share a frame; a block applies at most this many.
inline constexpr std::uint64_t kCommandBudget = 256;
inline constexpr std::uint64_t kLaneCount = 256;

struct SlotReceipt {
    std::uint64_t generation = 0;
    std::uint16_t index = 0;
    friend constexpr bool operator==(const SlotReceipt&, const SlotReceipt&) = default;
};

struct SlotLane {
    std::uint8_t index = 0;
    std::uint64_t epoch = 0;  // the lane's epoch at submission
    friend constexpr bool operator==(const SlotLane&, const SlotLane&) = default;
};

// What travels through the ring and waits in the pending heap. An empty slot
// holds Nop with everything else zero or absent.
struct ScheduleSlot {
    std::optional<SlotLane> lane;
    // Only on the last command of a tracked batch.
    std::optional<SlotReceipt> receipt;
    EngineCommand command;
    std::uint64_t frame = 0;
    std::uint64_t order = 0;  // consecutive within a batch
    std::uint64_t epoch = 0;  // global epoch at submission
    // The batch's size on its first slot, 1 on the others.
    std::uint16_t group_size = 0;
    friend bool operator==(const ScheduleSlot&, const ScheduleSlot&) = default;
};

// Written by the consumer after every block.
struct ScheduleStats {
    std::uint64_t stream_position = 0;
    std::uint64_t epoch_seen = 0;
    std::uint64_t committed = 0;
    std::uint64_t late = 0;
    std::uint64_t cancelled = 0;
    friend constexpr bool operator==(const ScheduleStats&, const ScheduleStats&) = default;
};

// One writer (the render thread) publishes whole records through a sequence
// lock; readers retry until they copied a record no publish overlapped.
class PublishedStats {
public:
    void publish(const ScheduleStats& stats) noexcept;
    ScheduleStats read() const noexcept;

private:
    std::atomic<std::uint64_t> sequence_{0};
    std::array<std::atomic<std::uint64_t>, 5> fields_{};
};

struct ScheduleShared {
    explicit ScheduleShared(std::uint64_t slots);

    std::uint64_t slots() const noexcept { return ring.capacity(); }

    sync::SpscRing<ScheduleSlot> ring;
    std::array<std::atomic<std::uint64_t>, kLaneCount> lane_epochs{};
    ReceiptRegistry receipts;
    PublishedStats stats;
    // Pushed and not yet committed or discarded by the consumer.
    std::atomic<std::uint64_t> in_flight{0};
    std::atomic<std::uint64_t> global_epoch{0};
    // Lanes whose epochs the consumer snapshots each block.
    std::atomic<std::uint64_t> lane_count{0};
    std::atomic<std::uint64_t> next_order{0};
    std::atomic<std::uint8_t> producer_lock{0};
    std::atomic<std::uint8_t> consumer_stopped{0};
    // Where a batch is built before its one ring push; producer lock only.
    std::unique_ptr<std::array<ScheduleSlot, kCommandBudget>> staging;
};

class BudgetRenderer;

class ScheduleProducer {
public:
    explicit ScheduleProducer(std::shared_ptr<ScheduleShared> shared, std::optional<std::uint8_t> lane = std::nullopt)
        : shared_(std::move(shared)), lane_(lane) {}

    Status<ScheduleError> push(const TimedCommand& command) noexcept;
    Result<CommandReceipt, ScheduleError> push_tracked(const TimedCommand& command) noexcept;
    // 1..=256 commands of one frame, pushed whole or not at all. An empty
    // untracked batch succeeds without using an order number.
    Status<ScheduleError> submit(std::span<const TimedCommand> batch) noexcept;
    Result<CommandReceipt, ScheduleError> submit_tracked(std::span<const TimedCommand> batch) noexcept;
    // Advances the lane's epoch (or the global one without a lane): the
    // consumer discards what was submitted through it before.
    Result<std::uint64_t, ScheduleError> cancel() noexcept;

    // Another producer of the same channel bound to `lane`; the channel's lane
    // count is raised to cover it.
    ScheduleProducer bind_lane(std::uint8_t lane) const noexcept;

    std::optional<std::uint8_t> lane() const noexcept { return lane_; }
    ScheduleStats stats() const noexcept { return shared_->stats.read(); }
    ScheduleShared& shared() const noexcept { return *shared_; }

private:
    Result<std::optional<CommandReceipt>, ScheduleError> submit_impl(std::span<const TimedCommand> batch,
                                                                     bool tracked) noexcept;

    std::shared_ptr<ScheduleShared> shared_;
    std::optional<std::uint8_t> lane_;
};

struct ScheduleChannel {
    // Capacity 0 means 1024; at most 16384; rounded up to a power of two (at
    // least 2). That slot count also sizes the receipt registry and the
    // consumer's pending heap.
    static std::uint64_t slot_count(std::uint64_t capacity) noexcept;
    static std::pair<ScheduleProducer, BudgetRenderer> create(std::uint64_t capacity);
};

}  // namespace orrin::synth
