/*
 * Judges from callback timing whether a device consumes samples at a believable pace, and passes
 * the result to another thread. PlaybackWatch::observe counts frames over windows until two in a
 * row agree, then offers a Verdict to the shared VerdictSlot on each call until it is accepted.
 * The receiving side polls take, which empties the slot.
 */
#include "orrin/cpal/output/watch.hpp"

#include <algorithm>

namespace orrin::cpal {

namespace {

constexpr pcm::Nanos128 kWindowNanos = 100'000'000;
constexpr std::uint64_t kWindowCallbacks = 4;

}  // namespace

bool VerdictSlot::try_deliver(Verdict verdict) noexcept {
    std::unique_lock lock(mutex_, std::try_to_lock);
    // A contended lock means failure instead of waiting, so the audio callback never blocks here;
    // observe tries again on its next call.
    if (!lock.owns_lock()) return false;
    pending_ = verdict;
    return true;
}

Verdict VerdictSlot::take() {
    std::lock_guard lock(mutex_);
    const Verdict v = pending_;
    pending_ = Verdict{};
    return v;
}

std::optional<PlaybackWatch> PlaybackWatch::for_device(bool enabled, std::uint8_t pcm_class,
                                                       std::uint64_t buffer_frames, std::uint32_t sample_rate,
                                                       std::shared_ptr<VerdictSlot> slot) {
    if (!enabled) return std::nullopt;
    return PlaybackWatch(std::move(slot), buffer_frames, sample_rate, pcm_class);
}

bool PlaybackWatch::observe(std::uint64_t frames, std::uint32_t sample_rate, pcm::HostInstant now) noexcept {
    if (decided_ == kNone) {
        if (!window_start_) window_start_ = now;
        const pcm::Nanos128 elapsed = pcm::nanos_between(*window_start_, now);
        if (elapsed >= kWindowNanos && callbacks_in_window_ >= kWindowCallbacks) {
            const double expected = static_cast<double>(sample_rate) * (static_cast<double>(elapsed) / 1e9);
            const double allowance = std::max(2.0 * static_cast<double>(largest_block_), expected);
            // At 48000 Hz a 100 ms window expects 4800 frames. With a largest block of 1024 the
            // allowance is also 4800, so up to 9600 pass; a block of 4096 raises the allowance to
            // 8192 and the limit to 12992.
            const std::uint8_t verdict = static_cast<double>(frames_in_window_) <= expected + allowance ? 1 : 0;
            if (verdict == last_window_verdict_) decided_ = verdict;
            last_window_verdict_ = verdict;
            window_start_ = now;
            // The callback that closes a window is counted as the first of the next one.
            callbacks_in_window_ = 1;
            frames_in_window_ = frames;
            largest_block_ = frames;
        } else {
            callbacks_in_window_ += 1;
            frames_in_window_ += frames;
            largest_block_ = std::max(largest_block_, frames);
        }
    }
    if (decided_ == kNone) return true;

    Verdict verdict;
    if (decided_ == 1) {
        // Must run on the thread that calls observe, since that is the thread the receiver may
        // promote.
        const auto thread = capture_current_thread();
        verdict.kind = thread ? VerdictKind::PlausibleWithThread : VerdictKind::PlausibleWithoutThread;
        if (thread) verdict.thread = *thread;
    } else {
        verdict.kind = VerdictKind::Implausible;
    }
    return !slot_->try_deliver(verdict);
}

}  // namespace orrin::cpal
