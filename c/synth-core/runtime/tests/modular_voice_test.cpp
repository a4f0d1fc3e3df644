/*
 * Exercises a modular voice from patch JSON to note handling: the helpers compile a five-node
 * patch, plan its storage, build the node runtimes and assemble them into a voice. The tests then
 * drive the voice through note starts, parameter writes and resets, and read node state, smoothed
 * controls and envelope stages directly. Nodes are addressed by zero-based position, so index 2 is
 * the node with id 3. Voice and node rates differ whenever the patch oversamples, and storage and
 * nodes have to be built at the node rate.
 */
#include "orrin/synth/modular/runtime/modular_voice.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/nodes/state/utility.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kVoiceNaN = std::numeric_limits<float>::quiet_NaN();

// Nodes: 1 LFO (no restart), 2 LFO (restart on note), 3 envelope with a free
// gate, 4 envelope gated by LFO 1, 5 the output.
std::string fixture(std::string_view quality, double attack_ms) {
    // Literal JSON braces are doubled because fmt reads single ones as placeholders. The two real
    // placeholders take the arguments in order: attack_ms goes to node 3's attack, then quality.
    // The attack of the voice's own envelope is fixed at 5 ms and does not follow attack_ms.
    return fmt::format(
        R"({{"schema_version":46,"name":"v","nodes":[)"
        R"({{"id":1,"kind":{{"type":"lfo","shape":"triangle"}},"parameters":{{"rate":40}}}},)"
        R"({{"id":2,"kind":{{"type":"lfo","shape":"triangle"}},"parameters":{{"rate":40,"retrigger":1}}}},)"
        R"({{"id":3,"kind":{{"type":"envelope"}},"parameters":{{"attack":{}}}}},)"
        R"({{"id":4,"kind":{{"type":"envelope"}},"parameters":{{}}}},)"
        R"({{"id":5,"kind":{{"type":"output"}},"parameters":{{}}}}],)"
        R"("cables":[{{"from":{{"node":1,"port":0}},"to":{{"node":4,"port":0}},"scale":1.0,"offset":0.0}},)"
        R"({{"from":{{"node":3,"port":0}},"to":{{"node":5,"port":0}},"scale":1.0,"offset":0.0}}],"output":5,)"
        R"("voice":{{"envelope":{{"attack_ms":5,"decay_ms":150,"sustain":0.7,"release_ms":250}},)"
        R"("velocity_amount":1,"gain":1}},"quality":"{}"}})",
        attack_ms, quality);
}

// Assembles a voice from separately built nodes, where the last test lets the voice build its own.
// A failed compile is reported by EXPECT, which does not stop the function, so the fixture must
// compile before the program is dereferenced.
ModularVoice make_voice(std::string_view quality = "x1", float rate = 48000.0f, double attack_ms = 5.0) {
    auto program = compile_patch_json(fixture(quality, attack_ms));
    EXPECT_TRUE(program) << program.error().message();
    const compile::CompiledPatch& compiled = **program;
    std::vector<PlannedNodeShape> shapes;
    for (const auto& node : compiled.nodes) {
        PlannedNodeShape row;
        row.kind = node.planned.kind;
        shapes.push_back(row);
    }
    VoiceProgramShape shape;
    shape.nodes = shapes;
    shape.slot_count = compiled.slot_count;
    shape.largest_input_count = compiled.max_inputs;
    // The storage plan and the nodes share this oversampled rate, while assemble receives the
    // unmodified host rate. For 48000 at "x2" the nodes run at 96000.
    const float node_rate = float(voice_transport_rate(rate, compiled.document.quality));
    const VoiceStoragePlan plan = *VoiceStoragePlan::plan(shape, node_rate);
    std::vector<NodeRuntime> nodes;
    for (std::size_t i = 0; i < compiled.nodes.size(); ++i) {
        nodes.push_back(NodeRuntime::build(compiled.nodes[i].planned, i, plan.row(i), 0, {}, node_rate));
    }
    return ModularVoice::assemble(*program, plan, std::move(nodes), rate);
}

// Steps each node alone with zero inputs: outputs go to a scratch buffer and are never carried
// along the cables. That is enough to move LFO phases away from zero before a test looks for a
// restart.
void run_nodes(ModularVoice& voice, int samples) {
    std::vector<float> out(8);
    const std::vector<float> in(4);
    for (int s = 0; s < samples; ++s) {
        for (NodeRuntime& node : voice.nodes) {
            node_runtime::step(node, in, false, {}, voice.node_rate, false, std::span(out).first(2));
        }
    }
}

TEST(ModularVoice, NoteOnSanitisesKeyDetuneAndVelocity) {
    ModularVoice voice = make_voice();
    // Detune is given in cents and held in semitones, limited to 96 either way: 12345 cents
    // becomes 96, so key 60 sounds as note 156, beyond the key range. Key 200 is limited to 127, a
    // NaN detune or velocity counts as 0, and velocity is kept within 0 to 1.
    const struct {
        std::uint8_t key;
        float detune, velocity;
        float note;
        double detune_semitones;
        float sanitized_velocity;
    } rows[] = {
        {60, 12345.0f, 0.5f, 156.0f, 96.0, 0.5f}, {60, -12345.0f, 2.0f, -36.0f, -96.0, 1.0f},
        {200, 0.0f, -1.0f, 127.0f, 0.0, 0.0f},    {69, kVoiceNaN, kVoiceNaN, 69.0f, 0.0, 0.0f},
        {69, 50.0f, 0.25f, 69.5f, 0.5, 0.25f},
    };
    for (const auto& r : rows) {
        voice.note_on(r.key, std::nullopt, r.detune, r.velocity);
        EXPECT_EQ(voice.note, r.note) << int(r.key) << " " << r.detune;
        EXPECT_EQ(voice.detune, r.detune_semitones);
        EXPECT_EQ(voice.velocity, r.sanitized_velocity);
        // The reference pitch comes from the limited key alone, so detune must not move it. The
        // min keeps key 200 inside the table here as well.
        EXPECT_EQ(voice.reference_hz, voice.program->tuning_table.key_hz[std::min<int>(r.key, 127)]);
        EXPECT_TRUE(voice.gate);
    }
    EXPECT_EQ(voice.reference_hz, voice.program->tuning_table.key_hz[69]);
    // All five rows used the same voice, and each note start, retriggers included, advances the
    // serial by one.
    EXPECT_EQ(voice.note_serial, std::optional<std::uint64_t>(5));
}

TEST(ModularVoice, IdleNoteOnSnapsSmoothersAndASoundingOneKeepsThemMoving) {
    ModularVoice voice = make_voice();
    // LFO 1's rate (row 0) ramps; a new target leaves the value behind.
    voice.set_node_parameter(0, 0, MappingValue::binary32(1.0f));
    // Proves the ramp is still under way; without it, the check after the note start could pass
    // with no snap at all.
    ASSERT_NE(voice.nodes[0].controls.values()[0], 1.0f);
    voice.note_on(60, std::nullopt, 0.0f, 1.0f);  // idle: snap
    EXPECT_EQ(voice.nodes[0].controls.values()[0], 1.0f);

    voice.set_node_parameter(0, 0, MappingValue::binary32(20.0f));
    voice.note_on(62, std::nullopt, 0.0f, 1.0f);  // sounding: the voice envelope is in attack
    EXPECT_NE(voice.nodes[0].controls.values()[0], 20.0f);
    // The target has already moved to 20 although the value has not, so the second note neither
    // dropped the write nor jumped to it.
    EXPECT_EQ(voice.nodes[0].controls.target_number(0), 20.0);
}

TEST(ModularVoice, NoteStartRestartsOnlyWhatItsSwitchesAndCablesAllow) {
    ModularVoice voice = make_voice();
    // Both LFOs must leave phase zero first, since a phase of zero after the note proves a restart
    // only if it was nonzero before.
    run_nodes(voice, 200);
    const double kept = voice.nodes[0].state.get<LfoState>().phase();
    ASSERT_NE(kept, 0.0);
    ASSERT_NE(voice.nodes[1].state.get<LfoState>().phase(), 0.0);
    voice.note_on(60, std::nullopt, 0.0f, 1.0f);
    EXPECT_EQ(voice.nodes[0].state.get<LfoState>().phase(), kept);  // "Restart on note" 0
    EXPECT_EQ(voice.nodes[1].state.get<LfoState>().phase(), 0.0);
    EXPECT_EQ(voice.nodes[2].state.get<EnvelopeNodeState>().envelope.stage(), AdsrStage::Attack);
    // Node 4's gate input is fed by LFO 1, so a note start must leave it idle, while node 3, whose
    // gate has no cable, enters attack.
    EXPECT_EQ(voice.nodes[3].state.get<EnvelopeNodeState>().envelope.stage(), AdsrStage::Idle);  // gate patched
}

TEST(ModularVoice, TransportRateIsTheRoundedRateTimesTheOversampling) {
    // Rounding comes before oversampling: 44100.4 becomes 44100 and doubles to 88200, where
    // doubling first would give 88200.8 and round to 88201.
    EXPECT_EQ(make_voice("x2", 44100.4f).transport.frame_rate, 88200.0);
    // A half rounds up, so 44100.5 gives 44101. NaN falls back to 48000, times 4 is 192000.
    // Out-of-range rates are limited: 1e6 ends at 384000, and 100 at X2 ends at 16000.
    const struct {
        float rate;
        RenderQuality quality;
        double expected;
    } rows[] = {{44100.5f, RenderQuality::X1, 44101.0},
                {kVoiceNaN, RenderQuality::X4, 192000.0},
                {1e6f, RenderQuality::X1, 384000.0},
                {100.0f, RenderQuality::X2, 16000.0}};
    for (const auto& r : rows) EXPECT_EQ(voice_transport_rate(r.rate, r.quality), r.expected) << r.rate;
}

TEST(ModularVoice, WritingAnEnvelopeTimeRetimesItInTheSameCall) {
    ModularVoice written = make_voice();
    ModularVoice built = make_voice("x1", 48000.0f, 2000.0);
    written.note_on(60, std::nullopt, 0.0f, 1.0f);
    built.note_on(60, std::nullopt, 0.0f, 1.0f);
    // The write lands after the note start, so it must re-time an envelope already in its attack.
    // Matching a voice built with 2000 ms from the outset, sample by sample and exactly, shows
    // that nothing of the 5 ms timing remains.
    written.set_node_parameter(2, 0, MappingValue::binary32(2000.0f));
    // The node step re-times only under modulation: equal levels show the write did.
    for (int i = 0; i < 64; ++i) {
        const auto level = [](ModularVoice& v) {
            NodeRuntime& n = v.nodes[2];
            return envelope_node_step(n.state.get<EnvelopeNodeState>(), 0.0f, false, n.controls.values(), 48000.0f);
        };
        ASSERT_EQ(level(written), level(built)) << i;
    }
}

TEST(ModularVoice, ResetReturnsToTheBuiltStateWithoutAllocating) {
    ModularVoice voice = make_voice();
    voice.note_on(60, std::nullopt, 0.0f, 1.0f);
    run_nodes(voice, 10);
    // Dirties a signal slot so that the zero found after the reset is the reset's work.
    voice.signals[0] = 0.5f;
    // Must come after make_voice and run_nodes, which allocate vectors. It lives to the end of the
    // test, so the later note start, parameter write and queries are covered along with the reset.
    testing::AllocationGuard guard;
    voice.reset();
    EXPECT_FALSE(voice.gate);
    EXPECT_EQ(voice.envelope.stage(), AdsrStage::Idle);
    EXPECT_EQ(voice.nodes[2].state.get<EnvelopeNodeState>().envelope.stage(), AdsrStage::Idle);
    EXPECT_EQ(voice.nodes[1].state.get<LfoState>().phase(), 0.0);
    EXPECT_EQ(voice.signals[0], 0.0f);
    voice.note_on(200, std::nullopt, 12345.0f, kVoiceNaN);
    voice.set_node_parameter(2, 0, MappingValue::binary32(100.0f));
    EXPECT_EQ(voice.node_parameter(2, 0).value, 5.0);  // the value moves when the render advances it
    EXPECT_FALSE(voice.node_output(4, 1).wide);
}

TEST(ModularVoice, BuildsEveryNodeOfTheProgram) {
    auto program = compile_patch_json(fixture("x2", 5.0));
    ASSERT_TRUE(program) << program.error().message();
    std::vector<PlannedNodeShape> shapes;
    for (const auto& node : (*program)->nodes) {
        PlannedNodeShape row;
        row.kind = node.planned.kind;
        shapes.push_back(row);
    }
    VoiceProgramShape shape;
    shape.nodes = shapes;
    shape.slot_count = (*program)->slot_count;
    shape.largest_input_count = (*program)->max_inputs;
    // 96000 is 48000 times the "x2" oversampling; the voice is handed the host rate below and has
    // to arrive at this same node rate itself.
    const VoiceStoragePlan plan = *VoiceStoragePlan::plan(shape, 96000.0f);
    ModularVoice voice = ModularVoice::build(*program, 3, NodeStateAssets{}, plan, 48000.0f);
    // Follows the node order of the patch; the output node has no state kind of its own here and
    // is expected to hold the utility one.
    const NodeStateIndex expected[] = {NodeStateIndex::Lfo, NodeStateIndex::Lfo, NodeStateIndex::Envelope,
                                       NodeStateIndex::Envelope, NodeStateIndex::Utility};
    ASSERT_EQ(voice.nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < voice.nodes.size(); ++i) EXPECT_EQ(voice.nodes[i].state.index(), expected[i]);
    EXPECT_EQ(voice.node_rate, 96000.0f);
    run_nodes(voice, 50);
    voice.note_on(60, std::nullopt, 0.0f, 1.0f);
    EXPECT_NE(voice.nodes[0].state.get<LfoState>().phase(), 0.0);
    EXPECT_EQ(voice.nodes[1].state.get<LfoState>().phase(), 0.0);
    EXPECT_EQ(voice.nodes[3].state.get<EnvelopeNodeState>().envelope.stage(), AdsrStage::Idle);
}

}  // namespace
}  // namespace orrin::synth
