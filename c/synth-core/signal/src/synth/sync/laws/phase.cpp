/*
 * Moves a leader and a follower phase one sample at a time and applies sync events inside the
 * sample. PrecisePhase holds a position as a high and low pair of doubles, scaled so that one
 * cycle is period_ long, which keeps rounding error from building up as it would in a single
 * double. phase_step advances the leader first, finds out whether and when an event occurs, then
 * moves the follower in one or two parts. The motion is returned as segments of constant slope,
 * and the positions and direction carry over to the next call.
 */
#include "orrin/synth/sync/laws/phase.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

using namespace dd;

namespace {

double clamp_phase(double p) noexcept { return std::clamp(p, 0.0, kPhaseBelowOne); }

// fmod keeps the sign of x, so negatives are lifted by 1. A tiny negative such as -1e-20 rounds to
// exactly 1.0 when lifted, which the last line turns into 0.
double wrap_unit(double x) noexcept {
    double r = std::fmod(x, 1.0);
    if (r < 0.0) r += 1.0;
    return r >= 1.0 ? 0.0 : r;
}

// The low part decides only when the high part is zero; strict excludes an exact zero.
bool at_or_below_zero(Pair p, bool strict) noexcept {
    return p.hi < 0.0 || (p.hi == 0.0 && (strict ? p.lo < 0.0 : p.lo <= 0.0));
}

}  // namespace

// The fraction is scaled to a position, so -0.25 becomes three quarters of the period. A
// non-finite phase is taken as 0.
void PrecisePhase::set_phase(double phase) noexcept {
    const double p = std::isfinite(phase) ? std::fmod(phase, 1.0) : 0.0;
    Pair pos = exact_product(p, period_);
    if (p < 0.0) pos = add(pos, Pair{period_, 0.0});
    hi_ = pos.hi;
    lo_ = pos.lo;
}

// The result is signed and not wrapped: a stored phase of 0.25 against x = 0.75 gives -0.5.
double PrecisePhase::relative_phase(double x) const noexcept {
    const Pair product = exact_product(x, period_);
    const Pair diff = add(Pair{hi_, lo_}, Pair{-product.hi, -product.lo});
    return divide(diff, period_);
}

double PrecisePhase::phase() const noexcept { return clamp_phase(divide(Pair{hi_, lo_}, period_)); }

// Removes or adds at most one period, so a move must stay within one cycle; phase_step's frequency
// limit keeps it there for a positive rate. With period 48000, position 47900 and velocity 400 for
// a duration of 1, the new position is 300 and the wrap time is 100 / 400 = 0.25.
PhaseAdvance PrecisePhase::advance(double velocity, double duration) noexcept {
    const Pair old{hi_, lo_};
    Pair pos = add(old, exact_product(velocity, duration));
    PhaseAdvance out;
    if (velocity > 0.0 && (pos.hi > period_ || (pos.hi == period_ && pos.lo >= 0.0))) {
        pos = add(pos, Pair{-period_, 0.0});
        const Pair remaining = add(Pair{period_, 0.0}, Pair{-old.hi, -old.lo});
        out = {true, std::clamp((remaining.hi + remaining.lo) / velocity, 0.0, duration), 1, 0.0, 0.0};
    } else if (velocity < 0.0 && at_or_below_zero(pos, false) && !(old.hi == 0.0 && old.lo == 0.0)) {
        pos = add(pos, Pair{period_, 0.0});
        out = {true, std::clamp((old.hi + old.lo) / -velocity, 0.0, duration), -1, 0.0, 0.0};
    } else if (at_or_below_zero(pos, true)) {
        // A backward move that started exactly at 0: back into range, no wrap.
        pos = add(pos, Pair{period_, 0.0});
    }
    hi_ = pos.hi;
    lo_ = pos.lo;
    out.start_phase = clamp_phase(divide(old, period_));
    out.end_phase = clamp_phase(divide(pos, period_));
    return out;
}

float sync_law_rate(double rate) noexcept {
    if (!std::isfinite(rate)) return 48000.0f;
    return static_cast<float>(std::clamp(rate, 8000.0, 1536000.0));
}

namespace sync_law {

SyncPhaseState make_phase_state(float rate) noexcept {
    return SyncPhaseState{PrecisePhase(rate), PrecisePhase(rate), rate, 1};
}

SyncStep phase_step(SyncPhaseState& state, const SyncLawSettings& settings, const SyncDrive& drive) noexcept {
    const double rate = state.rate;
    const double target = std::isfinite(settings.target) ? wrap_unit(settings.target) : 0.0;
    const double pull = std::isfinite(settings.pull) ? std::clamp(settings.pull, 0.0, 1.0) : 1.0;
    const auto frequency = [rate](double hz) {
        // A non-finite frequency falls back to 440. For a positive rate the limit is 0.45 cycles
        // per sample in either direction, so one advance cannot wrap twice.
        const double f = std::isfinite(hz) ? hz : 440.0;
        return rate > 0.0 ? std::clamp(f, -0.45 * rate, 0.45 * rate) : f;
    };
    const double leading_hz = frequency(drive.leading_hz);
    const double following_hz = frequency(drive.following_hz);
    const SyncMode mode = static_cast<SyncMode>(std::min<std::uint8_t>(settings.mode, 3));

    SyncStep step;
    // The leader moves on every call, whatever the sync source or mode.
    const PhaseAdvance lead = state.leader.advance(leading_hz, 1.0);
    step.leader_wrapped = lead.wrapped ? 1 : 0;
    step.leader_wrap_time = lead.wrapped ? lead.wrap_time : 0.0;
    step.leader_direction = lead.direction;
    step.leader_start = lead.start_phase;
    step.leader_end = lead.end_phase;

    bool event = false;
    double g = 0.0;
    if (drive.source == SyncSource::leader) {
        event = lead.wrapped;
        g = lead.wrap_time;
    } else if (drive.source == SyncSource::external_edge) {
        // Both ends of the sample are accepted, so an edge at 0 or 1 leaves one of the two
        // segments with zero length.
        event = std::isfinite(drive.edge_time) && drive.edge_time >= 0.0 && drive.edge_time <= 1.0;
        g = drive.edge_time;
    }

    const std::int8_t before = state.direction;
    const double old_slope = following_hz / rate * before;
    step.direction_before = before;
    step.follower_start = state.follower.phase();

    // A soft sync with no pull would leave the phase where it is, so it takes the unsplit path,
    // where one segment covers the whole sample.
    if (!event || mode == SyncMode::free || (mode == SyncMode::soft && pull == 0.0)) {
        const PhaseAdvance follow = state.follower.advance(following_hz * before, 1.0);
        step.follower_start = follow.start_phase;
        step.follower_end = follow.end_phase;
        step.segments[0] = {0.0, 1.0, follow.start_phase, old_slope};
        step.segment_count = 1;
        step.direction_after = before;
        step.final_direction = before;
        return step;
    }

    // The follower runs for g in its old direction, has its phase or direction changed, then runs
    // for the remaining 1 - g.
    const PhaseAdvance first = state.follower.advance(following_hz * before, g);
    const double q = wrap_unit(clamp_phase(first.end_phase));
    std::int8_t after = before;
    double phase = q;
    switch (mode) {
        case SyncMode::hard:
            // Hard sync also restores forward motion after an earlier reversal.
            after = 1;
            phase = target;
            break;
        case SyncMode::reverse: after = static_cast<std::int8_t>(-before); break;
        case SyncMode::soft:
            if (pull == 1.0) {
                phase = target;
            } else {
                // Takes the shorter way round to the target. With q = 0.9, target 0.2 and pull
                // 0.5, d is 0.3 and the new phase is 1.05, wrapped to 0.05. A distance of exactly
                // half a cycle goes forwards.
                double d = wrap_unit(target - q);
                if (d > 0.5) d -= 1.0;
                phase = wrap_unit(q + pull * d);
            }
            break;
        case SyncMode::free: orrin::stop("internal error: entered unreachable code: free motion does not split");
    }
    // Reversal keeps the position as it is; setting it from q would replace the precise pair with
    // a rounded phase.
    if (mode != SyncMode::reverse) state.follower.set_phase(phase);
    state.direction = after;
    const PhaseAdvance rest = state.follower.advance(following_hz * after, 1.0 - g);

    step.synced = 1;
    step.sync_time = g;
    step.phase_at_sync = q;
    step.phase_after_sync = phase;
    step.direction_after = after;
    step.follower_start = first.start_phase;
    step.follower_end = rest.end_phase;
    step.segments[0] = {0.0, g, first.start_phase, old_slope};
    // Slopes are signed cycles per sample, and this segment starts from the phase after the jump.
    step.segments[1] = {g, 1.0, phase, following_hz / rate * after};
    step.segment_count = 2;
    step.final_direction = after;
    return step;
}

}  // namespace sync_law
}  // namespace orrin::synth
