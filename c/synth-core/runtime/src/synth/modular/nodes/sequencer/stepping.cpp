/*
 * Runs a step sequencer one sample at a time. sequencer_step turns trigger levels into edges, lets
 * the one of highest rank act on the state, then derives gate and phase and, without an external
 * clock, moves time on. Machine holds the movement rules: traverse picks the next position, enter
 * passes over skipped steps and loads the one it lands on, and start and advance build on these.
 * What lasts between samples is in SequencerState, made by sequencer_new, while a Machine lives
 * for one sample. Settings and records are sanitised as they are read, so callers may change them
 * between samples.
 */
#include "orrin/synth/modular/nodes/sequencer/stepping.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace orrin::synth {

namespace {

float finite_or(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

// A place to return to when a move finds no step to play; the direction belongs to it because
// ping-pong changes both.
struct Position {
    std::uint8_t step = 0;
    bool ascending = true;
};

enum class Move : std::uint8_t { Moved, Wrapped, End };

// Schmitt trigger; answers a rising edge. Unconnected or non-finite is low.
bool edge(bool& high, const SequencerTrigger& t, float lo, float hi) noexcept {
    // Losing the connection also rearms the trigger, so an input that comes back high counts as a
    // new edge.
    if (!t.connected || !std::isfinite(t.value)) {
        high = false;
        return false;
    }
    // With threshold 0.5 and hysteresis 0.2 the limits are 0.4 and 0.6: 0.7 fires, 0.5 keeps it
    // high, 0.3 rearms it, and the next edge needs 0.6 again.
    if (high) {
        if (t.value < lo) high = false;
        return false;
    }
    if (t.value >= hi) {
        high = true;
        return true;
    }
    return false;
}

// A step past the end of the records reads as a sanitised default record, so short or empty spans
// need no test in the callers.
StepRecord record_at(std::span<const StepRecord> records, std::size_t step) noexcept {
    return sanitize_step_record(step < records.size() ? records[step] : StepRecord{});
}

class Machine {
public:
    Machine(SequencerState& s, std::span<const StepRecord> records, bool looping) noexcept
        : s_(s), records_(records), looping_(looping) {}

    // One traversal move; in once traversal the end instead of leaving it.
    Move traverse() noexcept {
        // Needs a count of at least 1, which sequencer_step ensures; 0 would make last 255.
        const std::uint8_t last = static_cast<std::uint8_t>(s_.count - 1);
        // Direction 1 runs backwards, 2 is ping-pong and any other value runs forwards. End leaves
        // the position as it was.
        switch (s_.direction) {
            case 1:
                if (s_.step == 0) {
                    if (!looping_) return Move::End;
                    s_.step = last;
                    return Move::Wrapped;
                }
                --s_.step;
                return Move::Moved;
            case 2:
                // Ping-pong turns at both ends and never wraps; a once
                // traversal ends instead of turning back from the top.
                if (s_.step == last) {
                    if (!looping_ && s_.ascending) return Move::End;
                    // A single step has nowhere to turn, and the decrement below would take step 0
                    // to 255.
                    if (last == 0) return Move::Moved;
                    // The end steps are played once per turn: four looping steps run 0 1 2 3 2 1 0
                    // 1.
                    s_.ascending = false;
                    --s_.step;
                } else if (s_.step == 0) {
                    if (!looping_ && !s_.ascending) return Move::End;
                    s_.ascending = true;
                    ++s_.step;
                } else {
                    s_.step = static_cast<std::uint8_t>(s_.ascending ? s_.step + 1 : s_.step - 1);
                }
                return Move::Moved;
            default:
                if (s_.step == last) {
                    if (!looping_) return Move::End;
                    s_.step = 0;
                    return Move::Wrapped;
                }
                ++s_.step;
                return Move::Moved;
        }
    }

    // Keeps the position. With the status at Ended, a later start edge begins again at the reset
    // step.
    void end() noexcept {
        s_.running = false;
        s_.status = SequencerStatus::Ended;
        s_.ended = true;
    }

    // Loads the first step from the current position on that is not skipped. saved is the position
    // to fall back to when there is none, and from_advance says whether passing the end on the way
    // counts as a wrap.
    void enter(bool reset_time, bool from_advance, std::optional<Position> saved) noexcept {
        const auto give_up = [&] {
            if (saved) {
                s_.step = saved->step;
                s_.ascending = saved->ascending;
            } else {
                s_.at_stop = true;
            }
            s_.running = false;
        };
        // Enough moves to see every step in any direction: a full ping-pong round over 4 steps
        // takes 6 moves and the limit is 8. Without it, a looping pattern of skipped steps would
        // never finish.
        const std::size_t limit = 2 * std::size_t(s_.count);
        for (std::size_t moves = 0;; ++moves) {
            const StepRecord r = record_at(records_, s_.step);
            if (r.mode != kStepSkip) {
                // Elapsed time grows by the step rate in each sample, so a period of multiplier
                // times sample rate gives the right length: at 48000 Hz, multiplier 1 and rate 4,
                // a step lasts 12000 samples.
                s_.period = double(r.multiplier) * s_.rate;
                if (reset_time) s_.elapsed = s_.compensation = 0.0;
                s_.started = true;
                s_.entered = true;
                // A stop step is entered and reported like others, but time stands still on it
                // until a start edge or a jump moves on.
                s_.running = r.mode != kStepStop;
                s_.status = r.mode == kStepStop ? SequencerStatus::AtStop : SequencerStatus::Running;
                s_.at_stop = r.mode == kStepStop;
                return;
            }
            if (moves == limit) {
                give_up();
                s_.status = SequencerStatus::AllSkipped;
                s_.at_stop = true;
                return;
            }
            const Move m = traverse();
            if (m == Move::End) {
                // In a once traversal of 4 steps with step 3 skipped, advancing from 2 reaches 3,
                // finds the end and goes back to 2.
                give_up();
                s_.status = SequencerStatus::Ended;
                s_.ended = true;
                return;
            }
            if (m == Move::Wrapped && from_advance) s_.wrapped = true;
        }
    }

    void advance(bool reset_time) noexcept {
        // Saved before the move, so a failed advance returns to the step that was playing.
        const Position saved{s_.step, s_.ascending};
        const Move m = traverse();
        if (m == Move::End) {
            end();
            return;
        }
        if (m == Move::Wrapped) s_.wrapped = true;
        enter(reset_time, true, saved);
    }

    // Starts from the reset step going up. There is no position to fall back to, so a failure
    // stays where the search ended and sets at_stop.
    void start(bool reset_time, std::uint8_t reset_step) noexcept {
        s_.step = std::min<std::uint8_t>(static_cast<std::uint8_t>(s_.count - 1), reset_step);
        s_.ascending = true;
        enter(reset_time, false, std::nullopt);
    }

private:
    SequencerState& s_;
    std::span<const StepRecord> records_;
    bool looping_;
};

}  // namespace

SequencerSettings sanitize_sequencer_settings(const SequencerSettings& in) noexcept {
    SequencerSettings s = in;
    // Infinity takes the fallback 4 like NaN does; it is not clamped to 1000.
    s.rate = std::clamp(finite_or(in.rate, 4.0f), 0.0f, 1000.0f);
    s.threshold = std::isfinite(in.threshold) ? std::clamp(in.threshold, -16.0f, 16.0f) : 0.5f;
    s.hysteresis = std::isfinite(in.hysteresis) ? std::clamp(in.hysteresis, 0.0f, 32.0f) : 0.0f;
    s.count = in.count == 0 ? 1 : std::min<std::uint8_t>(in.count, kSequencerSteps);
    // Count is settled first because the reset step is limited by it: count 0 with reset step 5
    // becomes 1 and 0.
    s.reset_step = std::min<std::uint8_t>(in.reset_step, static_cast<std::uint8_t>(s.count - 1));
    return s;
}

// Also limits the count to the records at hand: count 8 and reset step 6 with 5 records become 5
// and 4. No records still leave a count of 1.
SequencerSettings sequencer_step_sanitize(const SequencerSettings& in, std::size_t steps) noexcept {
    SequencerSettings s = sanitize_sequencer_settings(in);
    const auto limit = static_cast<std::uint8_t>(steps == 0 ? 1 : std::min(steps, kSequencerSteps));
    s.count = std::min(s.count, limit);
    s.reset_step = std::min<std::uint8_t>(s.reset_step, static_cast<std::uint8_t>(s.count - 1));
    return s;
}

StepRecord sanitize_step_record(const StepRecord& in) noexcept {
    StepRecord r = in;
    for (float& v : r.rows) v = std::isfinite(v) ? std::clamp(v, -1000000.0f, 1000000.0f) : 0.0f;
    // The lower bound keeps the period above zero, and sequencer_step divides by it.
    r.multiplier = std::isfinite(in.multiplier) ? std::clamp(in.multiplier, 0.125f, 128.0f) : 1.0f;
    r.gate_fraction = std::isfinite(in.gate_fraction) ? std::clamp(in.gate_fraction, 0.0f, 1.0f) : 0.5f;
    return r;
}

SequencerState sequencer_new(const SequencerSettings& settings, float sample_rate) noexcept {
    SequencerState s;
    s.settings = sanitize_sequencer_settings(settings);
    s.rate = std::isfinite(sample_rate) ? std::clamp(double(sample_rate), 8000.0, 1536000.0) : 48000.0;
    s.period = s.rate;
    s.count = s.settings.count;
    s.direction = s.settings.direction;
    // Only sets the position. No step is entered here, so period holds the plain sample rate until
    // enter replaces it.
    s.step = std::min<std::uint8_t>(static_cast<std::uint8_t>(s.count - 1), s.settings.reset_step);
    return s;
}

SequencerOutput sequencer_step(SequencerState& s, std::span<const StepRecord> records,
                               const SequencerInputs& in) noexcept {
    const SequencerSettings set = sequencer_step_sanitize(s.settings, records.size());
    s.count = std::max<std::uint8_t>(set.count, 1);
    const std::uint8_t before = s.step;
    // When the count shrinks, a step out of range wraps into it, as 6 does to 2 with 4 steps. A
    // sequence already started then enters the new step, so that its period is loaded.
    s.step = static_cast<std::uint8_t>(s.step % s.count);
    s.direction = set.direction;
    Machine m(s, records, set.looping != 0);
    if (s.started && s.step != before) m.enter(true, false, std::nullopt);

    const float half = set.hysteresis / 2.0f;
    const float lo = set.threshold - half;
    const float hi = set.threshold + half;
    // The edges are taken on each sample whether or not they are used. Otherwise a trigger hidden
    // by one of higher rank would fire late, on a level that rose earlier.
    const bool clock_edge = edge(s.clock_high, in.clock, lo, hi);
    const bool reset_edge = edge(s.reset_high, in.reset, lo, hi);
    const bool start_edge = edge(s.start_high, in.start, lo, hi);
    const bool stop_edge = edge(s.stop_high, in.stop, lo, hi);
    int selected = -1;
    for (std::size_t k = 0; k < kSequencerSteps; ++k) {
        const SequencerTrigger t = k < in.select.size() ? in.select[k] : SequencerTrigger{};
        // The edge is evaluated before the range test so that inputs past the count keep tracking
        // too. If several rise at once, the highest step wins.
        if (edge(s.select_high[k], t, lo, hi) && k < s.count) selected = int(k);
    }

    // One action per sample, in this order: reset, stop, select, address, start, clock.
    if (reset_edge) {
        m.start(true, set.reset_step);
    } else if (stop_edge) {
        // Step and elapsed time are kept, so a start edge resumes in the middle of the step.
        s.running = false;
        s.status = SequencerStatus::Paused;
    } else if (selected >= 0) {
        const Position saved{s.step, s.ascending};
        s.step = std::min<std::uint8_t>(static_cast<std::uint8_t>(s.count - 1), static_cast<std::uint8_t>(selected));
        m.enter(true, false, saved);
    } else if (in.address.connected) {
        const float a = std::isfinite(in.address.value) ? in.address.value : 0.0f;
        // Clamped before the cast because converting an out-of-range float to an integer is
        // undefined. An address of 2.6 picks step 3, and 300 picks the last step.
        const auto target = std::min<std::uint8_t>(static_cast<std::uint8_t>(s.count - 1),
                                                   static_cast<std::uint8_t>(std::clamp(std::round(a), 0.0f, 255.0f)));
        // Entering resets the elapsed time, so an address that already matches the current step
        // must not enter again.
        if (target != s.step || !s.started) {
            const Position saved{s.step, s.ascending};
            s.step = target;
            m.enter(true, false, saved);
        }
        if (start_edge && !s.at_stop) {
            s.running = true;
            s.status = SequencerStatus::Running;
        }
    } else if (start_edge) {
        switch (s.status) {
            case SequencerStatus::Running:
            case SequencerStatus::Paused:
                s.running = true;
                s.status = SequencerStatus::Running;
                break;
            case SequencerStatus::AtStop:
                s.running = true;
                // Starting on a stop step leaves it, since entering it again would only stop once
                // more.
                m.advance(true);
                break;
            default: m.start(true, set.reset_step); break;
        }
    } else if (in.enable && s.running) {
        if (!in.clock.connected) {
            if (!s.started) m.start(true, set.reset_step);
        } else if (clock_edge) {
            if (s.started) {
                // The first clock edge plays the reset step itself; only later ones advance.
                m.advance(true);
            } else {
                m.start(true, set.reset_step);
            }
        }
    }

    const float offset = finite_or(in.rate_offset, 0.0f);
    // At rate 0 the step is frozen and its gate is low. The upper bound of 1000 is also the
    // shortest period, 0.125 x 8000, so one subtraction below is enough to bring the elapsed time
    // back inside a step.
    const float rate = std::clamp(set.rate + offset, 0.0f, 1000.0f);

    SequencerOutput out;
    const StepRecord current = record_at(records, s.step);
    if (in.enable && s.started && s.running && !s.at_stop) {
        if (!in.clock.connected) {
            // Gate and phase are taken before time moves. With gate fraction 0.5, period 48000 and
            // rate 4, the gate is high for the first 6000 samples.
            out.gate = rate > 0.0f && double(current.gate_fraction) * s.period > s.elapsed ? 1.0f : 0.0f;
            out.phase = s.elapsed / s.period;
            // Compensated summation keeps long steps exact over many samples.
            const double y = double(rate) - s.compensation;
            const double t = s.elapsed + y;
            // Recovers the rounding error of the addition for the next sample; in exact arithmetic
            // it would be zero, so it must not be simplified away.
            s.compensation = (t - s.elapsed) - y;
            s.elapsed = t;
            if (s.elapsed >= s.period) {
                s.elapsed -= s.period;
                // Keeps the overshoot so steps do not drift: at rate 7 a period of 48000 is passed
                // at 48006, and the next step begins at 6. With an address connected, time wraps
                // but the step stays.
                if (!in.address.connected) m.advance(false);
            }
        } else {
            // With an external clock the gate follows the clock's trigger state, and elapsed time
            // does not move.
            out.gate = s.clock_high ? 1.0f : 0.0f;
        }
    }
    out.stopped = !s.running;
    out.record = record_at(records, s.step);
    out.index = s.step;
    // Read and cleared together, so each event is reported in one output only.
    out.entered = std::exchange(s.entered, false);
    out.wrapped = std::exchange(s.wrapped, false);
    out.ended = std::exchange(s.ended, false);
    return out;
}

}  // namespace orrin::synth
