/*
 * Connects a bank of sample-and-hold lanes to flat port and parameter arrays.
 * SampleHoldBankState::create fixes the lane count and records which reset and lane clock inputs
 * are wired; each step then unpacks lane settings and inputs, runs the engine once over the bank
 * and packs its results. Three shared inputs come before groups of three per lane, and two shared
 * outputs before groups of four.
 */
#include "orrin/synth/modular/nodes/adapters/sample_hold.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

constexpr std::size_t kClock = 0, kReset = 1, kEnable = 2;
constexpr std::size_t kFirstLaneInput = 3, kLaneInputs = 3;
constexpr std::size_t kFirstLaneOutput = 2, kLaneOutputs = 4;
constexpr std::size_t kFirstLaneRow = 1, kLaneRows = 6;

// A port past the end of the list counts as unconnected.
bool connected_at(std::span<const bool> connected, std::size_t port) noexcept {
    return port < connected.size() && connected[port];
}

}  // namespace

SampleHoldBankState SampleHoldBankState::create(std::size_t lanes, std::span<const bool> connected) {
    orrin::check(lanes <= kHoldLanes, "hold bank lane count");
    // Three lanes need 3 + 3 * 3 = 12 entries. With no lanes two suffice, because the shared reset
    // at index 1 is then the last one read.
    orrin::check(connected.size() >= (lanes == 0 ? 2 : kFirstLaneInput + kLaneInputs * lanes),
                 "hold bank input connections");
    SampleHoldBankState s;
    s.lane_count = static_cast<std::uint8_t>(lanes);
    // The engine gets at least one lane even when the bank has none; the bank's own lane_count
    // stays 0, so the port loops skip that lane.
    s.engine.lane_count = static_cast<std::uint8_t>(std::max<std::size_t>(lanes, 1));
    s.reset_connected = connected_at(connected, kReset);
    for (std::size_t i = 0; i < lanes; ++i) {
        s.lane_clock_connected[i] = connected_at(connected, kFirstLaneInput + kLaneInputs * i + 1);
        s.lane_reset_connected[i] = connected_at(connected, kFirstLaneInput + kLaneInputs * i + 2);
    }
    return s;
}

void sample_hold_bank_clear(SampleHoldBankState& state) noexcept { state.engine.clear(); }

void sample_hold_bank_note_start(SampleHoldBankState& state, Parameters p) noexcept {
    if (p[0] >= 0.5f) sample_hold_bank_clear(state);
}

void hold_bank_step(SampleHoldBankState& s, Inputs in, Parameters p, Outputs out, float) noexcept {
    orrin::check(in.size() > kEnable && !p.empty(), "hold bank port slot");
    const std::size_t n = s.lane_count;
    // The non-empty check above keeps the subtraction from wrapping. Whole groups count: 14
    // parameters hold (14 - 1) / 6 = 2 lanes, and lanes past that keep the settings they already
    // have.
    const std::size_t with_rows = std::min((p.size() - kFirstLaneRow) / kLaneRows, n);
    for (std::size_t i = 0; i < with_rows; ++i) s.lane_settings[i] = hold_lane_settings(p, i);

    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kFirstLaneInput + kLaneInputs * i;
        HoldLaneInput<float>& lane = s.lane_inputs[i];
        lane.signal = in[at];
        lane.clock_connected = s.lane_clock_connected[i];
        // An unwired input is passed as 0, whatever its port holds, and the flag lets the engine
        // tell unwired from low.
        lane.clock = lane.clock_connected ? in[at + 1] : 0.0f;
        lane.reset_connected = s.lane_reset_connected[i];
        lane.reset = lane.reset_connected ? in[at + 2] : 0.0f;
    }
    const HoldBankInputs<float> request{.lanes = std::span<const HoldLaneInput<float>>(s.lane_inputs),
                                        .common_clock = in[kClock],
                                        .common_clock_connected = true,
                                        .common_reset = s.reset_connected ? in[kReset] : 0.0f,
                                        .common_reset_connected = s.reset_connected,
                                        .enable = in[kEnable] >= 0.5f};
    hold_bank_lanes_step(s.engine, s.lane_settings, request);

    // The engine has already advanced, so a short output list loses reports but not state changes.
    if (out.size() < kFirstLaneOutput) return;
    out[0] = s.engine.any_sampled ? 1.0f : 0.0f;
    out[1] = s.engine.any_tracking ? 1.0f : 0.0f;
    // A lane is written if its four outputs fit: 9 slots give (9 - 2) / 4 = 1 lane.
    const std::size_t written = std::min((out.size() - kFirstLaneOutput) / kLaneOutputs, n);
    for (std::size_t i = 0; i < written; ++i) {
        const HoldLaneOutput<float>& o = s.engine.outputs[i];
        float* lane_out = out.data() + kFirstLaneOutput + kLaneOutputs * i;
        lane_out[0] = o.raw;
        lane_out[1] = o.value;
        lane_out[2] = o.sampled ? 1.0f : 0.0f;
        lane_out[3] = o.tracking ? 1.0f : 0.0f;
    }
}

}  // namespace orrin::synth
