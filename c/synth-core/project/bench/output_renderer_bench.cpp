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

#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/output/engine.hpp"

namespace {

using namespace orrin::synth;

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 512;
constexpr double kBlockSeconds = 512.0 / 48000.0;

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
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const bool inserts = state.range(1) != 0;
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackSpec track;
        track.instrument = [](const orrin::dsp::SynthesisBudget*,
                              float rate) -> orrin::Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return instrument_factory::build(InstrumentSpec{SubtractiveConfig{}, 8}, rate);
        };
        spec.tracks.push_back(std::move(track));
    }
    Engine engine = Engine::build_unlimited(std::move(spec), kRate);
    const LowPassGraphs graphs;
    if (inserts) {
        EffectsSetup setup;
        for (std::size_t t = 0; t < tracks; ++t) {
            setup.buses.push_back({EffectBus::track(static_cast<std::uint8_t>(t)), "low-pass"});
        }
        auto installed = Engine::install_effects(std::move(engine), graphs, setup);
        if (!installed) {
            state.SkipWithError(installed.error().message().c_str());
            return;
        }
        engine = std::move(*installed);
    }
    for (std::size_t t = 0; t < tracks; ++t) {
        for (const std::uint8_t key : {48, 55, 64}) {
            engine.apply_command(command::Note{static_cast<std::uint8_t>(t), note_command::NoteOn{key, 0.0f, 0.8f}});
        }
    }
    auto [producer, consumer] = ScheduleChannel::create(0);
    auto live = std::make_shared<LiveInputQueue>(1024);
    OutputEngineRenderer renderer(std::move(engine), std::move(consumer), live, live_input_pass_limit(0), nullptr);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        const RenderOutcome outcome = renderer.render(left, right);
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OutputRenderer)->ArgsProduct({{1, 8, 32}, {0, 1}})->ArgNames({"tracks", "inserts"});

}  // namespace
