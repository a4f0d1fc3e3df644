// The receipt entries of one schedule channel. Producers allocate under the
// channel's producer lock; only the render thread finishes entries; holders
// read and release from any thread. The finished generation is the
// publication point: value and status are stored before it is raised.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/synth/schedule/error.hpp"

namespace orrin::synth {

struct ReceiptStatus {
    enum class Kind : std::uint8_t { Pending = 0, Applied = 1, Completed = 2, Stopped = 3 };
    Kind kind = Kind::Pending;
    std::uint64_t frame = 0;  // the host-stream frame of Applied

    std::uint8_t code() const noexcept { return static_cast<std::uint8_t>(kind); }
    friend constexpr bool operator==(const ReceiptStatus&, const ReceiptStatus&) = default;
};

struct ReceiptLane {
    std::uint8_t index = 0;
    std::uint64_t epoch = 0;
};

class ReceiptRegistry {
public:
    static constexpr std::uint16_t kNoLane = 256;
    static constexpr std::uint8_t kApplied = 1;
    static constexpr std::uint8_t kCompleted = 2;

    struct Allocation {
        std::uint64_t generation = 0;
        std::uint16_t index = 0;
    };

    explicit ReceiptRegistry(std::uint64_t entries);

    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t high_water() const noexcept { return high_water_.load(std::memory_order_acquire); }

    // Producer side, under the producer lock: the first free entry.
    Result<Allocation, ScheduleError> allocate(std::uint64_t epoch, std::optional<ReceiptLane> lane) noexcept;
    // A receipt that was never handed out: finished and free again at once.
    void abandon(Allocation allocation) noexcept;
    // The holder lets go of its entry.
    void release(std::uint16_t index) noexcept;

    ReceiptStatus status(std::uint16_t index, std::uint64_t generation, bool consumer_stopped) const noexcept;

    // Render thread only. A second finish of one generation does nothing.
    void finish_applied(std::uint16_t index, std::uint64_t generation, std::uint64_t frame) noexcept;
    void finish_completed(std::uint16_t index, std::uint64_t generation) noexcept;
    // Completes at most 256 entries' worth of cancelled batches, going on
    // from `cursor` next block.
    void sweep_cancelled(std::uint64_t& cursor, std::uint64_t global_epoch,
                         const std::array<std::uint64_t, 256>& lane_epochs) noexcept;

    // Read-only view for tests and diagnostics.
    std::uint64_t generation(std::uint16_t index) const noexcept;
    bool occupied(std::uint16_t index) const noexcept;

private:
    struct Entry {
        std::atomic<std::uint64_t> generation{0};
        std::atomic<std::uint64_t> finished{0};
        std::atomic<std::uint64_t> value{0};
        std::atomic<std::uint64_t> epoch{0};
        std::atomic<std::uint64_t> lane_epoch{0};
        std::atomic<std::uint16_t> lane{kNoLane};
        std::atomic<std::uint8_t> occupied{0};
        std::atomic<std::uint8_t> status{0};
    };

    Entry& entry(std::uint16_t index) const noexcept;
    void finish(std::uint16_t index, std::uint64_t generation, std::uint64_t value, std::uint8_t status) noexcept;

    std::unique_ptr<Entry[]> entries_;
    std::uint64_t size_;
    std::atomic<std::uint64_t> high_water_{0};
};

}  // namespace orrin::synth
