#include "orrin/fx/graph/processing.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace orrin::fx {
namespace {

constexpr double kSignalBound = 1'000'000.0;

// A finite value within the bound; anything else is silence.
double scrub(double x) noexcept { return std::isfinite(x) ? std::clamp(x, -kSignalBound, kSignalBound) : 0.0; }

StereoFrame scrubbed(WideFrame frame) noexcept {
    return {static_cast<float>(scrub(frame.left)), static_cast<float>(scrub(frame.right))};
}

// The node's input: the sum of its sources through their lines and gains.
WideFrame node_input(const EffectGraphRuntime& runtime, std::size_t index, EffectNodeRuntime& node) noexcept {
    const std::vector<ResolvedInput>& inputs = runtime.inputs[index];
    const bool lined = !node.input_lines.empty();
    WideFrame sum;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        StereoFrame frame = runtime.frames[inputs[k].source];
        if (lined && !node.input_lines[k].buffer.empty()) frame = node.input_lines[k].exchange(frame);
        sum.left += static_cast<double>(frame.left) * inputs[k].gain;
        sum.right += static_cast<double>(frame.right) * inputs[k].gain;
    }
    const StereoFrame clean = scrubbed(sum);
    return {clean.left, clean.right};
}

// Advances the first 16 slots (a resting slot keeps its value without a
// step) and refreshes an inline processor from them.
template <class P>
void refresh_inline(P& processor, std::vector<ControlSlot>& slots, NodeValues& values) noexcept {
    const std::size_t count = std::min(slots.size(), kMaxInlineControls);
    for (std::size_t i = 0; i < count; ++i) {
        ParameterRamp& ramp = slots[i].ramp;
        values[i] = ramp.value == ramp.target ? ramp.value : parameter_ramp_step(ramp);
    }
    processor.refresh(values);
}

// The node's control step: a studio processor advances all its slots itself.
template <class P>
void advance_controls(P& processor, std::vector<ControlSlot>& slots, NodeValues& values) noexcept {
    if constexpr (std::is_same_v<P, StudioProcessor>) {
        update_studio_controls(processor, slots);
    } else {
        refresh_inline(processor, slots, values);
    }
}

}  // namespace

NodeValues apply_node_controls(EffectNodeRuntime& node) noexcept {
    NodeValues values{};
    std::visit([&]<class P>(P& p) { advance_controls(p, node.slots, values); }, node.processor);
    return values;
}

StereoFrame process_effect_block(EffectGraphRuntime& runtime, float left, float right) noexcept {
    const double tempo = runtime.tempo_bpm();
    for (const std::uint64_t p : runtime.order) {
        EffectNodeRuntime& node = runtime.nodes[p];
        // Inputs first (their lines advance), then controls, then the processor.
        const WideFrame out = std::visit(
            [&]<class P>(P& processor) -> WideFrame {
                if constexpr (std::is_same_v<P, InputProcessor>) {
                    return {scrub(left), scrub(right)};
                } else {
                    const WideFrame in = node_input(runtime, p, node);
                    NodeValues values{};
                    advance_controls(processor, node.slots, values);
                    if constexpr (std::is_same_v<P, StudioProcessor>) {
                        const StereoFrame f = process_studio_processor(processor, static_cast<float>(in.left),
                                                                       static_cast<float>(in.right), tempo);
                        return {f.left, f.right};
                    } else {
                        return processor.process(in, values);
                    }
                }
            },
            node.processor);
        runtime.frames[p] = scrubbed(out);
    }
    return runtime.frames[runtime.output_index];
}

}  // namespace orrin::fx
