// The storage of one modular voice, planned once per instrument build from the
// program's shape at the internal rate: which state variant each node runs,
// how many entries each of its tables holds and which parts are separate
// allocations. Planning allocates nothing: rows live in a fixed array of 128.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/nodes/state/state_index.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxPlannedNodes = 128;

enum class SmootherForm : std::uint8_t { Binary32 = 0, Binary64 = 1, Extended = 2 };

// What the voice plan reads of one planned node.
struct PlannedNodeShape {
    NodeKind kind{NodeKindCode::Performance};
    bool binary64 = false;              // the node computes in binary64
    bool in_binary64_graph = false;     // the node sits in a graph of binary64 signals
    bool extended_parameters = false;   // the node asks for extended-precision smoothers
    bool keeps_binary32_values = true;  // stored-state layout bit of a binary64 node
    std::uint8_t phase_source_law = 0;
    // FM arithmetic, filter numerics or function numerics byte (0 binary32).
    std::uint8_t numerics = 0;
    std::optional<std::uint16_t> resource;  // prepared resource slot
    // Modulation table: direct targets, member counts of its target groups,
    // distinct expressions, and whether mapping entries are binary64.
    std::uint32_t direct_targets = 0;
    std::uint32_t group_members = 0;
    std::uint32_t group_count = 0;
    std::uint32_t expression_count = 0;
    bool binary64_mapping = false;
    // Grain-cloud scheduling capacity for the granular node's count (derived
    // from the next power of two of 64 × count by the grain engine).
    std::uint64_t grain_schedule_capacity = 0;
};

struct TransportSection {
    std::uint32_t entries = 0;
    std::uint32_t signals = 0;
};

// What the voice plan reads of a compiled program.
struct VoiceProgramShape {
    std::span<const PlannedNodeShape> nodes;
    bool wide = false;
    bool binary64_smoothing = false;
    bool monophonic = false;
    std::uint64_t slot_count = 0;
    std::uint64_t largest_input_count = 0;
    std::optional<TransportSection> transport;
    // The wide storage plan's total for a wide program (its failure is this
    // plan's failure, so the caller passes only a successful one).
    std::optional<dsp::StorageSize> wide_storage;
};

struct ModulationScratchSize {
    std::uint64_t target_count = 0;
    std::uint64_t expression_count = 0;
    std::uint8_t target_value_bytes = 4;  // 8 for binary64 nodes
    std::uint8_t cached_entry_bytes = 0;  // 0 when no cache, 8 or 16
};

// The chosen runtime state and the shape values it keeps.
struct NodeStateShape {
    NodeStateIndex index = NodeStateIndex::Utility;
    std::uint8_t count = 0;
    std::uint8_t second = 0;  // mode, setting, operation or noise flavour byte
    std::optional<std::uint16_t> resource;
    std::uint64_t comb_frames = 0;  // comb delay memory length
    std::uint64_t grain_schedule_capacity = 0;
};

struct NodeStorageRow {
    bool binary64 = false;
    std::uint32_t parameter_count = 0;
    SmootherForm smoother_form = SmootherForm::Binary32;
    std::uint32_t smoother_entries = 0;
    std::uint32_t value_entries = 0;  // binary32 value table
    std::uint32_t binary64_value_entries = 0;
    std::uint32_t change_words = 0;  // out-of-line words
    std::optional<ModulationScratchSize> modulation;
    NodeStateShape state;
    NodeKind kind{NodeKindCode::Performance};
    dsp::StorageSize storage;
    bool many_parameters = false;
    bool in_binary64_graph = false;
    std::uint8_t phase_source_law = 0;
};

class VoiceStoragePlan {
public:
    // internal_rate: the clamped, rounded output rate times the oversampling.
    static std::expected<VoiceStoragePlan, dsp::StorageLayoutError> plan(const VoiceProgramShape& program,
                                                                         float internal_rate) noexcept;

    bool wide() const noexcept { return wide_; }
    std::uint64_t signal_slots() const noexcept { return signal_slots_; }
    std::uint64_t input_scratch() const noexcept { return input_scratch_; }
    // 32-bit transport entries in their own allocation; none means the voice
    // record's default layout of 79 entries.
    std::optional<std::uint64_t> transport_table() const noexcept { return transport_table_; }
    std::uint64_t transport_values() const noexcept { return transport_values_; }
    bool mono_glide() const noexcept { return mono_glide_; }
    std::size_t node_count() const noexcept { return node_count_; }
    dsp::StorageSize per_voice() const noexcept { return per_voice_; }

    // Row of node `index`; a row past the node count stops the process.
    const NodeStorageRow& row(std::size_t index) const noexcept;

private:
    bool wide_ = false;
    std::uint64_t signal_slots_ = 0;
    std::uint64_t input_scratch_ = 0;
    std::optional<std::uint64_t> transport_table_;
    std::uint64_t transport_values_ = 0;
    bool mono_glide_ = false;
    std::size_t node_count_ = 0;
    std::array<std::optional<NodeStorageRow>, kMaxPlannedNodes> rows_{};
    dsp::StorageSize per_voice_{};
};

// Byte sizes of the runtime records the plan counts; one place so that the
// plan and the voice builder agree.
namespace voice_records {
std::uint64_t state_record_bytes(NodeStateIndex index) noexcept;
std::uint64_t node_state_slot_bytes() noexcept;
std::uint64_t voice_record_bytes() noexcept;
std::uint64_t mono_glide_bytes() noexcept;
std::uint64_t modulation_header_bytes() noexcept;
std::uint64_t unison_voice_bytes() noexcept;
}  // namespace voice_records

}  // namespace orrin::synth
