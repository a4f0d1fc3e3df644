/*
 * Runs a multi-segment envelope one sample per tick(), with looping, sustain and release. tick()
 * turns gate and trigger edges into start() or release(), lets settle() pass finished or
 * zero-length segments, then advances the ramp by one step. enter_after() decides what follows a
 * segment: hold, loop back, go on or finish. value_ carries the level across these changes, so a
 * new ramp starts where the last one stopped. Settings and segments are sanitised on entry, and
 * later edits retime the running segment in place.
 */
#include "orrin/synth/envelope/mseg.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

// The binary32 value of 0.001: the shortest time scale.
constexpr double kMinTimeScale = 0.0010000000474974513;

double sanitized(double value, double fallback, double low, double high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

// Narrowing comes before the finite test, so a double too large for binary32 turns infinite and
// takes the fallback. A duration of 1e39 gives 100 here but 60000 in sanitized().
float sanitized32(double raw, float fallback, float low, float high) noexcept {
    const auto value = static_cast<float>(raw);
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

std::uint64_t saturating_samples(double value) noexcept {
    if (!(value > 0.0)) return 0;
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

MsegSegment MsegSegment::sanitize(const MsegSegment& raw) noexcept {
    return {sanitized(raw.duration_ms, 100.0, 0.0, 60000.0), sanitized(raw.target, 0.0, -1000000.0, 1000000.0),
            sanitized(raw.curve, 0.0, -8.0, 8.0)};
}

MsegSegment MsegSegment::sanitize_binary32(const MsegSegment& raw) noexcept {
    // Sanitised in binary32 itself: GCC 12 folds a double -> float -> double
    // round trip of neighbouring aggregate fields away.
    return {sanitized32(raw.duration_ms, 100.0f, 0.0f, 60000.0f),
            sanitized32(raw.target, 0.0f, -1000000.0f, 1000000.0f), sanitized32(raw.curve, 0.0f, -8.0f, 8.0f)};
}

MsegSegment MsegSegment::sanitize(const MsegSegment& raw, MsegPrecision precision) noexcept {
    return precision == MsegPrecision::Legacy ? sanitize_binary32(raw) : sanitize(raw);
}

MsegSettings MsegSettings::sanitize(const MsegSettings& raw, std::size_t segment_count,
                                    MsegPrecision precision) noexcept {
    // An empty segment list would wrap around in the subtraction, so it maps to index 0.
    const auto last = static_cast<std::uint32_t>(segment_count == 0 ? 0 : segment_count - 1);
    MsegSettings s = raw;
    const bool narrow = precision == MsegPrecision::Legacy;
    s.initial_value = narrow ? sanitized32(raw.initial_value, 0.0f, -1000000.0f, 1000000.0f)
                             : sanitized(raw.initial_value, 0.0, -1000000.0, 1000000.0);
    s.time_scale = narrow ? sanitized32(raw.time_scale, 1.0f, 0.001f, 1000.0f)
                          : sanitized(raw.time_scale, 1.0, kMinTimeScale, 1000.0);
    s.loop_start = std::min(raw.loop_start, last);
    s.loop_end = std::min(raw.loop_end, last);
    // An out-of-range sustain point switches sustain off, whereas loop bounds are pulled back to
    // the last segment.
    s.sustain_enabled = raw.sustain_enabled && raw.sustain_point < segment_count;
    // May equal segment_count, which release() takes as "finish at once".
    s.release_start = std::min<std::uint32_t>(raw.release_start, static_cast<std::uint32_t>(segment_count));
    return s;
}

MsegEngine::MsegEngine(bool gated, std::span<const MsegSegment> segments, const MsegSettings& raw, double rate,
                       MsegPrecision precision) noexcept
    : count_(segments.size()),
      rate_(std::isfinite(rate) ? std::clamp(rate, 8000.0, 1536000.0) : 48000.0),
      precision_(precision),
      gated_(gated) {
    // Must precede the loop below, which writes into fixed storage.
    check(count_ <= kMsegMaxSegments, "function generator segment count exceeds capacity");
    for (std::size_t i = 0; i < count_; ++i) segments_[i] = MsegSegment::sanitize(segments[i], precision_);
    settings_ = MsegSettings::sanitize(raw, count_, precision_);
    value_ = settings_.initial_value;
}

// Length in samples, rounded up: 100 ms at scale 1 and 48000 Hz is 4800. Zero duration is a jump
// that takes no tick; outside Legacy precision, any other duration lasts at least one sample.
std::uint64_t MsegEngine::length_of(std::uint32_t index) const noexcept {
    const double duration = segments_[index].duration_ms;
    if (duration == 0.0) return 0;
    const std::uint64_t n = saturating_samples(std::ceil(duration * settings_.time_scale * rate_ / 1000.0));
    return precision_ == MsegPrecision::Legacy ? n : std::max<std::uint64_t>(n, 1);
}

// Does not touch elapsed_, so callers zero it first; otherwise settle() could take the new segment
// as already finished.
void MsegEngine::begin(std::uint32_t index) noexcept {
    phase_ = MsegPhase::Running;
    segment_ = index;
    length_ = length_of(index);
    const MsegSegment& s = segments_[index];
    ramp_.start(value_, s.target, s.curve, length_, precision_);
}

// Keeps elapsed_ and bends the rest of the segment from the present level. If 1200 of 4800 samples
// have passed and the time scale doubles, the new length is 9600 and the ramp gets 8400 steps.
// When the new length is already behind, settle() completes the segment.
void MsegEngine::restart_ramp() noexcept {
    length_ = length_of(segment_);
    const MsegSegment& s = segments_[segment_];
    ramp_.start(value_, s.target, s.curve, length_ > elapsed_ ? length_ - elapsed_ : 0, precision_);
}

void MsegEngine::enter_after(std::uint32_t index, bool gate) noexcept {
    const MsegSettings& s = settings_;
    // Sustain is tested before the loop, so a segment that is both sustain point and loop end
    // holds while the gate is high.
    if (gate && !released_ && s.sustain_enabled && s.sustain_point == index) {
        phase_ = MsegPhase::Holding;
        segment_ = index;
        return;
    }
    std::uint32_t next = index + 1;
    // Loop mode 1 repeats while the gate is high; modes from 2 up repeat until a release. An
    // inverted loop range is ignored.
    if (!released_ && s.loop_mode != 0 && s.loop_start <= s.loop_end && index == s.loop_end &&
        (s.loop_mode >= 2 || gate)) {
        next = s.loop_start;
        looped_ = true;
    }
    elapsed_ = 0;
    if (next == count_) {
        phase_ = MsegPhase::Finished;
    } else {
        begin(next);
    }
}

// Leaves a hold whose conditions have lapsed, then completes segments with no samples left.
// Several jumps can pass in one call, so a tick need not stop on each.
void MsegEngine::settle(bool gate) noexcept {
    if (phase_ == MsegPhase::Holding) {
        const MsegSettings& s = settings_;
        if (gate && !released_ && s.sustain_enabled && s.sustain_point == segment_) return;
        enter_after(segment_, gate);
    }
    // A segment completed twice within one settle means a loop of jumps only.
    std::uint64_t completed = 0;
    while (phase_ == MsegPhase::Running && elapsed_ >= length_) {
        const std::uint64_t bit = std::uint64_t{1} << (segment_ % 64);
        // If segments 1 and 2 both have zero length and loop, the pass completes 1, then 2, then
        // meets 1 again and stalls instead of spinning forever.
        if (completed & bit) {
            phase_ = MsegPhase::Stalled;
            return;
        }
        completed |= bit;
        value_ = segments_[segment_].target;
        segment_end_ = true;
        enter_after(segment_, gate);
    }
}

void MsegEngine::release() noexcept {
    const bool engaged = phase_ == MsegPhase::Running || phase_ == MsegPhase::Holding || phase_ == MsegPhase::Stalled;
    // The first release of a gated engine leaves its segment from the current level. released_
    // then blocks sustain and looping until the next start or reset.
    if (gated_ && !released_ && engaged) {
        released_ = true;
        elapsed_ = 0;
        if (settings_.release_start == count_) {
            phase_ = MsegPhase::Finished;
        } else {
            begin(settings_.release_start);
        }
        return;
    }
    if (phase_ != MsegPhase::Stalled) return;
    const MsegSettings& s = settings_;
    // A loop that ignores the gate would stall again at once, so it stays stalled. Otherwise the
    // falling gate has opened the loop, and restarting the segment lets settle() move past it.
    if (!released_ && s.loop_start <= s.loop_end && s.loop_mode >= 2) return;
    elapsed_ = 0;
    begin(segment_);
}

void MsegEngine::start() noexcept {
    // Without this option a retrigger ramps from the level already reached, avoiding a step in the
    // output.
    if (settings_.restart_initial) value_ = settings_.initial_value;
    released_ = false;
    elapsed_ = 0;
    if (count_ == 0) {
        phase_ = MsegPhase::Finished;
    } else {
        begin(0);
    }
}

MsegFrame MsegEngine::tick(bool gate, bool trigger, bool reset, bool hold) noexcept {
    const bool start = (gate && !last_gate_) || (trigger && !last_trigger_);
    const bool gate_fell = last_gate_ && !gate;
    // Updated before the reset branch can return, so a gate rise on the clearing tick is used up
    // and does not start the envelope one tick later.
    last_gate_ = gate;
    last_trigger_ = trigger;
    segment_end_ = false;
    looped_ = false;
    if (reset) {
        const bool primed = reset_primed_;
        reset_primed_ = true;
        // A reset held high clears once, on its first tick; later ticks run normally until it
        // drops and arms again.
        if (!primed) {
            phase_ = MsegPhase::Idle;
            value_ = settings_.initial_value;
            elapsed_ = length_ = 0;
            ramp_ = SegmentRamp{};
            released_ = false;
            return frame();
        }
    } else {
        reset_primed_ = false;
    }
    // A trigger arriving as the gate falls restarts the envelope and skips the release.
    if (start) {
        this->start();
    } else if (gate_fell) {
        release();
    }
    // Hold freezes time and level progress, but the edges above are still acted on.
    if (!hold) {
        settle(gate);
        if (phase_ == MsegPhase::Running) {
            ++elapsed_;
            value_ = ramp_.next();
            if (elapsed_ == length_) {
                // Lands on the stored target whatever rounding the ramp has gathered. The second
                // settle() lets zero-length segments that follow take effect in this same tick.
                value_ = segments_[segment_].target;
                segment_end_ = true;
                enter_after(segment_, gate);
                settle(gate);
            }
        }
    }
    return frame();
}

MsegFrame MsegEngine::frame() const noexcept {
    MsegFrame f;
    f.value = value_;
    f.segment_end = segment_end_;
    f.looped = looped_;
    switch (phase_) {
        case MsegPhase::Idle: break;
        case MsegPhase::Running:
            f.has_segment = true;
            // A running segment can have zero length here while hold keeps settle() from passing
            // it, hence the guard against division by zero.
            f.progress =
                length_ == 0 ? 0.0 : std::min(static_cast<double>(elapsed_) / static_cast<double>(length_), 1.0);
            break;
        case MsegPhase::Holding:
            f.has_segment = true;
            f.progress = 1.0;
            break;
        case MsegPhase::Stalled:
            f.has_segment = true;
            f.stalled = true;
            break;
        case MsegPhase::Finished:
            f.progress = 1.0;
            f.finished = true;
            break;
    }
    f.segment = f.has_segment ? segment_ : 0;
    f.active = f.has_segment;
    return f;
}

void MsegEngine::update_settings(const MsegSettings& raw) noexcept {
    const MsegSettings next = MsegSettings::sanitize(raw, count_, precision_);
    if (next == settings_) return;
    const bool rescaled = next.time_scale != settings_.time_scale;
    settings_ = next;
    // Other settings are read when a segment ends, so a running ramp needs rebuilding just for a
    // new time scale. A stalled loop is retried, as the change may have opened it.
    if (phase_ == MsegPhase::Running && rescaled) {
        restart_ramp();
    } else if (phase_ == MsegPhase::Stalled) {
        elapsed_ = 0;
        begin(segment_);
    }
}

void MsegEngine::retime_segment() noexcept { restart_ramp(); }

void MsegEngine::update_segment(std::size_t index, const MsegSegment& raw) noexcept {
    if (index >= count_) return;
    const MsegSegment next = MsegSegment::sanitize(raw, precision_);
    if (next == segments_[index]) return;
    const bool target_changed = next.target != segments_[index].target;
    segments_[index] = next;
    // An edit to any segment may give the stalled loop some duration, so the test does not compare
    // indices.
    if (phase_ == MsegPhase::Stalled) {
        elapsed_ = 0;
        phase_ = MsegPhase::Running;
        // elapsed_ is 0 here, so the ramp gets the segment's full length.
        retime_segment();
    } else if (segment_ == index && phase_ == MsegPhase::Holding && target_changed) {
        // A new target at the sustain point is approached over the segment's full duration;
        // enter_after() then holds again if the gate allows.
        elapsed_ = 0;
        phase_ = MsegPhase::Running;
        retime_segment();
    } else if (segment_ == index && phase_ == MsegPhase::Running) {
        retime_segment();
    }
}

// Takes over segments, settings and rate along with the running state.
void MsegEngine::copy_state_from(const MsegEngine& other) noexcept {
    check(count_ == other.count_ && precision_ == other.precision_,
          "function generator state copy needs equal segment counts");
    *this = other;
}

}  // namespace orrin::synth
