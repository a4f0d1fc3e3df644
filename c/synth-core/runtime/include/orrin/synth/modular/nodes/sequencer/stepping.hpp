// The stepping state machine of the control sequencer: 1..=32 steps with a
// duration multiplier, a gate fraction and a mode (normal, skip, stop),
// advanced by an internal rate or a connected clock, forward, reverse or
// ping-pong, once or looping, with reset, start, stop, per-step selection
// and address control. One call per sample; nothing allocates.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orrin::synth {

inline constexpr std::size_t kSequencerSteps = 32;

struct SequencerSettings {
    float rate = 4.0f;  // Hz
    float threshold = 0.5f;
    float hysteresis = 0.0f;
    std::uint8_t count = 1;
    std::uint8_t reset_step = 0;
    std::uint8_t direction = 0;  // 0 forward, 1 reverse, 2 ping-pong
    std::uint8_t looping = 1;    // 1 loop, 0 once
    friend bool operator==(const SequencerSettings&, const SequencerSettings&) = default;
};

enum StepMode : std::uint8_t { kStepNormal = 0, kStepSkip = 1, kStepStop = 2 };

struct StepRecord {
    std::array<float, 3> rows{};
    float multiplier = 1.0f;
    float gate_fraction = 0.5f;
    std::uint8_t mode = kStepNormal;  // other values act as normal
    friend bool operator==(const StepRecord&, const StepRecord&) = default;
};

// Rate 4 Hz when not finite, 0..=1000; threshold 0.5, +-16; hysteresis 0,
// 0..=32; count 0 → 1, at most 32; reset step below the count.
SequencerSettings sanitize_sequencer_settings(const SequencerSettings& settings) noexcept;
// The same, with the count also limited to the node's `steps` records.
SequencerSettings sequencer_step_sanitize(const SequencerSettings& settings, std::size_t steps) noexcept;
// Rows 0 when not finite, +-1000000; multiplier 1, 0.125..=128; gate 0.5, 0..=1.
StepRecord sanitize_step_record(const StepRecord& record) noexcept;

enum class SequencerStatus : std::uint8_t { Running = 0, Paused = 1, AtStop = 2, Ended = 3, AllSkipped = 4 };

struct SequencerState {
    double rate = 48000.0;
    double period = 48000.0;
    double elapsed = 0.0;
    double compensation = 0.0;
    SequencerSettings settings;
    SequencerStatus status = SequencerStatus::Running;
    bool at_stop = false;
    bool clock_high = false;
    bool reset_high = false;
    bool start_high = false;
    bool stop_high = false;
    std::array<bool, kSequencerSteps> select_high{};
    bool entered = false;
    bool wrapped = false;
    bool ended = false;
    bool ascending = true;
    std::uint8_t direction = 0;
    std::uint8_t step = 0;
    std::uint8_t count = 1;
    bool started = false;
    bool running = true;
};

// A trigger input: unconnected reads low.
struct SequencerTrigger {
    bool connected = false;
    float value = 0.0f;
};

struct SequencerInputs {
    SequencerTrigger clock{};
    SequencerTrigger reset{};
    SequencerTrigger start{};
    SequencerTrigger stop{};
    SequencerTrigger address{};
    bool enable = true;
    float rate_offset = 0.0f;
    // Per-step direct selection; entries beyond the span are unconnected.
    std::span<const SequencerTrigger> select{};
};

struct SequencerOutput {
    StepRecord record;  // the current step's sanitised record
    std::uint8_t index = 0;
    float gate = 0.0f;
    double phase = 0.0;
    bool entered = false;
    bool wrapped = false;
    bool stopped = false;
    bool ended = false;
};

SequencerState sequencer_new(const SequencerSettings& settings, float sample_rate) noexcept;
// `records` are the node's step records (sanitised when read).
SequencerOutput sequencer_step(SequencerState& state, std::span<const StepRecord> records,
                               const SequencerInputs& inputs) noexcept;

}  // namespace orrin::synth
