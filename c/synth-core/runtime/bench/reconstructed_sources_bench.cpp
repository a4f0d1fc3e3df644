// Each reconstructed source against its point law, timed side by side in one
// loop so both see the same machine state: nanoseconds per sample of each
// and their ratio. The wavetable pair reads the bank of one compiled
// `moment20` patch through the instrument's node resources.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace {

using namespace orrin::synth;
using Clock = std::chrono::steady_clock;

constexpr float kRate = 48000.0f;
constexpr int kRun = 64;  // samples of each source per turn

// Samples of the point law and of the reconstructed law, timed alternately.
template <class Point, class Reconstructed>
void side_by_side(benchmark::State& state, Point&& point, Reconstructed&& reconstructed) {
    double point_s = 0.0, reconstructed_s = 0.0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int n = 0; n < kRun; ++n) benchmark::DoNotOptimize(point());
        const auto b = Clock::now();
        for (int n = 0; n < kRun; ++n) benchmark::DoNotOptimize(reconstructed());
        const auto c = Clock::now();
        point_s += std::chrono::duration<double>(b - a).count();
        reconstructed_s += std::chrono::duration<double>(c - b).count();
    }
    const double samples = double(state.iterations()) * kRun;
    state.counters["point_ns_per_sample"] = point_s * 1e9 / samples;
    state.counters["reconstructed_ns_per_sample"] = reconstructed_s * 1e9 / samples;
    state.counters["ratio"] = reconstructed_s / point_s;
}

std::vector<float> defaults(NodeKind kind) {
    std::vector<float> rows;
    for (const auto& row : parameter_catalog::descriptors(parameter_catalog::key_of(kind))) {
        rows.push_back(row.default_value);
    }
    return rows;
}

void BM_FmReconstructedAgainstPoint(benchmark::State& state) {
    const PhaseResourceBlock plan = make_phase_resources(std::nullopt);
    FmSource point = FmSource::create(PhaseSourceLaw::LegacyPoint, 0.0f);
    FmSource reconstructed = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.0f, &plan, kRate);
    const std::vector<float> p = defaults(NodeKind::with(NodeKindCode::FmOperator, {}));
    const float in[] = {440.0f, 0.0f, 0.0f, 0.3f};
    side_by_side(
        state, [&] { return point.next_sample(in, p, kRate); },
        [&] { return reconstructed.next_sample(in, p, kRate); });
}

// One wavetable bank of a single sine cycle, compiled with a `moment20` node.
compile::CompiledPatchHandle moment_program() {
    auto patch = validated_patch_from_json(
        R"({"schema_version":46,"name":"b","nodes":[{"id":1,"kind":{"type":"oscillator","waveform":"saw"},)"
        R"("parameters":{}},{"id":2,"kind":{"type":"output"},"parameters":{}}],"cables":[{"from":{"node":1,)"
        R"("port":0},"to":{"node":2,"port":0},"scale":1.0,"offset":0.0}],"output":2,"voice":{"envelope":)"
        R"({"attack_ms":1,"decay_ms":50,"sustain":0.7,"release_ms":20},"velocity_amount":1,"gain":1}})");
    if (!patch) throw std::runtime_error(patch.error().message());
    std::vector<float> frame(256);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = float(std::sin(2.0 * std::numbers::pi * double(i) / 256.0));
    patch->wavetables.push_back(WavetableSpec{1, {frame}});
    patch->nodes[0].kind = NodeKind::wavetable(1);
    patch->nodes[0].phase_source_law = PhaseSourceLaw::Moment20;
    auto program = compile::compile_patch(*patch, nullptr, nullptr);
    if (!program) throw std::runtime_error(program.error().message());
    return *program;
}

void BM_MomentWavetableAgainstPoint(benchmark::State& state) {
    const compile::CompiledPatchHandle program = moment_program();
    auto plan = plan_program_resources(*program, kRate);
    if (!plan) throw std::runtime_error(message(plan.error()));
    std::vector<NodeKind> kinds;
    for (const auto& node : program->nodes) kinds.push_back(node.planned.kind);
    const NodeResources resources = NodeResources::build(*plan, kinds, program->assets.wavetables.size(), std::nullopt);
    const ProgramNodeAssets assets = ProgramNodeAssets::of(*program, resources);
    WavetableSource point = WavetableSource::create(assets.wavetables[0], PhaseSourceLaw::LegacyPoint, 0.0);
    auto moment = MomentWavetableSource::create(*assets.moment_sources[0], kRate, 0.0);
    const std::vector<float> p = defaults(NodeKind::wavetable(1));
    const float in[] = {440.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const PhaseControls controls{440.0, 0.0, 1.0, 0.0};
    side_by_side(
        state, [&] { return point.next_point_sample(in, p, kRate); },
        [&] { return moment->next_sample(controls).value_or(0.0); });
}

BENCHMARK(BM_FmReconstructedAgainstPoint);
BENCHMARK(BM_MomentWavetableAgainstPoint);

}  // namespace
