// Playback-clock watch: for the first few hundred milliseconds the device
// callback checks that the device consumes samples at a plausible real-time
// rate, and hands its verdict to the output worker through a try-locked slot.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "orrin/cpal/realtime/rtkit.hpp"
#include "orrin/pcm/clock/host_instant.hpp"

namespace orrin::cpal {

enum class VerdictKind : std::uint8_t {
    PlausibleWithoutThread = 0,
    PlausibleWithThread = 1,
    Implausible = 2,
    Nothing = 3,
};

struct Verdict {
    VerdictKind kind = VerdictKind::Nothing;
    ThreadIdentity thread;
};

// Shared by the callback (which only ever tries the lock) and the worker.
class VerdictSlot {
public:
    // Callback side: false when the lock is busy; the caller reports again later.
    bool try_deliver(Verdict verdict) noexcept;
    // Worker side: the pending verdict, leaving none.
    Verdict take();

private:
    std::mutex mutex_;
    Verdict pending_;
};

class PlaybackWatch {
public:
    // No watch when disabled (the worker then never promotes the thread).
    // `pcm_class` is 1 for a direct hardware PCM.
    static std::optional<PlaybackWatch> for_device(bool enabled, std::uint8_t pcm_class, std::uint64_t buffer_frames,
                                                   std::uint32_t sample_rate, std::shared_ptr<VerdictSlot> slot);

    // One callback of `frames` frames at `now`. False once the verdict has been
    // handed over: the callback stops watching. No allocation, no waiting.
    bool observe(std::uint64_t frames, std::uint32_t sample_rate, pcm::HostInstant now) noexcept;

    std::uint8_t pcm_class() const noexcept { return pcm_class_; }

private:
    static constexpr std::uint8_t kNone = 2;

    PlaybackWatch(std::shared_ptr<VerdictSlot> slot, std::uint64_t buffer_frames, std::uint32_t sample_rate,
                  std::uint8_t pcm_class)
        : slot_(std::move(slot)), buffer_frames_(buffer_frames), sample_rate_(sample_rate), pcm_class_(pcm_class) {}

    std::optional<pcm::HostInstant> window_start_;
    std::uint64_t frames_in_window_ = 0;
    std::uint64_t largest_block_ = 0;
    std::uint64_t callbacks_in_window_ = 0;
    std::uint8_t last_window_verdict_ = kNone;
    std::uint8_t decided_ = kNone;
    std::shared_ptr<VerdictSlot> slot_;
    std::uint64_t buffer_frames_;
    std::uint32_t sample_rate_;
    std::uint8_t pcm_class_;
};

}  // namespace orrin::cpal
