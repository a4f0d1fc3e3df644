// Output scope capture: the device callback copies what it plays into blocks of
// 256 stereo frames; the engine worker reads only the newest complete block.
// At most two blocks wait in between; a block that finds no room is counted
// as dropped and discarded, so the writer never waits or allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "orrin/base/error.hpp"

namespace orrin::pcm {

inline constexpr std::size_t kCaptureBlockFrames = 256;

struct CaptureBlock {
    float left[kCaptureBlockFrames];
    float right[kCaptureBlockFrames];
    std::uint64_t generation;   // changes with the sample rate, from 1
    std::uint64_t sequence;     // block number within the writer's life, from 1
    std::uint64_t first_frame;  // frame count of the generation at the first sample
    std::uint32_t sample_rate;
    std::uint32_t stride;  // frames per captured sample; always 1
};
static_assert(sizeof(CaptureBlock) == 2080);

// A block a reader may show: stamped (generation and sequence from 1), at a
// rate of 8000..=384000 Hz, every frame captured.
constexpr bool capture_block_is_valid(const CaptureBlock& block) noexcept {
    return block.generation != 0 && block.sequence != 0 && block.sample_rate >= 8000 && block.sample_rate <= 384000 &&
           block.stride == 1;
}

enum class WaveformCaptureError : std::uint8_t { InvalidSampleRate, UnequalChannels };

std::string message(WaveformCaptureError error);

struct WaveformCaptureShared;

class WaveformCaptureWriter {
public:
    // Device callback thread: no allocation, no waiting.
    Status<WaveformCaptureError> write(std::span<const float> left, std::span<const float> right,
                                       std::uint32_t sample_rate) noexcept;
    // Starts the capture over: the partial block is dropped, the frame count
    // cleared and the generation advanced, so readers drop older blocks.
    void restart() noexcept;

private:
    void next_generation() noexcept;
    friend struct WaveformCapture;
    explicit WaveformCaptureWriter(std::shared_ptr<WaveformCaptureShared> shared, std::uint32_t sample_rate);

    std::shared_ptr<WaveformCaptureShared> shared_;
    CaptureBlock block_{};  // generation, first frame and rate double as the current values
    std::size_t filled_ = 0;
    std::uint64_t frame_count_ = 0;
    std::uint64_t sequence_counter_ = 0;
};

struct CaptureRead {
    std::optional<CaptureBlock> block;
    std::uint64_t dropped = 0;
    bool active = true;
};

class WaveformCaptureReader {
public:
    CaptureRead read_latest() noexcept;

private:
    friend struct WaveformCapture;
    explicit WaveformCaptureReader(std::shared_ptr<WaveformCaptureShared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<WaveformCaptureShared> shared_;
    std::optional<CaptureBlock> kept_;
    CaptureBlock popped_[2]{};
};

struct WaveformCapture {
    // The rate must lie in 8000..=384000 Hz.
    static Result<std::pair<WaveformCaptureWriter, WaveformCaptureReader>, WaveformCaptureError> create(
        std::uint32_t sample_rate);
    // Never fails: for a rate outside 8000..=384000 Hz an inert capture whose
    // writer records nothing and whose reader reports it inactive.
    static std::pair<WaveformCaptureWriter, WaveformCaptureReader> with_rate(std::uint32_t sample_rate);
};

}  // namespace orrin::pcm
