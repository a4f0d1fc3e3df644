// One 512-frame device block at 48 kHz through the live output's renderer,
// with range(0) tracks each holding a three-key chord on the default
// subtractive instrument (two saws through its filter), and, when range(1) is not 0, the graph `graph` of `graphs` as
// an insert chain on every track. The "realtime" counter is the block's time as a fraction of its 10,667 µs real-time
// length (the library prints it with an "s" suffix). Shared by the renderer benchmarks with stand-in and real chains.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/instruments/models/subtractive.hpp"
#include "orrin/synth/output/engine.hpp"

namespace orrin::synth::bench {

inline void render_engine_block(benchmark::State& state, const EffectGraphs& graphs, std::string_view graph) {
    constexpr float kRate = 48000.0f;
    constexpr std::size_t kBlock = 512;
    constexpr double kBlockSeconds = 512.0 / 48000.0;
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const bool inserts = state.range(1) != 0;
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackSpec track;
        track.instrument = [](const orrin::dsp::SynthesisBudget*,
                              float rate) -> orrin::Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return instrument_factory::build(InstrumentSpec{default_subtractive_config(), 8}, rate);
        };
        spec.tracks.push_back(std::move(track));
    }
    Engine engine = Engine::build_unlimited(std::move(spec), kRate);
    if (inserts) {
        EffectsSetup setup;
        for (std::size_t t = 0; t < tracks; ++t) {
            setup.buses.push_back({EffectBus::track(static_cast<std::uint8_t>(t)), std::string(graph)});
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
    // The last block's peak: a silent chord would let every effect's
    // silence shortcuts stand in for its work.
    float peak = 0.0f;
    for (const float v : left) peak = std::max(peak, std::abs(v));
    if (peak == 0.0f) state.SkipWithError("the chord is silent");
    state.counters["peak"] = peak;
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace orrin::synth::bench
