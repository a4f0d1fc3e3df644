// Producer side of render-ahead: the "audio-render-ahead" thread asks a source
// for audio block by block and keeps at most one window ahead of the consumer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "orrin/base/error.hpp"
#include "orrin/pcm/render_ahead/channel.hpp"
#include "orrin/pcm/render_ahead/consumer/reader.hpp"

namespace orrin::pcm {

struct RenderAheadFill {
    std::uint64_t completed = 0;
    bool finished = false;
};

class RenderAheadSource {
public:
    virtual ~RenderAheadSource() = default;
    // Writes up to n stereo frames at the start of both buffers.
    virtual RenderAheadFill fill(float* left, float* right, std::uint64_t n) = 0;
};

// One-shot notification with a timed wait: sent once, or closed without a message.
class StartSignal {
public:
    enum class Outcome : std::uint8_t { Sent, Closed, TimedOut };

    void send();
    void close();
    Outcome wait_for(std::chrono::nanoseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool sent_ = false;
    bool closed_ = false;
};

// Body of the producer thread. Ok means production ended because the stop
// flag was set; otherwise SourceFailed, InvalidSourcePrefix or FrameClockExhausted.
Status<RenderAheadError> run_render_ahead_source(RenderAheadShared& shared, std::uint64_t block_frames,
                                                 std::uint64_t ahead_blocks, RenderAheadSource& source,
                                                 StartSignal& start);

inline constexpr const char* kRenderAheadThreadName = "audio-render-ahead";
inline constexpr std::chrono::seconds kRenderAheadStartLimit{5};

// Owner's handle of a running producer; stopping sets the flag and joins.
class RenderAheadWorker {
public:
    RenderAheadWorker(std::shared_ptr<RenderAheadShared> shared, std::thread thread)
        : shared_(std::move(shared)), thread_(std::move(thread)) {}
    RenderAheadWorker(RenderAheadWorker&&) noexcept = default;
    RenderAheadWorker& operator=(RenderAheadWorker&&) = delete;
    ~RenderAheadWorker() { stop(); }

    void stop() noexcept;
    const RenderAheadShared& shared() const noexcept { return *shared_; }
    // For a reader of the counters that may outlive the worker.
    std::shared_ptr<const RenderAheadShared> shared_handle() const noexcept { return shared_; }

private:
    std::shared_ptr<RenderAheadShared> shared_;
    std::thread thread_;
};

struct RenderAheadOutput {
    RenderAheadReader reader;
    RenderAheadWorker worker;
};

// Start protocol: policy check, channel, the producer thread, then a wait of
// at most `start_limit` for the window to fill (or production to end early).
// A source that ended short of the window opens unless `early_end_opens` is
// given and says no; then the open fails with the producer's own error.
Result<RenderAheadOutput, RenderAheadError> open_render_ahead(
    std::unique_ptr<RenderAheadSource> source, RenderAheadPolicy policy,
    std::chrono::nanoseconds start_limit = kRenderAheadStartLimit, const std::function<bool()>& early_end_opens = {});

}  // namespace orrin::pcm
