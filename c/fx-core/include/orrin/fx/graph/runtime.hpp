// The runtime graph: the live form of one planned effect document at one
// rate. Built on a control thread, where every table is allocated once at its
// planned size; processed, retargeted, reset, tested for rest and handed its
// predecessor's state on the render thread without allocating.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/error.hpp"
#include "orrin/fx/graph/plan.hpp"
#include "orrin/fx/graph/processor.hpp"

namespace orrin::fx {

// A compensation delay in front of one input of a node.
struct InputDelayLine {
    std::vector<StereoFrame> buffer;  // empty when the planned delay is zero
    std::uint64_t position = 0;
    std::uint64_t nonzero_frames = 0;  // stored frames with a channel that is not 0
    std::uint32_t source_id = 0;

    // Stores `frame` and returns the one it replaces, `buffer.size()` frames old.
    StereoFrame exchange(StereoFrame frame) noexcept {
        const auto loud = [](StereoFrame f) { return f.left != 0.0f || f.right != 0.0f; };  // NaN counts as loud
        StereoFrame& stored = buffer[position];
        const StereoFrame delayed = stored;
        stored = frame;
        nonzero_frames += loud(frame) ? 1 : 0;
        nonzero_frames -= loud(delayed) ? 1 : 0;
        if (++position == buffer.size()) position = 0;
        return delayed;
    }
};

struct EffectNodeRuntime {
    NodeProcessor processor;
    StorageShape storage;  // the shape the processor was planned with
    float sample_rate = 0.0f;
    EffectKind kind;
    std::vector<ControlSlot> slots;           // descriptor order
    std::vector<InputDelayLine> input_lines;  // one per input when compensated, else empty
    std::uint32_t id = 0;
};

class EffectGraphRuntime {
public:
    std::vector<std::uint64_t> order;                // node indices, processing order
    std::vector<std::vector<ResolvedInput>> inputs;  // per node, document order
    std::uint64_t output_index = 0;
    std::vector<EffectNodeRuntime> nodes;  // document order
    std::vector<StereoFrame> frames;       // each node's latest output
    // Scratch of a run: kEffectRunFrames outputs per node (document order) and one node's input sums.
    std::vector<StereoFrame> run_frames;
    std::vector<WideFrame> run_input;
    std::uint64_t buffer_bytes = 0;
    std::uint64_t output_latency = 0;
    float sample_rate = 0.0f;
    std::uint32_t schema_version = 0;

    // The tempo handed to tempo-synced processors: 120 until a positive,
    // finite tempo is set; any other value is ignored, so no processor ever
    // sees a tempo it cannot divide by.
    double tempo_bpm() const noexcept { return tempo_bpm_; }
    void set_tempo(double bpm) noexcept {
        if (std::isfinite(bpm) && bpm > 0.0) tempo_bpm_ = bpm;
    }

private:
    double tempo_bpm_ = 120.0;
};

// The runtime's records are the sizes the plan counts.
static_assert(sizeof(EffectNodeRuntime) == kNodeRecordBytes);
static_assert(sizeof(ControlSlot) == kControlSlotBytes);
static_assert(sizeof(InputDelayLine) == kDelayLineRecordBytes);
static_assert(sizeof(std::vector<ResolvedInput>) == kInputListHeaderBytes);
static_assert(sizeof(ResolvedInput) == kInputBytes);
static_assert(sizeof(StereoFrame) == kFrameBytes);
static_assert(sizeof(WideFrame) == kWideFrameBytes);

// Consumes the plan; a plan that does not belong to its document stops the process.
EffectGraphRuntime build_effect_runtime(EffectGraphPlan plan);
// The nodes of the plan's document, consuming its node plans.
std::vector<EffectNodeRuntime> build_effect_processors(const EffectDocument& document,
                                                       std::vector<NodePlan>& node_plans, float sample_rate);
std::vector<InputDelayLine> build_input_delay_lines(std::span<const DelayLayout> delays, const EffectNodeSpec& node);

// What the runtime holds, table by table and state by state: equal to its plan's total.
dsp::StorageSize effect_runtime_storage(const EffectGraphRuntime& runtime) noexcept;

// The value `set_effect_parameter_target` would store: clamped into the
// slot's range (rounded when integral); none for a value that is not finite,
// an unknown node or a key the node lacks.
std::optional<double> clamp_effect_parameter(const EffectGraphRuntime& runtime, std::uint32_t node, EffectParameter key,
                                             double value) noexcept;
// Stores that value as the slot's target and returns it; the slot glides there.
std::optional<double> set_effect_parameter_target(EffectGraphRuntime& runtime, std::uint32_t node, EffectParameter key,
                                                  double value) noexcept;

// Same kind byte and field; the echo's capacity compares by its bits.
inline bool effect_kinds_compatible(const EffectKind& a, const EffectKind& b) noexcept {
    return a.code() == b.code() && a.field_bits() == b.field_bits();
}
bool processor_layouts_equal(const StorageShape& a, const StorageShape& b) noexcept;
bool processor_matches_storage(const EffectNodeRuntime& node) noexcept;

// Whether a document of this routing drives the runtime in place: schema
// version, node count, output, and node by node compatible kinds, ids and
// connections with bit-equal gains. Values are not compared. `Node` has `id`,
// `inputs` (with `source` and `gain`), and `kind_of(node)` its kind (none
// when it names no kind).
template <class Node, class KindOf>
bool effect_runtime_matches_nodes(const EffectGraphRuntime& runtime, std::uint32_t schema_version, std::uint32_t output,
                                  std::span<const Node> nodes, KindOf kind_of) noexcept {
    if (schema_version != runtime.schema_version || nodes.size() != runtime.nodes.size()) return false;
    if (runtime.output_index >= runtime.nodes.size() || runtime.nodes[runtime.output_index].id != output) return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& doc = nodes[i];
        const EffectNodeRuntime& run = runtime.nodes[i];
        const std::optional<EffectKind> kind = kind_of(doc);
        if (!kind || !effect_kinds_compatible(*kind, run.kind) || doc.id != run.id) return false;
        const std::vector<ResolvedInput>& inputs = runtime.inputs[i];
        if (doc.inputs.size() != inputs.size()) return false;
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            if (runtime.nodes[inputs[k].source].id != doc.inputs[k].source ||
                orrin::bit_cast<std::uint64_t>(doc.inputs[k].gain) != orrin::bit_cast<std::uint64_t>(inputs[k].gain)) {
                return false;
            }
        }
    }
    return true;
}
bool effect_runtime_matches(const EffectGraphRuntime& runtime, const EffectDocument& document) noexcept;

// Silences every line, processor and frame; controls and glides carry on.
void reset_effect_graph(EffectGraphRuntime& runtime) noexcept;
// No line or processor holds a pending tail (counters, never a scan).
bool effect_graph_at_rest(const EffectGraphRuntime& runtime) noexcept;

// Same rate, and every node of `fresh` with a partner in `running` (same id,
// compatible kind) planned alike: storage, slots and descriptors.
bool effect_runtimes_compatible(const EffectGraphRuntime& fresh, const EffectGraphRuntime& running) noexcept;
// All or nothing: when compatible, the partners exchange processors, matching
// delay lines and glides, every matched slot then glides to the fresh plan's
// value, and the tempo carries over. `running` keeps the fresh states.
bool transfer_effect_state(EffectGraphRuntime& fresh, EffectGraphRuntime& running) noexcept;

}  // namespace orrin::fx
