// The costliest frames of the analysing kinds (the resonance suppressor's
// peak search, the octave synth's pitch analysis) beside their ordinary
// frames; a 64-node graph mixing the heavy kinds and four 5000 ms echoes, in
// frames per second and as a multiple of real time at 48 and 384 kHz; and the
// plan, build and state-transfer time of the 64-node graph.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "octave/octave_ops.hpp"
#include "orrin/fx/graph/processing.hpp"
#include "orrin/fx/graph/runtime.hpp"
#include "resonance/resonance_ops.hpp"

namespace orrin::fx {
namespace {

using C = EffectKindCode;
using Clock = std::chrono::steady_clock;

std::vector<double> defaults(C code, float rate) {
    std::vector<double> out;
    const auto descriptors = effect_parameter_descriptors_at_rate(EffectKind::plain(code), rate);
    for (const EffectParameterDescriptor& d : *descriptors) {
        out.push_back(d.default_value);
    }
    return out;
}

float tone(std::size_t n, float rate) {
    const double t = static_cast<double>(n) / rate;
    return static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 1992.1875 * t) +
                              0.2 * std::sin(2.0 * std::numbers::pi * 110.0 * t));
}

// Splits the frames of a run into analysis frames and the rest; reports the mean of each and the largest analysis
// frame.
struct FrameTimes {
    double analysis_ns = 0.0;
    double analysis_largest_ns = 0.0;
    double other_ns = 0.0;
    std::size_t analyses = 0;
    std::size_t others = 0;

    void add(bool analysis, double ns) {
        if (analysis) {
            analysis_ns += ns;
            analysis_largest_ns = std::max(analysis_largest_ns, ns);
            ++analyses;
        } else {
            other_ns += ns;
            ++others;
        }
    }
    void report(benchmark::State& state) const {
        state.counters["analysis_frame_ns"] = analyses != 0 ? analysis_ns / static_cast<double>(analyses) : 0.0;
        state.counters["analysis_largest_ns"] = analysis_largest_ns;
        state.counters["other_frame_ns"] = others != 0 ? other_ns / static_cast<double>(others) : 0.0;
        state.counters["analyses"] = static_cast<double>(analyses);
    }
};

double since(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

// The frames on which the analyser finishes a transform and searches its peaks.
void BM_ResonancePeakSearchFrame(benchmark::State& state, float rate) {
    const std::vector<double> values = defaults(C::ResonanceSuppressor, rate);
    const auto shape =
        std::get<ResonanceShape>(*effect_storage_layout(EffectKind::plain(C::ResonanceSuppressor), rate));
    ResonanceSuppressor suppressor(shape, values);
    // A second analyser fed the same frames says which frame finishes an analysis.
    ResonanceAnalyzer probe(shape);
    FrameTimes times;
    std::size_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i, ++n) {
            const float x = tone(n, rate);
            const bool analysis = probe.push(x, x, suppressor.detection).has_value();
            const Clock::time_point t = Clock::now();
            benchmark::DoNotOptimize(resonance_suppressor_process(suppressor, {x, x}));
            times.add(analysis, since(t));
        }
    }
    times.report(state);
}
BENCHMARK_CAPTURE(BM_ResonancePeakSearchFrame, 48kHz, 48000.0f);
BENCHMARK_CAPTURE(BM_ResonancePeakSearchFrame, 384kHz, 384000.0f);

// The frames on which the pitch detector runs its analysis.
void BM_OctaveAnalysisFrame(benchmark::State& state, float rate) {
    const std::vector<double> values = defaults(C::OctaveSynth, rate);
    auto synth = std::make_unique<OctaveSynth>(rate);
    octave_synth_update(*synth, values);
    auto probe = std::make_unique<PitchDetector>(rate);
    FrameTimes times;
    std::size_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i, ++n) {
            const float x = tone(n, rate);
            const bool analysis = probe->push(x, x, synth->copies[9]).tag != PitchEstimate::Tag::NoAnalysis;
            const Clock::time_point t = Clock::now();
            benchmark::DoNotOptimize(octave_synth_process(*synth, {x, x}));
            times.add(analysis, since(t));
        }
    }
    times.report(state);
}
BENCHMARK_CAPTURE(BM_OctaveAnalysisFrame, 48kHz, 48000.0f);
BENCHMARK_CAPTURE(BM_OctaveAnalysisFrame, 384kHz, 384000.0f);

// The heavy kinds, in the order the mixed graph cycles through them.
constexpr C kHeavy[] = {
    C::RoomReverb,      C::AcousticRoom,  C::Reverb,     C::ResonanceSuppressor, C::OctaveSynth,  C::RotarySpeaker,
    C::TruePeakLimiter, C::HarmonicDrive, C::Saturation, C::MultibandCompressor, C::StereoDetune, C::DynamicEqualizer,
    C::StereoChorus,    C::StereoPhaser,  C::Compressor, C::Equalizer,
};

// input -> 63 nodes cycling through the heavy kinds, each fed by the node
// before and every fourth also by the input.
EffectDocument heavy_graph() {
    EffectDocument doc;
    doc.schema_version = 18;
    for (std::uint32_t id = 1; id < kMaxEffectNodes; ++id) {
        const C code = kHeavy[(id - 1) % std::size(kHeavy)];
        EffectNodeSpec node(
            id, code == C::Equalizer ? EffectKind::equalizer(EqualizerMode::Peak) : EffectKind::plain(code));
        node = std::move(node).with_input(id - 1, 0.7);
        if (id % 4 == 0) node = std::move(node).with_input(0, 0.3);
        doc.nodes.push_back(std::move(node));
    }
    doc.output = kMaxEffectNodes - 1;
    return doc;
}

// input -> four 5000 ms echoes in a row.
EffectDocument echo_graph() {
    EffectDocument doc;
    doc.schema_version = 18;
    for (std::uint32_t id = 1; id <= 4; ++id) {
        doc.nodes.push_back(EffectNodeSpec(id, EffectKind::echo(5000.0f)).with_input(id - 1, 1.0));
    }
    doc.output = 4;
    return doc;
}

// Frame by frame, or in runs of 256 frames (the engine's sub-block).
void whole_graph(benchmark::State& state, const EffectDocument& doc, float rate, bool runs) {
    auto plan = plan_effect_graph(doc, rate);
    if (!plan) {
        state.SkipWithError(plan.error().text().c_str());
        return;
    }
    EffectGraphRuntime runtime = build_effect_runtime(std::move(*plan));
    std::vector<StereoFrame> buffer(1024);
    std::size_t n = 0;
    for (auto _ : state) {
        if (runs) {
            for (StereoFrame& f : buffer) {
                const float x = tone(n++, rate);
                f = {x, -x};
            }
            for (std::size_t i = 0; i < buffer.size(); i += 256) {
                const std::span<StereoFrame> run = std::span(buffer).subspan(i, 256);
                process_effect_run(runtime, run, run);
            }
            benchmark::DoNotOptimize(buffer.data());
            continue;
        }
        for (int i = 0; i < 1024; ++i, ++n) {
            const float x = tone(n, rate);
            benchmark::DoNotOptimize(process_effect_block(runtime, x, -x));
        }
    }
    const double frames = static_cast<double>(state.iterations()) * 1024.0;
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // Seconds of audio per second of work.
    state.counters["realtime_x"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
    for (const bool runs : {false, true}) {
        const std::string how = runs ? "/runs_256" : "/frames";
        for (const float rate : {48000.0f, 384000.0f}) {
            const std::string khz = std::to_string(static_cast<int>(rate / 1000.0f)) + "kHz";
            benchmark::RegisterBenchmark(("BM_HeavyGraph/64_nodes/" + khz + how).c_str(), [rate,
                                                                                           runs](benchmark::State& s) {
                whole_graph(s, heavy_graph(), rate, runs);
            })->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("BM_EchoGraph/four_5000ms/384kHz" + how).c_str(), [runs](benchmark::State& s) {
            whole_graph(s, echo_graph(), 384000.0f, runs);
        })->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

// Planning, building and handing over the state of the 64-node graph at 384 kHz.
void BM_HeavyGraphPlan(benchmark::State& state) {
    const EffectDocument doc = heavy_graph();
    for (auto _ : state) benchmark::DoNotOptimize(plan_effect_graph(doc, 384000.0f));
}
BENCHMARK(BM_HeavyGraphPlan)->Unit(benchmark::kMicrosecond);

void BM_HeavyGraphBuild(benchmark::State& state) {
    const EffectDocument doc = heavy_graph();
    for (auto _ : state) {
        state.PauseTiming();
        auto plan = plan_effect_graph(doc, 384000.0f);
        state.ResumeTiming();
        benchmark::DoNotOptimize(build_effect_runtime(std::move(*plan)));
    }
}
BENCHMARK(BM_HeavyGraphBuild)->Unit(benchmark::kMicrosecond);

void BM_HeavyGraphTransfer(benchmark::State& state) {
    const EffectDocument doc = heavy_graph();
    auto running = build_effect_runtime(std::move(*plan_effect_graph(doc, 384000.0f)));
    auto fresh = build_effect_runtime(std::move(*plan_effect_graph(doc, 384000.0f)));
    for (int i = 0; i < 4096; ++i) process_effect_block(running, tone(static_cast<std::size_t>(i), 384000.0f), 0.0f);
    for (auto _ : state) {
        // Each hand-over swaps the two runtimes' state, so both stay full.
        benchmark::DoNotOptimize(transfer_effect_state(fresh, running));
    }
}
BENCHMARK(BM_HeavyGraphTransfer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::fx
