// Frames per second of the partial-bank nodes (Additive with 64 partials, the
// spectral morph blending two frames of 64 partials in polar and cartesian
// form) and of the Unison node with 16 oscillators.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/spectral.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/sources/unison.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace {

using namespace orrin::synth;

constexpr float kRate = 48000.0f;
constexpr std::size_t kPartials = 64;

// Harmonic partials with a slow envelope each, so every sine is evaluated.
std::vector<float> partial_parameters(std::size_t first) {
    // Node-wide parameters fill the first entries, and then each partial takes kPartialRows
    // consecutive ones. Whatever is not set below stays zero.
    std::vector<float> p(first + kPartialRows * kPartials, 0.0f);
    p[0] = 1.0f;
    p[3] = 0.2f;
    for (std::size_t i = 0; i < kPartials; ++i) {
        float* row = p.data() + first + kPartialRows * i;
        // Partial i = 0 gets 1 and 1, partial i = 3 gets 4 and 0.25. On a 110 Hz fundamental the
        // 64th harmonic is 7040 Hz, well under half the sample rate.
        row[0] = float(i + 1);
        row[1] = 1.0f / float(i + 1);
        row[3] = 0.5f;
        // Indices written as 4 + n are fields of a group that begins at row 4; its fields 0 and 2
        // keep their zero.
        row[4 + 1] = 20.0f;
        row[4 + 3] = 300.0f;
        row[4 + 4] = 0.6f;
        row[4 + 5] = 400.0f;
    }
    return p;
}

// The state is created from the same p that each step receives, and it carries over from one
// iteration to the next.
void additive_64_partials(benchmark::State& state) {
    const auto p = partial_parameters(kAdditiveFirstPartial);
    AdditiveState s = AdditiveState::create(kPartials, true, p, kRate);
    const std::array<float, 5> in{110.0f, 0.0f, 0.0f, 0.1f, 1.0f};
    for (auto _ : state) benchmark::DoNotOptimize(additive_step(s, in, p, false, kRate));
    state.SetItemsProcessed(state.iterations());
}

void spectral_morph_64_partials(benchmark::State& state) {
    auto p = partial_parameters(kSpectralFirstPartial);
    p[7] = 0.37f;  // between the two frames
    p[10] = 1.0f;
    std::vector<std::vector<SpectralPartial>> frames(2, std::vector<SpectralPartial>(kPartials));
    for (std::size_t i = 0; i < kPartials; ++i) {
        // The frames agree in the first field and differ in the other two. For i = 1 they hold {2,
        // 0.5, 0} and {2, 0.25, 0.25}, so the blend has two distinct spectra to work on.
        frames[0][i] = {float(i + 1), 1.0f / float(i + 1), 0.0f};
        frames[1][i] = {float(i + 1), 0.5f / float(i + 1), 0.25f};
    }
    const auto interpolation = static_cast<MorphInterpolation>(state.range(0));
    SpectralMorphState s = SpectralMorphState::create(
        kPartials, true, PreparedSpectrumHandle(std::nullopt, PreparedSpectrum::build(frames)), interpolation, p,
        kRate);
    const std::array<float, 6> in{110.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (auto _ : state) benchmark::DoNotOptimize(spectral_morph_step(s, in, p, false, kRate));
    state.SetItemsProcessed(state.iterations());
    // The label is taken from the enum value and not from the raw argument, so it stays right
    // whichever number Polar has.
    state.SetLabel(interpolation == MorphInterpolation::Polar ? "polar" : "cartesian");
}

void unison_16_oscillators(benchmark::State& state) {
    // The count of 16 appears again in UnisonState::create, and the two must agree, because p is
    // sized and ordered by the catalogue rows of this kind.
    const NodeKind kind = NodeKind::with(NodeKindCode::Unison, {.count = 16});
    std::vector<float> p;
    for (const auto& row : parameter_catalog::descriptors(parameter_catalog::key_of(kind)))
        p.push_back(row.default_value);
    UnisonState s = UnisonState::create(16, 1, kRate, p);
    const std::array<float, 6> in{110.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 18> out{};
    for (auto _ : state) {
        unison_step(s, in, p, out, kRate);
        // Passing the whole array keeps every output of the step alive, not just the first.
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(additive_64_partials);
BENCHMARK(spectral_morph_64_partials)->Arg(0)->Arg(1);
BENCHMARK(unison_16_oscillators);
