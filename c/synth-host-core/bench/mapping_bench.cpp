// A mapping edit of one parameter (factory sound 0's envelope sustain): the
// control side's admission, beside the peer, a full installation of the same
// state as a new Session. The audio side's flush block that takes each
// hand-over in runs outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../tests/host_input_fake.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/owner/owner.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"

namespace orrin::synth_host {
namespace {

// Compares two ways of handing a sound to a running Owner. Both benchmarks build their owner
// through initial_host_state and Owner::create, then repeat a timed control-side call and an
// untimed render_block with empty buffers, so that each pass starts with the previous hand-over
// already rendered. A step that fails aborts the process, which keeps a refused call from being
// counted as a fast one.
CompiledPatchHandle sound_with_sustain(float sustain) {
    auto patch = synth::presets::factory_patch(std::size_t{0});
    for (synth::NodeSpec& node : patch->nodes) {
        // The edit rests on this id: without a node 5 the patch would compile unchanged and all
        // the sounds would be equal.
        if (node.id.value == 5) {
            node.parameters.set(synth::ParameterId(synth::ParameterCode::Sustain),
                                synth::MappingValue::binary32(sustain));
        }
    }
    return std::move(*synth::compile::compile_patch(*patch, nullptr, nullptr));
}

std::unique_ptr<Owner> owner_of_sound_zero() {
    auto initial = initial_host_state(sound_with_sustain(0.3f));
    if (!initial) std::abort();
    auto owner = Owner::create(std::move(*initial));
    if (!owner) std::abort();
    return std::move(*owner);
}

void BM_AdmitMappingEditOneParameter(benchmark::State& state) {
    auto owner = owner_of_sound_zero();
    // Both values differ from the owner's initial 0.3 and from each other, so alternating them
    // makes every edit a real change, the first one included.
    const CompiledPatchHandle sounds[2] = {sound_with_sustain(0.9f), sound_with_sustain(0.1f)};
    std::vector<float> none;
    std::size_t i = 0;
    for (auto _ : state) {
        // Built inside the timing from the owner's current state, so gathering the request counts
        // towards the admission's cost.
        const MappingEditRequest request{sounds[i++ % 2].share(), output_effects_of(owner->state()),
                                         owner->state().allocation_history(), new_target_selection(owner->state())};
        auto admitted =
            owner->admit_mapping_edit(owner->authoring_revision(), owner->session_revision(), owner->setup(), request);
        if (!admitted) std::abort();
        state.PauseTiming();
        if (!owner->render_block(none, none, ScriptedHostInput{})) std::abort();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AdmitMappingEditOneParameter);

void BM_InstallSameStatePeer(benchmark::State& state) {
    auto owner = owner_of_sound_zero();
    std::vector<float> none;
    for (auto _ : state) {
        // The install consumes the prepared state, so each pass prepares a new one and its cost is
        // timed too.
        auto prepared = owner->prepare_current_state();
        if (!prepared || !owner->install(std::move(*prepared), owner->setup())) std::abort();
        state.PauseTiming();
        if (!owner->render_block(none, none, ScriptedHostInput{})) std::abort();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstallSameStatePeer);

}  // namespace
}  // namespace orrin::synth_host
