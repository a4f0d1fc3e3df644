// Cost per call of the render-thread update of a modular instrument's global
// controls and of the three-way merge run when a patch edit is continued.
#include <benchmark/benchmark.h>

#include <array>

#include "orrin/synth/modular/global_controls/controls.hpp"

namespace {

using namespace orrin::synth;

void global_controls_apply_update(benchmark::State& state) {
    // The state is carried from one iteration to the next, so each update meets what the previous
    // ones left.
    GlobalControlState s = global_controls::project_state(Patch{});
    // The first two address the same control with different values, so neither merely repeats the
    // other. The rest exercise other kinds of update.
    const std::array<ControlUpdate, 4> updates{modular_update::GlobalControl{0, 12.0},
                                               modular_update::GlobalControl{0, 24.0},
                                               TuningControls{2.0f, 5.0f, std::nullopt}, VoiceConfig{}};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(global_controls::apply_update(s, updates[i], 48000.0f));
        i = (i + 1) % updates.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void global_controls_merge(benchmark::State& state) {
    // Live and target both start from base and then change different controls, so the merge has
    // edits to take from each side and no control edited on both.
    const GlobalControlState base = global_controls::project_state(Patch{});
    GlobalControlState live = base;
    global_controls::set(live, GlobalControl::Attack, 40.0);
    global_controls::set(live, GlobalControl::NotePriority, 1.0);
    global_controls::set(live, GlobalControl::ReferenceFrequency, 432.0);
    GlobalControlState target = base;
    global_controls::set(target, GlobalControl::Decay, 300.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(global_controls::merge(base, live, target));
    }
    // One merge per iteration counts as one item, so the reported rate is merges per second.
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(global_controls_apply_update);
BENCHMARK(global_controls_merge);
