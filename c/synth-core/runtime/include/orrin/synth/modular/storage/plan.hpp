// The whole memory need of a modular instrument, planned before it is built so
// that it can be reserved in one step and then built without further
// admission: every voice, the voice pool or mono voice, the two parameter
// tables, the per-node records and the staged share with its cold twin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"
#include "orrin/synth/modular/patch/voice.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"

namespace orrin::synth {

namespace compile {
struct CompiledPatch;
}

enum class ParameterRowWidth : std::uint8_t { None, Binary32, Binary64 };

// The planned row of one node's parameter values.
struct ParameterRowPlan {
    ParameterRowWidth width = ParameterRowWidth::None;
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const ParameterRowPlan&, const ParameterRowPlan&) = default;
};

struct PooledVoiceLayout {
    std::uint64_t voice_count = 1;
    friend bool operator==(const PooledVoiceLayout&, const PooledVoiceLayout&) = default;
};

// The monophonic configuration the mono voice is built with, kept unchanged.
struct MonoVoiceLayout {
    MonoConfig config;
    friend bool operator==(const MonoVoiceLayout&, const MonoVoiceLayout&) = default;
};

using VoiceLayout = std::variant<PooledVoiceLayout, MonoVoiceLayout>;

struct RuntimeStorageRecipe {
    Status<SynthesisStorageError> status;
    VoiceStoragePlan voice_plan;
    std::array<std::optional<ParameterRowPlan>, kMaxPlannedNodes> parameter_rows{};
    std::uint64_t node_count = 0;
    VoiceLayout voice_layout = PooledVoiceLayout{};
    // 1..=64; the length of every per-voice array of the voice pool.
    std::uint64_t voice_count = 1;
    dsp::StorageSize parameter_tables;
    dsp::StorageSize voice_state;  // the pool's arrays or the mono voice state
    dsp::StorageSize voices;
    dsp::StorageSize node_records;
    dsp::StorageSize mutable_share;
    dsp::StorageSize staged_share;
    // The node resources every voice shares (the cold twin shares them too).
    dsp::StorageSize node_resources;
    dsp::StorageSize total;
    float sample_rate = 48000.0f;
    bool requires_staged = false;
};

// The voices an instrument plans: 1 for 0, at most 64.
std::uint64_t planned_voice_count(std::uint64_t requested) noexcept;

// Whether a node of the program must render one frame at a time with a cold
// twin: a moment wavetable, whose failing frame is taken back exactly.
bool requires_staged_storage(const compile::CompiledPatch& program) noexcept;

// The voice plan's view of a compiled program; `rows` (at least one per node)
// receives the node shapes the view refers to.
VoiceProgramShape voice_program_shape(const compile::CompiledPatch& program, std::span<PlannedNodeShape> rows) noexcept;

// Plans every byte and allocation an instrument playing `program` keeps,
// before any of it exists. Failures are in `status`; planning allocates nothing.
RuntimeStorageRecipe plan_runtime_storage(const compile::CompiledPatch& program, std::uint64_t voice_count,
                                          const VoiceLayout& voice_layout, float sample_rate) noexcept;

// One parameter row per program node, in node order, in the planned width.
// A recipe planned for another node count is a broken invariant.
std::vector<ParameterValueTable> build_parameter_rows(const RuntimeStorageRecipe& recipe,
                                                      const compile::CompiledPatch& program, std::size_t node_count);

}  // namespace orrin::synth
