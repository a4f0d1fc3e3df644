// The engine tests' stand-in effects library over graphs written as effect
// documents, the form scene and project documents store: a document's
// "output" is its chain's latency, a node of kind "echo" makes it an echo,
// and schema version 9 validates but cannot be planned.
#pragma once

#include <string>
#include <string_view>

#include "fake_effects.hpp"

namespace orrin::synth::testing {

class JsonFakeEffectGraphs final : public EffectGraphs {
public:
    FakeEffectGraphs inner;

    static std::string fake_text(std::string_view json) {
        if (json.find(R"("schema_version":9)") != std::string_view::npos) return "cycle";
        const std::size_t at = json.find(R"("output":)");
        const std::string latency =
            at == std::string_view::npos
                ? "0"
                : std::string(json.substr(at + 9, json.find_first_not_of("0123456789", at + 9) - at - 9));
        const bool echo = json.find(R"("kind":"echo")") != std::string_view::npos;
        return (echo ? "echo " : "gain ") + latency;
    }
    static EffectsSetup translate(const EffectsSetup& setup) {
        EffectsSetup out = setup;
        for (EffectBusSpec& bus : out.buses) bus.graph = fake_text(bus.graph);
        return out;
    }

    Status<EffectGraphError> validate_setup(const EffectsSetup& setup, std::size_t tracks) const override {
        return inner.validate_setup(translate(setup), tracks);
    }
    EffectsSetupLatency measure_setup(const EffectsSetup& setup) const override {
        return inner.measure_setup(translate(setup));
    }
    Result<std::unique_ptr<EffectGraphPlan>, EffectGraphError> plan_graph(std::string_view graph,
                                                                          float rate) const override {
        return inner.plan_graph(fake_text(graph), rate);
    }
    Result<EffectGraphLayout, EffectGraphError> graph_layout(std::string_view graph) const override {
        return inner.graph_layout(fake_text(graph));
    }
    std::vector<EffectParameterRange> parameter_ranges(const EffectNodeLayout& node) const override {
        return inner.parameter_ranges(node);
    }
};

}  // namespace orrin::synth::testing
