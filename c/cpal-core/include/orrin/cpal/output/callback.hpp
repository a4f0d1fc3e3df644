// The device data callback: renders stereo audio in chunks of at most the
// configured buffer size, routes it onto the device's channels, sanitises,
// clamps and converts every sample, and stamps each chunk with the instant it
// is expected to be heard. One instance per sample format; it never allocates,
// frees, locks or waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orrin/cpal/host/device.hpp"
#include "orrin/cpal/output/watch.hpp"
#include "orrin/pcm/clock/host_instant.hpp"

namespace orrin::cpal {

// Direct: the callback renders the output engine (or reads its render-ahead)
// and stamps every chunk for the frame clock. EngineServices: the callback
// copies the engine services' buffered output.
enum class OutputPath : std::uint8_t { Direct, EngineServices };

// The output path's render state, owned by the callback once handed over.
class OutputRenderState {
public:
    virtual ~OutputRenderState() = default;
    // Device callback thread: fill left and right (equal lengths); never blocks.
    // `chunk_playback` is when the chunk's first frame is expected to be heard.
    virtual void render_chunk(std::span<float> left, std::span<float> right,
                              std::optional<pcm::HostInstant> chunk_playback) noexcept = 0;
};

struct CallbackState {
    std::optional<PlaybackWatch> watch;
    std::unique_ptr<OutputRenderState> render;
    std::vector<float> left;  // scratch of buffer_frames samples each
    std::vector<float> right;
    std::uint64_t channels = 2;
    std::uint64_t buffer_frames = 0;
    std::uint32_t sample_rate = 0;
    OutputPath path = OutputPath::Direct;
    pcm::HostClock now = &pcm::HostInstant::now;
};

// One-time hand-over of the callback state into the stream thread; the busy
// byte is only ever tried, so the callback never waits for it.
class CallbackHandover {
public:
    explicit CallbackHandover(std::unique_ptr<CallbackState> state) : state_(std::move(state)) {}
    // Empty when busy or already taken.
    std::unique_ptr<CallbackState> try_take() noexcept;

private:
    std::atomic<std::uint8_t> busy_{0};
    std::unique_ptr<CallbackState> state_;
};

// Playback instant of a callback: now + (playback − callback) when that
// difference lies in 0..=2 s; absent otherwise.
std::optional<pcm::HostInstant> playback_instant(const CallbackTiming& timing, pcm::HostInstant now) noexcept;

// A fresh callback for `format` over the hand-over slot; cheap, so a second
// stream attempt can take another one.
DataCallback make_device_callback(SampleFormat format, std::shared_ptr<CallbackHandover> handover);

}  // namespace orrin::cpal
