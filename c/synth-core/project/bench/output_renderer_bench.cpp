// One 512-frame device block at 48 kHz through the live output's renderer,
// with 1, 8 and 32 tracks each holding a three-key chord on a subtractive
// instrument, without and with an insert chain on every track (a stand-in
// effects library whose graphs are a one-pole low-pass per channel). The
// "realtime" counter is the block's time as a fraction of its 10,667 µs
// real-time length (the library prints it with an "s" suffix).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine_block.hpp"
#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"

namespace {

using namespace orrin::synth;

class LowPass final : public EffectRuntime {
public:
    StereoSample process(float left, float right) noexcept override {
        left_ += 0.2f * (left - left_);
        right_ += 0.2f * (right - right_);
        return {left_, right_};
    }
    void set_tempo(double bpm) noexcept override { tempo_ = bpm; }
    double tempo() const noexcept override { return tempo_; }
    bool at_rest() const noexcept override { return left_ == 0.0f && right_ == 0.0f; }
    void reset() noexcept override { left_ = right_ = 0.0f; }
    bool set_parameter_target(std::uint32_t, EffectParameter, double) noexcept override { return false; }
    std::optional<double> clamp_parameter(std::uint32_t, EffectParameter, double) const noexcept override {
        return std::nullopt;
    }
    bool compatible_with(const EffectRuntime&) const noexcept override { return false; }
    void take_state(EffectRuntime&) noexcept override {}
    bool matches(const EffectGraphLayout&) const noexcept override { return false; }

private:
    float left_ = 0.0f;
    float right_ = 0.0f;
    double tempo_ = 120.0;
};

class LowPassPlan final : public EffectGraphPlan {
public:
    orrin::dsp::StorageSize storage() const noexcept override { return {64, 2}; }
    std::uint64_t history_bytes() const noexcept override { return 0; }
    orrin::Result<std::unique_ptr<EffectRuntime>, EffectGraphError> build() const override {
        return std::make_unique<LowPass>();
    }
};

class LowPassGraphs final : public EffectGraphs {
public:
    orrin::Status<EffectGraphError> validate_setup(const EffectsSetup& setup, std::size_t tracks) const override {
        return check_effect_buses(setup, tracks);
    }
    EffectsSetupLatency measure_setup(const EffectsSetup&) const override { return {}; }
    orrin::Result<std::unique_ptr<EffectGraphPlan>, EffectGraphError> plan_graph(std::string_view,
                                                                                 float) const override {
        return std::make_unique<LowPassPlan>();
    }
    orrin::Result<EffectGraphLayout, EffectGraphError> graph_layout(std::string_view) const override {
        return EffectGraphLayout{1, 0, {{0, 0, 0, {}}}};
    }
    std::vector<EffectParameterRange> parameter_ranges(const EffectNodeLayout&) const override { return {}; }
};

void BM_OutputRenderer(benchmark::State& state) {
    const LowPassGraphs graphs;
    bench::render_engine_block(state, graphs, "low-pass");
}
BENCHMARK(BM_OutputRenderer)->ArgsProduct({{1, 8, 32}, {0, 1}})->ArgNames({"tracks", "inserts"});

}  // namespace
