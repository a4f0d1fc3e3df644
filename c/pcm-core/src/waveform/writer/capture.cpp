/*
 * Collects stereo samples into fixed-size blocks and passes them through a small ring to a reader
 * that wants the newest one. The writer fills one block frame by frame and pushes it when full; if
 * the ring has no room, the block is lost and counted. The reader drains the ring and keeps the
 * last block of the current generation. A restart or a change of sample rate starts a new
 * generation, which makes older blocks stale whether queued or kept.
 */
#include "orrin/pcm/waveform/writer/capture.hpp"

#include <atomic>
#include <limits>

#include "orrin/sync/channel/spsc/ring.hpp"

namespace orrin::pcm {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// One unsigned comparison covers both ends: 7999 wraps to 4294967295 and fails, while 384000 gives
// 376000 and passes.
bool rate_ok(std::uint32_t rate) noexcept { return rate - 8000u <= 376'000u; }

std::uint64_t saturating_inc(std::uint64_t v) noexcept { return v == kMaxU64 ? v : v + 1; }

}  // namespace

// generation, dropped and active have one writer (the callback) and one reader.
struct WaveformCaptureShared {
    sync::SpscRing<CaptureBlock> ring{2};
    std::atomic<std::uint64_t> generation{1};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<bool> active{true};
};

std::string message(WaveformCaptureError error) {
    switch (error) {
        case WaveformCaptureError::InvalidSampleRate: return "output scope requires an 8..=384 kHz sample rate";
        case WaveformCaptureError::UnequalChannels: return "output scope requires equal stereo block lengths";
    }
    return "unknown output scope error";
}

Result<std::pair<WaveformCaptureWriter, WaveformCaptureReader>, WaveformCaptureError> WaveformCapture::create(
    std::uint32_t sample_rate) {
    if (!rate_ok(sample_rate)) return fail(WaveformCaptureError::InvalidSampleRate);
    auto shared = std::make_shared<WaveformCaptureShared>();
    return std::pair<WaveformCaptureWriter, WaveformCaptureReader>{WaveformCaptureWriter(shared, sample_rate),
                                                                   WaveformCaptureReader(shared)};
}

// A refused rate yields a pair without shared state: its writer discards samples and its reader
// reports no block, 0 dropped and inactive.
std::pair<WaveformCaptureWriter, WaveformCaptureReader> WaveformCapture::with_rate(std::uint32_t sample_rate) {
    if (auto made = create(sample_rate)) return std::move(*made);
    return {WaveformCaptureWriter(nullptr, sample_rate), WaveformCaptureReader(nullptr)};
}

WaveformCaptureWriter::WaveformCaptureWriter(std::shared_ptr<WaveformCaptureShared> shared, std::uint32_t sample_rate)
    : shared_(std::move(shared)) {
    block_.generation = 1;
    block_.sequence = 0;
    block_.first_frame = 0;
    block_.sample_rate = sample_rate;
    block_.stride = 1;
}

Status<WaveformCaptureError> WaveformCaptureWriter::write(std::span<const float> left, std::span<const float> right,
                                                          std::uint32_t sample_rate) noexcept {
    // Both argument checks come before the inert test, so an inert writer still reports bad input.
    if (left.size() != right.size()) return fail(WaveformCaptureError::UnequalChannels);
    if (!rate_ok(sample_rate)) return fail(WaveformCaptureError::InvalidSampleRate);
    if (!shared_) return {};  // inert
    WaveformCaptureShared& s = *shared_;
    // Handled before any sample is stored, so no block mixes two rates; the partly filled one is
    // discarded.
    if (sample_rate != block_.sample_rate) {
        next_generation();
        block_.sample_rate = sample_rate;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Frame numbers count from the start of the generation, and the count is raised after each
        // frame, so this is the index of the block's first sample.
        if (filled_ == 0) block_.first_frame = frame_count_;
        block_.left[filled_] = left[i];
        block_.right[filled_] = right[i];
        if (++filled_ == kCaptureBlockFrames) {
            // Advances even when the push fails, so a dropped block shows as a gap in the
            // sequence. A new generation does not reset it.
            sequence_counter_ = saturating_inc(sequence_counter_);
            block_.sequence = sequence_counter_;
            if (!s.ring.push_all(&block_, 1)) {
                // A separate load and store loses no update, because this thread is the sole
                // writer.
                s.dropped.store(saturating_inc(s.dropped.load(std::memory_order_relaxed)), std::memory_order_relaxed);
            }
            filled_ = 0;
        }
        frame_count_ = saturating_inc(frame_count_);
    }
    return {};
}

void WaveformCaptureWriter::next_generation() noexcept {
    if (!shared_) return;
    WaveformCaptureShared& s = *shared_;
    filled_ = 0;
    frame_count_ = 0;
    // With no fresh number left, old blocks could not be told from new ones, so capture is
    // switched off instead.
    if (block_.generation == kMaxU64) {
        s.active.store(false, std::memory_order_relaxed);
    } else {
        block_.generation += 1;
        s.generation.store(block_.generation, std::memory_order_relaxed);
    }
}

void WaveformCaptureWriter::restart() noexcept { next_generation(); }

CaptureRead WaveformCaptureReader::read_latest() noexcept {
    if (!shared_) return CaptureRead{std::nullopt, 0, false};
    WaveformCaptureShared& s = *shared_;
    const std::uint64_t n = s.ring.pop(popped_, 2);
    const std::uint64_t generation = s.generation.load(std::memory_order_relaxed);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Later blocks overwrite earlier ones, which leaves the newest match.
        if (popped_[i].generation == generation) kept_ = popped_[i];
    }
    const bool active = s.active.load(std::memory_order_relaxed);
    // Checked even when nothing was popped, since the kept block may have gone stale since the
    // last call. A block that still matches is returned again.
    if (kept_ && (!active || kept_->generation != generation)) kept_.reset();
    return CaptureRead{kept_, s.dropped.load(std::memory_order_relaxed), active};
}

}  // namespace orrin::pcm
