/*
 * Builds a live runtime from a plan, measures the memory it holds, sets its parameters, resets it,
 * and hands running state to a replacement. Building spends the plan, moving its shapes into the
 * nodes. A handover pairs nodes by id and compatible kind and checks all pairs before it swaps
 * anything, so a refused transfer leaves both runtimes as they were. Delay lines and control slots
 * are then matched one by one within each pair.
 */
#include "orrin/fx/graph/runtime.hpp"

#include <algorithm>
#include <bitset>
#include <type_traits>
#include <utility>

#include "orrin/base/same_bits.hpp"

namespace orrin::fx {
namespace {

using dsp::StorageSize;

// Kept for the lines a node may take from its partner in one transfer.
constexpr std::size_t kMaxTakenLines = 256;

// Measures capacity rather than size, since a vector's spare room is memory held too.
template <class T>
StorageSize table_of(const std::vector<T>& table) noexcept {
    return StorageSize::of_buffer(table.capacity() * sizeof(T));
}

void add(StorageSize& total, StorageSize more) noexcept {
    total.bytes += more.bytes;
    total.allocations += more.allocations;
}

// The ramp's value and target and the base_value are not compared, so slots that differ only in
// where the control stands still match.
bool same_slot(const ControlSlot& a, const ControlSlot& b) noexcept {
    const EffectParameterDescriptor& x = a.descriptor;
    const EffectParameterDescriptor& y = b.descriptor;
    return x.parameter == y.parameter && x.label == y.label && x.unit == y.unit && same_bits(x.minimum, y.minimum) &&
           same_bits(x.maximum, y.maximum) && same_bits(x.default_value, y.default_value) &&
           same_bits(x.ramp_ms, y.ramp_ms) && x.integer == y.integer && same_bits(a.ramp_ms, b.ramp_ms);
}

// The slot of `key` on the first node of id `node`.
template <class Runtime>
auto* find_slot(Runtime& runtime, std::uint32_t node, EffectParameter key) noexcept {
    for (auto& n : runtime.nodes) {
        if (n.id != node) continue;
        for (auto& slot : n.slots) {
            if (slot.descriptor.parameter == key) return &slot;
        }
        // Ends the search at the first node with this id, even when it lacks the parameter.
        break;
    }
    // The decltype operand is never evaluated, so this works with no nodes, and it gives the null
    // the same const or mutable pointer type as the other return.
    return static_cast<decltype(&runtime.nodes[0].slots[0])>(nullptr);
}

// The first node of `running` that a node of id `id` and kind `kind` takes its state from.
template <class Runtime>
auto* partner_of(Runtime& running, const EffectNodeRuntime& node) noexcept {
    // An equal id with an incompatible kind is no partner, so a node whose kind has changed that
    // way keeps its own fresh state.
    decltype(&running.nodes[0]) found = nullptr;
    for (auto& q : running.nodes) {
        if (q.id == node.id && effect_kinds_compatible(q.kind, node.kind)) {
            found = &q;
            break;
        }
    }
    return found;
}

// Each processor must first fit its own storage, then the two layouts must agree. Slots are
// compared by position, so the same parameters in another order do not match. Delay lines are left
// out, because exchange_lines matches them singly and may leave some untaken.
bool pair_compatible(const EffectNodeRuntime& p, const EffectNodeRuntime& q) noexcept {
    if (!processor_matches_storage(p) || !processor_matches_storage(q)) return false;
    if (!same_bits(p.sample_rate, q.sample_rate) || !processor_layouts_equal(p.storage, q.storage)) return false;
    if (p.slots.size() != q.slots.size()) return false;
    for (std::size_t i = 0; i < p.slots.size(); ++i) {
        if (!same_slot(p.slots[i], q.slots[i])) return false;
    }
    return true;
}

void exchange_lines(std::vector<InputDelayLine>& fresh, std::vector<InputDelayLine>& running) noexcept {
    std::bitset<kMaxTakenLines> taken;
    for (InputDelayLine& line : fresh) {
        if (line.buffer.empty()) continue;
        for (std::size_t k = 0; k < running.size(); ++k) {
            InputDelayLine& other = running[k];
            if (other.buffer.empty()) continue;
            // Must come before the bitset is indexed, as its operator[] does no range check.
            check(k < kMaxTakenLines, "delay line index out of range");
            // The length must match as well as the source, because a buffer's length is its delay.
            // A fresh line with no match stays silent, as built.
            if (taken[k] || other.source_id != line.source_id || other.buffer.size() != line.buffer.size()) continue;
            taken[k] = true;
            std::swap(line, other);
            break;
        }
    }
}

void exchange_slots(std::vector<ControlSlot>& fresh, std::vector<ControlSlot>& running) noexcept {
    for (ControlSlot& slot : fresh) {
        const auto other = std::find_if(running.begin(), running.end(), [&](const ControlSlot& s) {
            return s.descriptor.parameter == slot.descriptor.parameter;
        });
        if (other == running.end()) continue;
        // The control carries on from where it was, heading for the new setting. If the running
        // value is 0.3 and the fresh base_value is 0.8, the slot keeps 0.3 as its value and gets
        // 0.8 as its target. With a base_value that is not finite, the running target stays.
        std::swap(slot.ramp, other->ramp);
        if (std::isfinite(slot.base_value)) slot.ramp.target = slot.base_value;
    }
}

}  // namespace

std::vector<InputDelayLine> build_input_delay_lines(std::span<const DelayLayout> delays, const EffectNodeSpec& node) {
    std::vector<InputDelayLine> lines(delays.size());
    check(delays.empty() || delays.size() == node.inputs.size(), "one validated layout per node");
    for (std::size_t k = 0; k < delays.size(); ++k) {
        // A delay of 0 frames leaves the buffer empty, which marks an input without delay that
        // processing reads directly. Delays of 0 and 480 thus give two lines, the first unused, so
        // that line k still belongs to input k.
        lines[k].buffer.resize(delays[k].frames);
        lines[k].source_id = node.inputs[k].source;
    }
    return lines;
}

std::vector<EffectNodeRuntime> build_effect_processors(const EffectDocument& document,
                                                       std::vector<NodePlan>& node_plans, float sample_rate) {
    std::vector<EffectNodeRuntime> nodes;
    nodes.reserve(document.nodes.size());
    for (std::size_t n = 0; n < document.nodes.size(); ++n) {
        check(n < node_plans.size(), "one validated layout per node");
        const EffectNodeSpec& spec = document.nodes[n];
        NodePlan& plan = node_plans[n];
        // Keeps the slot loop within the fixed values array.
        check(plan.slot_count == plan.parameters.size() && plan.slot_count <= kMaxStudioControls,
              kPlannedLayoutMessage);
        std::vector<ControlSlot> slots;
        slots.reserve(plan.slot_count);
        std::array<double, kMaxStudioControls> values{};
        for (std::size_t i = 0; i < plan.parameters.size(); ++i) {
            slots.push_back(ControlSlot::planned(plan.parameters[i], sample_rate));
            values[i] = slots.back().base_value;
        }
        // The builder reads the planned shape and the starting values, so it must run before the
        // shape is moved into the node below. The span covers just the filled slots, not the whole
        // array.
        NodeProcessor processor = build_node_processor(
            {spec.kind, plan.shape, std::span<const double>(values.data(), slots.size()), sample_rate});
        // A room's layout record has served its construction; the shape keeps the rate.
        if (auto* room = std::get_if<RoomShape>(&plan.shape)) room->layout.reset();
        nodes.push_back(EffectNodeRuntime{std::move(processor), std::move(plan.shape), sample_rate, spec.kind,
                                          std::move(slots), build_input_delay_lines(plan.delays, spec), spec.id});
    }
    return nodes;
}

// Takes the plan by value because building moves out of its node plans. The document reference
// points into that plan and holds until the function returns.
EffectGraphRuntime build_effect_runtime(EffectGraphPlan plan) {
    const EffectDocument& document = plan.document();
    EffectGraphRuntime runtime;
    runtime.nodes = build_effect_processors(document, plan.node_plans, plan.sample_rate);
    runtime.frames.resize(document.nodes.size());
    // Holds one run per node, node after node. process_effect_run checks this size before it
    // indexes the table.
    runtime.run_frames.resize(plan.run_table.count);
    runtime.run_input.resize(plan.run_input_table.count);
    // Guards the iterator arithmetic below, where a count beyond the compiled order would step
    // past its end.
    check(plan.order_table.count <= plan.graph.order.size() && plan.input_layouts.size() == document.nodes.size(),
          "one validated layout per node");
    runtime.order.assign(plan.graph.order.begin(),
                         plan.graph.order.begin() + static_cast<std::ptrdiff_t>(plan.order_table.count));
    runtime.inputs.resize(document.nodes.size());
    for (std::size_t n = 0; n < runtime.inputs.size(); ++n) {
        const std::vector<ResolvedInput>& compiled = plan.graph.inputs[n];
        const std::uint64_t count = plan.input_layouts[n].count;
        check(count <= compiled.size(), "one validated layout per node");
        runtime.inputs[n].assign(compiled.begin(), compiled.begin() + static_cast<std::ptrdiff_t>(count));
    }
    runtime.output_index = plan.graph.output;
    runtime.buffer_bytes = plan.buffer_bytes;
    runtime.output_latency = plan.output_latency;
    runtime.sample_rate = plan.sample_rate;
    runtime.schema_version = document.schema_version;
    return runtime;
}

// Walks the live vectors and processors instead of repeating the plan's arithmetic, so the result
// is what the runtime really holds.
StorageSize effect_runtime_storage(const EffectGraphRuntime& runtime) noexcept {
    StorageSize total;
    add(total, table_of(runtime.nodes));
    add(total, table_of(runtime.frames));
    add(total, table_of(runtime.run_frames));
    add(total, table_of(runtime.run_input));
    add(total, table_of(runtime.order));
    add(total, table_of(runtime.inputs));
    for (const std::vector<ResolvedInput>& list : runtime.inputs) add(total, table_of(list));
    for (const EffectNodeRuntime& node : runtime.nodes) {
        add(total, table_of(node.slots));
        add(total, table_of(node.input_lines));
        for (const InputDelayLine& line : node.input_lines) add(total, table_of(line.buffer));
        add(total, std::visit(
                       []<class P>(const P& p) {
                           if constexpr (std::is_same_v<P, StudioProcessor>) {
                               return studio_processor_allocation(p);
                           } else {
                               return p.allocation();
                           }
                       },
                       node.processor));
    }
    return total;
}

// Gives the value set_effect_parameter_target would store, without storing it.
std::optional<double> clamp_effect_parameter(const EffectGraphRuntime& runtime, std::uint32_t node, EffectParameter key,
                                             double value) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    const ControlSlot* slot = find_slot(runtime, node, key);
    if (slot == nullptr) return std::nullopt;
    return slot->descriptor.clamp(value);
}

// Moves only the ramp's target; processing then steps the value towards it. A later transfer
// replaces this target with the fresh slot's base_value when that is finite. Returns nothing for a
// value that is not finite or an unknown node or parameter.
std::optional<double> set_effect_parameter_target(EffectGraphRuntime& runtime, std::uint32_t node, EffectParameter key,
                                                  double value) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    ControlSlot* slot = find_slot(runtime, node, key);
    if (slot == nullptr) return std::nullopt;
    const std::optional<double> clamped = slot->descriptor.clamp(value);
    if (clamped) slot->ramp.target = *clamped;
    return clamped;
}

bool processor_layouts_equal(const StorageShape& a, const StorageShape& b) noexcept { return a == b; }

bool processor_matches_storage(const EffectNodeRuntime& node) noexcept {
    return std::visit(
        [&]<class P>(const P& p) {
            if constexpr (std::is_same_v<P, StudioProcessor>) {
                return studio_processor_matches(p, node.kind, node.storage);
            } else {
                return p.matches(node.kind, node.storage);
            }
        },
        node.processor);
}

bool effect_runtime_matches(const EffectGraphRuntime& runtime, const EffectDocument& document) noexcept {
    return effect_runtime_matches_nodes(
        runtime, document.schema_version, document.output, std::span<const EffectNodeSpec>(document.nodes),
        [](const EffectNodeSpec& node) { return std::optional<EffectKind>(node.kind); });
}

// Clears the audio history but leaves slots, ramps and tempo alone, so controls keep their
// positions. The run scratch needs no clearing, as a run refills it before reading it.
void reset_effect_graph(EffectGraphRuntime& runtime) noexcept {
    for (EffectNodeRuntime& node : runtime.nodes) {
        for (InputDelayLine& line : node.input_lines) {
            std::fill(line.buffer.begin(), line.buffer.end(), StereoFrame{});
            line.position = 0;
            // Must be cleared along with the buffer: the count falls only when a loud frame leaves
            // the line, so a stale count would keep the graph from ever being at rest.
            line.nonzero_frames = 0;
        }
        std::visit(
            []<class P>(P& p) {
                if constexpr (std::is_same_v<P, StudioProcessor>) {
                    reset_studio_processor(p);
                } else {
                    p.reset();
                }
            },
            node.processor);
    }
    std::fill(runtime.frames.begin(), runtime.frames.end(), StereoFrame{});
}

bool effect_graph_at_rest(const EffectGraphRuntime& runtime) noexcept {
    for (const EffectNodeRuntime& node : runtime.nodes) {
        for (const InputDelayLine& line : node.input_lines) {
            // The kept count spares a scan of the buffer. One loud frame entering a silent line of
            // 480 frames holds the count at 1 until it comes out 480 frames later.
            if (!line.buffer.empty() && line.nonzero_frames != 0) return false;
        }
        const bool quiet = std::visit(
            [&]<class P>(const P& p) {
                if constexpr (std::is_same_v<P, StudioProcessor>) {
                    return studio_processor_at_rest(p, node.slots);
                } else {
                    return p.at_rest();
                }
            },
            node.processor);
        if (!quiet) return false;
    }
    return true;
}

bool effect_runtimes_compatible(const EffectGraphRuntime& fresh, const EffectGraphRuntime& running) noexcept {
    if (!same_bits(fresh.sample_rate, running.sample_rate)) return false;
    for (const EffectNodeRuntime& p : fresh.nodes) {
        const EffectNodeRuntime* q = partner_of(running, p);
        // A node without a partner does not stand in the way, but a single mismatched pair refuses
        // the whole transfer.
        if (q != nullptr && !pair_compatible(p, *q)) return false;
    }
    return true;
}

bool transfer_effect_state(EffectGraphRuntime& fresh, EffectGraphRuntime& running) noexcept {
    if (!effect_runtimes_compatible(fresh, running)) return false;
    for (EffectNodeRuntime& p : fresh.nodes) {
        EffectNodeRuntime* q = partner_of(running, p);
        if (q == nullptr) continue;
        // The swap leaves the fresh processor in the running graph, so after a transfer that graph
        // no longer has its old sound state. The storage shapes stay in place, since the check
        // above found them equal.
        std::swap(p.processor, q->processor);
        exchange_lines(p.input_lines, q->input_lines);
        exchange_slots(p.slots, q->slots);
    }
    fresh.set_tempo(running.tempo_bpm());
    return true;
}

}  // namespace orrin::fx
