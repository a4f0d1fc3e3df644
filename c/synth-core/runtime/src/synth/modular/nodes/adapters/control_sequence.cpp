/*
 * Adapts the step sequencer engine to a node with flat arrays of parameters, inputs and outputs.
 * Each sample rebuilds the engine settings and step records from the parameters, turns the input
 * ports into triggers, advances the engine once and spreads its result over the output ports.
 * Creation, note start and reset prepare the engine state that this per-sample step then carries
 * forward.
 */
#include "orrin/synth/modular/nodes/adapters/control_sequence.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"

namespace orrin::synth {

namespace {

// Input ports.
constexpr std::size_t kClock = 0, kReset = 1, kEnable = 2, kAddress = 3, kRateOffset = 4, kStart = 5, kStop = 6,
                      kFirstTrigger = 7;
// Output ports.
constexpr std::size_t kIndex = 3, kGate = 4, kEntered = 5, kWrapped = 6, kStopped = 7, kPhase = 8, kEnded = 9,
                      kFirstStage = 10;
// Parameter rows.
constexpr std::size_t kRate = 0, kSteps = 1, kResetStep = 2, kDirection = 3, kThreshold = 4, kHysteresis = 5,
                      kTraversal = 7, kFirstGain = 8, kFirstOffset = 11, kFirstStepRow = 14, kStepRows = 6;

// Returns 0 for anything but the two accepted values: with 1 and 2 accepted, a byte of 3 becomes
// 0.
std::uint8_t choice_kept(float stored, std::uint8_t one, std::uint8_t two) noexcept {
    const std::uint8_t b = saturating_byte(stored);
    return b == one || b == two ? b : 0;
}

// An unconnected port yields a default trigger, and its input value is not read.
SequencerTrigger trigger(const ControlSequencerState& s, Inputs in, std::size_t port) noexcept {
    return s.connected[port] ? SequencerTrigger{true, in[port]} : SequencerTrigger{};
}

float flag(bool b) noexcept { return b ? 1.0f : 0.0f; }

}  // namespace

SequencerSettings sequencer_settings_from(Parameters p) noexcept {
    // kTraversal is the highest slot read below, so this one check covers them all.
    orrin::check(p.size() > kTraversal, "control sequencer parameter slot");
    return SequencerSettings{.rate = p[kRate],
                             .threshold = p[kThreshold],
                             .hysteresis = p[kHysteresis],
                             .count = saturating_byte(p[kSteps]),
                             .reset_step = saturating_byte(p[kResetStep]),
                             .direction = choice_kept(p[kDirection], 1, 2),
                             .looping = static_cast<std::uint8_t>(p[kTraversal] >= 0.5f ? 1 : 0)};
}

ControlSequencerState ControlSequencerState::create(std::size_t steps, Parameters p, std::span<const bool> connected,
                                                    float rate) {
    ControlSequencerState s;
    s.step_count = static_cast<std::uint8_t>(std::clamp<std::size_t>(steps, 1, kSequencerSteps));
    s.engine = sequencer_new(sequencer_settings_from(p), rate);
    // Surplus flags are dropped, and ports without a flag keep the state's initial value.
    const std::size_t ports = std::min(connected.size(), kControlSequencerInputs);
    std::copy_n(connected.begin(), ports, s.connected.begin());
    return s;
}

// Puts the engine back on its reset step, running and with no elapsed time. The remembered trigger
// levels are left alone, which is the difference from control_sequence_reset.
void control_sequence_note_start(ControlSequencerState& state, Parameters p) noexcept {
    SequencerState& e = state.engine;
    e.settings = sanitize_sequencer_settings(sequencer_settings_from(p));
    // At least one step remains, so count - 1 below cannot wrap. With count 4, a reset step of 9
    // lands on step 3.
    e.count = std::max<std::uint8_t>(e.settings.count, 1);
    e.step = std::min<std::uint8_t>(e.settings.reset_step, static_cast<std::uint8_t>(e.count - 1));
    e.direction = e.settings.direction;
    e.ascending = true;
    e.entered = true;
    e.elapsed = 0.0;
    e.compensation = 0.0;
    e.status = SequencerStatus::Running;
    e.running = true;
    e.at_stop = false;
    e.ended = false;
    e.wrapped = false;
    e.started = false;
}

void control_sequence_reset(ControlSequencerState& state, Parameters p) noexcept {
    control_sequence_note_start(state, p);
    SequencerState& e = state.engine;
    // Forgets the input levels seen so far, on top of everything a note start does.
    e.clock_high = e.reset_high = e.start_high = e.stop_high = false;
    e.select_high = {};
}

void control_sequencer_step(ControlSequencerState& s, Inputs in, Parameters p, Outputs out, float) noexcept {
    const std::size_t n = s.step_count;
    // Every step needs its own trigger input, so 8 steps require 15 inputs. Outputs are required
    // only up to kEnded; the stage outputs after it are optional.
    orrin::check(p.size() >= kFirstStepRow && in.size() >= kFirstTrigger + n && out.size() >= kFirstStage,
                 "control sequencer port slot");
    s.engine.settings = sanitize_sequencer_settings(sequencer_settings_from(p));

    // Only complete rows of six count: 26 parameters leave 12 after the first 14, hence two rows.
    // Steps beyond that keep the records they already have.
    const std::size_t with_rows = std::min((p.size() - kFirstStepRow) / kStepRows, n);
    for (std::size_t i = 0; i < with_rows; ++i) {
        const float* row = p.data() + kFirstStepRow + kStepRows * i;
        s.steps[i] = StepRecord{.rows = {row[0], row[1], row[2]},
                                .multiplier = row[3],
                                .gate_fraction = row[4],
                                .mode = choice_kept(row[5], kStepSkip, kStepStop)};
    }

    std::array<SequencerTrigger, kSequencerSteps> select{};
    // Entries past n stay at their default and are cut off by the span passed to the engine.
    for (std::size_t i = 0; i < n; ++i) select[i] = trigger(s, in, kFirstTrigger + i);
    const bool enabled = in[kEnable] >= 0.5f;
    const SequencerInputs request{.clock = trigger(s, in, kClock),
                                  .reset = trigger(s, in, kReset),
                                  .start = trigger(s, in, kStart),
                                  .stop = trigger(s, in, kStop),
                                  .address = trigger(s, in, kAddress),
                                  .enable = enabled,
                                  .rate_offset = in[kRateOffset],
                                  .select = std::span(select).first(n)};
    const SequencerOutput r = sequencer_step(s.engine, std::span(s.steps).first(n), request);

    // Three value lanes, each with its own gain and offset: a row value of 0.5 with gain 2 and
    // offset 1 gives 2.
    for (std::size_t k = 0; k < 3; ++k) out[k] = r.record.rows[k] * p[kFirstGain + k] + p[kFirstOffset + k];
    out[kIndex] = float(r.index);
    out[kGate] = r.gate;
    out[kEntered] = flag(r.entered);
    out[kWrapped] = flag(r.wrapped);
    out[kStopped] = flag(r.stopped);
    out[kPhase] = float(r.phase);
    out[kEnded] = flag(r.ended);
    // The size check above keeps this subtraction from wrapping; stages without an output are left
    // out.
    const std::size_t stages = std::min(out.size() - kFirstStage, n);
    // At most one stage output is 1, the one for the current step, and all are 0 while the enable
    // input is below 0.5.
    for (std::size_t i = 0; i < stages; ++i) out[kFirstStage + i] = flag(enabled && i == r.index);
}

}  // namespace orrin::synth
