// The copy rules of a compiled program: exact capacities and the planned-count
// invariant of every list.
#include "orrin/synth/modular/compile/storage/copies/copy.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orrin::synth::compile {
namespace {

// A list holding `n` elements in storage reserved for many more.
template <class T>
std::vector<T> slack(std::size_t n, T value = T{}) {
    std::vector<T> v;
    // Assigning never shrinks a vector, so the capacity stays at n + 32 or more, and returning the
    // vector keeps its buffer. A copied list with capacity n therefore cannot have taken over this
    // storage.
    v.reserve(n + 32);
    v.assign(n, value);
    return v;
}

// Fills every list of a patch so that each copy routine has something to walk. It is meant for
// copying and comparing, and is not wired up as a playable patch.
Patch slack_patch() {
    Patch p;
    p.name = "Pad \xc3\xa9t\xc3\xa9";  // UTF-8 bytes kept as they are
    p.nodes = slack<NodeSpec>(3);
    // Distinct ids let the equality check notice nodes that were swapped or repeated.
    for (std::uint32_t i = 0; i < 3; ++i) p.nodes[i].id = NodeId{i + 1};
    p.cables = slack<Cable>(2);
    MacroSpec macro;
    macro.id = 4;
    macro.name = "Brightness";
    macro.routes = slack<MacroRoute>(2);
    p.macros = slack<MacroSpec>(1, macro);
    p.wavetables = slack<WavetableSpec>(1, WavetableSpec{5, slack<std::vector<float>>(2, slack<float>(256, 0.5f))});
    p.spectra =
        slack<SpectrumSpec>(1, SpectrumSpec{6, slack<std::vector<SpectralPartial>>(1, slack<SpectralPartial>(3))});
    SampleSpec sample;
    sample.pcm = slack<float>(10, 0.25f);
    p.samples = slack<SampleSpec>(1, sample);
    return p;
}

TEST(ProgramCopies, DocumentReproducesThePatchInExactStorage) {
    const Patch p = slack_patch();
    const Patch copy = copy_document(p);
    // Vector equality ignores capacity, so the contents are settled here and the storage is
    // checked list by list below.
    EXPECT_EQ(copy, p);
    EXPECT_EQ(copy.name, p.name);
    EXPECT_EQ(copy.nodes.capacity(), 3u);
    EXPECT_EQ(copy.cables.capacity(), 2u);
    EXPECT_EQ(copy.macros.capacity(), 1u);
    EXPECT_EQ(copy.macros[0].routes.capacity(), 2u);
    EXPECT_EQ(copy.wavetables.capacity(), 1u);
    EXPECT_EQ(copy.wavetables[0].frames.capacity(), 2u);
    // The second frame is examined, so the rule has to hold for later elements and not just the
    // first.
    EXPECT_EQ(copy.wavetables[0].frames[1].capacity(), 256u);
    EXPECT_EQ(copy.spectra[0].frames[0].capacity(), 3u);
    EXPECT_EQ(copy.samples[0].pcm.capacity(), 10u);

    // A copy walks exactly the planned count of a longer source.
    EXPECT_EQ(copy_document_nodes(p.nodes, 2).size(), 2u);
    // The source has 3 nodes and 2 are planned: the copy is sized by the plan, not by the source.
    EXPECT_EQ(copy_document_nodes(p.nodes, 2).capacity(), 2u);
}

TEST(ProgramCopies, ExecutableListsHaveExactCapacities) {
    const Patch p = slack_patch();
    // A separate copy of the patch, so that a spec pointer into it can be told apart from one into
    // the source.
    const Patch document = copy_document(p);
    PlannedNode node;
    // Points into the source patch, as a plan does before it is copied. The copy has to move this
    // pointer to the same position in the new document.
    node.spec = &p.nodes[1];
    node.inputs = slack<PlannedInput>(2, PlannedInput{slack<SignalTerm>(3), {}});
    node.modulation.expressions = slack<ModulationExpression>(2, ModulationExpression{slack<SignalTerm>(2)});
    node.modulation.dense_runs = slack<DenseTargetRun>(1, DenseTargetRun{slack<std::uint64_t>(2), 4});
    const std::vector<PlannedNode> nodes{node};

    // Takes both patches because it needs the old one to locate the spec and the new one to point
    // at. If the pointer were copied as it is, the program would depend on the source patch
    // staying alive.
    const auto executable = copy_executable_nodes(nodes, 1, p, document);
    ASSERT_EQ(executable.size(), 1u);
    const PlannedNode& own = executable[0].planned;
    EXPECT_EQ(own.spec, &document.nodes[1]);  // the program's own document, not the source patch
    EXPECT_EQ(own.inputs.capacity(), 2u);
    EXPECT_EQ(own.inputs[1].terms.capacity(), 3u);
    // The nested expressions and runs must be equal in content first; the capacities after this
    // cover each level on its own.
    EXPECT_EQ(own.modulation, node.modulation);
    EXPECT_EQ(own.modulation.expressions.capacity(), 2u);
    EXPECT_EQ(own.modulation.expressions[0].terms.capacity(), 2u);
    EXPECT_EQ(own.modulation.dense_runs[0].expressions.capacity(), 2u);

    SourceTransportPlan transport;
    transport.epochs = slack<InternalPhaseTicks>(4);
    transport.nodes = slack<NodeTransport>(
        1, NodeTransport{slack<InputTransport>(1, InputTransport{slack<std::uint16_t>(2), slack<std::uint64_t>(2), 0}),
                         slack<LineSlot>(1)});
    transport.line_frames = 64;
    const SourceTransportPlan copied = copy_transport(transport);
    // Compares the whole plan, including plain fields such as line_frames, before looking at the
    // storage of its lists.
    EXPECT_EQ(copied, transport);
    EXPECT_EQ(copied.epochs.capacity(), 4u);
    EXPECT_EQ(copied.nodes[0].inputs[0].offsets.capacity(), 2u);
    EXPECT_EQ(copied.nodes[0].lines.capacity(), 1u);

    const std::vector<ExecutableMacro> macros{
        ExecutableMacro{slack<PlannedMacroRoute>(3), MappingValue::binary32(0.5f), 0, 9}};
    // The macro list holds one entry, and its three routes must be copied into storage for exactly
    // three.
    EXPECT_EQ(copy_executable_macros(macros, 1)[0].routes.capacity(), 3u);
}

// Asking for more elements than the source holds must stop the process with a message naming the
// list, instead of reading past the end. Each case asks for one too many, for example 4 nodes out
// of 3 or 2 macros out of 1.
TEST(ProgramCopiesDeath, ShortSourcesStopWithTheirLabel) {
    const Patch p = slack_patch();
    PlannedNode node;
    // The existing node needs a valid spec, so that the missing second node is the reason for
    // stopping.
    node.spec = &p.nodes[0];
    const std::vector<PlannedNode> nodes{node};
    const std::vector<PlannedInput> inputs(1);
    const std::vector<ModulationExpression> expressions(1);
    const std::vector<DenseTargetRun> runs(1);
    const std::vector<ExecutableMacro> macros(1);
    const std::vector<NodeTransport> transport(1);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"planned document node", [&] { copy_document_nodes(p.nodes, 4); }},
        {"planned document macro", [&] { copy_document_macros(p.macros, 2); }},
        {"planned document wavetable", [&] { copy_document_wavetables(p.wavetables, 2); }},
        {"planned document spectrum", [&] { copy_document_spectra(p.spectra, 2); }},
        {"planned document sample", [&] { copy_document_samples(p.samples, 2); }},
        {"planned executable node", [&] { copy_executable_nodes(nodes, 2, p, p); }},
        {"planned executable input", [&] { copy_inputs(inputs, 2); }},
        {"planned modulation expression", [&] { copy_expressions(expressions, 2); }},
        {"planned dense target run", [&] { copy_dense_runs(runs, 2); }},
        {"planned executable macro", [&] { copy_executable_macros(macros, 2); }},
        {"planned transport node", [&] { copy_transport_nodes(transport, 2); }},
    };
    // Each call runs in a child process, so the test survives it and can go on to the next case.
    // The label is matched against what the child prints on its error stream.
    for (const auto& [label, run] : cases) EXPECT_DEATH(run(), label) << label;
}

}  // namespace
}  // namespace orrin::synth::compile
