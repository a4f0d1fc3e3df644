/*
 * Maps host instants to stream frame numbers. A writer publishes anchors, each pairing a frame
 * count with a callback instant and, when known, a playback instant; a reader copies the newest
 * anchor and extrapolates from it at the sample rate. Both sides meet in one shared block of
 * atomics under a sequence number that is odd while an anchor is being written, so neither takes a
 * lock. A reader that sees the sequence move discards its copy and retries, up to a fixed number
 * of attempts.
 */
#include "orrin/pcm/clock/audio_clock.hpp"

#include <atomic>
#include <limits>

namespace orrin::pcm {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
// Bounds the work of a reader that keeps colliding with publications; after the last attempt
// snapshot reports Contended instead of spinning on.
constexpr int kSnapshotAttempts = 8;

// Zero and negative durations fail; exactly 60 s passes. The upper limit also caps the distance
// that frame_at multiplies by the sample rate.
bool bound_ok(std::chrono::nanoseconds d) noexcept { return d.count() > 0 && d <= std::chrono::seconds(60); }

// Offset of `at` after `base` in nanoseconds when it is not earlier and fits 64 bits.
std::optional<std::uint64_t> offset_after(HostInstant base, HostInstant at) noexcept {
    const Nanos128 d = nanos_between(base, at);
    // The range is checked before the narrowing cast; an instant 1 ns before the base would
    // otherwise wrap to 2^64 − 1.
    if (d < 0 || d > static_cast<Nanos128>(kMaxU64)) return std::nullopt;
    return static_cast<std::uint64_t>(d);
}

}  // namespace

// Base, horizon, maximum age and rate are set before the two handles are created and stay
// constant, so they are plain fields. The anchor fields change only while the sequence is odd.
struct AudioClockShared {
    HostInstant base;
    std::chrono::nanoseconds horizon;
    std::chrono::nanoseconds maximum_age;
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> block_frames{0};
    std::atomic<std::uint64_t> callback_offset{0};
    std::atomic<std::uint64_t> playback_offset{0};
    std::uint32_t sample_rate = 0;
    std::atomic<bool> disconnected{false};
    // Stays set once raised, so readers get CounterExhausted from then on, even if the last anchor
    // was good.
    std::atomic<bool> exhausted{false};
    std::atomic<bool> valid{false};
    std::atomic<bool> has_playback{false};
};

std::string message(AudioClockError error) {
    switch (error) {
        case AudioClockError::ZeroSampleRate: return "frame clock requires a positive sample rate";
        case AudioClockError::InvalidBounds: return "frame clock bounds must be positive and at most 60 seconds";
        case AudioClockError::NoAnchor: return "frame clock has not received a callback anchor";
        case AudioClockError::Disconnected: return "frame clock publisher is disconnected";
        case AudioClockError::Contended: return "frame clock snapshot changed during bounded observation";
        case AudioClockError::InvalidAnchor: return "frame clock anchor is invalid or regressed";
        case AudioClockError::CounterExhausted: return "frame clock publication counter is exhausted";
        case AudioClockError::NoPlaybackEstimate: return "driver playback estimate is unavailable";
        case AudioClockError::Stale: return "frame clock observation is stale";
        case AudioClockError::ObservationInFuture:
            return "frame clock observation is later than the supplied current time";
        case AudioClockError::HorizonExceeded: return "frame clock extrapolation horizon exceeded";
        case AudioClockError::FrameOutOfRange: return "mapped frame is outside the u64 stream timeline";
        case AudioClockError::InstantOutOfRange: return "mapped host instant is out of range";
    }
    return "unknown frame clock error";
}

Status<AudioClockError> AudioClock::validate_bounds(AudioClockBounds bounds) noexcept {
    if (!bound_ok(bounds.horizon) || !bound_ok(bounds.maximum_age)) return fail(AudioClockError::InvalidBounds);
    return {};
}

Result<std::pair<AudioClock, AudioClockWriter>, AudioClockError> AudioClock::create(std::uint32_t sample_rate,
                                                                                    AudioClockBounds bounds,
                                                                                    HostInstant base) {
    return create_at_sequence(sample_rate, bounds, base, 0);
}

// The starting sequence must be even, because snapshot takes an odd value for a write in progress.
// With a start above zero, a clock that has no anchor yet reports InvalidAnchor rather than
// NoAnchor, since valid begins as false.
Result<std::pair<AudioClock, AudioClockWriter>, AudioClockError> AudioClock::create_at_sequence(
    std::uint32_t sample_rate, AudioClockBounds bounds, HostInstant base, std::uint64_t sequence) {
    ORRIN_TRY(validate_bounds(bounds));
    if (sample_rate == 0) return fail(AudioClockError::ZeroSampleRate);
    auto shared = std::make_shared<AudioClockShared>();
    shared->base = base;
    shared->horizon = bounds.horizon;
    shared->maximum_age = bounds.maximum_age;
    shared->sample_rate = sample_rate;
    shared->sequence.store(sequence);
    return std::pair<AudioClock, AudioClockWriter>{AudioClock(shared), AudioClockWriter(shared, sequence)};
}

AudioClockWriter& AudioClockWriter::operator=(AudioClockWriter&& other) noexcept {
    // Without this test a self-assignment would disconnect the writer's own clock.
    if (this != &other) {
        disconnect();
        shared_ = std::move(other.shared_);
        last_frames_ = other.last_frames_;
        last_callback_offset_ = other.last_callback_offset_;
        sequence_ = other.sequence_;
    }
    return *this;
}

AudioClockWriter::~AudioClockWriter() { disconnect(); }

// The flag is raised before the reference is dropped, so readers still holding the block learn
// that no more anchors will come. A second call finds no block and does nothing.
void AudioClockWriter::disconnect() noexcept {
    if (shared_) shared_->disconnected.store(true);
    shared_.reset();
}

// Frame counts and callback instants may repeat but not go back. A refused anchor still completes
// a sequence step and leaves valid false, so readers get InvalidAnchor rather than the older
// anchor. The limits it was checked against stay as they were, and the next acceptable anchor
// restores the clock.
Status<AudioClockError> AudioClockWriter::publish(std::uint64_t frames, std::uint64_t block_frames,
                                                  HostInstant callback_instant,
                                                  std::optional<HostInstant> playback_instant) noexcept {
    AudioClockShared& s = *shared_;
    // One publication takes two steps, so the sequence must not wrap: from an even start the last
    // one runs from 2^64 − 4 to 2^64 − 2, and the next call is refused.
    if (sequence_ > kMaxU64 - 2) {
        s.exhausted.store(true);
        return fail(AudioClockError::CounterExhausted);
    }
    const auto c = offset_after(s.base, callback_instant);
    std::optional<std::uint64_t> p;
    bool playback_ok = true;
    if (playback_instant) {
        p = offset_after(s.base, *playback_instant);
        playback_ok = p.has_value();
    }
    const std::uint64_t old = sequence_;
    const bool acceptable = c && *c >= last_callback_offset_ && playback_ok;
    // The odd value must be visible before the first field changes; a reader could otherwise
    // accept a mix of two anchors. For example, sequence 4 becomes 5 during the writes and 6 after
    // them.
    s.sequence.store(old + 1);
    const bool frames_ok = acceptable && (!last_frames_ || frames >= *last_frames_);
    s.valid.store(frames_ok);
    if (frames_ok) {
        s.frames.store(frames);
        s.block_frames.store(block_frames);
        s.callback_offset.store(*c);
        // The zero is a filler; has_playback tells it apart from a playback instant equal to the
        // base.
        s.playback_offset.store(p.value_or(0));
        s.has_playback.store(p.has_value());
        last_frames_ = frames;
        last_callback_offset_ = *c;
    }
    sequence_ = old + 2;
    s.sequence.store(old + 2);
    if (!frames_ok) return fail(AudioClockError::InvalidAnchor);
    return {};
}

// Marks the current anchor unusable through the same odd-then-even steps as publish. The last
// frame count and callback offset are kept, so a later anchor still may not fall behind them.
void AudioClockWriter::invalidate() noexcept {
    AudioClockShared& s = *shared_;
    if (sequence_ > kMaxU64 - 2) {
        s.exhausted.store(true);
        return;
    }
    s.sequence.store(sequence_ + 1);
    s.valid.store(false);
    sequence_ += 2;
    s.sequence.store(sequence_);
}

// Copies the fields between two loads of the sequence and accepts the copy only if both loads gave
// the same even value. The default sequentially consistent atomics keep the field loads between
// those two.
Result<AudioClockSnapshot, AudioClockError> AudioClock::snapshot() const noexcept {
    const AudioClockShared& s = *shared_;
    for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
        if (s.disconnected.load()) return fail(AudioClockError::Disconnected);
        if (s.exhausted.load()) return fail(AudioClockError::CounterExhausted);
        const std::uint64_t q = s.sequence.load();
        if (q & 1) continue;
        const bool valid = s.valid.load();
        const std::uint64_t frames = s.frames.load();
        const std::uint64_t block_frames = s.block_frames.load();
        const std::uint64_t callback_offset = s.callback_offset.load();
        const std::uint64_t playback_offset = s.playback_offset.load();
        const bool has_playback = s.has_playback.load();
        if (s.sequence.load() != q) continue;

        // Checked again because the writer may have gone or run out of sequence numbers during the
        // copy; these states take precedence over a consistent anchor.
        if (s.disconnected.load()) return fail(AudioClockError::Disconnected);
        if (s.exhausted.load()) return fail(AudioClockError::CounterExhausted);
        if (q == 0) return fail(AudioClockError::NoAnchor);
        if (!valid) return fail(AudioClockError::InvalidAnchor);
        const auto callback = add_nanos(s.base, callback_offset);
        if (!callback) return fail(AudioClockError::InstantOutOfRange);
        std::optional<HostInstant> playback;
        if (has_playback) {
            playback = add_nanos(s.base, playback_offset);
            if (!playback) return fail(AudioClockError::InstantOutOfRange);
        }
        return AudioClockSnapshot{*callback, s.horizon, s.maximum_age, playback, frames, block_frames, s.sample_rate};
    }
    return fail(AudioClockError::Contended);
}

// Age is measured from the callback instant even when the playback instant serves as anchor. An
// age equal to the maximum and a distance equal to the horizon are both accepted, and targets
// before the anchor are allowed.
Result<std::uint64_t, AudioClockError> AudioClock::frame_at(HostInstant target, bool use_playback_anchor,
                                                            FrameRounding rounding, HostInstant now) const noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto snap, snapshot());
    const Nanos128 age = nanos_between(snap.callback_instant, now);
    if (age < 0) return fail(AudioClockError::ObservationInFuture);
    if (age > snap.maximum_age.count()) return fail(AudioClockError::Stale);

    HostInstant anchor = snap.callback_instant;
    if (use_playback_anchor) {
        if (!snap.playback_instant) return fail(AudioClockError::NoPlaybackEstimate);
        anchor = *snap.playback_instant;
    }
    const Nanos128 signed_distance = nanos_between(anchor, target);
    const Nanos128 distance = signed_distance < 0 ? -signed_distance : signed_distance;
    if (distance > snap.horizon.count()) return fail(AudioClockError::HorizonExceeded);

    // |distance| ≤ 60 s, so the product stays far inside 128 bits.
    constexpr Nanos128 billion = 1'000'000'000;
    // With 60 s and a large 32-bit rate the product can exceed 64 bits, hence the wide type.
    const Nanos128 p = signed_distance * snap.sample_rate;
    Nanos128 q = p / billion;
    Nanos128 r = p % billion;
    // Division truncates toward zero, so a negative remainder is shifted to make q the floor. At
    // 48000 Hz a target 1 ns before the anchor gives p = −48000, thus q = 0 and r = −48000, which
    // become q = −1 and r = 999952000.
    if (r < 0) {
        r += billion;
        q -= 1;
    }
    const auto mode = static_cast<std::uint8_t>(rounding);
    if (mode == 1) {
        // Exact halves go to the later frame, also before the anchor: −0.5 frames has q = −1 and r
        // = 500000000, giving 0.
        if (r >= 500'000'000) q += 1;
    } else if (mode != 0) {
        if (r != 0) q += 1;
    }
    const Nanos128 result = static_cast<Nanos128>(snap.frames) + q;
    if (result < 0 || result > static_cast<Nanos128>(kMaxU64)) return fail(AudioClockError::FrameOutOfRange);
    return static_cast<std::uint64_t>(result);
}

}  // namespace orrin::pcm
