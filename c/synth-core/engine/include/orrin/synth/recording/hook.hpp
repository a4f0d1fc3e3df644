// What a render needs of a recording attached to it: its rate, the events a
// block applies and the announcement of each finished block. The recording's
// queues and gap flags live behind it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "orrin/synth/engine/command.hpp"

namespace orrin::synth {

// A command applied `offset` frames into the block.
struct AppliedCommand {
    EngineCommand command;
    std::uint32_t offset = 0;
};
// A replacement the recording cannot name (no snapshot behind it).
struct ReplacementMarker {};
// A replacement installed from a snapshot of a recording: absent when the
// installed value carried none.
struct ReplacementEvent {
    bool present = false;
    std::uint64_t recording = 0;
    std::uint64_t snapshot = 0;
};
// The snapshot a recording stored of a prepared replacement, as the render
// sees it: `applied` shares ownership of the store's entry, so the store keeps
// it while the value is alive, and the render only sets the flag.
struct RecordedReplacement {
    std::shared_ptr<std::atomic<bool>> applied;
    std::uint64_t recording = 0;
    std::uint64_t index = 0;
};

// Render thread, when a replacement is installed: marks its snapshot applied
// and names it for the recording; an absent event without one.
inline ReplacementEvent install_recorded(const std::optional<RecordedReplacement>& recorded) noexcept {
    if (!recorded) return {};
    recorded->applied->store(true, std::memory_order_release);
    return {true, recorded->recording, recorded->index};
}

using RecordedEvent = std::variant<AppliedCommand, ReplacementMarker, ReplacementEvent>;

class BlockRecorder {
public:
    virtual ~BlockRecorder() = default;
    // Whole hertz.
    virtual std::uint32_t sample_rate() const noexcept = 0;
    // One event of the block that starts at host frame `start`, in the order
    // the block applies them.
    virtual void record_event(std::uint64_t start, const RecordedEvent& event) noexcept = 0;
    // A block that started at host frame `start` completed `frames` frames.
    virtual void advance(std::uint64_t start, std::uint64_t frames) noexcept = 0;
};

}  // namespace orrin::synth
