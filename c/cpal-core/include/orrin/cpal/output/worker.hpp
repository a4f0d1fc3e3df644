// The output worker: a thread that opens the audio device with a fixed buffer,
// has the render state prepared for the rate the device runs at, starts the
// stream, reports back, and then holds the stream until it is stopped. While
// holding it takes the playback-clock verdict of the callback and raises the
// callback thread to realtime scheduling for a direct hardware PCM.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/cpal/host/device.hpp"
#include "orrin/cpal/output/callback.hpp"
#include "orrin/cpal/realtime/rtkit.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"

namespace orrin::cpal {

inline constexpr const char* kOutputWorkerThreadName = "raver-uzad output worker";
inline constexpr std::uint32_t kDefaultBufferFrames = 512;
inline constexpr std::uint32_t kMinBufferFrames = 16;
inline constexpr std::uint32_t kMaxBufferFrames = 16384;
inline constexpr std::chrono::milliseconds kOutputStartLimit{5000};

struct OutputDeviceRequest {
    std::optional<std::string> device_name;  // absent: the default output device
    std::optional<std::uint32_t> sample_rate;
    std::uint32_t buffer_frames = 0;  // 0: the default of 512
    bool playback_clock_watch = false;
};

class AudioError {
public:
    enum class Kind : std::uint8_t { Device, Stream, StartTimeout };

    static AudioError device(std::string text) { return AudioError(Kind::Device, std::move(text), 0); }
    static AudioError stream(std::string text) { return AudioError(Kind::Stream, std::move(text), 0); }
    static AudioError start_timeout(std::uint64_t ms) { return AudioError(Kind::StartTimeout, {}, ms); }

    Kind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    std::uint64_t milliseconds() const noexcept { return milliseconds_; }
    std::string message() const;

private:
    AudioError(Kind kind, std::string text, std::uint64_t ms)
        : kind_(kind), text_(std::move(text)), milliseconds_(ms) {}
    Kind kind_;
    std::string text_;
    std::uint64_t milliseconds_;
};

// An error of the output path's render-state preparation: the engine's own
// failure, shown as is, or an output scope that cannot run at the device's rate.
class RenderStateError {
public:
    enum class Kind : std::uint8_t { Preparation, OutputScope };

    static RenderStateError preparation(std::string text) {
        return RenderStateError(Kind::Preparation, std::move(text));
    }
    static RenderStateError output_scope(pcm::WaveformCaptureError error);

    Kind kind() const noexcept { return kind_; }
    std::string message() const { return text_; }

private:
    RenderStateError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// Why the output worker did not start: the device's or the render state's error.
class OutputStartError {
public:
    enum class Kind : std::uint8_t { Audio, RenderState };

    OutputStartError(AudioError error) : error_(std::move(error)) {}        // NOLINT: converts on purpose
    OutputStartError(RenderStateError error) : error_(std::move(error)) {}  // NOLINT: converts on purpose

    Kind kind() const noexcept { return std::holds_alternative<AudioError>(error_) ? Kind::Audio : Kind::RenderState; }
    const AudioError* audio() const noexcept { return std::get_if<AudioError>(&error_); }
    const RenderStateError* render_state() const noexcept { return std::get_if<RenderStateError>(&error_); }
    std::string message() const;

private:
    std::variant<AudioError, RenderStateError> error_;
};

// Prepares the output path's render state for the rate the device runs at;
// runs on the output worker thread.
class OutputRenderPreparer {
public:
    virtual ~OutputRenderPreparer() = default;
    virtual Result<std::unique_ptr<OutputRenderState>, RenderStateError> prepare(std::uint32_t sample_rate) = 0;
};

// Status values shared by the worker, the stream's error callback and the engine.
enum OutputStatusCode : std::uint8_t {
    kStatusRunning = 0,
    kStatusDeviceGone = 1,
    kStatusStreamError = 2,
    kStatusNoPlaybackClock = 3,
    kStatusVerdictPending = 4,
};

// Message of a status value; absent for 0 and 4.
std::optional<std::string> status_message(std::uint8_t status);

class OutputStatus {
public:
    explicit OutputStatus(std::uint8_t initial) : status_(initial) {}

    std::uint8_t status() const noexcept { return status_.load(); }
    void set_status(std::uint8_t value) noexcept { status_.store(value); }
    bool clear_pending() noexcept {
        std::uint8_t expected = kStatusVerdictPending;
        return status_.compare_exchange_strong(expected, kStatusRunning);
    }
    std::optional<std::string> warning() const;
    void set_warning(std::string text);

private:
    mutable std::mutex lock_;
    std::optional<std::string> warning_;
    std::atomic<std::uint8_t> status_;
};

struct StreamConfiguration {
    std::string device_name;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
};

struct OutputWorkerOptions {
    std::shared_ptr<AudioHost> host;             // null: the ALSA host
    std::shared_ptr<RealtimeFacility> realtime;  // null: RealtimeKit on the system bus
    std::chrono::milliseconds start_limit = kOutputStartLimit;
    // The render state's preparation is not counted against the start limit.
    // Absent (the default): it is waited for without a limit, since opening a
    // replay may legitimately take longer; a caller may still bound it.
    std::optional<std::chrono::milliseconds> preparation_limit;
    OutputPath path = OutputPath::Direct;
    pcm::HostClock clock = &pcm::HostInstant::now;
};

// Buffer frames for a request and the device's range: 0 → 512, else clamped to
// 16..=16384, then into the device's range when it reports a non-zero upper bound.
std::uint32_t choose_buffer_frames(std::uint32_t requested, std::optional<BufferSizeRange> device_range) noexcept;

struct StopChannel;
struct StartupChannel;

// The engine side's handle of a running worker; dropping it stops the worker.
class OutputWorker {
public:
    static Result<std::unique_ptr<OutputWorker>, OutputStartError> spawn(OutputDeviceRequest request,
                                                                         std::unique_ptr<OutputRenderPreparer> preparer,
                                                                         OutputWorkerOptions options = {});

    ~OutputWorker();
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;

    // Sends stop and joins the thread.
    void stop();

    const StreamConfiguration& configuration() const noexcept { return configuration_; }
    const OutputStatus& status() const noexcept { return *status_; }

    OutputWorker(std::shared_ptr<StopChannel> stop, StreamConfiguration configuration, std::thread thread,
                 std::shared_ptr<OutputStatus> status);

private:
    std::shared_ptr<StopChannel> stop_;
    StreamConfiguration configuration_;
    std::thread thread_;
    std::shared_ptr<OutputStatus> status_;
};

}  // namespace orrin::cpal
