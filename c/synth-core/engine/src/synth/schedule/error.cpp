/*
 * Turns ScheduleError values into text, as a sentence for people or as the bare enumerator name.
 * Neither switch has a default, so compiler switch warnings can point at an enumerator that was
 * added without a text.
 */
#include "orrin/synth/schedule/error.hpp"

namespace orrin::synth {

std::string message(ScheduleError error) {
    switch (error) {
        case ScheduleError::QueueFull: return "scheduled command capacity is full";
        case ScheduleError::ProducerBusy: return "another schedule producer operation is in flight";
        case ScheduleError::Disconnected: return "the scheduled command consumer has stopped";
        case ScheduleError::OrderExhausted: return "scheduled command submission order is exhausted";
        case ScheduleError::EpochExhausted: return "scheduled command cancellation epoch is exhausted";
        // The 256 is written out here and not taken from kCommandBudget, so a change of the budget
        // has to be repeated in this text.
        case ScheduleError::BatchTooLarge: return "a command batch must fit the 256-command callback budget";
        case ScheduleError::BatchFrameMismatch: return "all commands in a batch must have the same host-stream frame";
        case ScheduleError::ReceiptCapacityFull:
            return "tracked command observation capacity is full; release completed receipts";
        case ScheduleError::EmptyTrackedBatch: return "a tracked command batch must contain at least one command";
    }
    // Reached by a value that matches no case; it yields an empty string.
    return {};
}

// The view points at string literals, so it stays valid for the whole program and needs no
// allocation.
std::string_view debug(ScheduleError error) noexcept {
    switch (error) {
        case ScheduleError::QueueFull: return "QueueFull";
        case ScheduleError::ProducerBusy: return "ProducerBusy";
        case ScheduleError::Disconnected: return "Disconnected";
        case ScheduleError::OrderExhausted: return "OrderExhausted";
        case ScheduleError::EpochExhausted: return "EpochExhausted";
        case ScheduleError::BatchTooLarge: return "BatchTooLarge";
        case ScheduleError::BatchFrameMismatch: return "BatchFrameMismatch";
        case ScheduleError::ReceiptCapacityFull: return "ReceiptCapacityFull";
        case ScheduleError::EmptyTrackedBatch: return "EmptyTrackedBatch";
    }
    return {};
}

}  // namespace orrin::synth
