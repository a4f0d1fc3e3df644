// The engine tests' stand-in effects library, reached through graphs that
// are JSON strings holding its graph text, as saved scenes store them.
#pragma once

#include <string>
#include <string_view>

#include "fake_effects.hpp"

namespace orrin::synth::replay_test {

// Strips the quotes from each graph on its way in and forwards to the fake, whose results and
// errors come back unchanged.
class QuotedGraphs final : public EffectGraphs {
public:
    Status<EffectGraphError> validate_setup(const EffectsSetup& setup, std::size_t tracks) const override {
        return inner_.validate_setup(unquoted(setup), tracks);
    }
    EffectsSetupLatency measure_setup(const EffectsSetup& setup) const override {
        return inner_.measure_setup(unquoted(setup));
    }
    Result<std::unique_ptr<EffectGraphPlan>, EffectGraphError> plan_graph(std::string_view graph,
                                                                          float rate) const override {
        return inner_.plan_graph(unquoted(graph), rate);
    }
    Result<EffectGraphLayout, EffectGraphError> graph_layout(std::string_view graph) const override {
        return inner_.graph_layout(unquoted(graph));
    }
    // This call takes a node layout instead of graph text, so there is nothing to unquote.
    std::vector<EffectParameterRange> parameter_ranges(const EffectNodeLayout& node) const override {
        return inner_.parameter_ranges(node);
    }

private:
    // Cuts off the first and last characters without looking at them and leaves escapes as they
    // are, so the input must be a quoted string with no escapes inside. An empty view makes substr
    // throw.
    static std::string unquoted(std::string_view graph) { return std::string(graph.substr(1, graph.size() - 2)); }
    // Works on its own copy, so the caller's setup keeps its quotes. Unquoting the same setup
    // twice would cut real characters off the graphs.
    static EffectsSetup unquoted(EffectsSetup setup) {
        for (EffectBusSpec& bus : setup.buses) bus.graph = unquoted(bus.graph);
        return setup;
    }
    testing::FakeEffectGraphs inner_;
};

}  // namespace orrin::synth::replay_test
