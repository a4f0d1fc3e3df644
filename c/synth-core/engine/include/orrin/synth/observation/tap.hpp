// Lets the interface watch one track of a rendering engine without touching
// the render thread's state. The interface publishes a selection through a
// latest-value hand-off; after every block the render side serves the tap and,
// when an observation is due, publishes a record into a ring the interface
// reads. Serving never allocates, frees, locks or waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/sync/channel/owned/handoff.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/observation/selection.hpp"

namespace orrin::synth {

// Shared by the tap (the only writer of the counters) and the interface.
struct ObservationChannel {
    explicit ObservationChannel(std::uint64_t packets) : records(packets) {}

    std::atomic<bool> open{true};
    // How many selections the tap has taken.
    std::atomic<std::uint64_t> selection_sequence{0};
    std::atomic<std::uint64_t> published{0};
    sync::SpscRing<ObservationRecord> records;
};

// The interface's end.
struct ObservationClient {
    sync::HandoffSender<ObservationSelection> selections;
    std::shared_ptr<ObservationChannel> channel;

    void select(const ObservationSelection& selection) {
        selections.publish(std::make_unique<ObservationSelection>(selection));
    }
    std::optional<ObservationRecord> next() noexcept {
        ObservationRecord record;
        if (!channel->records.pop_one(record)) return std::nullopt;
        return record;
    }
    void close() noexcept { channel->open.store(false, std::memory_order_release); }
};

// The instrument's probe record for a selection, when the track still exists
// in the generation the selection was made for.
Status<ObservationError> capture_track_probe(Engine& engine, const ProbeRequest& request, std::uint8_t track,
                                             std::uint64_t generation, ProbeObservation& out);

class ObservationTap {
public:
    static constexpr std::uint8_t kNoSelection = 2;
    static constexpr std::uint8_t kReportGeneration = 1;

    // 1..=64 packets, 1..=1000000 µs between observations and a rate of
    // 8000..=384000 Hz. The tap starts at `start_position` with no selection.
    static Result<std::pair<ObservationTap, ObservationClient>, ObservationError> create(std::uint32_t sample_rate,
                                                                                         std::uint64_t start_position,
                                                                                         std::uint64_t packets,
                                                                                         std::uint64_t interval_us);

    // After a block: `position` is the stream position after it, `render`
    // none when the block rendered completely, else why it did not.
    void serve(Engine& engine, std::uint64_t position, const std::optional<ObservationError>& render) noexcept;

    std::uint64_t frames_per_interval() const noexcept { return frames_per_interval_; }
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }
    std::uint64_t highest_position() const noexcept { return highest_; }
    std::uint64_t published() const noexcept { return published_; }
    bool due() const noexcept { return due_; }
    std::uint64_t due_frame() const noexcept { return due_frame_; }
    std::uint8_t selection_state() const noexcept { return selection_state_; }
    const std::optional<ObservationError>& pending() const noexcept { return pending_; }
    bool served() const noexcept { return served_; }

private:
    ObservationTap(sync::HandoffReceiver<ObservationSelection> receiver, std::shared_ptr<ObservationChannel> channel,
                   std::uint64_t frames_per_interval, std::uint32_t sample_rate, std::uint64_t start) noexcept
        : receiver_(std::move(receiver)),
          channel_(std::move(channel)),
          frames_per_interval_(frames_per_interval),
          sample_rate_(sample_rate),
          highest_(start),
          due_frame_(start) {}

    // The next due frame after `position`; none clears `due`.
    void schedule_after(std::uint64_t position) noexcept;

    sync::HandoffReceiver<ObservationSelection> receiver_;
    std::shared_ptr<ObservationChannel> channel_;
    ObservationSelection selection_;
    std::optional<ObservationError> pending_;
    std::uint64_t frames_per_interval_;
    std::uint32_t sample_rate_;
    std::uint64_t highest_;
    std::uint64_t due_frame_;
    std::uint64_t published_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint8_t selection_state_ = kNoSelection;
    bool due_ = false;
    bool served_ = false;
};

}  // namespace orrin::synth
