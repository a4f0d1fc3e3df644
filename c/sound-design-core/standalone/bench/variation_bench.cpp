/*
 * Times two variation paths that share one request and one 128-node session setup: generating a
 * batch, and restoring a saved candidate into a fresh design before generating its batch again. In
 * the second path the order is fixed: restore, commit, then resample, which works from the
 * follow-up transaction and binding that the restore returned.
 */
#include <benchmark/benchmark.h>

#include <optional>

#include "../../bench/bench_patches.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"

namespace orrin::sound_design {
namespace {

using namespace bench;

constexpr std::uint32_t kNodes = 128;

// Eight candidates moving the fine tune of sixteen oscillators.
VariationRequest request() {
    VariationRequest r;
    r.seed = 92;
    r.amount = 0.5f;
    r.candidates = 8;
    r.sample_rate = 48'000;
    // Visits nodes 1, 9, 17 up to 121, which gives the sixteen targets.
    for (std::uint32_t node = 1; node < kNodes; node += 8) {
        r.targets.push_back(
            Target{{synth::NodeId{node}, synth::ParameterId(synth::ParameterCode::Fine)}, -50.0f, 50.0f});
    }
    return r;
}

EditSession session() { return EditSession::from_patch(patch_of(kNodes, 0, "Wide stack"), 64, 134'217'728).value(); }

void BM_GenerateVariationBatch(benchmark::State& state) {
    const EditSession s = session();
    const EditTransaction base = s.begin("Vary");
    for (auto _ : state) {
        auto batch = generate_variation_batch(base, request());
        if (!batch) state.SkipWithError("generation failed");
        benchmark::DoNotOptimize(batch);
    }
    // The literal 8 repeats r.candidates from request(); change both together or the rate is
    // wrong.
    state.counters["candidates_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 8), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenerateVariationBatch)->Unit(benchmark::kMillisecond);

// A kept variation restored into a design under fresh identities, then its
// batch generated again and renumbered.
void BM_RestoreAndResample(benchmark::State& state) {
    const EditSession authored = session();
    const VariationBatch batch = generate_variation_batch(authored.begin("Vary"), request()).value();
    const SavedVariation saved = build_variation_recipe(apply_variation_candidate(batch, 3).value()).value();
    for (auto _ : state) {
        // Built anew in each iteration because the commit below changes the design. Its
        // construction is part of the measured time.
        EditSession design = EditSession::from_patch(patch_of(4, 0, "Design"), 64, 134'217'728).value();
        auto restored = restore_variation_replay(saved, design.begin("Restore"), true);
        if (!restored || !design.commit(std::move(restored->edit))) {
            state.SkipWithError("restore failed");
            // SkipWithError does not leave the loop body by itself; without the break, a failed
            // restore would be dereferenced below.
            break;
        }
        const BoundTransaction bound{restored->follow_up, restored->binding};
        auto resampled = resample_variation(bound, bound.transaction, bound.binding->bound_request);
        if (!resampled) state.SkipWithError("resample failed");
        benchmark::DoNotOptimize(resampled);
    }
}
BENCHMARK(BM_RestoreAndResample)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrin::sound_design
