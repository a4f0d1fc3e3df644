/*
 * Times the generation of whole creation batches for a spectral brief with 64 partials and a
 * subtractive one with 8. Both benchmarks hand a request with a ready brief to one shared loop,
 * which starts from the same base transaction on every iteration.
 */
#include <benchmark/benchmark.h>

#include "orrin/sound_design/generation/request/batch.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {
namespace {

constexpr std::string_view kPrompt = "created sound";

// Eight candidates of one interpreted brief.
CreationRequest request(SynthesisFamily family, Role role, std::uint8_t partials) {
    Brief brief;
    brief.family = family;
    brief.role = role;
    brief.metallic = 0.3f;
    brief.partials = partials;
    // Subtractive briefs drop the 0.3 set above; the other families keep it.
    if (family == SynthesisFamily::Subtractive) brief.metallic = 0.0f;
    CreationRequest r;
    r.prompt = std::string(kPrompt);
    r.seed = 94;
    r.candidates = 8;
    r.quality = synth::RenderQuality::X2;
    // The digest comes from the same constant as r.prompt, because an interpretation is checked
    // against its request's prompt.
    r.interpretation = Interpretation{4, "provider", "model", prompt_digest(kPrompt), std::string(64, '0'), brief};
    return r;
}

void generate(benchmark::State& state, const CreationRequest& r) {
    const EditSession session = EditSession::from_patch(synth::presets::warm_poly(), 0, 0).value();
    const EditTransaction base = session.begin("Create");
    for (auto _ : state) {
        auto batch = generate_creation_batch(base, r);
        if (!batch) state.SkipWithError("generation failed");
        benchmark::DoNotOptimize(batch);
    }
    // kIsRate divides the total by the measured time: 50 iterations of 8 candidates in 2 s give
    // 200.
    state.counters["candidates_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * r.candidates), benchmark::Counter::kIsRate);
}

void BM_GenerateCreationBatchSpectral(benchmark::State& state) {
    generate(state, request(SynthesisFamily::Spectral, Role::Pad, 64));
}
BENCHMARK(BM_GenerateCreationBatchSpectral)->Unit(benchmark::kMillisecond);

void BM_GenerateCreationBatchSubtractive(benchmark::State& state) {
    generate(state, request(SynthesisFamily::Subtractive, Role::Lead, 8));
}
BENCHMARK(BM_GenerateCreationBatchSubtractive)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrin::sound_design
