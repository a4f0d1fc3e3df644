// The handle a tracked submission returns: it names one receipt entry of its
// channel and keeps the channel's shared state alive, so its status can be
// read at any time, even after the consumer stopped. Dropping it releases the
// entry for reuse once its batch has finished.
#pragma once

#include <cstdint>
#include <memory>

#include "orrin/synth/schedule/registry.hpp"

namespace orrin::synth {

struct ScheduleShared;

class CommandReceipt {
public:
    CommandReceipt(std::shared_ptr<ScheduleShared> shared, std::uint64_t generation, std::uint64_t last_order,
                   std::uint64_t count, std::uint16_t index) noexcept
        : shared_(std::move(shared)), generation_(generation), last_order_(last_order), count_(count), index_(index) {}
    CommandReceipt(CommandReceipt&&) noexcept = default;
    CommandReceipt& operator=(CommandReceipt&& other) noexcept;
    ~CommandReceipt() { release(); }

    // Any thread, no lock.
    ReceiptStatus status() const noexcept;

    std::uint64_t generation() const noexcept { return generation_; }
    // The submission order of the batch's last command.
    std::uint64_t last_order() const noexcept { return last_order_; }
    std::uint64_t count() const noexcept { return count_; }
    std::uint16_t entry_index() const noexcept { return index_; }

private:
    void release() noexcept;

    std::shared_ptr<ScheduleShared> shared_;
    std::uint64_t generation_;
    std::uint64_t last_order_;
    std::uint64_t count_;
    std::uint16_t index_;
};

}  // namespace orrin::synth
