// The planning half of the engine's effects interface over this library:
// setup checks and latencies, graph plans at a rate, routing layouts and
// parameter ranges, all from the graphs' JSON text.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "orrin/fx/graph/plan.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"

namespace orrin::fx {

using synth::EffectsSetup;

// A plan that owns the document it was made from, as the engine keeps a plan
// past the text it came from.
class OwnedEffectGraphPlan final : public synth::EffectGraphPlan {
public:
    static Result<std::unique_ptr<OwnedEffectGraphPlan>, EffectGraphError> make(EffectDocument document,
                                                                                float sample_rate);

    const fx::EffectGraphPlan& plan() const noexcept { return plan_; }
    dsp::StorageSize storage() const noexcept override { return plan_.total; }
    std::uint64_t history_bytes() const noexcept override { return plan_.buffer_bytes; }
    Result<std::unique_ptr<synth::EffectRuntime>, EffectGraphError> build() const override;

private:
    OwnedEffectGraphPlan(std::unique_ptr<const EffectDocument> document, fx::EffectGraphPlan plan) noexcept
        : document_(std::move(document)), plan_(std::move(plan)) {}
    std::unique_ptr<const EffectDocument> document_;  // declared first: the plan borrows it
    fx::EffectGraphPlan plan_;
};

class EffectGraphLibrary final : public synth::EffectGraphs {
public:
    Status<EffectGraphError> validate_setup(const EffectsSetup& setup, std::size_t tracks) const override;
    // Of a validated setup; a bus whose graph does not read counts 0.
    synth::EffectsSetupLatency measure_setup(const EffectsSetup& setup) const override;
    Result<std::unique_ptr<synth::EffectGraphPlan>, EffectGraphError> plan_graph(std::string_view graph,
                                                                                 float rate) const override;
    Result<synth::EffectGraphLayout, EffectGraphError> graph_layout(std::string_view graph) const override;
    // Empty for a kind byte outside the kind table.
    std::vector<synth::EffectParameterRange> parameter_ranges(const synth::EffectNodeLayout& node) const override;
};

}  // namespace orrin::fx
