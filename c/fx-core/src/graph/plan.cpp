/*
 * Compiles an effect document and works out the bytes and allocations its runtime will need,
 * before any of it is built. Compilation runs first, because its order and resolved inputs feed
 * the latency plan and the table counts. Sizes are gathered table by table and then node by node
 * into one running total, and a size that overflows ends the plan with a storage layout error.
 * build_effect_runtime later takes its counts and shapes from this plan.
 */
#include "orrin/fx/graph/plan.hpp"

#include "orrin/fx/graph/latency.hpp"

namespace orrin::fx {
namespace {

using Layout = StorageLayoutError;

EffectGraphError overflow() { return EffectGraphError::storage_layout(Layout::CapacityOverflow); }

// Writes total only once the checked sum has succeeded, so a failed addition leaves it as it was.
Status<EffectGraphError> add_to(StorageSize& total, StorageSize more) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto sum, StorageSize::sum({total, more}), EffectGraphError::storage_layout);
    total = sum;
    return {};
}

// The count stays beside the bytes because the runtime builder sizes its vectors from the count.
Result<TableLayout, EffectGraphError> table(std::uint64_t count, std::uint64_t entry_bytes) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto size, StorageSize::of_elements(count, entry_bytes),
                                EffectGraphError::storage_layout);
    return TableLayout{count, size.bytes};
}

// A table's bytes with one allocation when it has entries.
StorageSize table_storage(const TableLayout& t) noexcept { return {t.bytes, t.count != 0 ? 1u : 0u}; }

}  // namespace

Result<EffectGraphPlan, EffectGraphError> plan_effect_graph(const EffectDocument& document, float sample_rate) {
    EffectGraphPlan plan(document);
    ORRIN_ASSIGN_OR_RETURN(plan.graph, compile_effect_graph(document));
    LatencyPlan latency = plan_latency_compensation(document, plan.graph);
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t compensation, compensation_delay_bytes(latency));
    ORRIN_ASSIGN_OR_RETURN(plan.buffer_bytes, graph_buffer_bytes(document, compensation, sample_rate));
    plan.output_latency = latency.output_latency;
    plan.sample_rate = sample_rate;

    const std::uint64_t count = document.nodes.size();
    ORRIN_ASSIGN_OR_RETURN(plan.node_table, table(count, kNodeRecordBytes));
    ORRIN_ASSIGN_OR_RETURN(plan.frame_table, table(count, kFrameBytes));
    ORRIN_ASSIGN_OR_RETURN(plan.order_table, table(plan.graph.order.size(), kOrderEntryBytes));
    ORRIN_ASSIGN_OR_RETURN(plan.input_list_table, table(plan.graph.inputs.size(), kInputListHeaderBytes));
    // Tested by division before multiplying: a wrapped product would reach table as a small count
    // that looks valid.
    if (count > ~std::uint64_t{0} / kEffectRunFrames) return fail(overflow());
    ORRIN_ASSIGN_OR_RETURN(plan.run_table, table(count * kEffectRunFrames, kFrameBytes));
    // One run of input scratch serves the whole graph, since nodes run one after another and each
    // refills it.
    ORRIN_ASSIGN_OR_RETURN(plan.run_input_table, table(kEffectRunFrames, kWideFrameBytes));
    StorageSize total;
    for (const TableLayout& t : {plan.node_table, plan.frame_table, plan.order_table, plan.input_list_table,
                                 plan.run_table, plan.run_input_table}) {
        ORRIN_TRY(add_to(total, table_storage(t)));
    }
    plan.input_layouts.reserve(count);
    for (const std::vector<ResolvedInput>& inputs : plan.graph.inputs) {
        // Layouts are pushed in node order, as the builder pairs entry n with node n. A node
        // without inputs gets a count of 0 and adds no allocation.
        ORRIN_ASSIGN_OR_RETURN(const InputLayout list, table(inputs.size(), kInputBytes));
        plan.input_layouts.push_back(list);
        ORRIN_TRY(add_to(total, table_storage(list)));
    }

    plan.node_plans.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        const EffectNodeSpec& node = document.nodes[n];
        NodePlan node_plan;
        ORRIN_ASSIGN_OR_RETURN(node_plan.parameters,
                               planned_parameters(node, effect_parameter_descriptors(node.kind), sample_rate));
        node_plan.slot_count = node_plan.parameters.size();
        ORRIN_ASSIGN_OR_RETURN(const TableLayout slots, table(node_plan.slot_count, kControlSlotBytes));
        node_plan.slot_bytes = slots.bytes;
        ORRIN_TRY(add_to(total, table_storage(slots)));

        // A node with no delays keeps an empty list and pays for no line records.
        if (n < latency.delays.size() && !latency.delays[n].empty()) {
            const std::vector<std::uint64_t> frames = std::move(latency.delays[n]);
            node_plan.delays.reserve(frames.size());
            for (const std::uint64_t f : frames) {
                // A stereo frame is two 4-byte floats, so a delay of 480 frames takes 3840 bytes.
                // The division catches a frame count whose byte size would wrap.
                if (f > ~std::uint64_t{0} / 8) return fail(overflow());
                node_plan.delays.push_back({f, f * 8});
                ORRIN_TRY(add_to(total, StorageSize::of_buffer(f * 8)));
            }
            ORRIN_ASSIGN_OR_RETURN(const TableLayout records, table(frames.size(), kDelayLineRecordBytes));
            node_plan.delay_record_bytes = records.bytes;
            ORRIN_TRY(add_to(total, table_storage(records)));
        }

        ORRIN_ASSIGN_OR_RETURN_WITH(auto shape, node_storage_shape(node.kind, sample_rate),
                                    EffectGraphError::storage_layout);
        ORRIN_ASSIGN_OR_RETURN_WITH(auto storage, processor_storage(node.kind, shape),
                                    EffectGraphError::storage_layout);
        ORRIN_TRY(add_to(total, storage));
        // Moved only after processor_storage has read the shape to size the processor.
        node_plan.shape = std::move(shape);
        plan.node_plans.push_back(std::move(node_plan));
    }
    plan.total = total;
    return plan;
}

// Follows the same compile and latency steps as the full plan but stops at the buffer size,
// without laying out tables or nodes.
Result<std::uint64_t, EffectGraphError> effect_graph_buffer_bytes(const EffectDocument& document, float sample_rate) {
    ORRIN_ASSIGN_OR_RETURN(const CompiledEffectGraph graph, compile_effect_graph(document));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t compensation,
                           compensation_delay_bytes(plan_latency_compensation(document, graph)));
    return graph_buffer_bytes(document, compensation, sample_rate);
}

}  // namespace orrin::fx
