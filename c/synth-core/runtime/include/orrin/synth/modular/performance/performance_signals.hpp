// The four performance lanes of a voice (0 pitch bend in semitones, 1 pressure,
// 2 mod wheel, 3 timbre). A single-precision lane follows the channel value
// alone; the precise lane, used once a note brought per-note expression, sums
// three binary64 one-poles: channel, the note's expression and per-note
// offsets (while active). Every lane settles with a 5 ms time constant.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "orrin/synth/modular/nodes/controls/smoother_storage.hpp"

namespace orrin::synth {

struct PerformanceSignals {
    using Set = std::array<Smoother64, 4>;
    using Values = std::array<float, 4>;
    Set channel{};
    Set note{};
    Set offsets{};
    Values inputs{};
    std::array<Smoother32, 4> lanes{};
    bool offsets_active = false;
    bool precise = false;
    bool wide = false;

    // Values 0, coefficients for a 5 ms time constant at the node rate.
    static PerformanceSignals create(float rate) noexcept;

    // A note start; `expression` is the note's per-note expression, if any.
    void start_note(bool legato, const std::optional<Values>& expression) noexcept;
    // The channel's controls: stored as given; finite ones become the targets
    // of both lane forms, others leave the targets alone.
    void set_channel_targets(const Values& values) noexcept;
    // Finite values become the note expression's targets.
    void set_note_targets(const Values& values) noexcept;
    // Per-note offsets: with jump, finite values become value and target and
    // the offsets count while any value is not 0; without, finite values
    // become targets and the offsets count.
    void store_four_finite_targets(const Values& values, bool jump) noexcept;
    // Clears offsets and the note expression; unless keep_channel, both lane
    // forms jump to the last channel inputs.
    void reset(bool keep_channel) noexcept;

    // One step of the single-precision lane.
    float step_lane(std::size_t lane) noexcept;
    // `values.size()` steps of the four single-precision lanes. A lane whose
    // step leaves it as it was is settled: its later values are that one, so
    // a lane stops there. Gives how many leading values it wrote: every later
    // one is the last of them, and stepping on would leave the lanes as they are.
    std::size_t step_lanes(std::span<Values> values) noexcept;
    // Per-voice path: channel and note one-poles, the offsets while active;
    // lane 0 unclamped, others clamped to 0..=1.
    float smooth(std::size_t lane) noexcept;
    // Wide path: note set while precise, offsets while both; correctly
    // rounded sum.
    double smooth_lanes(std::size_t lane) noexcept;

private:
    void jump_channel_to_inputs() noexcept;
};

}  // namespace orrin::synth
