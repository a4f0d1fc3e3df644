// Nanoseconds per node step through the dispatcher for the inline kinds and
// one kernel of each family, and per note start of a 32-node voice.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/nodes/state/utility.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"

namespace {

using namespace orrin::synth;

constexpr float kRate = 48000.0f;

// Plans storage for a program that holds just this node and returns its row by value, so the
// result outlives the temporary plan and the local shape.
NodeStorageRow row_of(NodeKind kind) {
    PlannedNodeShape shape;
    shape.kind = kind;
    VoiceProgramShape program;
    program.nodes = std::span(&shape, 1);
    return VoiceStoragePlan::plan(program, kRate)->row(0);
}

// Wraps a ready state in a runtime node whose controls come from the catalogue table of its kind.
// The caller must pass the state type that belongs to the kind, as the cases of make do.
NodeRuntime node_of(NodeKind kind, NodeState state) {
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
    const auto table = ParameterValueTable::from_catalog(MapPrecision::Binary32, rows, {});
    return NodeRuntime::assemble(kind, table, row_of(kind), std::move(state), nullptr, nullptr, kRate);
}

// The state is made in two steps because utility_new reads the control values, and those exist
// only once the node is assembled. A default UtilityState goes in first and is then overwritten in
// place.
NodeRuntime utility(NodeKind kind) {
    NodeRuntime node = node_of(kind, NodeState::make<UtilityState>());
    node.state.get<UtilityState>() = utility_new(kind, std::span<const float>(node.controls.values()));
    return node;
}

// The position is the benchmark argument, shared with kKinds and the cases of make. Index 3, for
// example, is "math clamp" here, Math there and the Clamp operation in make. A new entry has to go
// into all three at the same index, and the DenseRange below must grow with it.
constexpr const char* kLabels[] = {"noise",      "sample_hold", "vca",        "math clamp", "output",
                                   "oscillator", "lfo",         "wavefolder", "envelope",   "slew"};
// Used for counting outputs. The waveform, shape, mode or operation of a kind is chosen in make.
constexpr NodeKindCode kKinds[] = {NodeKindCode::Noise, NodeKindCode::SampleHold, NodeKindCode::Vca,
                                   NodeKindCode::Math,  NodeKindCode::Output,     NodeKindCode::Oscillator,
                                   NodeKindCode::Lfo,   NodeKindCode::Wavefolder, NodeKindCode::Envelope,
                                   NodeKindCode::Slew};

// Returns a fresh node for one index, with kind and state type matched.
NodeRuntime make(int which) {
    switch (which) {
        case 0: return node_of(NodeKind(NodeKindCode::Noise), NodeState::make<NoiseState>());
        case 1: return node_of(NodeKind(NodeKindCode::SampleHold), NodeState::make<SampleHoldState>());
        case 2: return utility(NodeKind(NodeKindCode::Vca));
        case 3: return utility(NodeKind::math(MathOperation::Clamp));
        case 4: return utility(NodeKind(NodeKindCode::Output));
        case 5:
            return node_of(NodeKind::oscillator(OscillatorWaveform::Saw),
                           NodeState::make<OscillatorState>(
                               OscillatorState::create(1, OscillatorArithmetic::Original, kRate, 0.0f)));
        case 6: return node_of(NodeKind::lfo(LfoShape::Sine), NodeState::make<LfoState>(0, false, kRate, 1.0f));
        case 7: return node_of(NodeKind(NodeKindCode::Wavefolder), NodeState::make<WavefolderState>());
        case 8:
            return node_of(NodeKind(NodeKindCode::Envelope),
                           NodeState::make<EnvelopeNodeState>(envelope_node_new(EnvelopeLaw::LegacyF32, {}, kRate)));
        // Index 9, the last one registered, lands here. The array p shapes the slew state alone,
        // while the node's control values still come from the table built in node_of.
        default: {
            const std::array<float, 6> p{120.0f, 250.0f, 0.0f, 0.0f, 1.0f, 0.0f};
            return node_of(NodeKind::slew(SlewMode::Exponential),
                           NodeState::make<SlewNodeState>(slew_node_new(SlewLawMode::TimeConstants, p, kRate)));
        }
    }
}

void BM_NodeStep(benchmark::State& state) {
    const int which = int(state.range(0));
    NodeRuntime node = make(which);
    // The span handed to step is cut to this count, which must not exceed the 16 elements of out.
    const std::size_t outputs = NodeKind::with(kKinds[which], {}).outputs().size();
    std::array<float, 16> out{};
    std::array<float, 16> in{440.0f, 1.0f};
    const NoteContext note{nullptr, 440.0f, 69.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::uint32_t i = 0;
    for (auto _ : state) {
        // Bit 4 of the counter is the signal: counts 1 to 15 give 0, 16 to 31 give 1, and 32 gives
        // 0 again. The increment comes first, so the opening low stretch is one sample short. When
        // the 32-bit counter wraps, the pattern carries on unbroken, as 2^32 is a multiple of the
        // 32-sample period.
        in[1] = float((++i >> 4) & 1);  // a gate or trigger toggling every 16 samples
        node_runtime::step(node, in, false, note, kRate, false, std::span(out).first(outputs));
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetLabel(kLabels[which]);
}
// Both ends of the range are included, which gives ten rows.
BENCHMARK(BM_NodeStep)->DenseRange(0, 9);

// 32 nodes: LFOs with and without restart, envelopes, mixers and the output.
std::string voice_patch() {
    // Ids 1 to 31 split by remainder into 7 restarting LFOs, 8 envelopes, 8 mixers and 8 plain
    // LFOs; id 32 is the output.
    std::string nodes;
    std::string cables;
    for (int id = 1; id <= 31; ++id) {
        // Each fragment closes the kind object and goes on with the parameters, leaving the node's
        // own brace to the line that appends it. Id 1 becomes
        // {"id":1,"kind":{"type":"envelope"},"parameters":{}}.
        const char* kind = id % 4 == 0   ? R"({"type":"lfo","shape":"sine"},"parameters":{"retrigger":1})"
                           : id % 4 == 1 ? R"({"type":"envelope"},"parameters":{})"
                           : id % 4 == 2 ? R"({"type":"mixer"},"parameters":{})"
                                         : R"({"type":"lfo","shape":"triangle"},"parameters":{})";
        // The trailing comma is valid JSON only because node 32 is always appended after the loop.
        nodes += R"({"id":)" + std::to_string(id) + R"(,"kind":)" + kind + "},";
    }
    nodes += R"({"id":32,"kind":{"type":"output"},"parameters":{}})";
    // The single cable runs from node 1, an envelope, to the output.
    cables = R"({"from":{"node":1,"port":0},"to":{"node":32,"port":0},"scale":1.0,"offset":0.0})";
    return R"({"schema_version":46,"name":"b","nodes":[)" + nodes + R"(],"cables":[)" + cables +
           R"(],"output":32,"voice":{"envelope":{"attack_ms":5,"decay_ms":150,"sustain":0.7,"release_ms":250},)"
           R"("velocity_amount":1,"gain":1}})";
}

// Compiles the patch, plans its storage, builds the nodes and assembles the voice once; the loop
// then times note starts, including the occasional reset.
void BM_NoteOn32Nodes(benchmark::State& state) {
    auto program = compile_patch_json(voice_patch());
    // A patch that fails to compile ends the run with its message, since the result is
    // dereferenced right below.
    if (!program) {
        state.SkipWithError(program.error().message().c_str());
        return;
    }
    const compile::CompiledPatch& compiled = **program;
    std::vector<PlannedNodeShape> shapes(compiled.nodes.size());
    // The shapes keep the order of the compiled nodes, so row i of the plan belongs to node i when
    // the nodes are built.
    for (std::size_t i = 0; i < shapes.size(); ++i) shapes[i].kind = compiled.nodes[i].planned.kind;
    VoiceProgramShape shape;
    shape.nodes = shapes;
    shape.slot_count = compiled.slot_count;
    shape.largest_input_count = compiled.max_inputs;
    const VoiceStoragePlan plan = *VoiceStoragePlan::plan(shape, kRate);
    std::vector<NodeRuntime> nodes;
    for (std::size_t i = 0; i < compiled.nodes.size(); ++i) {
        nodes.push_back(NodeRuntime::build(compiled.nodes[i].planned, i, plan.row(i), 0, {}, kRate));
    }
    ModularVoice voice = ModularVoice::assemble(*program, plan, std::move(nodes), kRate);
    std::uint8_t key = 40;
    for (auto _ : state) {
        voice.note_on(key, std::nullopt, 0.0f, 0.8f);
        // Keys run from 40 to 80 and wrap, which makes 41 starts per round. The start on key 80
        // sets the key back to 40, and the reset then runs once before the next round.
        key = key == 80 ? 40 : key + 1;
        if (key == 40) voice.reset();  // alternate idle and sounding starts
        benchmark::DoNotOptimize(voice.note);
    }
}
BENCHMARK(BM_NoteOn32Nodes);

}  // namespace
