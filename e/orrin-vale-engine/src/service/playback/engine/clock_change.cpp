/*
 * Carries one musical time change at a time from request to completion. begin stores the change,
 * poll submits it to the schedule and later reads its receipt, and finish settles whatever is
 * still open when the output ends. A completion clears the stored change, which is what lets the
 * next begin succeed.
 */
#include "orrin/service/playback/engine/clock_change.hpp"

#include <array>

#include "orrin/synth/schedule/error.hpp"

namespace orrin::service {

Status<std::string> ClockChange::begin(const MusicalTime& change, std::uint64_t request_id) {
    if (const auto refusal = musical_time_error(change)) return fail(std::string(*refusal));
    // Refusing here leaves the earlier change and its receipt untouched, so its completion still
    // arrives under its own request id.
    if (change_) return fail(std::string("Previous clock request still owns its completion"));
    change_ = change;
    request_id_ = request_id;
    receipt_.reset();
    return {};
}

std::optional<ClockCompletion> ClockChange::poll(synth::ScheduleProducer& producer, std::uint64_t frame) {
    if (!change_) return std::nullopt;
    if (!receipt_) {
        const std::array<synth::TimedCommand, 1> batch{
            synth::TimedCommand{synth::command::MusicalTime{*change_}, frame}};
        auto submitted = producer.submit_tracked(batch);
        if (!submitted) {
            switch (submitted.error()) {
                case synth::ScheduleError::QueueFull:
                case synth::ScheduleError::ProducerBusy:
                // The change is kept and no receipt is set, so the next poll submits again with
                // the frame it is given then.
                case synth::ScheduleError::ReceiptCapacityFull: return std::nullopt;  // next pass
                default: return failure(synth::message(submitted.error()));
            }
        }
        receipt_.emplace(std::move(*submitted));
        // The receipt is first read on the next poll, even if the change has been applied by then.
        return std::nullopt;
    }
    return read_receipt(false);
}

std::optional<ClockCompletion> ClockChange::finish() {
    if (!change_) return std::nullopt;
    if (!receipt_) return failure(std::string(kStoppedBeforeClockChange));
    return read_receipt(true);
}

std::optional<ClockCompletion> ClockChange::read_receipt(bool ending) {
    using Kind = synth::ReceiptStatus::Kind;
    const synth::ReceiptStatus status = receipt_->status();
    switch (status.kind) {
        case Kind::Pending:
            // While the output runs, pending means wait; once it is ending, it counts as stopped
            // before the change.
            if (!ending) return std::nullopt;
            break;
        case Kind::Applied: {
            ClockCompletion applied{*change_, status.frame, request_id_};
            change_.reset();
            receipt_.reset();
            return applied;
        }
        case Kind::Completed: return failure("Clock change was cancelled before application");
        case Kind::Stopped: break;
    }
    return failure(std::string(kStoppedBeforeClockChange));
}

// The completion is built before the resets, which free this object for another begin.
ClockCompletion ClockChange::failure(std::string text, std::uint64_t frame) {
    ClockCompletion completion{std::move(text), frame, request_id_};
    change_.reset();
    receipt_.reset();
    return completion;
}

}  // namespace orrin::service
