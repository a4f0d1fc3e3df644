/*
 * Runs the value nodes of a binary64 graph: a sample and hold, a unit delay, a sequential switch
 * and a bank of hold lanes, kept as one variant. A table maps the node kind to the maker of its
 * alternative, and stepping, note handling and copying then branch on which alternative is held.
 * Templates serve both float and double parameters, and the bank's lane loop also runs on float
 * samples through its own entry point. The bank keeps edge levels and held values between steps,
 * so each sample is stepped once and in order.
 */
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/state/node_state.hpp"

namespace orrin::synth {

namespace {

// Inputs 0 to 2 are the shared clock, reset and enable, followed by signal, clock and reset for
// each lane. Lane 1 thus has inputs 6 to 8, outputs 6 to 9 and, after the one shared parameter,
// rows 7 to 12.
constexpr std::size_t kBankFirstLaneInput = 3;
constexpr std::size_t kBankLaneInputs = 3;
constexpr std::size_t kBankFirstLaneOutput = 2;
constexpr std::size_t kBankLaneOutputs = 4;
constexpr std::size_t kBankLaneRows = 6;

// A level that rises at >= 0.5: answers the rising edge. Unconnected or
// non-finite is low.
template <class T>
bool gate_edge(bool& high, bool connected, T value) noexcept {
    if (!connected || !std::isfinite(value) || value < T(0.5)) {
        high = false;
        return false;
    }
    // Read before the level is set, so a held gate answers once: 0.2, 0.6, 0.8 gives false, true,
    // false.
    const bool rose = !high;
    high = true;
    return rose;
}

// Each lane goes through clock edge, reset, capture and output mapping in that order, and a reset
// edge wins over a capture in the same sample. Enable blocks capture and tracking only; clock
// levels and resets still advance while it is off, so switching it back on does not produce a
// stale edge.
template <class T>
void lanes_step(HoldBankLanes<T>& b, std::span<const HoldLaneSettings> settings, const HoldBankInputs<T>& in) noexcept {
    // Taken once before the loop, because the call updates the level and a second one would no
    // longer report the rise.
    const bool common_rose = gate_edge(b.common_reset_high, in.common_reset_connected, in.common_reset);
    b.any_sampled = b.any_tracking = false;
    const std::size_t n = b.lane_count;
    orrin::check(n <= kHoldLanes && in.lanes.size() >= n, "hold bank lane inputs");
    for (std::size_t j = 0; j < n; ++j) {
        const HoldLaneSettings s = j < settings.size() ? settings[j] : HoldLaneSettings{};
        const HoldLaneInput<T>& lane = in.lanes[j];
        // Non-finite settings fall back to neutral values: gain 1 and offset 0 pass the held value
        // on unchanged, apart from the output limit.
        const double gain = std::isfinite(s.gain) ? s.gain : 1.0f;
        const double offset = std::isfinite(s.offset) ? s.offset : 0.0f;
        const T reset_value = std::isfinite(s.reset_value) ? T(s.reset_value) : T(0);
        const float threshold = std::isfinite(s.threshold) ? std::clamp(s.threshold, -16.0f, 16.0f) : 0.5f;
        // Hysteresis is split evenly around the threshold: 0.5 with hysteresis 0.2 rises at 0.6
        // and falls below 0.4, and a clock of 0.5 keeps whichever level it had.
        const float half = std::isfinite(s.hysteresis) ? std::clamp(s.hysteresis, 0.0f, 32.0f) / 2.0f : 0.0f;

        // A lane's own clock cable replaces the common clock; the two are never mixed.
        const T clock = lane.clock_connected ? lane.clock : in.common_clock;
        const bool valid = std::isfinite(clock) && (lane.clock_connected || in.common_clock_connected);
        bool rising = false;
        bool falling = false;
        bool& high = b.clock_high[j];
        // An invalid clock drops the level without reporting a fall, so the Falling and Both modes
        // capture nothing here. A clock that comes back high then counts as a rise.
        if (!valid) {
            high = false;
        } else if (!high && clock >= T(threshold + half)) {
            high = true;
            rising = true;
        } else if (high && clock < T(threshold - half)) {
            high = false;
            falling = true;
        }

        // Evaluated into its own variable so that it runs even when the common reset rose. Inside
        // the || below it could be skipped, leaving the lane's level stale and its edge reported a
        // sample late.
        const bool lane_rose = gate_edge(b.reset_high[j], lane.reset_connected, lane.reset);
        const bool reset_edge = common_rose || lane_rose;
        T& held = b.held[j];
        // The first step after a clear loads the reset value without an edge, and since reset_edge
        // stays false, a capture in that same sample can still replace it.
        if (reset_edge || !b.initialized) held = std::clamp(reset_value, T(-kHoldLimit), T(kHoldLimit));

        bool capture = false;
        bool gate_open = false;
        // Without this test TrackLow would follow the signal with no usable clock, since an
        // invalid clock also leaves `high` false.
        if (valid) {
            // The track modes capture on every sample while their gate is open, so the lane
            // follows the signal and keeps the last value once it closes. Rising falls under the
            // default.
            switch (s.mode) {
                case CaptureMode::Falling: capture = falling; break;
                case CaptureMode::Both: capture = rising || falling; break;
                case CaptureMode::TrackHigh: capture = gate_open = high; break;
                case CaptureMode::TrackLow: capture = gate_open = !high; break;
                default: capture = rising; break;
            }
        }
        HoldLaneOutput<T>& out = b.outputs[j];
        out.tracking = gate_open && in.enable && !reset_edge;
        out.sampled = false;
        // A non-finite signal is skipped and the old value stays held. Tracking can therefore be
        // true while sampled is false.
        if (capture && in.enable && !reset_edge && std::isfinite(lane.signal)) {
            held = lane.signal;
            out.sampled = true;
        }
        out.raw = held;
        // Worked out in double for float lanes too. Gain 2, offset 1 and a held 0.25 give a value
        // of 1.5, while raw stays 0.25.
        const double mapped =
            std::clamp(offset, -kHoldLimit, kHoldLimit) + std::clamp(gain, -16.0, 16.0) * double(held);
        out.value = T(std::clamp(mapped, -kHoldLimit, kHoldLimit));
        b.any_sampled = b.any_sampled || out.sampled;
        b.any_tracking = b.any_tracking || out.tracking;
    }
    // Set after the loop, so that every lane sees the first step and not just lane 0.
    b.initialized = true;
}

template <class P>
HoldLaneSettings lane_settings(std::span<const P> p, std::size_t lane) noexcept {
    // Parameter 0 belongs to the whole bank, so lane 2 starts at 1 + 6 * 2 = 13. The mode comes
    // first in the block although it is the last field.
    const std::size_t at = 1 + kBankLaneRows * lane;
    orrin::check(at + kBankLaneRows <= p.size(), "hold bank parameter slot");
    return HoldLaneSettings{.threshold = float(p[at + 1]),
                            .hysteresis = float(p[at + 2]),
                            .gain = float(p[at + 3]),
                            .offset = float(p[at + 4]),
                            .reset_value = float(p[at + 5]),
                            .mode = capture_mode_from(double(p[at]))};
}

bool port_connected(std::span<const bool> connected, std::size_t port) noexcept {
    return port < connected.size() && connected[port];
}

// One signature for all makers lets them share a table; each ignores the arguments it has no use
// for.
template <class P>
using ValueMaker = decltype(ValueNodeState::value) (*)(std::size_t setting, std::span<const P> parameters,
                                                       std::span<const bool> connected);

template <class P>
decltype(ValueNodeState::value) make_hold(std::size_t, std::span<const P>, std::span<const bool>) {
    return value_node::Hold{};
}

template <class P>
decltype(ValueNodeState::value) make_delay(std::size_t, std::span<const P>, std::span<const bool>) {
    return value_node::Delay{};
}

template <class P>
decltype(ValueNodeState::value) make_switch(std::size_t, std::span<const P> parameters,
                                            std::span<const bool> connected) {
    // Port 2 is the enable input, which is read on each step whether or not it has a cable, so no
    // flag is kept for it.
    return switch_new(switch_read_settings(parameters), SwitchConnections{.clock = port_connected(connected, 0),
                                                                          .reset = port_connected(connected, 1),
                                                                          .address = port_connected(connected, 3)});
}

template <class P>
decltype(ValueNodeState::value) make_bank(std::size_t lanes, std::span<const P>, std::span<const bool> connected) {
    orrin::check(lanes <= kHoldLanes, "hold bank lane count");
    // The variant holds the bank through a pointer, so copying a bank means copying what it points
    // to, as value_node_copy does.
    auto state = std::make_unique<HoldBankState>();
    state->lanes.lane_count = static_cast<std::uint8_t>(lanes);
    state->common_reset_connected = port_connected(connected, 1);
    for (std::size_t j = 0; j < lanes; ++j) {
        const std::size_t at = kBankFirstLaneInput + kBankLaneInputs * j;
        // Connections are recorded only here. Each step overwrites the lane's signal, clock and
        // reset but leaves these flags alone.
        state->inputs[j].clock_connected = port_connected(connected, at + 1);
        state->inputs[j].reset_connected = port_connected(connected, at + 2);
    }
    return value_node::Bank{std::move(state)};
}

// The value kinds, each with the value node it runs in a binary64 graph.
template <class P>
constexpr std::pair<NodeKindCode, ValueMaker<P>> kValueKinds[] = {
    {NodeKindCode::SampleHold, make_hold<P>},
    {NodeKindCode::UnitDelay, make_delay<P>},
    {NodeKindCode::SequentialSwitch, make_switch<P>},
    {NodeKindCode::SampleHoldBank, make_bank<P>},
};

template <class P>
decltype(ValueNodeState::value) make(parameter_catalog::NodeKindKey kind, std::span<const P> parameters,
                                     std::span<const bool> connected) {
    // The kind's setting is handed to the maker, where the bank takes it as its lane count. A kind
    // missing from the table ends at the stop below.
    for (const auto& [code, maker] : kValueKinds<P>) {
        if (code == kind.kind) return maker(kind.setting, parameters, connected);
    }
    orrin::stop("value node of another kind");
}

// Lane count, connection flags and settings survive, so the bank can go on without being rebuilt.
void bank_clear(HoldBankState& s) noexcept {
    s.lanes.clear();
    s.enable = true;
}

template <class P>
void step(ValueNodeState& node, std::span<const double> in, std::span<const P> parameters,
          std::span<double> out) noexcept {
    auto& state = node.value;
    if (auto* hold = std::get_if<value_node::Hold>(&state)) {
        const bool high = in[1] >= 0.5;
        // Captures on the rise only: triggers 0, 1, 1 take in[0] at the second sample and hold it
        // through the third. A NaN trigger compares as low.
        if (high && !hold->trigger_high) hold->held = in[0];
        hold->trigger_high = high;
        out[0] = hold->held;
        return;
    }
    if (auto* bank = std::get_if<value_node::Bank>(&state)) {
        HoldBankState& s = *bank->state;
        const std::size_t n = s.lanes.lane_count;
        // Covers the slots of all lanes at once, so the loops below index without further tests.
        orrin::check(in.size() >= kBankFirstLaneInput + kBankLaneInputs * n &&
                         out.size() >= kBankFirstLaneOutput + kBankLaneOutputs * n,
                     "hold bank port slot");
        s.enable = in[2] >= 0.5;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t at = kBankFirstLaneInput + kBankLaneInputs * j;
            HoldLaneInput<double>& lane = s.inputs[j];
            lane.signal = in[at];
            lane.clock = lane.clock_connected ? in[at + 1] : 0.0;
            lane.reset = lane.reset_connected ? in[at + 2] : 0.0;
            // Settings are reread on every step, so a parameter change acts on the next sample.
            s.settings[j] = lane_settings(parameters, j);
        }
        // The common clock always counts as connected here, so a lane without its own clock cable
        // follows in[0].
        const HoldBankInputs<double> inputs{.lanes = std::span(s.inputs.data(), n),
                                            .common_clock = in[0],
                                            .common_clock_connected = true,
                                            .common_reset = s.common_reset_connected ? in[1] : 0.0,
                                            .common_reset_connected = s.common_reset_connected,
                                            .enable = s.enable};
        lanes_step(s.lanes, std::span<const HoldLaneSettings>(s.settings.data(), n), inputs);
        out[0] = s.lanes.any_sampled ? 1.0 : 0.0;
        out[1] = s.lanes.any_tracking ? 1.0 : 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const HoldLaneOutput<double>& o = s.lanes.outputs[j];
            double* lane_out = out.data() + kBankFirstLaneOutput + kBankLaneOutputs * j;
            lane_out[0] = o.raw;
            lane_out[1] = o.value;
            lane_out[2] = o.sampled ? 1.0 : 0.0;
            lane_out[3] = o.tracking ? 1.0 : 0.0;
        }
        return;
    }
    if (auto* sw = std::get_if<SwitchState>(&state)) {
        orrin::check(in.size() >= kSwitchFirstSignal, "sequential switch port slot");
        // Refreshed before switch_step, which reads its settings from this state.
        sw->settings = switch_read_settings(parameters);
        const SwitchStep st = switch_step(
            *sw, SwitchInputs<double>{.clock = in[0], .reset = in[1], .address = in[3], .enable = in[2] >= 0.5});
        switch_write_outputs(st, in.subspan(kSwitchFirstSignal), parameters, out);
    }
    // A unit delay's value moves around the node pass, not here.
}

template <class P>
void note_reset(ValueNodeState& node, std::span<const P> parameters) noexcept {
    auto& state = node.value;
    if (auto* hold = std::get_if<value_node::Hold>(&state)) {
        *hold = {};
    } else if (auto* delay = std::get_if<value_node::Delay>(&state)) {
        *delay = {};
    } else if (auto* bank = std::get_if<value_node::Bank>(&state)) {
        bank_clear(*bank->state);
    } else {
        // Reached only by the switch. A further alternative would need its own branch, as std::get
        // would throw inside this noexcept function and end the program.
        switch_note_reset(std::get<SwitchState>(state), parameters);
    }
}

// Unlike note_reset, this clears only on request: the bank looks at parameter 0 and the switch at
// its retrigger parameter. A hold or a delay carries its value into the new note.
template <class P>
void note_start(ValueNodeState& node, std::span<const P> parameters) noexcept {
    auto& state = node.value;
    if (auto* bank = std::get_if<value_node::Bank>(&state)) {
        if (!parameters.empty() && parameters[0] >= P(0.5)) bank_clear(*bank->state);
    } else if (auto* sw = std::get_if<SwitchState>(&state)) {
        if (parameters.size() > kSwitchRetrigger && parameters[kSwitchRetrigger] >= P(0.5)) {
            switch_note_reset(*sw, parameters);
        }
    }
}

}  // namespace

CaptureMode capture_mode_from(double stored) noexcept {
    // The negated test catches NaN along with zero and negatives. Together with the next line it
    // leaves values between 0 and 5 for the cast, which truncates: 2.7 gives 2 and 0.3 gives 0.
    if (!(stored > 0.0)) return CaptureMode::Rising;
    if (stored >= 5.0) return CaptureMode::Rising;  // also every byte above 4
    return static_cast<CaptureMode>(static_cast<std::uint8_t>(stored));
}

// Dropping `initialized` makes the next step load each lane's reset value over these zeros. With
// the clock levels low, a clock that is still high then counts as a rise. The lane count is left
// alone.
template <class T>
void HoldBankLanes<T>::clear() noexcept {
    clock_high.fill(false);
    reset_high.fill(false);
    held.fill(T(0));
    common_reset_high = false;
    initialized = false;
    outputs.fill(HoldLaneOutput<T>{});
    any_sampled = any_tracking = false;
}

// The body of clear() is defined in this source file, so both sample types are instantiated here
// for callers elsewhere to link against.
template struct HoldBankLanes<float>;
template struct HoldBankLanes<double>;

void hold_bank_lanes_step(HoldBankLanes<float>& lanes, std::span<const HoldLaneSettings> settings,
                          const HoldBankInputs<float>& inputs) noexcept {
    lanes_step(lanes, settings, inputs);
}
void hold_bank_lanes_step(HoldBankLanes<double>& lanes, std::span<const HoldLaneSettings> settings,
                          const HoldBankInputs<double>& inputs) noexcept {
    lanes_step(lanes, settings, inputs);
}

HoldLaneSettings hold_lane_settings(std::span<const float> parameters, std::size_t lane) noexcept {
    return lane_settings(parameters, lane);
}
HoldLaneSettings hold_lane_settings(std::span<const double> parameters, std::size_t lane) noexcept {
    return lane_settings(parameters, lane);
}

ValueNodeState value_node_new(parameter_catalog::NodeKindKey kind, std::span<const float> parameters,
                              std::span<const bool> connected) {
    return ValueNodeState{make(kind, parameters, connected)};
}
ValueNodeState value_node_new(parameter_catalog::NodeKindKey kind, std::span<const double> parameters,
                              std::span<const bool> connected) {
    return ValueNodeState{make(kind, parameters, connected)};
}

void value_node_step(ValueNodeState& state, std::span<const double> inputs, std::span<const float> parameters,
                     std::span<double> outputs, float) noexcept {
    step(state, inputs, parameters, outputs);
}
void value_node_step(ValueNodeState& state, std::span<const double> inputs, std::span<const double> parameters,
                     std::span<double> outputs, float) noexcept {
    step(state, inputs, parameters, outputs);
}

void value_node_note_reset(ValueNodeState& state, std::span<const float> parameters) noexcept {
    note_reset(state, parameters);
}
void value_node_note_reset(ValueNodeState& state, std::span<const double> parameters) noexcept {
    note_reset(state, parameters);
}
void value_node_note_start(ValueNodeState& state, std::span<const float> parameters) noexcept {
    note_start(state, parameters);
}
void value_node_note_start(ValueNodeState& state, std::span<const double> parameters) noexcept {
    note_start(state, parameters);
}

void value_node_copy(ValueNodeState& target_node, const ValueNodeState& source_node) noexcept {
    auto& target = target_node.value;
    const auto& source = source_node.value;
    // Both nodes must already hold the same alternative, since the copy assigns into the target's
    // alternative and never switches it.
    orrin::check(target.index() == source.index(), "value node checkpoint of the same variant");
    // Copies the bank's contents, not the pointer, so each node keeps its own HoldBankState and
    // later steps of one do not touch the other.
    if (const auto* bank = std::get_if<value_node::Bank>(&source)) {
        *std::get<value_node::Bank>(target).state = *bank->state;
    } else if (const auto* hold = std::get_if<value_node::Hold>(&source)) {
        std::get<value_node::Hold>(target) = *hold;
    } else if (const auto* sw = std::get_if<SwitchState>(&source)) {
        std::get<SwitchState>(target) = *sw;
    } else {
        std::get<value_node::Delay>(target) = std::get<value_node::Delay>(source);
    }
}

void copy_node_state(ValueNodeState& to, const ValueNodeState& from) noexcept { value_node_copy(to, from); }

}  // namespace orrin::synth
