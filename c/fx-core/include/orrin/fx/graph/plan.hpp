// The processing plan: a valid document sized at one rate before any audio
// state exists. Every table, list, line and history the runtime graph will
// allocate is counted here, so the engine reserves the totals from its budget
// in one step and the runtime never allocates afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/compile.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/graph/storage.hpp"

namespace orrin::fx {

// Sizes of the runtime's own records (runtime.hpp checks them against the records).
inline constexpr std::uint64_t kNodeRecordBytes = 280;
inline constexpr std::uint64_t kFrameBytes = 8;  // two binary32
inline constexpr std::uint64_t kOrderEntryBytes = 8;
inline constexpr std::uint64_t kInputListHeaderBytes = 24;
inline constexpr std::uint64_t kInputBytes = 16;  // source position and gain
inline constexpr std::uint64_t kControlSlotBytes = 112;
inline constexpr std::uint64_t kDelayLineRecordBytes = 48;
// The longest run of frames the graph renders node by node; longer spans go in runs of this length.
inline constexpr std::uint64_t kEffectRunFrames = 256;
inline constexpr std::uint64_t kWideFrameBytes = 16;  // two binary64

struct DelayLayout {
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;  // 8 per frame
    friend bool operator==(const DelayLayout&, const DelayLayout&) = default;
};

struct NodePlan {
    std::vector<PlannedParameter> parameters;
    std::vector<DelayLayout> delays;
    std::uint64_t delay_record_bytes = 0;
    StorageShape shape;
    std::uint64_t slot_count = 0;
    std::uint64_t slot_bytes = 0;
};

// A table of `count` entries and its bytes.
struct TableLayout {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const TableLayout&, const TableLayout&) = default;
};
// A node's inputs: their count and 16 bytes each.
using InputLayout = TableLayout;

// Borrows its document: the plan refers to it and must not outlive it (a
// temporary document cannot be planned; see plan_effect_graph).
class EffectGraphPlan {
public:
    CompiledEffectGraph graph;
    std::vector<NodePlan> node_plans;  // document order
    std::vector<InputLayout> input_layouts;
    TableLayout node_table;
    TableLayout frame_table;
    TableLayout order_table;
    TableLayout input_list_table;
    TableLayout run_table;        // each node's outputs over one run
    TableLayout run_input_table;  // one node's input sums over one run
    std::uint64_t buffer_bytes = 0;
    std::uint64_t output_latency = 0;
    StorageSize total;
    float sample_rate = 0.0f;

    const EffectDocument& document() const noexcept { return *document_; }

private:
    friend Result<EffectGraphPlan, EffectGraphError> plan_effect_graph(const EffectDocument& document,
                                                                       float sample_rate);
    explicit EffectGraphPlan(const EffectDocument& document) noexcept : document_(&document) {}
    const EffectDocument* document_;
};

Result<EffectGraphPlan, EffectGraphError> plan_effect_graph(const EffectDocument& document, float sample_rate);
// The plan would refer to a document that dies with the expression.
Result<EffectGraphPlan, EffectGraphError> plan_effect_graph(const EffectDocument&& document,
                                                            float sample_rate) = delete;

// Compiles, plans the latency, and sizes the compensation delays and every
// node's lines and histories at the rate.
Result<std::uint64_t, EffectGraphError> effect_graph_buffer_bytes(const EffectDocument& document, float sample_rate);

}  // namespace orrin::fx
