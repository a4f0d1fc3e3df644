// The running half of the engine's effects interface: a runtime graph behind
// the engine's EffectRuntime.
#pragma once

#include "orrin/fx/graph/runtime.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"

namespace orrin::fx {

class GraphEffectRuntime final : public synth::EffectRuntime {
public:
    explicit GraphEffectRuntime(EffectGraphRuntime graph) noexcept : graph_(std::move(graph)) {}

    const EffectGraphRuntime& graph() const noexcept { return graph_; }
    EffectGraphRuntime& graph() noexcept { return graph_; }

    synth::StereoSample process(float left, float right) noexcept override;
    void process_run(std::span<float> left, std::span<float> right) noexcept override;
    // Ignores a tempo that is not positive and finite.
    void set_tempo(double bpm) noexcept override { graph_.set_tempo(bpm); }
    double tempo() const noexcept override { return graph_.tempo_bpm(); }
    bool at_rest() const noexcept override { return effect_graph_at_rest(graph_); }
    void reset() noexcept override { reset_effect_graph(graph_); }
    // True when a value was applied.
    bool set_parameter_target(std::uint32_t node, EffectParameter parameter, double value) noexcept override;
    std::optional<double> clamp_parameter(std::uint32_t node, EffectParameter parameter,
                                          double value) const noexcept override;
    // False for a runtime of another library.
    bool compatible_with(const synth::EffectRuntime& running) const noexcept override;
    // Does nothing unless compatible_with holds.
    void take_state(synth::EffectRuntime& running) noexcept override;
    bool matches(const synth::EffectGraphLayout& graph) const noexcept override;

private:
    EffectGraphRuntime graph_;
};

}  // namespace orrin::fx
