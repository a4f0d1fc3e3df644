// Relates output stream frames to the host's monotonic clock. The output side
// publishes one anchor per rendered block through the single AudioClockWriter;
// any thread reads a consistent snapshot through a sequence lock without
// waiting, and maps host instants (MIDI arrival times) to stream frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/pcm/clock/host_instant.hpp"

namespace orrin::pcm {

enum class AudioClockError : std::uint8_t {
    ZeroSampleRate,
    InvalidBounds,
    NoAnchor,
    Disconnected,
    Contended,
    InvalidAnchor,
    CounterExhausted,
    NoPlaybackEstimate,
    Stale,
    ObservationInFuture,
    HorizonExceeded,
    FrameOutOfRange,
    InstantOutOfRange,
};

std::string message(AudioClockError error);

// Largest distance between a mapped instant and the anchor, and the oldest
// anchor a mapping accepts. Each must lie in (0, 60 s].
struct AudioClockBounds {
    std::chrono::nanoseconds horizon;
    std::chrono::nanoseconds maximum_age;
};

// Raw byte values: 0 floor, 1 nearest with halves up, anything else ceiling.
enum class FrameRounding : std::uint8_t { Floor = 0, Nearest = 1, Ceiling = 2 };

struct AudioClockSnapshot {
    HostInstant callback_instant;
    std::chrono::nanoseconds horizon;
    std::chrono::nanoseconds maximum_age;
    std::optional<HostInstant> playback_instant;
    std::uint64_t frames = 0;
    std::uint64_t block_frames = 0;
    std::uint32_t sample_rate = 0;
};

struct AudioClockShared;
class AudioClockWriter;

// Reader handle; copies share the clock.
class AudioClock {
public:
    static Result<std::pair<AudioClock, AudioClockWriter>, AudioClockError> create(std::uint32_t sample_rate,
                                                                                   AudioClockBounds bounds,
                                                                                   HostInstant base);

    // As create, with the publication counter already at `sequence` (an even
    // value): lets tests reach the end of the counter.
    static Result<std::pair<AudioClock, AudioClockWriter>, AudioClockError> create_at_sequence(
        std::uint32_t sample_rate, AudioClockBounds bounds, HostInstant base, std::uint64_t sequence);

    static Status<AudioClockError> validate_bounds(AudioClockBounds bounds) noexcept;

    Result<AudioClockSnapshot, AudioClockError> snapshot() const noexcept;

    Result<std::uint64_t, AudioClockError> frame_at(HostInstant target, bool use_playback_anchor,
                                                    FrameRounding rounding, HostInstant now) const noexcept;

private:
    explicit AudioClock(std::shared_ptr<AudioClockShared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<AudioClockShared> shared_;
};

// The one publishing handle; dropping it disconnects every reader.
class AudioClockWriter {
public:
    AudioClockWriter(AudioClockWriter&&) noexcept = default;
    AudioClockWriter& operator=(AudioClockWriter&& other) noexcept;
    AudioClockWriter(const AudioClockWriter&) = delete;
    AudioClockWriter& operator=(const AudioClockWriter&) = delete;
    ~AudioClockWriter();

    // Never allocates or waits: safe on the device callback thread.
    Status<AudioClockError> publish(std::uint64_t frames, std::uint64_t block_frames, HostInstant callback_instant,
                                    std::optional<HostInstant> playback_instant) noexcept;

    // Marks the clock not valid (a block could not be rendered).
    void invalidate() noexcept;

private:
    friend class AudioClock;
    AudioClockWriter(std::shared_ptr<AudioClockShared> shared, std::uint64_t sequence)
        : shared_(std::move(shared)), sequence_(sequence) {}
    void disconnect() noexcept;

    std::shared_ptr<AudioClockShared> shared_;
    std::optional<std::uint64_t> last_frames_;
    std::uint64_t last_callback_offset_ = 0;
    std::uint64_t sequence_ = 0;
};

}  // namespace orrin::pcm
