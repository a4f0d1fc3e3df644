// The runtime graph per stereo frame: every kind with a processor alone
// behind the input at 48 and 384 kHz at its default controls (mean and the
// largest single frame, as shares of the real-time budget of one frame); a
// 64-node gain and mixer chain beside the same arithmetic in a bare loop; and
// a graph whose slots all glide beside the same graph at rest controls. Each
// graph also renders in runs of 256 frames (the engine's sub-block) beside its
// frame-by-frame form. Later kinds join the per-kind table by gaining a processor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orrin/fx/graph/processing.hpp"
#include "orrin/fx/graph/runtime.hpp"
#include "spatial/modulated_kinds.hpp"

namespace orrin::fx {
namespace {

using C = EffectKindCode;
using P = EffectParameter;

constexpr std::size_t kBlock = 4096;

EffectGraphRuntime build(const EffectDocument& document, float rate) {
    auto plan = plan_effect_graph(document, rate);
    if (!plan) return {};
    return build_effect_runtime(std::move(*plan));
}

// A test signal: a 440 Hz sine on the left, a slower one on the right.
std::vector<StereoFrame> signal(float rate) {
    std::vector<StereoFrame> frames(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        const double t = static_cast<double>(i) / rate;
        frames[i] = {static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t)),
                     static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 97.0 * t))};
    }
    return frames;
}

using Clock = std::chrono::steady_clock;

// The mean and the largest single frame, in ns and as shares of one frame's time at `rate`.
void report_budget(benchmark::State& state, double rate, double mean_ns, double largest_ns) {
    const double budget_ns = 1e9 / rate;
    state.counters["mean_ns"] = mean_ns;
    state.counters["mean_share"] = mean_ns / budget_ns;
    state.counters["largest_ns"] = largest_ns;
    state.counters["largest_share"] = largest_ns / budget_ns;
}

// The block through the graph in runs of 256 frames (the engine's sub-block).
void render_runs(EffectGraphRuntime& runtime, const std::vector<StereoFrame>& in, std::vector<StereoFrame>& out) {
    for (std::size_t i = 0; i < in.size(); i += 256) {
        const std::size_t n = std::min<std::size_t>(256, in.size() - i);
        process_effect_run(runtime, std::span(in).subspan(i, n), std::span(out).subspan(i, n));
    }
    benchmark::DoNotOptimize(out.data());
}

// Input 0 feeding one node of `kind`, the output.
EffectDocument behind_input(const EffectKind& kind) {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(EffectNodeSpec(1, kind).with_input(0, 1.0));
    doc.output = 1;
    return doc;
}

// One node of `kind` behind the input, in runs: the mean per frame.
void per_kind_runs(benchmark::State& state, EffectKind kind, float rate) {
    EffectGraphRuntime runtime = build(behind_input(kind), rate);
    const std::vector<StereoFrame> in = signal(rate);
    std::vector<StereoFrame> out(in.size());
    for (auto _ : state) render_runs(runtime, in, out);
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One node of `kind` behind the input.
void per_kind(benchmark::State& state, EffectKind kind, float rate) {
    EffectGraphRuntime runtime = build(behind_input(kind), rate);
    if (runtime.nodes.empty()) {
        state.SkipWithError("the kind has no processor");
        return;
    }
    const std::vector<StereoFrame> in = signal(rate);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (const StereoFrame f : in) benchmark::DoNotOptimize(process_effect_block(runtime, f.left, f.right));
    }
    const std::chrono::duration<double, std::nano> total = Clock::now() - start;
    const double mean = total.count() / (static_cast<double>(state.iterations()) * kBlock);
    // Each frame of the block timed alone over several passes: its least time
    // drops what the system adds, and the largest of those is the costliest frame.
    std::vector<double> least(kBlock, 1e300);
    for (int pass = 0; pass < 8; ++pass) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            const Clock::time_point t = Clock::now();
            benchmark::DoNotOptimize(process_effect_block(runtime, in[i].left, in[i].right));
            const std::chrono::duration<double, std::nano> took = Clock::now() - t;
            least[i] = std::min(least[i], took.count());
        }
    }
    report_budget(state, rate, mean, *std::max_element(least.begin(), least.end()));
}

// input -> 63 nodes alternating gain and mixer, each fed by the one before.
EffectDocument gain_chain(double level) {
    EffectDocument doc;
    doc.schema_version = 18;
    for (std::uint32_t id = 1; id < kMaxEffectNodes; ++id) {
        const C code = id % 2 != 0 ? C::Gain : C::Mixer;
        doc.nodes.push_back(
            EffectNodeSpec(id, EffectKind::plain(code)).with_parameter(P::Level, level).with_input(id - 1, 1.0));
    }
    doc.output = kMaxEffectNodes - 1;
    return doc;
}

// Frame by frame, or in runs of 256 frames.
void gain_chain_graph(benchmark::State& state, bool runs) {
    EffectGraphRuntime runtime = build(gain_chain(1.0), 48000.0f);
    const std::vector<StereoFrame> in = signal(48000.0f);
    std::vector<StereoFrame> out(in.size());
    for (auto _ : state) {
        if (runs) {
            render_runs(runtime, in, out);
            continue;
        }
        for (const StereoFrame f : in) benchmark::DoNotOptimize(process_effect_block(runtime, f.left, f.right));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * (kMaxEffectNodes - 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(gain_chain_graph, frames, false);
BENCHMARK_CAPTURE(gain_chain_graph, runs_256, true);

// The chain's arithmetic alone: 63 scalings of a stereo frame with the same scrubbing.
void BM_GainChainBareLoop(benchmark::State& state) {
    const std::vector<StereoFrame> in = signal(48000.0f);
    std::vector<double> levels(kMaxEffectNodes - 1, 1.0);
    benchmark::DoNotOptimize(levels.data());
    const auto scrub = [](double x) { return std::isfinite(x) ? std::clamp(x, -1e6, 1e6) : 0.0; };
    for (auto _ : state) {
        for (const StereoFrame f : in) {
            float left = f.left;
            float right = f.right;
            for (const double level : levels) {
                left = static_cast<float>(scrub(static_cast<double>(left) * level));
                right = static_cast<float>(scrub(static_cast<double>(right) * level));
            }
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * (kMaxEffectNodes - 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GainChainBareLoop);

// Every slot of the chain gliding (targets swapped each block) or resting,
// frame by frame or in runs of 256 frames.
void slots(benchmark::State& state, bool gliding, bool runs) {
    EffectDocument doc = gain_chain(1.0);
    for (std::uint32_t id = 1; id < kMaxEffectNodes; id += 8) {
        doc.nodes[id].kind = EffectKind::equalizer(EqualizerMode::Peak);
        doc.nodes[id].parameters = {{P::Frequency, 2000.0}, {P::GainDb, 3.0}};
    }
    EffectGraphRuntime runtime = build(doc, 48000.0f);
    const std::vector<StereoFrame> in = signal(48000.0f);
    std::vector<StereoFrame> out(in.size());
    bool up = false;
    for (auto _ : state) {
        if (gliding) {
            up = !up;
            for (EffectNodeRuntime& node : runtime.nodes) {
                for (ControlSlot& slot : node.slots) {
                    slot.ramp.target = up ? slot.descriptor.maximum * 0.25 : slot.descriptor.minimum;
                }
            }
        }
        if (runs) {
            render_runs(runtime, in, out);
            continue;
        }
        for (const StereoFrame f : in) benchmark::DoNotOptimize(process_effect_block(runtime, f.left, f.right));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(slots, gliding, true, false);
BENCHMARK_CAPTURE(slots, steady, false, false);
BENCHMARK_CAPTURE(slots, gliding_runs_256, true, true);
BENCHMARK_CAPTURE(slots, steady_runs_256, false, true);

// The equalizer node beside its section called directly on the same frames.
// Frame by frame, or in runs of 256 frames.
void equalizer_node(benchmark::State& state, bool runs) {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::equalizer(EqualizerMode::Peak))
                            .with_parameter(P::Frequency, 2000.0)
                            .with_parameter(P::GainDb, 6.0)
                            .with_input(0, 1.0));
    doc.output = 1;
    EffectGraphRuntime runtime = build(doc, 48000.0f);
    const std::vector<StereoFrame> in = signal(48000.0f);
    std::vector<StereoFrame> out(in.size());
    for (auto _ : state) {
        if (runs) {
            render_runs(runtime, in, out);
            continue;
        }
        for (const StereoFrame f : in) benchmark::DoNotOptimize(process_effect_block(runtime, f.left, f.right));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(equalizer_node, frames, false);
BENCHMARK_CAPTURE(equalizer_node, runs_256, true);

void BM_EqualizerSectionDirect(benchmark::State& state) {
    filter::BiquadSection section({2000.0, 6.0, 0.707, EqualizerMode::Peak}, 48000.0f);
    const std::vector<StereoFrame> in = signal(48000.0f);
    for (auto _ : state) {
        for (const StereoFrame f : in) {
            double left = f.left;
            double right = f.right;
            section.process(left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EqualizerSectionDirect);

// Silent frames after one second of loud input, measured once `range(0)`
// seconds of the tail have passed: flushed states keep the cost flat.
void silent_tail(benchmark::State& state, EffectKind kind) {
    constexpr float kRate = 48000.0f;
    EffectDocument doc;
    doc.schema_version = 18;
    EffectNodeSpec node(1, kind);
    if (kind.code() == C::Echo)
        node = std::move(node).with_parameter(P::Feedback, 0.9).with_parameter(P::DelayMs, 120.0);
    if (kind.code() == C::Reverb) node = std::move(node).with_parameter(P::Decay, 0.95);
    doc.nodes.push_back(std::move(node).with_input(0, 1.0));
    doc.output = 1;
    EffectGraphRuntime runtime = build(doc, kRate);
    const std::vector<StereoFrame> in = signal(kRate);
    for (int pass = 0; pass < 12; ++pass) {
        for (const StereoFrame f : in) process_effect_block(runtime, 1.6f * f.left, 1.6f * f.right);
    }
    for (std::int64_t n = 0; n < state.range(0) * static_cast<std::int64_t>(kRate); ++n) {
        process_effect_block(runtime, 0.0f, 0.0f);
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(process_effect_block(runtime, 0.0f, 0.0f));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["at_rest"] = effect_graph_at_rest(runtime) ? 1.0 : 0.0;
}
BENCHMARK_CAPTURE(silent_tail, echo, EffectKind::echo(1000.0f))->Arg(0)->Arg(5)->Arg(60);
BENCHMARK_CAPTURE(silent_tail, plate, EffectKind::plain(C::Reverb))->Arg(0)->Arg(5)->Arg(60);

// One benchmark per kind and rate.
const bool kRegistered = [] {
    for (std::uint8_t byte = 1; byte < kEffectKindCount; ++byte) {
        const auto code = static_cast<C>(byte);
        EffectKind kind = EffectKind::from_bits(code, code == C::Phaser ? 6 : 0);
        if (code == C::Echo) kind = EffectKind::echo(1000.0f);
        for (const float rate : {48000.0f, 384000.0f}) {
            const std::string name = "BM_Kind/" + std::string(effect_kind_record(code).name()) + "/" +
                                     std::to_string(static_cast<int>(rate / 1000.0f)) + "kHz";
            benchmark::RegisterBenchmark(name.c_str(), per_kind, kind, rate);
            benchmark::RegisterBenchmark((name + "/runs_256").c_str(), per_kind_runs, kind, rate);
        }
    }
    return true;
}();

// The kind's control defaults at `rate`, in slot order.
std::vector<double> default_values(const EffectKind& kind, float rate) {
    const auto descriptors = effect_parameter_descriptors_at_rate(kind, rate);
    std::vector<double> values;
    for (const EffectParameterDescriptor& d : *descriptors) values.push_back(d.default_value);
    return values;
}

// The stereo detune's costliest frame, the one whose head has run its range
// and searches for its splice, beside its ordinary frame.
void detune_frame(benchmark::State& state, float rate, bool splice) {
    const EffectKind kind = EffectKind::plain(C::StereoDetune);
    const std::vector<double> values = default_values(kind, rate);
    using Ops = detail::StudioOps<StudioKind::StereoDetune>;
    const std::unique_ptr<StereoDetuneState> detune(Ops::construct(*effect_storage_layout(kind, rate), values));
    const std::vector<StereoFrame> in = signal(rate);
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate * 0.15f); ++i) {
        stereo_detune_process(*detune, in[i % in.size()]);
    }
    DetuneVoice& a = detune->voices[0];
    const double limit = std::min(0.58 * a.base_delay, 0.013 * rate);
    std::size_t i = 0;
    for (auto _ : state) {
        if (splice) {
            a.splicing = false;
            a.offset = limit;
        }
        benchmark::DoNotOptimize(stereo_detune_process(*detune, in[i++ % in.size()]));
    }
    state.counters["frame_ns"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(detune_frame, splice_48kHz, 48000.0f, true);
BENCHMARK_CAPTURE(detune_frame, plain_48kHz, 48000.0f, false);
BENCHMARK_CAPTURE(detune_frame, splice_384kHz, 384000.0f, true);
BENCHMARK_CAPTURE(detune_frame, plain_384kHz, 384000.0f, false);

// The stereo phaser's frame with its 24 tangents refreshed and without.
void phaser_frame(benchmark::State& state, float rate, bool refresh) {
    const std::vector<double> values = default_values(EffectKind::plain(C::StereoPhaser), rate);
    const std::unique_ptr<StereoPhaser> phaser(stereo_phaser_new(rate, values));
    const std::vector<StereoFrame> in = signal(rate);
    std::size_t i = 0;
    for (auto _ : state) {
        phaser->countdown = refresh ? 0 : 2;
        benchmark::DoNotOptimize(stereo_phaser_process(*phaser, in[i++ % in.size()], 120.0));
    }
    state.counters["frame_ns"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(phaser_frame, tangents_48kHz, 48000.0f, true);
BENCHMARK_CAPTURE(phaser_frame, ramped_48kHz, 48000.0f, false);
BENCHMARK_CAPTURE(phaser_frame, tangents_384kHz, 384000.0f, true);
BENCHMARK_CAPTURE(phaser_frame, ramped_384kHz, 384000.0f, false);

}  // namespace
}  // namespace orrin::fx
