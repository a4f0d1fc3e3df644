// The figures of a running output that the snapshot carries for the GUI: the
// newest scope block, the render figures and the render-ahead statistics.
// Plain copies, read once per worker pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/pcm/render_ahead/channel.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"

namespace orrin::service {

// The newest complete scope block with the reader's flags; empty when stopped.
struct OutputCapture {
    std::optional<pcm::CaptureBlock> block;
    std::uint64_t dropped = 0;
    bool active = false;

    static OutputCapture from(const pcm::CaptureRead& read) noexcept { return {read.block, read.dropped, read.active}; }
    // Blocks compare by their header and the bits of their samples.
    friend bool operator==(const OutputCapture& a, const OutputCapture& b) noexcept;
};

// Three figures of the running output's render, shown as they are.
struct EngineFigures {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> second;
    bool flag = false;
    friend bool operator==(const EngineFigures&, const EngineFigures&) = default;
};

// The render-ahead worker's counters and its state, a failed state shown as 3.
struct OutputStats {
    static constexpr std::uint8_t kFailedState = 3;

    std::array<std::uint64_t, 6> counters{};
    std::uint8_t state = 0;

    // Produced, consumer position, underrun frames and blocks, late frames and
    // render time, in that order.
    static OutputStats read(const pcm::RenderAheadShared& shared) noexcept;
    friend bool operator==(const OutputStats&, const OutputStats&) = default;
};

}  // namespace orrin::service
