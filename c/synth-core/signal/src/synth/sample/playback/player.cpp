/*
 * Plays one region of a prepared sample with a single playhead, as a one shot, a forward loop or a
 * ping-pong loop. Each step first handles launches and region changes, then reads at the playhead,
 * and moves it last, so the returned position is the one that was read. position_ is absolute in
 * source frames, while phase_ counts from the region start and also tells ping-pong which way it
 * is going. Output is silent until a launch and after a one shot ends.
 */
#include "orrin/synth/sample/playback/player.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/sample/region.hpp"

namespace orrin::synth {

namespace {

constexpr double kMaxSpeed = 1'000'000.0;

double finite_or(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

// Floating remainder raised into [0, period).
double wrap(double value, double period) noexcept {
    const double m = std::fmod(value, period);
    return m < 0.0 ? m + period : m;
}

}  // namespace

// region_end_ reads the parameter that sample_ moves from, so the class must declare region_end_
// before sample_.
SamplePlayer::SamplePlayer(PreparedSampleHandle sample, double base_ratio) noexcept
    : region_end_(sample->frames()), base_ratio_(base_ratio), sample_(std::move(sample)) {}

void SamplePlayer::reset() noexcept {
    region_start_ = 0;
    region_end_ = sample_->frames();
    position_ = 0.0;
    phase_ = 0.0;
    loop_mode_ = 0;
    // With last_gate_ cleared, a gate that is still high counts as a new start on the next step.
    launched_ = finished_ = start_request_ = last_gate_ = last_trigger_ = false;
}

SamplePlayerFrame SamplePlayer::step(const SamplePlayerSettings& settings, bool gate, bool trigger, double speed,
                                     float displacement) noexcept {
    // A prepared sample always has frames, so the region always exists.
    const SampleRegion region = *SampleRegion::create(sample_->frames(), settings.sample_start, settings.sample_end);
    const double q = static_cast<double>(region.start);
    const double r = static_cast<double>(region.end);
    const double last = r - q - 1.0;  // the region's last frame, relative to q
    const double s = std::isfinite(speed) ? std::clamp(speed, -kMaxSpeed, kMaxSpeed) * base_ratio_ : 0.0;

    const bool rising_trigger = trigger && !last_trigger_;
    const bool start = start_request_ || (gate && !last_gate_);
    // launched_ stays set after a one shot ends, so without retrigger only a trigger can play it
    // again.
    const bool launch = rising_trigger || (start && (settings.retrigger || !launched_));
    start_request_ = false;
    last_gate_ = gate;
    last_trigger_ = trigger;

    if (launch) {
        double o = std::clamp(finite_or(settings.sample_offset, 0.0), 0.0, 1.0);
        // Reverse playback measures the offset from the end: in a region of 100 frames, offset 0
        // starts at frame 99.
        if (s < 0.0) o = 1.0 - o;
        position_ = q + last * o;
        phase_ = position_ - q;
        launched_ = true;
        finished_ = false;
    } else if (region.start != region_start_ || region.end != region_end_ || settings.loop_mode != loop_mode_) {
        // Needs the old region bounds, so it must run before they are replaced below.
        const double previous_last = static_cast<double>(region_end_ - region_start_) - 1.0;
        const bool returning =
            loop_mode_ == static_cast<std::uint8_t>(SampleLoopMode::PingPong) && phase_ > previous_last;
        position_ = std::clamp(position_, q, r - 1.0);
        // Keeps the direction of a ping-pong across the change. On the way back at relative
        // position 60 with a new last of 99, the phase becomes 138.
        phase_ = returning ? 2.0 * last - (position_ - q) : position_ - q;
    }
    region_start_ = region.start;
    region_end_ = region.end;
    loop_mode_ = settings.loop_mode;

    SamplePlayerFrame frame{position_, 0.0f, 0.0f, finished_};
    if (!launched_ || finished_) return frame;

    // Displacement is in spans of the region and shifts only the reads, never the playhead.
    const double d = std::clamp(finite_or(displacement, 0.0), -4.0, 4.0) * last;
    // Milliseconds become source frames, 10 ms at 44100 Hz being 441. The cap at half the region
    // keeps the loop length below positive.
    const double v = std::min(static_cast<double>(sample_->source().sample_rate) *
                                  std::clamp(finite_or(settings.crossfade, 0.0), 0.0, 2000.0) / 1000.0,
                              (r - q) / 2.0);
    const dsp::SincFrame main = sample_->read(position_ + d, s);
    frame.left = main.left;
    frame.right = main.right;

    const auto mode = static_cast<SampleLoopMode>(settings.loop_mode);
    if (mode == SampleLoopMode::Forward && v > 0.0) {
        double x = -1.0, partner = 0.0;
        // With q 0, r 1000 and v 100, position 950 is mixed half and half with frame 50. As the
        // playhead reaches r the partner reaches q + v, just where the loop jump lands.
        if (s >= 0.0 && position_ >= r - v) {
            x = position_ - (r - v);
            partner = q + x;
        } else if (s < 0.0 && position_ < q + v) {
            x = q + v - position_;
            partner = r - v + (position_ - q);
        }
        if (x >= 0.0) {
            const double t = x / v;
            const double c = std::clamp(finite_or(settings.crossfade_curve, 1.0), 0.0, 1.0);
            // Blends a linear and a cosine fade: at t 0.25 the weight is 0.25 for curve 0 and
            // about 0.146 for curve 1.
            const double w = c * (0.5 - 0.5 * math::cos(std::numbers::pi * t)) + (1.0 - c) * t;
            const dsp::SincFrame other = sample_->read(partner + d, s);
            frame.left = static_cast<float>(double(other.left) * w + double(main.left) * (1.0 - w));
            frame.right = static_cast<float>(double(other.right) * w + double(main.right) * (1.0 - w));
        }
    }

    if (settings.freeze) return frame;
    switch (mode) {
        case SampleLoopMode::Forward: {
            position_ += s;
            const double loop = r - q - v;
            if (position_ >= r) {
                // The first v frames were already heard in the fade, so the loop resumes after
                // them: 1003 becomes 103 in the example above. The wrap covers speeds longer than
                // the loop.
                position_ = q + v + wrap(position_ - r, loop);
            } else if (position_ < q) {
                position_ = (r - v) - wrap(q - position_, loop);
                // Without a crossfade, an exact multiple of the loop lands on r, one past the last
                // frame.
                if (position_ == r) position_ = q;
            }
            break;
        }
        case SampleLoopMode::PingPong:
            // A region of one frame would give the wrap below a period of 0 and a NaN phase.
            if (last == 0.0) {
                position_ = q;
                phase_ = 0.0;
            } else {
                // The period of 2 * last does not repeat the end frames: with last 3 the order is
                // 0, 1, 2, 3, 2, 1.
                phase_ = wrap(phase_ + s, 2.0 * last);
                position_ = phase_ <= last ? q + phase_ : q + 2.0 * last - phase_;
            }
            break;
        default:  // one shot
            position_ += s;
            // The frame was filled in before this, so the end is reported from the next step on.
            if (position_ < q || position_ >= r) finished_ = true;
            break;
    }
    return frame;
}

}  // namespace orrin::synth
