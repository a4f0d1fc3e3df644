// Consumer side of render-ahead: reads frames by absolute number, plays gaps
// as silence, drops frames that arrive too late, and never waits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/pcm/clock/audio_clock.hpp"
#include "orrin/pcm/clock/host_instant.hpp"
#include "orrin/pcm/render_ahead/channel.hpp"

namespace orrin::pcm {

class RenderAheadReader {
public:
    explicit RenderAheadReader(std::shared_ptr<RenderAheadShared> shared) : shared_(std::move(shared)) {}

    // Zero-fills both outputs, then delivers min(lengths) frames starting at the
    // next expected frame; missing frames stay silent and are counted.
    void read(std::span<float> left, std::span<float> right) noexcept;

    std::uint64_t next_expected() const noexcept { return expected_; }
    const RenderAheadShared& shared() const noexcept { return *shared_; }

private:
    static constexpr std::size_t kLocalRecords = 256;

    std::shared_ptr<RenderAheadShared> shared_;
    std::array<RenderAheadFrame, kLocalRecords> local_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::uint64_t expected_ = 0;
};

// Device-side block of the direct-output path: publishes the frame clock for
// each block, then reads it.
struct RenderAheadConsumer {
    std::optional<AudioClockWriter> clock;
    std::optional<HostInstant> pending_playback;  // set by the device callback before each chunk
    RenderAheadReader reader;
    HostClock now = &HostInstant::now;

    void read_block(std::span<float> left, std::span<float> right) noexcept;
};

}  // namespace orrin::pcm
