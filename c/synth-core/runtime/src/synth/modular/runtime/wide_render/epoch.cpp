/*
 * Runs one sample of a voice's binary64 graph and returns its two output values narrowed to
 * binary32. A sample smooths the control lanes, finds the note's frequency, publishes what the
 * unit delays held, steps the nodes in execution order, and last stores new delay inputs and
 * advances time. The nodes share one value array and one input scratch, so this order decides
 * whether a read sees the current sample or the last. Two entry points select, at compile time,
 * whether timed history is kept as well.
 */
#include "orrin/synth/modular/runtime/wide_render/epoch.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "synth/modular/runtime/state/frame_steps.hpp"

namespace orrin::synth {
namespace {

// Reads the value stored by hold_input on the previous sample. A state of another type, or a wide
// value node that is not a delay, gives 0.
double held_output(const NodeState& state) noexcept {
    if (state.index() == NodeStateIndex::UnitDelay) return double(state.get<UnitDelayState>().held);
    if (state.index() == NodeStateIndex::WideValue) {
        if (const auto* delay = std::get_if<value_node::Delay>(&state.get<ValueNodeState>().value)) {
            return delay->held;
        }
    }
    return 0.0;
}

// Holds input 0 for the next sample: binary64 for a wide value delay, rounded
// to binary32 for a unit delay; not finite gives 0, else clamped to ±1e6.
void hold_input(NodeState& state, double input) noexcept {
    if (state.index() == NodeStateIndex::UnitDelay) {
        // The finite test comes after narrowing, so the two kinds of delay differ on huge inputs:
        // 1e39 becomes infinite in binary32 and is held as 0, while the wide branch clamps it to
        // 1e6.
        const float narrow = static_cast<float>(input);
        state.get<UnitDelayState>().held =
            std::isfinite(narrow) ? std::clamp(narrow, -1'000'000.0f, 1'000'000.0f) : 0.0f;
    } else if (state.index() == NodeStateIndex::WideValue) {
        if (auto* delay = std::get_if<value_node::Delay>(&state.get<ValueNodeState>().value)) {
            delay->held = std::isfinite(input) ? std::clamp(input, -1'000'000.0, 1'000'000.0) : 0.0;
        }
    }
}

void write_taps(WideTransport& history, const compile::NodeTransport& timing, std::span<const double> values,
                std::uint64_t output_base) noexcept {
    for (const compile::LineSlot& line : timing.lines) {
        const std::uint64_t source = output_base + line.slot;
        // Writes go to the current position, so a read with lag 0 later in this sample sees the
        // value and a read with lag 1 sees it on the next.
        const std::uint64_t index = line.offset + history.position;
        check(source < values.size() && index < history.history.size(), "index out of bounds");
        history.history[index] = values[source];
    }
}

// One sample of the voice's binary64 graph. It runs for every voice each
// sample, so its loops read the orders, values and bindings through
// pointers: under the sanitizers an iterator, view, array or lambda whose
// member is called is kept in memory, and one made inside a loop is poisoned
// and unpoisoned at every node.
template <bool Transport>
WideEpochResult epoch(ModularVoice& v, NodeWorkTally& work, bool checked) noexcept {
    const compile::CompiledPatch& program = *v.program;
    const GraphBindings& bindings = *v.bindings;

    // The lanes in their order: each call smooths its lane a step.
    const double lane0 = v.performance.smooth_lanes(0);
    const double lane1 = v.performance.smooth_lanes(1);
    const double lane2 = v.performance.smooth_lanes(2);
    const double lane3 = v.performance.smooth_lanes(3);
    double z = 0.0;
    if (v.pitch_offset_active) {
        z = advance_pitch_offset(v);
        // Once the offset, its setting and the tuning are all neutral, the flag drops and later
        // samples skip this work with z left at 0.
        if (z == 0.0 && v.pitch_offset_setting == 0.0 && v.standard_tuning) v.pitch_offset_active = false;
    }
    check(v.wide.has_value(), "construction bound wide graph");
    WideGraphState& wide = *v.wide;
    WideTransport* history = nullptr;
    if constexpr (Transport) {
        check(wide.transport.has_value(), "wide transport");
        check(program.transport.has_value(), "compiled wide timing");
        history = &*wide.transport;
    }
    // Lane 0 and the offset z both feed the pitch, so smoothing and advance_pitch_offset must have
    // run by now.
    const double frequency = wide.pitch.frequency(lane0, z);
    const WideNoteContext note{
        &v.transport, frequency, wide.pitch.note, v.gate ? 1.0 : 0.0, double(v.velocity), lane1, lane2, lane0, lane3};
    if constexpr (Transport) {
        // The gate enters its line before any input is gathered, so even a gather in this sample
        // can read the current gate from the history.
        if (v.wide_gate_line) {
            const std::uint64_t index = *v.wide_gate_line + history->position;
            check(index < history->history.size(), "index out of bounds");
            history->history[index] = note.gate;
        }
    }

    double* const values = wide.values.data();
    const std::size_t value_count = wide.values.size();
    const std::span<double> value_view(values, value_count);
    const std::span<const double> value_reads(values, value_count);
    const std::span<float> narrow_inputs(wide.narrow_inputs);
    const std::span<float> narrow_outputs(wide.narrow_outputs);
    double* const gathered = wide.inputs.data();
    const std::size_t gather_room = wide.inputs.size();
    const std::uint64_t* const delays = program.unit_delay_order.data();
    const std::size_t delay_count = program.unit_delay_order.size();
    const std::uint64_t* const order = program.execution_order.data();
    const std::size_t order_count = program.execution_order.size();
    // The smallest of the three sizes lets one check per node cover the node, its plan and its
    // bindings.
    const std::size_t node_count = std::min({v.nodes.size(), program.nodes.size(), bindings.size()});

    // Delay outputs are published before any node runs, which lets a feedback loop be evaluated in
    // a fixed order: an input of 0.5 held at sample 10 appears as the output at sample 11.
    for (std::size_t k = 0; k < delay_count; ++k) {
        const std::uint64_t n = delays[k];
        check(n < v.nodes.size() && n < program.nodes.size(), "index out of bounds");
        const compile::PlannedNode& planned = program.nodes[n].planned;
        check(planned.output_base < value_count, "index out of bounds");
        values[planned.output_base] = held_output(v.nodes[n].state);
        if constexpr (Transport) write_taps(*history, program.transport->nodes[n], value_view, planned.output_base);
    }

    const bool exact = program.document.mapping_precision == PrecisionLaw::Binary64;
    // Node n's first `count` inputs gathered into the graph's input scratch.
    const auto gather = [&](std::size_t n, std::size_t count) {
        // Each call overwrites the same scratch, so its result must be used before the next
        // gather.
        check(count <= gather_room, "index out of bounds");
        const InputBinding* const inputs = bindings[n].data();
        if constexpr (Transport) {
            wide_gather_inputs_transport(std::span(inputs, count), value_reads, note, exact, std::span(gathered, count),
                                         wide.transport, program.transport->nodes[n].inputs, v.wide_gate_line);
        } else {
            wide_gather_inputs(inputs, count, values, value_count, note, exact, gathered);
        }
    };

    for (std::size_t k = 0; k < order_count; ++k) {
        const std::uint64_t n = order[k];
        check(n < node_count, "index out of bounds");
        NodeRuntime& node = v.nodes[n];
        const compile::PlannedNode& planned = program.nodes[n].planned;
        const std::size_t input_count = bindings[n].size();
        gather(n, input_count);
        // The update stands left of the || on purpose: it must run on every sample, and testing
        // node.modulation first would skip it for modulated nodes. A node with modulation then
        // counts as changed whatever the update returns.
        const bool changed =
            (node.controls.wide_values() != nullptr
                 ? control_recurrence::update_wide(node.controls, node.modulation.get(), planned.modulation,
                                                   value_reads)
                 : control_recurrence::update(node.controls, node.modulation.get(), planned.modulation, value_reads)) ||
            node.modulation != nullptr;
        // The node writes straight into its own range of the shared values, so the whole range is
        // checked before the subspan is taken.
        check(std::size_t{planned.output_base} + planned.output_count <= value_count, "index out of bounds");
        auto stepped = node_runtime::wide_step(node, std::span<const double>(gathered, input_count), changed, note,
                                               v.node_rate, planned.clock_patched,
                                               value_view.subspan(planned.output_base, planned.output_count),
                                               narrow_inputs, narrow_outputs, work, checked);
        // A fault ends the sample at once with the planned id of the node. The delays are not
        // refilled, and neither the history position nor the transport moves on.
        if (!stepped) return std::unexpected(WideEpochFault(stepped.error(), planned.id));
        // Taps are stored right after the step, so nodes later in the order can read these outputs
        // through the history within the same sample.
        if constexpr (Transport) write_taps(*history, program.transport->nodes[n], value_view, planned.output_base);
    }

    // Delay inputs are taken only after every node has run, so they see this sample's results.
    // hold_input changes the held state and not the value array, so a delay fed by another delay
    // reads the output published at the start, and a chain of two delays takes two samples.
    for (std::size_t k = 0; k < delay_count; ++k) {
        const std::uint64_t n = delays[k];
        const std::size_t count = bindings[n].size();
        double input = 0.0;
        // A delay with no inputs holds 0 for the next sample.
        if (count != 0) {
            gather(n, count);
            input = gathered[0];
        }
        hold_input(v.nodes[n].state, input);
    }
    // The position moves last, since every read and write of this sample counts from it. With mask
    // 7 it goes from 7 back to 0.
    if constexpr (Transport) history->position = (history->position + 1) & history->mask;
    advance_transport(v);

    const std::size_t first = program.nodes[program.output].planned.output_base;
    // The output node must own two adjacent slots; they become the two elements of the result.
    check(first + 1 < value_count, "index out of bounds");
    return std::array<float, 2>{static_cast<float>(values[first]), static_cast<float>(values[first + 1])};
}

}  // namespace

WideEpochResult wide_epoch(ModularVoice& voice, NodeWorkTally& work, bool checked) noexcept {
    return epoch<false>(voice, work, checked);
}

// Needs a voice whose wide state and program both have a transport; the epoch checks this before
// it uses the history.
WideEpochResult wide_epoch_with_transport(ModularVoice& voice, NodeWorkTally& work, bool checked) noexcept {
    return epoch<true>(voice, work, checked);
}

std::string WideEpochFault::message() const { return "node " + std::to_string(node_.value) + ": " + error_.message(); }

}  // namespace orrin::synth
