// The audio output layer: hosts enumerate output devices, devices report their
// configurations and build one output stream per sample format. The ALSA host
// is the real implementation; tests substitute their own devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/pcm/clock/host_instant.hpp"

namespace orrin::cpal {

enum class SampleFormat : std::uint8_t { I8, U8, I16, U16, I32, U32, I64, U64, F32, F64 };

std::size_t sample_bytes(SampleFormat format) noexcept;
std::string_view format_name(SampleFormat format) noexcept;

struct BufferSizeRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
};

struct OutputConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::F32;
    std::optional<BufferSizeRange> buffer_size;  // absent when the device reports none
};

struct SupportedOutputConfig {
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
};

struct StreamSettings {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint32_t> fixed_buffer_frames;  // absent: the device's default
};

// Monotonic instants of one callback: when it ran and when its first frame is
// expected to be heard.
struct CallbackTiming {
    pcm::HostInstant callback;
    pcm::HostInstant playback;
};

// A failure of the audio output layer, on a call or later on the stream thread:
// whether the device went away, and the backend's text, shown as is.
class HostError {
public:
    enum class Kind : std::uint8_t { DeviceNotAvailable, BackendSpecific };

    HostError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    static HostError backend(std::string text) { return {Kind::BackendSpecific, std::move(text)}; }

    Kind kind() const noexcept { return kind_; }
    std::string message() const { return text_; }

private:
    Kind kind_;
    std::string text_;
};

// Called on the stream thread with an interleaved buffer of `samples` values in
// the stream's sample format; the callback must write all of them.
using DataCallback = std::move_only_function<void(void* data, std::size_t samples, const CallbackTiming& timing)>;
using ErrorCallback = std::move_only_function<void(const HostError& error)>;

// Dropping the stream stops and closes it.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual Status<HostError> play() = 0;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    virtual std::string name() const = 0;
    virtual Result<OutputConfig, HostError> default_output_config() = 0;
    virtual Result<std::vector<SupportedOutputConfig>, HostError> supported_output_configs() = 0;
    virtual Result<std::unique_ptr<OutputStream>, HostError> build_output_stream(SampleFormat format,
                                                                                 const StreamSettings& settings,
                                                                                 DataCallback data,
                                                                                 ErrorCallback error) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;
    virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
    virtual Result<std::vector<std::unique_ptr<OutputDevice>>, HostError> output_devices() = 0;
    // 1 when the named device is a direct hardware PCM, else 0.
    virtual std::uint8_t pcm_class(std::string_view device_name) = 0;
};

}  // namespace orrin::cpal
