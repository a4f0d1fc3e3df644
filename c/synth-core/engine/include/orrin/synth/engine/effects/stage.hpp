// An engine's effects: each track bus becomes that track's insert chain, the
// master bus the output stage's master runtime, and every track is delayed by
// the difference between the largest chain latency and its own so that the
// tracks stay aligned in the mix. Planned and sized first; built whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"
#include "orrin/synth/latency/delay.hpp"
#include "orrin/synth/latency/plan.hpp"

namespace orrin::synth {

inline constexpr std::uint64_t kEffectsScratchFrames = 256;
inline constexpr std::uint64_t kMaxEffectsHistoryBytes = 134'217'728;
// The stage record and its two scratch buffers, and each delay record.
inline constexpr dsp::StorageSize kEffectsStageRecord{2232, 3};
inline constexpr std::uint64_t kEffectsDelayRecordBytes = 336;
inline constexpr dsp::StorageSize kTrackChainRecord{120, 1};

struct EffectBusPlan {
    std::unique_ptr<EffectGraphPlan> graph;
    bool track = false;
    std::uint8_t track_index = 0;
};

struct EffectsStagePlan {
    std::vector<EffectBusPlan> buses;
    std::vector<LatencyPlan> delays;  // one per track, or none
    std::uint64_t scratch_frames = 0;
    std::uint64_t scratch_bytes_per_channel = 0;
    dsp::StorageSize total;
    std::uint64_t history_bytes = 0;
    std::uint64_t delay_count = 0;
    std::uint64_t delay_record_bytes = 0;
    float total_latency = 0.0f;
};

struct EffectsStage {
    std::unique_ptr<EffectRuntime> master;
    std::vector<LatencyDelay> delays;
    std::vector<float> scratch_left;
    std::vector<float> scratch_right;
    std::uint64_t history_bytes = 0;
    float total_latency = 0.0f;

    // Hands the running lines to `fresh` wherever both stages plan the same
    // delay for a track, so a swap keeps their contents sounding; `running`
    // receives the fresh, empty lines.
    static void swap_matching_delays(EffectsStage& running, EffectsStage& fresh) noexcept;
    // The master runtime is at rest and no line holds sound.
    bool at_rest() const noexcept;
};

// The chains and stage a plan builds, with the storage paid for them.
struct BuiltEffects {
    std::vector<std::unique_ptr<EffectRuntime>> chains;  // one slot per track
    std::unique_ptr<EffectsStage> stage;
    std::optional<dsp::SynthesisReservation> reservation;
};

Result<EffectsStagePlan, EffectGraphError> build_effects_stage(const EffectGraphs& graphs, const EffectsSetup& setup,
                                                               std::size_t tracks, float rate);

// Reserves the plan's storage from `budget` (when given and the setup has
// buses) before building anything, then builds every runtime, the lines and
// the scratch.
Result<BuiltEffects, EffectGraphError> build_planned_effects(const EffectsStagePlan& plan, std::size_t tracks,
                                                             const dsp::SynthesisBudget* budget);

}  // namespace orrin::synth
