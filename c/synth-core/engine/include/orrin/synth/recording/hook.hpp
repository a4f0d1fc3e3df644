// What a render needs of a recording attached to it: its rate, the events a
// block applies and the announcement of each finished block. The recording's
// queues and gap flags live behind it.
#pragma once

#include <cstdint>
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
