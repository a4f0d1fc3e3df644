// Each conversion of the four live law kinds per call, beside the peer: the
// catalog descriptor's own normalize at the same rate, which the module law
// reaches through its rate bound.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orrin/synth_host/runtime/live/binding_law.hpp"

namespace orrin::synth_host {
namespace {

using synth::ParameterDescriptor;

// The first logarithmic Hz row of the catalog (a filter cutoff or the like).
const ParameterDescriptor& catalog_row() {
    static const ParameterDescriptor* row = [] {
        for (std::size_t code = 0; code < synth::kNodeKindCount; ++code) {
            const auto kind = static_cast<synth::NodeKindCode>(code);
            for (const ParameterDescriptor& d : synth::parameter_catalog::descriptors({kind, 1})) {
                if (d.unit == synth::ParameterUnit::Hertz && d.scale == synth::ParameterScale::Logarithmic) return &d;
            }
        }
        return static_cast<const ParameterDescriptor*>(nullptr);
    }();
    return *row;
}

BindingLaw law_of(std::int64_t kind) {
    switch (kind) {
        case 0: return BindingLaw::module_parameter(catalog_row(), MapPrecision::Binary32);
        case 1: return BindingLaw::global(synth::ControlLaw::of(synth::GlobalControl::ReferenceFrequency));
        case 2:
            return BindingLaw::output_effect(
                {"Gain", "dB", -24.0, 24.0, 0.0, 20.0, synth::EffectParameter::GainDb, false});
        default: return BindingLaw::macro(MapPrecision::Binary32);
    }
}

const char* kKindNames[] = {"module", "global", "output_effect", "macro"};

// One conversion of the law of kind state.range(0) per iteration, on
// positions (or plain values) that walk the middle of the range so that no
// call is folded away.
template <class In, class Convert>
void run(benchmark::State& state, bool plain, Convert convert) {
    const BindingLaw law = law_of(state.range(0));
    state.SetLabel(kKindNames[state.range(0)]);
    const In low = static_cast<In>(plain ? law.denormalize(0.25) : 0.25);
    const In high = static_cast<In>(plain ? law.denormalize(0.75) : 0.75);
    const In step = (high - low) / static_cast<In>(1e6);
    In x = low;
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(law, x));
        x = x > high ? low : x + step;
    }
}

void BM_LawNormalize(benchmark::State& state) {
    run<double>(state, true, [](const BindingLaw& law, double x) { return law.normalize(x); });
}
void BM_LawNormalizeF32(benchmark::State& state) {
    run<float>(state, true, [](const BindingLaw& law, float x) { return law.normalize_f32(x); });
}
void BM_LawDenormalize(benchmark::State& state) {
    run<double>(state, false, [](const BindingLaw& law, double p) { return law.denormalize(p); });
}
void BM_LawDenormalizeForHost(benchmark::State& state) {
    run<double>(state, false, [](const BindingLaw& law, double p) { return law.denormalize_for_host(p); });
}
BENCHMARK(BM_LawNormalize)->DenseRange(0, 3);
BENCHMARK(BM_LawNormalizeF32)->DenseRange(0, 3);
BENCHMARK(BM_LawDenormalize)->DenseRange(0, 3);
BENCHMARK(BM_LawDenormalizeForHost)->DenseRange(0, 3);

// The peer: the catalog row's binary32 normalize at the rate bound.
void BM_PeerDescriptorNormalize(benchmark::State& state) {
    const ParameterDescriptor& row = catalog_row();
    const float low = row.denormalize_binary32(0.25f, kHostRateBound);
    const float high = row.denormalize_binary32(0.75f, kHostRateBound);
    const float step = (high - low) / 1e6f;
    float x = low;
    for (auto _ : state) {
        benchmark::DoNotOptimize(row.normalize_binary32(x, kHostRateBound));
        x = x > high ? low : x + step;
    }
}
BENCHMARK(BM_PeerDescriptorNormalize);

}  // namespace
}  // namespace orrin::synth_host
