/*
 * Checks what happens to a built effect graph's state between and during renders: aiming
 * parameters, comparing routing with a document, resetting, detecting rest and handing state to a
 * replacement graph. Most tests use a small chain of gain, equalizer and mixer, push a few frames
 * through it and then read slots, delay lines and processors directly. A parameter change sets a
 * glide's target, and the value follows as frames are processed. A transfer exchanges state
 * between two graphs, so both sides are checked afterwards. The last test runs these operations
 * under an allocation counter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrin/testing/allocation_guard.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr double kStateNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kStateInf = std::numeric_limits<double>::infinity();

// input 0 -> gain 1 -> equalizer 2 (peak) -> mixer 3, the output.
EffectDocument chain(double level = 1.0, double frequency = 1000.0) {
    // The document's position 0 is the input, so in this chain a node's id is also its index,
    // which the tests rely on when they write nodes[3].
    EffectDocument doc = gain_document(level);
    doc.nodes.push_back(EffectNodeSpec(2, EffectKind::equalizer(EqualizerMode::Peak))
                            .with_parameter(P::Frequency, frequency)
                            .with_parameter(P::GainDb, 6.0)
                            .with_input(1, 1.0));
    // The order of the inputs matters to the tests: inputs[0] is the equalizer at 0.5, the one
    // add_line delays, and inputs[1] is the dry signal at 0.25.
    doc.nodes.push_back(plain_node(3, C::Mixer).with_input(2, 0.5).with_input(0, 0.25));
    doc.output = 3;
    return doc;
}

// A runtime whose node 1 carries the slots of `kind` (a kind without a
// processor yet still has descriptors to clamp against).
EffectGraphRuntime with_slots_of(const EffectKind& kind) {
    EffectGraphRuntime runtime = built(gain_document());
    // Only the slots are replaced and the processor remains the gain's, so the result serves for
    // setting and clamping parameters, not for rendering.
    runtime.nodes[1].slots.clear();
    const auto descriptors = effect_parameter_descriptors_at_rate(kind, 48000.0f);
    for (const EffectParameterDescriptor& d : *descriptors) {
        runtime.nodes[1].slots.push_back(ControlSlot::planned({d.default_value, d.ramp_ms, d}, 48000.0f));
    }
    return runtime;
}

TEST(EffectParameterTarget, ClampsOrRefusesAndChangesNothingElse) {
    EffectGraphRuntime runtime = with_slots_of(EffectKind::plain(C::Chorus));
    struct Case {
        std::uint32_t node;
        EffectParameter key;
        double value;
        std::optional<double> applied;
    };
    // Voices is a whole number from 1 to 4: 2.5 becomes 3, 9 becomes 4 and -1e300 becomes 1. NaN
    // and the infinities are refused, not clamped. The last row covers a node that does not exist,
    // a parameter the kind lacks, and the input node.
    const Case cases[] = {
        {1, P::Voices, 2.5, 3.0},      {1, P::Voices, 9.0, 4.0},      {1, P::Voices, -1e300, 1.0},
        {1, P::Voices, kStateNaN, {}}, {1, P::Voices, kStateInf, {}}, {1, P::Voices, -kStateInf, {}},
        {7, P::Voices, 2.0, {}},       {1, P::Level, 2.0, {}},        {0, P::Voices, 2.0, {}},
    };
    for (const Case& c : cases) {
        // Taken afresh for each case, because a target applied by one case stays in place for the
        // next.
        const std::vector<ControlSlot> before = runtime.nodes[1].slots;
        EXPECT_EQ(clamp_effect_parameter(runtime, c.node, c.key, c.value), c.applied) << c.value;
        // Clamping alone reports the value that would apply and must leave the target as it was.
        EXPECT_EQ(runtime.nodes[1].slots[0].ramp.target, before[0].ramp.target);
        EXPECT_EQ(set_effect_parameter_target(runtime, c.node, c.key, c.value), c.applied) << c.value;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const ControlSlot& now = runtime.nodes[1].slots[i];
            // Voices is slot 0, so that is the one slot whose target may move, and only when the
            // value was accepted.
            const bool aimed = c.applied && i == 0;
            EXPECT_EQ(now.ramp.target, aimed ? *c.applied : before[i].ramp.target) << c.value << " slot " << i;
            // The current value stays put here, since it starts to glide only when frames are
            // processed.
            EXPECT_EQ(now.ramp.value, before[i].ramp.value);
            EXPECT_EQ(now.base_value, before[i].base_value);
        }
    }
    EffectGraphRuntime gain = built(gain_document());
    // A finite value far out of range is held at the level's maximum.
    EXPECT_EQ(set_effect_parameter_target(gain, 1, P::Level, 1e300), 4.0);
}

TEST(EffectRuntimeMatches, RoutingOnlyAndBitExactGains) {
    const EffectGraphRuntime runtime = built(chain());
    EXPECT_TRUE(effect_runtime_matches(runtime, chain()));
    EXPECT_TRUE(effect_runtime_matches(runtime, chain(3.0, 200.0)));  // values only

    EffectDocument nudged = chain();
    // The smallest possible step above 0.5, which a comparison with a tolerance would miss.
    nudged.nodes[3].inputs[0].gain = std::nextafter(0.5, 1.0);
    EXPECT_FALSE(effect_runtime_matches(runtime, nudged));
    EffectDocument reordered = chain();
    // Ids and connections are unchanged here; the different order of the nodes is enough to break
    // the match.
    std::swap(reordered.nodes[2], reordered.nodes[3]);
    EXPECT_FALSE(effect_runtime_matches(runtime, reordered));
    EffectDocument other_mode = chain();
    // The mode is part of the kind, unlike the frequency and level, which may differ freely.
    other_mode.nodes[2].kind = EffectKind::equalizer(EqualizerMode::LowShelf);
    EXPECT_FALSE(effect_runtime_matches(runtime, other_mode));
    EffectDocument other_output = chain();
    other_output.output = 2;
    EXPECT_FALSE(effect_runtime_matches(runtime, other_output));
    EffectDocument other_version = chain();
    other_version.schema_version = 17;
    EXPECT_FALSE(effect_runtime_matches(runtime, other_version));
}

TEST(ResetEffectGraph, SilencesStateAndKeepsGlides) {
    EffectGraphRuntime runtime = built(chain());
    add_line(runtime, 3, 5);
    ASSERT_TRUE(set_effect_parameter_target(runtime, 1, P::Level, 3.0));
    // Four frames are fewer than the five the line holds, so the sound that entered it is still
    // inside when the graph is reset.
    for (int i = 0; i < 4; ++i) process_effect_block(runtime, 0.5f, -0.5f);
    EXPECT_FALSE(effect_graph_at_rest(runtime));
    const double gliding = runtime.nodes[1].slots[0].ramp.value;
    // Makes sure the glide is under way, since a value still at 1.0 could not show whether the
    // reset kept it.
    ASSERT_GT(gliding, 1.0);

    reset_effect_graph(runtime);
    EXPECT_TRUE(effect_graph_at_rest(runtime));
    for (const StereoFrame& f : runtime.frames) EXPECT_EQ(f, StereoFrame{});
    const InputDelayLine& line = runtime.nodes[3].input_lines[0];
    EXPECT_EQ(line.nonzero_frames, 0u);
    EXPECT_EQ(line.position, 0u);
    for (const StereoFrame& f : line.buffer) EXPECT_EQ(f, StereoFrame{});
    EXPECT_EQ(runtime.nodes[1].slots[0].ramp.value, gliding);
    // Silence in must give silence out at once, with no trace of the line or the equalizer's
    // history.
    EXPECT_EQ(process_effect_block(runtime, 0.0f, 0.0f), StereoFrame{});
    // The same frame moved the level on toward 3.0, so the reset preserved the target as well as
    // the value.
    EXPECT_GT(runtime.nodes[1].slots[0].ramp.value, gliding);
}

TEST(EffectGraphAtRest, ALineFrameKeepsTheGraphAwakeUntilItLeaves) {
    EffectGraphRuntime runtime = built(chain());
    add_line(runtime, 3, 2);
    InputDelayLine& line = runtime.nodes[3].input_lines[0];
    line.buffer[1] = {0.0f, 0.125f};
    // The count is kept beside the buffer, so a frame written by hand has to be counted by hand
    // too.
    line.nonzero_frames = 1;
    EXPECT_FALSE(effect_graph_at_rest(runtime));
    // This step takes the silent frame in the first place; the one in the second place leaves with
    // the next step.
    process_effect_block(runtime, 0.0f, 0.0f);
    EXPECT_FALSE(effect_graph_at_rest(runtime));
    process_effect_block(runtime, 0.0f, 0.0f);
    EXPECT_TRUE(effect_graph_at_rest(runtime));
}

// Another rate, a matched node with another shape or another slot plan:
// refused as a whole, nothing exchanged.
TEST(TransferEffectState, AnIncompatibleReplacementExchangesNothing) {
    EffectGraphRuntime running = built(chain());
    running.set_tempo(80.0);
    process_effect_block(running, 0.5f, 0.5f);
    using Make = EffectGraphRuntime (*)();
    // These lambdas capture nothing and so convert to one function pointer type, which lets the
    // loop below list them together.
    const Make at_rate = [] { return built(chain(2.0), 44100.0f); };
    const Make reshaped = [] {
        EffectGraphRuntime fresh = built(chain(2.0));
        // Node 2 is the equalizer; its kind still matches while its storage no longer does.
        fresh.nodes[2].storage = NoShape{};
        return fresh;
    };
    const Make slower = [] {
        EffectGraphRuntime fresh = built(chain(2.0));
        fresh.nodes[1].slots[0].ramp_ms = 11.0;
        return fresh;
    };
    const Make relabelled = [] {
        EffectGraphRuntime fresh = built(chain(2.0));
        // Even a changed label makes the slot plan differ, although it has no effect on the sound.
        fresh.nodes[3].slots[0].descriptor.label = "Volume";
        return fresh;
    };
    // The same running graph serves all four cases, which works because a refusal leaves it
    // untouched.
    for (const Make make : {at_rate, reshaped, slower, relabelled}) {
        EffectGraphRuntime fresh = make();
        EXPECT_FALSE(effect_runtimes_compatible(fresh, running));
        EXPECT_FALSE(transfer_effect_state(fresh, running));
        EXPECT_FALSE(effect_graph_at_rest(running));
        EXPECT_TRUE(effect_graph_at_rest(fresh));
        // The replacement keeps its own level of 2.0 and its tempo of 120; after a partial
        // exchange they could read 1.0 and 80.
        EXPECT_EQ(fresh.nodes[1].slots[0].ramp.value, 2.0);
        EXPECT_EQ(fresh.tempo_bpm(), 120.0);
    }
}

TEST(ProcessorLayoutsEqual, SameVariantSizesAndRate) {
    const auto shape = [](C code, float rate) { return *node_storage_shape(EffectKind::from_bits(code, 0), rate); };
    EXPECT_TRUE(processor_layouts_equal(shape(C::Reverb, 48000.0f), shape(C::Reverb, 48000.0f)));
    EXPECT_FALSE(processor_layouts_equal(shape(C::Reverb, 48000.0f), shape(C::Reverb, 44100.0f)));
    EXPECT_TRUE(processor_layouts_equal(shape(C::RoomReverb, 48000.0f), shape(C::RoomReverb, 48000.0f)));
    EXPECT_FALSE(processor_layouts_equal(shape(C::RoomReverb, 48000.0f), shape(C::AcousticRoom, 48000.0f)));
    EXPECT_FALSE(processor_layouts_equal(shape(C::StereoTremolo, 48000.0f), shape(C::AutoPan, 48000.0f)));
    // Rates are compared exactly, so half a hertz is enough to tell two layouts apart.
    EXPECT_FALSE(processor_layouts_equal(shape(C::Flanger, 48000.0f), shape(C::Flanger, 48000.5f)));
    EXPECT_FALSE(processor_layouts_equal(shape(C::Gain, 48000.0f), shape(C::Equalizer, 48000.0f)));
}

TEST(TransferEffectState, TailsAndGlidesContinue) {
    EffectGraphRuntime running = built(chain(1.0));
    running.set_tempo(97.0);
    for (int i = 0; i < 3; ++i) process_effect_block(running, 0.5f, -0.5f);
    // A new equalizer mode is another kind: its node starts fresh.
    EffectDocument next = chain(0.5);
    next.nodes.push_back(EffectNodeSpec(4, EffectKind::equalizer(EqualizerMode::Highpass)).with_input(3, 1.0));
    next.output = 4;
    EffectGraphRuntime fresh = built(next);
    // The added node 4 has no counterpart in the running graph, and that does not make the two
    // incompatible.
    ASSERT_TRUE(effect_runtimes_compatible(fresh, running));
    ASSERT_TRUE(transfer_effect_state(fresh, running));
    EXPECT_EQ(fresh.tempo_bpm(), 97.0);
    // The running equalizer's history moved over; the old graph holds the fresh one.
    EXPECT_FALSE(std::get<EqualizerProcessor>(fresh.nodes[2].processor).section->is_at_rest());
    // The old graph is at rest because it received the unused state of the new one in exchange.
    EXPECT_TRUE(effect_graph_at_rest(running));
    EXPECT_TRUE(std::get<EqualizerProcessor>(fresh.nodes[4].processor).section->is_at_rest());
    // The level glides from the running 1 toward the new 0.5.
    const ControlSlot& level = fresh.nodes[1].slots[0];
    EXPECT_EQ(level.ramp.value, 1.0);
    EXPECT_EQ(level.ramp.target, 0.5);
    process_effect_block(fresh, 0.0f, 0.0f);
    EXPECT_LT(level.ramp.value, 1.0);
    // One frame may cover less than a fifth of the way from 1.0 to 0.5, which rules out a jump to
    // the target.
    EXPECT_GT(level.ramp.value, 0.9);
}

TEST(TransferEffectState, MovesMatchingLinesOnly) {
    EffectGraphRuntime running = built(chain());
    add_line(running, 3, 4);
    // Two frames into a line of four: both are still inside when the transfers happen.
    for (int i = 0; i < 2; ++i) process_effect_block(running, 0.5f, 0.5f);
    EffectGraphRuntime same = built(chain());
    add_line(same, 3, 4);
    EffectGraphRuntime longer = built(chain());
    add_line(longer, 3, 5);
    // This has to come first. The lengths 5 and 4 differ, so the running line keeps its two frames
    // for the second transfer.
    ASSERT_TRUE(transfer_effect_state(longer, running));
    EXPECT_EQ(longer.nodes[3].input_lines[0].nonzero_frames, 0u);  // another length stays silent
    ASSERT_TRUE(transfer_effect_state(same, running));
    EXPECT_EQ(same.nodes[3].input_lines[0].nonzero_frames, 2u);
    // The lines were exchanged, not copied, so the running graph now holds the silent one.
    EXPECT_EQ(running.nodes[3].input_lines[0].nonzero_frames, 0u);
}

// The render-thread operations never touch the heap; kinds that land later join this graph.
TEST(EffectRuntimeOperations, AllocateNothing) {
    EffectGraphRuntime running = built(chain());
    add_line(running, 3, 16);
    EffectGraphRuntime fresh = built(chain(2.0));
    add_line(fresh, 3, 16);
    const EffectDocument same = chain(5.0);
    // Created after the graphs, lines and document, whose building does allocate, so that the
    // counts cover the operations alone.
    const orrin::testing::AllocationGuard guard;
    for (int i = 0; i < 64; ++i) process_effect_block(running, 0.25f * static_cast<float>(i % 3), -0.5f);
    EXPECT_TRUE(set_effect_parameter_target(running, 2, P::Frequency, 4000.0));
    // The result is an optional, so this checks that the value was accepted, not that it is
    // nonzero.
    EXPECT_TRUE(clamp_effect_parameter(running, 1, P::Pan, -3.0));
    EXPECT_FALSE(effect_graph_at_rest(running));
    EXPECT_TRUE(effect_runtime_matches(running, same));
    EXPECT_TRUE(transfer_effect_state(fresh, running));
    for (int i = 0; i < 64; ++i) process_effect_block(fresh, 0.25f, 0.0f);
    reset_effect_graph(fresh);
    EXPECT_TRUE(effect_graph_at_rest(fresh));
    EXPECT_EQ(guard.counts().allocations, 0u);
    // Frees count as well: a transfer that dropped the old buffers instead of exchanging them
    // would show here. The counts are read before the graphs are destroyed.
    EXPECT_EQ(guard.counts().frees, 0u);
}

}  // namespace
}  // namespace orrin::fx
