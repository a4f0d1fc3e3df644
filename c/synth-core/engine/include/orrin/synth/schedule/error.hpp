// Refusals of a schedule producer operation. A refused operation leaves the
// channel as it was: no order number used, nothing pushed, no receipt held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orrin::synth {

enum class ScheduleError : std::uint8_t {
    QueueFull = 0,
    ProducerBusy = 1,
    Disconnected = 2,
    OrderExhausted = 3,
    EpochExhausted = 4,
    BatchTooLarge = 5,
    BatchFrameMismatch = 6,
    ReceiptCapacityFull = 7,
    EmptyTrackedBatch = 8,
};

std::string message(ScheduleError error);
std::string_view debug(ScheduleError error) noexcept;

}  // namespace orrin::synth
