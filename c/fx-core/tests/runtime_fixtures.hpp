// Runtime graphs the runtime tests build on.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/processing.hpp"
#include "orrin/fx/graph/runtime.hpp"

namespace orrin::fx::testing {

// The document planned at `rate` and built.
inline EffectGraphRuntime built(const EffectDocument& document, float rate = 48000.0f) {
    auto plan = plan_effect_graph(document, rate);
    EXPECT_TRUE(plan) << plan.error().text();
    return build_effect_runtime(std::move(*plan));
}

// Input 0 feeding gain 1 (the output) at `level`, then `pan`.
inline EffectDocument gain_document(double level = 1.0, double pan = 0.0) {
    return single(plain_node(1, C::Gain).with_parameter(P::Level, level).with_parameter(P::Pan, pan));
}

// Gives node `index` a compensation line of `frames` in front of its first input.
inline void add_line(EffectGraphRuntime& runtime, std::size_t index, std::size_t frames) {
    EffectNodeRuntime& node = runtime.nodes[index];
    node.input_lines.resize(runtime.inputs[index].size());
    node.input_lines[0].buffer.resize(frames);
    node.input_lines[0].source_id = runtime.nodes[runtime.inputs[index][0].source].id;
}

// Every double of a wet filter's state, as bits.
inline std::vector<std::uint64_t> filter_state_bits(const RampedFilter& f) {
    std::vector<std::uint64_t> bits;
    for (const RampedOnePole* p : {&f.ramps.high_pass, &f.ramps.low_pass}) {
        for (const double v :
             {p->left, p->right, p->coefficient.value, p->coefficient.target, p->enable.value, p->enable.target}) {
            bits.push_back(std::bit_cast<std::uint64_t>(v));
        }
    }
    bits.push_back(std::bit_cast<std::uint64_t>(f.width.value));
    bits.push_back(f.started ? 1 : 0);
    return bits;
}

}  // namespace orrin::fx::testing
