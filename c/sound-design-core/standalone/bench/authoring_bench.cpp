/*
 * Measures one full round trip of a performance edit: a request taken from the authoring object,
 * an entry edit that replaces a lane, and the finished transaction consumed by that same object.
 * The project, its 64 one-point macro lanes and the baked document are built before the loop, so
 * their cost stays out of the timing.
 */
#include <benchmark/benchmark.h>

#include "orrin/sound_design/performance/entry/authoring.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {
namespace {

// One modular track and a take of 200,000 frames with one command.
synth::PerformanceProject project() {
    synth::SceneDescription d;
    auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr).value();
    d.tracks = {synth::SceneTrack{synth::InstrumentSpec{synth::ModularInstrumentSpec{program}, 8}, std::nullopt, 1.0f}};
    auto scene = synth::SavedScene::capture(48000, std::move(d), {}).value();
    synth::TakeMetadata m;
    m.end_frame = 200'000;
    // Both counts match the single command handed to validate below.
    m.next_sequence = m.command_count = 1;
    m.closed = true;
    auto take = synth::Take::validate(m, {{synth::command::TrackGain{0, 0.5f}, 100, 0}}).value();
    return synth::PerformanceProject::create(std::move(scene), std::move(take), std::nullopt).value();
}

synth::AutomationLane macro_lane(std::uint64_t frame, float value) {
    return synth::AutomationLane{
        synth::AutomationTarget{0, 0, 0, synth::kMacroTargetKind, 0},
        {synth::AutomationPoint{frame, synth::MappingValue::binary32(value), synth::AutomationCurve::Step}}};
}

// Each iteration replaces one lane of a 64-lane performance on the job side
// and consumes the transaction on the owner's side.
void BM_AuthorAndConsume(benchmark::State& state) {
    std::vector<synth::AutomationLane> lanes;
    // Lane i has its point at frame 100 * i, so lane 32 sits at 3200, the frame its replacement
    // uses below.
    for (std::uint64_t i = 0; i < 64; ++i) lanes.push_back(macro_lane(100 * i, 0.5f));
    auto document = synth::AutomationDocument::bake(project(), std::move(lanes), 64).value();
    PerformanceAuthoring authoring =
        PerformanceAuthoring::open_automation(std::move(document), 64, 134'217'728, std::nullopt).value();
    std::uint32_t step = 0;
    for (auto _ : state) {
        // The step wraps at 1000, so values run 0.001, 0.002 up to 0.999, then 0.0. Successive
        // iterations therefore never write the same value twice in a row.
        const float value = static_cast<float>(++step % 1000) / 1000.0f;
        auto transaction = author_performance_entry(authoring.request("bench"),
                                                    {performance_edits::ReplaceLane{32, macro_lane(3200, value)}});
        benchmark::DoNotOptimize(authoring.consume(std::move(transaction).value()));
    }
}
BENCHMARK(BM_AuthorAndConsume);

}  // namespace
}  // namespace orrin::sound_design
