// The worker's slot for the one musical clock change in flight on a live
// output: submitted as a tracked MusicalTime command, then followed through
// its receipt until the render side applied it, cancelled it, or stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/session/musical.hpp"
#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/receipt.hpp"

namespace orrin::service {

class ClockChange {
public:
    // Refused when the change is out of range or a change is still in flight.
    Status<std::string> begin(const MusicalTime& change, std::uint64_t request_id);
    // Submits at `frame` when not yet submitted (a full or busy schedule is
    // retried next pass), else reads the receipt. Each completion frees the slot.
    std::optional<ClockCompletion> poll(synth::ScheduleProducer& producer, std::uint64_t frame);
    // Audio ended: what became of the change; a pending one counts as stopped.
    std::optional<ClockCompletion> finish();

    bool busy() const noexcept { return change_.has_value(); }

private:
    std::optional<ClockCompletion> read_receipt(bool ending);
    ClockCompletion failure(std::string text, std::uint64_t frame = 0);

    std::optional<MusicalTime> change_;
    std::uint64_t request_id_ = 0;
    std::optional<synth::CommandReceipt> receipt_;
};

}  // namespace orrin::service
