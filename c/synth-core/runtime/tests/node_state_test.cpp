/*
 * Exercises the holder that keeps one node state variant at a time. Moving it out must leave the
 * source empty, and asking for a variant other than the held one must end the process. A last test
 * narrows a double note context to float.
 */
#include "orrin/synth/modular/nodes/state/node_state.hpp"

#include <gtest/gtest.h>

#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/runtime/graph.hpp"

namespace orrin::synth {
namespace {

TEST(NodeState, HoldsOneVariantByIndex) {
    NodeState state = NodeState::make<NoiseState>(NoiseState{7, 7});
    EXPECT_EQ(state.index(), NodeStateIndex::Noise);
    EXPECT_EQ(state.get<NoiseState>().state, 7u);
    NodeState moved = std::move(state);
    EXPECT_TRUE(state.empty());
    EXPECT_EQ(moved.get<NoiseState>().seed, 7u);
    EXPECT_EQ(name(NodeStateIndex::Unison), "Unison");
    EXPECT_EQ(static_cast<int>(NodeStateTraits<UtilityState>::index), 29);
}

TEST(NodeStateDeathTest, AnotherVariantStops) {
    NodeState state = NodeState::make<UnitDelayState>();
    EXPECT_DEATH((void)state.get<SampleHoldState>(), "node state variant");
}

TEST(NoteContext, NarrowRoundsEveryValue) {
    // The spacing of floats near 440 is about 3e-5, so the extra 1e-10 disappears and the narrowed
    // value equals 440.0f exactly.
    const WideNoteContext wide{nullptr, 440.0000000001, 69.0, 1.0, 0.5, 0.1, 0.2, -2.0, 0.3};
    const NoteContext narrow = wide.narrow();
    EXPECT_EQ(narrow.frequency, 440.0f);
    EXPECT_EQ(narrow.timbre, 0.3f);
    EXPECT_EQ(narrow.pitch_bend, -2.0f);
}

}  // namespace
}  // namespace orrin::synth
