#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/library/current/startup.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth_host/runtime/owner/mappings.hpp"
#include "orrin/synth_host/state/validation.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "processor_fixture.hpp"

namespace orrin::plugin {
namespace {

using namespace processor_testing;

// The processor's start-up sound with its envelope sustain (node 5) at
// `sustain`, compiled against the processor's budget as its editor would.
synth::compile::CompiledPatchHandle sound_with_sustain(float sustain, const dsp::SynthesisBudget* budget) {
    auto patch = sound_design::prepare_startup_document(
        sound_design::current_factory_document(sound_design::FactorySound::Init, std::nullopt));
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.id.value == 5) {
            node.parameters.set(synth::ParameterId(synth::ParameterCode::Sustain),
                                synth::MappingValue::binary32(sustain));
        }
    }
    return synth::compile::compile_patch(patch, nullptr, budget).value();
}

// A mapping edit under the host authoring lock, as the editor's requests
// make it: true when admitted.
bool mapping_edit(ProcessorHost& p, float sustain) {
    auto held = p.data().authoring.lock();
    if (!held) return false;
    synth_host::Owner& owner = *(*held)->owner;
    const synth_host::MappingEditRequest request{
        sound_with_sustain(sustain, owner.resources()), synth_host::output_effects_of(owner.state()),
        owner.state().allocation_history(), synth_host::new_target_selection(owner.state())};
    return owner.admit_mapping_edit(owner.authoring_revision(), owner.session_revision(), owner.setup(), request)
        .has_value();
}

// The host's audio thread renders 64-frame blocks while its UI thread
// restores and saves the state and makes mapping edits: the audio side
// never waits (every block is rendered, none silenced for a busy lock) and
// never allocates or frees.
TEST(ProcessorConcurrent, StateRoundTripsWhileTheAudioThreadRenders) {
    ProcessorHost p;
    p.start(64);
    const std::vector<std::uint8_t> initial = p.saved();
    ASSERT_FALSE(initial.empty());

    std::atomic<bool> done{false};
    std::uint64_t blocks = 0, refused = 0;
    orrin::testing::HeapCounts heap;
    std::thread audio([&] {
        // Everything the loop touches exists before the guard starts.
        Output out(64);
        testing::ScriptedEventList on({testing::note_on(0, 0, 60, 0.8f)});
        testing::ScriptedEventList off({testing::note_off(32, 0, 60)});
        testing::ScriptedEventList none;
        orrin::testing::AllocationGuard guard;
        while (!done.load(std::memory_order_acquire) || blocks < 200) {
            testing::ScriptedEventList* events = blocks % 16 == 0 ? &on : blocks % 16 == 8 ? &off : &none;
            if (p.run(out, events) != host::kResultOk) ++refused;
            ++blocks;
        }
        heap = guard.counts();
    });

    std::uint64_t undecodable = 0, failed = 0, edits = 0;
    for (int i = 0; i < 200; ++i) {
        if (p.restore(initial) != host::kResultOk) ++failed;
        const std::vector<std::uint8_t> saved = p.saved();
        if (saved.empty() || !synth_host::parse_host_state(payload_of(saved))) ++undecodable;
        // Refused while the previous hand-over is still on its way.
        if (i % 2 == 0) {
            for (int attempt = 0; attempt < 10000; ++attempt) {
                if (mapping_edit(p, 0.01f * static_cast<float>(i % 100))) {
                    ++edits;
                    break;
                }
                std::this_thread::yield();
            }
        }
    }
    done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(edits, 100u);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(undecodable, 0u);
    EXPECT_EQ(refused, 0u);
    EXPECT_GE(blocks, 200u);
    EXPECT_EQ(heap.allocations, 0u);
    EXPECT_EQ(heap.frees, 0u);
    // The sessions the audio side let go were freed here.
    EXPECT_GE(p.owner().freed(), 150u);
}

}  // namespace
}  // namespace orrin::plugin
