/*
 * Drives a bank of trigger delay channels from flat port spans. The constructor sizes the bank and
 * records which trigger and reset ports have cables. Each step rereads the channel settings,
 * gathers every channel's inputs into one request, renders one frame and writes the flags and
 * gates out. A note start may rebuild the bank, depending on a parameter.
 */
#include "orrin/synth/modular/nodes/adapters/trigger_delay.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"

namespace orrin::synth {

namespace {

// Two shared slots come first on each side, then a fixed block per channel. Channel 1 thus has
// inputs 5 to 7, outputs 5 to 7 and parameters 8 to 13.
constexpr std::size_t kReset = 0, kEnable = 1;
constexpr std::size_t kFirstChannelInput = 2, kChannelInputs = 3;
constexpr std::size_t kFirstChannelOutput = 2, kChannelOutputs = 3;
constexpr std::size_t kCoupling = 0, kFirstChannelRow = 2, kChannelRows = 6;

// The bank gets at least one channel, while channel_count may stay 0; the per-channel loops then
// do nothing.
std::uint8_t bank_channels(std::size_t n) noexcept {
    return static_cast<std::uint8_t>(n == 0 ? 1 : std::min(n, kTriggerChannels));
}

}  // namespace

TriggerDelayState::TriggerDelayState(std::size_t channels, std::span<const bool> connected, float sample_rate) noexcept
    : bank(bank_channels(channels), sample_rate),
      channel_count(static_cast<std::uint8_t>(std::min(channels, kTriggerChannels))) {
    rate = sample_rate;
    // Ports past the end of a short span count as unconnected.
    reset_connected = kReset < connected.size() && connected[kReset];
    for (std::size_t i = 0; i < channel_count; ++i) {
        const std::size_t port = kFirstChannelInput + kChannelInputs * i;
        trigger_connected[i] = port < connected.size() && connected[port];
    }
}

// Replaces the bank alone; the recorded connections and channel settings stay.
void trigger_delay_reset(TriggerDelayState& state) noexcept {
    state.bank = TriggerDelayBank(bank_channels(state.channel_count), state.rate);
}

void trigger_delay_note_start(TriggerDelayState& state, Parameters p) noexcept {
    // A missing or NaN p[1] leaves the bank running across notes.
    if (p.size() > 1 && p[1] >= 0.5f) trigger_delay_reset(state);
}

// Bytes 0 and 2 pass through and every other byte becomes 1, so 7 gives 1.
std::uint8_t trigger_policy_from(float stored) noexcept {
    const std::uint8_t b = saturating_byte(stored);
    return b == 0 || b == 2 ? b : 1;
}

TriggerCoupling trigger_coupling_from(float stored) noexcept {
    switch (saturating_byte(stored)) {
        case 0: return TriggerCoupling::Independent;
        case 2: return TriggerCoupling::Series;
        default: return TriggerCoupling::Parallel;
    }
}

void trigger_delay_step(TriggerDelayState& s, Inputs in, Parameters p, Outputs out, float) noexcept {
    orrin::check(in.size() > kEnable && p.size() >= kFirstChannelRow && out.size() >= kFirstChannelOutput,
                 "trigger delay port slot");
    const std::size_t n = s.channel_count;
    TriggerDelayRequest request;
    request.reset_present = s.reset_connected;
    request.reset = in[kReset];
    request.enabled = in[kEnable] >= 0.5f;

    // Counts whole parameter blocks only: 14 parameters hold (14 - 2) / 6 = 2 channels. The check
    // above keeps the subtraction from wrapping, and channels without a block keep their earlier
    // settings.
    const std::size_t with_rows = std::min((p.size() - kFirstChannelRow) / kChannelRows, n);
    for (std::size_t i = 0; i < with_rows; ++i) {
        // The policy sits before the level in the block, so row[4] and row[5] swap places against
        // the field order.
        const float* row = p.data() + kFirstChannelRow + kChannelRows * i;
        s.channel_settings[i] = TriggerChannelSettings{.delay = row[0],
                                                       .width = row[1],
                                                       .threshold = row[2],
                                                       .hysteresis = row[3],
                                                       .level = row[5],
                                                       .policy = trigger_policy_from(row[4])};
        const std::size_t at = kFirstChannelInput + kChannelInputs * i;
        // The first trigger's unconnected default is the note gate, so it
        // still fires; the others have no source without a cable.
        request.trigger_present[i] = s.trigger_connected[i] || i == 0;
        request.trigger[i] = request.trigger_present[i] ? in[at] : 0.0f;
        request.delay_offset[i] = in[at + 1];
        request.width_offset[i] = in[at + 2];
    }

    const TriggerDelayFrame frame =
        s.bank.render_frame(s.channel_settings, trigger_coupling_from(p[kCoupling]), request);
    out[0] = frame.any_busy ? 1.0f : 0.0f;
    out[1] = frame.any_event ? 1.0f : 0.0f;
    // Whole output triples only: 8 outputs have room for (8 - 2) / 3 = 2 channels, and the rest go
    // unwritten.
    const std::size_t written = std::min((out.size() - kFirstChannelOutput) / kChannelOutputs, n);
    for (std::size_t i = 0; i < written; ++i) {
        float* channel_out = out.data() + kFirstChannelOutput + kChannelOutputs * i;
        channel_out[0] = frame.gate[i];
        channel_out[1] = frame.event[i] ? 1.0f : 0.0f;
        channel_out[2] = frame.busy[i] ? 1.0f : 0.0f;
    }
}

}  // namespace orrin::synth
