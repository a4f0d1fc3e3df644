// What the schedule consumers need of a recording attached to a render: its
// rate and the announcement of each finished block. The recording's queues
// and gap flags live behind it.
#pragma once

#include <cstdint>

namespace orrin::synth {

class BlockRecorder {
public:
    virtual ~BlockRecorder() = default;
    // Whole hertz.
    virtual std::uint32_t sample_rate() const noexcept = 0;
    // A block that started at host frame `start` completed `frames` frames.
    virtual void advance(std::uint64_t start, std::uint64_t frames) noexcept = 0;
};

}  // namespace orrin::synth
