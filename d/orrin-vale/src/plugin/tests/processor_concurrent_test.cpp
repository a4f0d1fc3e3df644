#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/synth_host/state/validation.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "processor_fixture.hpp"

namespace orrin::plugin {
namespace {

using namespace processor_testing;

// The host's audio thread renders 64-frame blocks while its UI thread
// restores and saves the state: the audio side never waits (every block is
// rendered, none silenced for a busy lock) and never allocates or frees.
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

    std::uint64_t undecodable = 0, failed = 0;
    for (int i = 0; i < 200; ++i) {
        if (p.restore(initial) != host::kResultOk) ++failed;
        const std::vector<std::uint8_t> saved = p.saved();
        if (saved.empty() || !synth_host::parse_host_state(payload_of(saved))) ++undecodable;
    }
    done.store(true, std::memory_order_release);
    audio.join();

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
