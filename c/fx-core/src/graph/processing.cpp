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

}  // namespace

NodeValues apply_node_controls(EffectNodeRuntime& node) noexcept {
    NodeValues values{};
    if (auto* studio = std::get_if<StudioProcessor>(&node.processor)) {
        update_studio_controls(*studio, node.slots);
        return values;
    }
    const std::size_t count = std::min(node.slots.size(), kMaxInlineControls);
    for (std::size_t i = 0; i < count; ++i) values[i] = parameter_ramp_step(node.slots[i].ramp);
    std::visit(
        [&]<class P>(P& p) {
            if constexpr (!std::is_same_v<P, StudioProcessor>) p.refresh(values);
        },
        node.processor);
    return values;
}

StereoFrame process_effect_block(EffectGraphRuntime& runtime, float left, float right) noexcept {
    const double tempo = runtime.tempo_bpm();
    for (const std::uint64_t p : runtime.order) {
        EffectNodeRuntime& node = runtime.nodes[p];
        const WideFrame in = std::holds_alternative<InputProcessor>(node.processor)
                                 ? WideFrame{scrub(left), scrub(right)}
                                 : node_input(runtime, p, node);
        const NodeValues values = apply_node_controls(node);
        const WideFrame out = std::visit(
            [&]<class P>(P& processor) -> WideFrame {
                if constexpr (std::is_same_v<P, StudioProcessor>) {
                    const StereoFrame f = process_studio_processor(processor, static_cast<float>(in.left),
                                                                   static_cast<float>(in.right), tempo);
                    return {f.left, f.right};
                } else {
                    return processor.process(in, values);
                }
            },
            node.processor);
        runtime.frames[p] = scrubbed(out);
    }
    return runtime.frames[runtime.output_index];
}

}  // namespace orrin::fx
