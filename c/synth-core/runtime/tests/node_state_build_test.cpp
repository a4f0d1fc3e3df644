/*
 * Builds node states straight from a kind and a requested variant, and checks that the right
 * variant comes out, that binary64 parameters are not rounded and that a wrong comb layout is
 * fatal. CompiledNode supplies the parameters and connections, Assets the prepared spectra,
 * samples and comb layouts, and both are read by NodeState::build through a NodeStateSource and an
 * asset view. The adapter tests join such a state to planned controls in a NodeRuntime and drive
 * it through many steps, resets and note starts under an allocation guard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/control_sequence.hpp"
#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/adapters/sample_hold.hpp"
#include "orrin/synth/modular/nodes/adapters/spectral.hpp"
#include "orrin/synth/modular/nodes/adapters/trigger_delay.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/state/events.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kStateRate = 48000.0f;
// Used for the comb kind's setting and for the prepared layout in Assets. The two must agree,
// since building a comb whose layout has another lowest frequency is fatal.
constexpr std::uint16_t kCombLowest = 100;

// One compiled node of a kind: the catalog defaults, no cables.
struct CompiledNode {
    NodeKind kind;
    std::vector<float> parameters;
    std::size_t ports = 0;
    // std::vector<bool> may pack its bits and has no array of bool to point at, so a plain array
    // is kept here for the span that source() hands out. It also makes the type move-only.
    std::unique_ptr<bool[]> connected;  // value-initialised: no cables

    explicit CompiledNode(NodeKind k) : kind(k) {
        for (const auto& row : parameter_catalog::descriptors(parameter_catalog::key_of(kind))) {
            parameters.push_back(row.default_value);
        }
        ports = kind.inputs().size();
        connected = std::make_unique<bool[]>(ports);
    }
    // The result refers to this node's connection array, so the node has to outlive the source and
    // the build that reads it. Asset 0 is the first entry in Assets, and the grain capacity 8 is
    // the same as in the storage plan of adapter_node.
    NodeStateSource source(NodeStateIndex variant) const {
        NodeStateSource s;
        s.kind = kind;
        s.variant = variant;
        s.parameters = parameters;
        s.connected = std::span<const bool>(connected.get(), ports);
        s.seed = 1234;
        s.rate = kStateRate;
        s.asset = 0;
        s.grain_capacity = 8;
        return s;
    }
};

// The kind with the settings its document layout asks for: three of each
// counted thing, the comb's lowest frequency.
NodeKind kind_of(NodeKindCode code) {
    NodeKind::Settings settings;
    for (const NodeSettingField& field : node_kind_layout(code).fields) {
        if (field.slot == NodeSettingSlot::Count) settings.count = 3;
        if (field.slot == NodeSettingSlot::Frequency) settings.frequency = kCombLowest;
    }
    return NodeKind::with(code, settings);
}

// Owns the prepared data together with the view that is passed to the build. The view refers to
// this object's own vectors, so the object must stay alive, and its vectors unchanged, for as long
// as the view is used.
struct Assets {
    std::vector<PreparedSpectrumHandle> spectra;
    std::vector<NodeSampleAsset> samples;
    NodeStateAssets view;
    std::vector<CombMemoryLayout> combs{*CombMemoryLayout::create(kStateRate, kCombLowest)};

    Assets() {
        // A single frame of three equal partials is enough to build a spectrum.
        const std::vector<std::vector<SpectralPartial>> frames{std::vector<SpectralPartial>(3, {1.0f, 0.5f, 0.0f})};
        spectra.emplace_back(std::nullopt, PreparedSpectrum::build(frames));
        std::vector<float> pcm(256, 0.25f);
        // The same 256 constant values serve as left and right channel.
        auto data = SampleData::from_channels(pcm, pcm, 44100);
        auto prepared = PreparedSample::create(std::move(*data), SampleEdge::Clamp, SampleReduction::OrderedF64);
        samples.push_back({std::move(*prepared), 44100, 261.6f});
        // The view is set last, because adding to the vectors could move their storage and leave
        // it pointing at the old place.
        view.combs = combs;
        view.spectra = spectra;
        view.samples = samples;
    }
};

TEST(NodeStateBuild, EveryConstructibleVariantFromItsKind) {
    using C = NodeKindCode;
    using I = NodeStateIndex;
    // The variant is requested separately from the kind, as neither determines the other.
    // LadderFilter can be built as Ladder or NativeLadder, while six kinds share Utility and both
    // ColoredNoise and PhysicalNoise use the ColoredNoise variant.
    const struct {
        C code;
        I variant;
    } cases[] = {
        {C::Oscillator, I::Oscillator},
        {C::SyncOscillator, I::SyncOscillator},
        {C::MultiWaveOscillator, I::MultiWave},
        {C::Wavefolder, I::Wavefolder},
        {C::CombResonator, I::Comb},
        {C::Additive, I::Additive},
        {C::Lfo, I::Lfo},
        {C::Envelope, I::Envelope},
        {C::Filter, I::Filter},
        {C::StateVariableFilter, I::StateVariable},
        {C::LadderFilter, I::Ladder},
        {C::LadderFilter, I::NativeLadder},
        {C::StateVariableFilter, I::NativeStateVariable},
        {C::FilterBank, I::FilterBank},
        {C::Noise, I::Noise},
        {C::ColoredNoise, I::ColoredNoise},
        {C::PhysicalNoise, I::ColoredNoise},
        {C::SampleHold, I::SampleHold},
        {C::SampleHoldBank, I::SampleHoldBank},
        {C::Slew, I::Slew},
        {C::StepSequencer, I::StepSequencer},
        {C::MusicalClock, I::MusicalClock},
        {C::SequentialSwitch, I::SequentialSwitch},
        {C::ControlSequencer, I::ControlSequencer},
        {C::TriggerDelay, I::TriggerDelay},
        {C::UnitDelay, I::UnitDelay},
        {C::UnitDelay, I::WideValue},
        {C::SampleHoldBank, I::WideValue},
        {C::Performance, I::Utility},
        {C::Mixer, I::Utility},
        {C::Vca, I::Utility},
        {C::Math, I::Utility},
        {C::Constant, I::Utility},
        {C::Output, I::Utility},
        {C::ContourEnvelope, I::ContourEnvelope},
        {C::FunctionGenerator, I::Function},
        {C::FunctionGenerator, I::NativeFunction},
        {C::SpectralMorph, I::SpectralMorph},
        {C::SamplePlayer, I::SamplePlayer},
        {C::Granular, I::Granular},
        {C::Unison, I::Unison},
    };
    Assets assets;
    for (const auto& c : cases) {
        // The node is a named object so that the connections the source refers to exist until the
        // build has finished.
        const CompiledNode node(kind_of(c.code));
        const NodeState state = NodeState::build(node.source(c.variant), assets.view);
        EXPECT_FALSE(state.empty()) << name(c.code);
        EXPECT_EQ(state.index(), c.variant) << name(c.code);
    }
}

TEST(NodeStateBuild, NoiseKindsShareOneVariantAndDifferBySubKind) {
    Assets assets;
    const CompiledNode colored(kind_of(NodeKindCode::ColoredNoise));
    const CompiledNode physical(kind_of(NodeKindCode::PhysicalNoise));
    const NodeState a = NodeState::build(colored.source(NodeStateIndex::ColoredNoise), assets.view);
    const NodeState b = NodeState::build(physical.source(NodeStateIndex::ColoredNoise), assets.view);
    EXPECT_EQ(a.index(), b.index());
}

TEST(NodeStateBuild, Binary64StartPhaseKeepsItsPrecision) {
    Assets assets;
    const CompiledNode node(kind_of(NodeKindCode::Oscillator));
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(node.kind));
    ParameterValueTable stored = ParameterValueTable::from_catalog(MapPrecision::Binary64, rows, ParameterValues());
    // Parameter 5 is the oscillator's start phase. Only the stored table receives 0.1; the float
    // parameters in the source keep the catalog default, so the phase checked below has to come
    // from the table.
    stored.set_at(5, MappingValue::binary64(0.1));
    NodeStateSource source = node.source(NodeStateIndex::Oscillator);
    source.oscillator = OscillatorArithmetic::Native64;
    source.stored = &stored;
    NodeState state = NodeState::build(source, assets.view);
    // Native64 arithmetic selects the PreciseOscillator alternative; std::get would throw if the
    // state held another one.
    const auto& oscillator = std::get<PreciseOscillator>(state.get<OscillatorState>().oscillator);
    EXPECT_EQ(oscillator.phase(), 0.1);
    // Shows that the check above can tell the difference: a phase that had passed through a float
    // would be about 0.1000000015.
    EXPECT_NE(double(0.1f), 0.1);
}

// A voice's node runtime of one adapter variant, its controls laid out by a
// one-node storage plan.
struct AdapterNode {
    CompiledNode compiled;
    NodeRuntime runtime;
    std::vector<float> in, out;
};

AdapterNode adapter_node(NodeKindCode code, NodeStateIndex variant, const Assets& assets) {
    CompiledNode compiled(kind_of(code));
    PlannedNodeShape shape;
    shape.kind = compiled.kind;
    // The capacity and the resource index repeat what CompiledNode::source() gives the state, so
    // that the planned storage and the state describe the same node.
    shape.grain_schedule_capacity = 8;
    shape.resource = 0;
    VoiceProgramShape program;
    program.nodes = std::span(&shape, 1);
    const auto plan = VoiceStoragePlan::plan(program, kStateRate);
    // This function returns a value, and ASSERT_TRUE works only in functions returning void, so a
    // missing plan is recorded here with the name of the kind.
    EXPECT_TRUE(plan.has_value()) << name(code);
    const NodeStorageRow row = plan.value().row(0);
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(compiled.kind));
    const auto table = ParameterValueTable::from_catalog(MapPrecision::Binary32, rows, {});
    NodeState state = NodeState::build(compiled.source(variant), assets.view);
    NodeRuntime runtime{NodeControls::build(compiled.kind, table, row, kStateRate), std::move(state), nullptr};
    // The counts are read before `compiled` is moved into the result. They size the input and
    // output rows, so the steps can run without resizing anything.
    const std::size_t inputs = compiled.kind.inputs().size(), outputs = compiled.kind.outputs().size();
    return {std::move(compiled), std::move(runtime), std::vector<float>(inputs), std::vector<float>(outputs)};
}

// Frames of every adapter built here, with gates, clocks and parameter
// changes moving, allocate nothing.
TEST(NodeAdapterFrames, AllocateNothing) {
    using C = NodeKindCode;
    using I = NodeStateIndex;
    Assets assets;
    std::vector<AdapterNode> nodes;
    for (const auto& [code, variant] :
         std::initializer_list<std::pair<C, I>>{{C::SampleHoldBank, I::SampleHoldBank},
                                                {C::TriggerDelay, I::TriggerDelay},
                                                {C::ControlSequencer, I::ControlSequencer},
                                                {C::LadderFilter, I::Ladder},
                                                {C::Additive, I::Additive},
                                                {C::SpectralMorph, I::SpectralMorph},
                                                {C::SamplePlayer, I::SamplePlayer},
                                                {C::Granular, I::Granular},
                                                {C::ContourEnvelope, I::ContourEnvelope}}) {
        nodes.push_back(adapter_node(code, variant, assets));
    }
    NoteContext note;
    note.note = 64.0f;
    // Everything has been built by now, so the guard covers nothing but the frames.
    testing::AllocationGuard guard;
    for (int i = 0; i < 4000; ++i) {
        // The pulse is high for 40 of every 97 frames, which gives 42 rising edges in 4000 frames.
        // As 97 and 500 share no factor, the parameter changes fall at different places in the
        // pulse.
        const float pulse = (i % 97) < 40 ? 1.0f : 0.0f;
        const bool changed = i % 500 == 0;
        for (AdapterNode& n : nodes) {
            std::fill(n.in.begin(), n.in.end(), pulse);
            // The ladder hears a pulse, the contour its gate, the rest a pitch.
            const C code = n.compiled.kind.code();
            // Input 0 means something different for each kind, so it is set after the fill. Every
            // kind in the list needs at least one input for this.
            n.in[0] = code == C::LadderFilter ? 0.3f * pulse : code == C::ContourEnvelope ? pulse : 220.0f;
            node_runtime::step(n.runtime, n.in, changed, note, kStateRate, false, n.out);
        }
    }
}

// The adapter variants run in the node step, note start and voice reset of a
// voice's node runtime: no stop, finite outputs, no allocation.
TEST(NodeAdapterRuntime, StepNoteStartAndResetRunEveryAdapterVariant) {
    using C = NodeKindCode;
    using I = NodeStateIndex;
    Assets assets;
    std::vector<AdapterNode> nodes;
    for (const auto& [code, variant] :
         std::initializer_list<std::pair<C, I>>{{C::SampleHoldBank, I::SampleHoldBank},
                                                {C::TriggerDelay, I::TriggerDelay},
                                                {C::ControlSequencer, I::ControlSequencer},
                                                {C::LadderFilter, I::Ladder},
                                                {C::Additive, I::Additive},
                                                {C::SpectralMorph, I::SpectralMorph},
                                                {C::SamplePlayer, I::SamplePlayer},
                                                {C::Granular, I::Granular},
                                                {C::ContourEnvelope, I::ContourEnvelope},
                                                {C::Unison, I::Unison}}) {
        nodes.push_back(adapter_node(code, variant, assets));
    }
    NoteContext note;
    note.note = 60.0f;
    testing::AllocationGuard guard;
    for (AdapterNode& n : nodes) {
        node_events::reset(n.runtime);
        // A mask of 0 means that no input has a cable, so the note itself may start the envelopes.
        node_events::note_start(n.runtime, 0);
        for (int i = 0; i < 300; ++i) {
            // Six pulses of 20 samples drive the gates and clocks, while input 0 stays at 220.
            std::fill(n.in.begin(), n.in.end(), (i % 50) < 20 ? 1.0f : 0.0f);
            n.in[0] = 220.0f;
            node_runtime::step(n.runtime, n.in, i == 0, note, kStateRate, false, n.out);
            // The name in the message is worked out only when the check fails, so it costs the
            // guarded loop nothing.
            for (float v : n.out) ASSERT_TRUE(std::isfinite(v)) << name(n.compiled.kind.code());
        }
        // With every bit set, all inputs count as patched, which takes the other path through note
        // start. The reset after it then runs on a node that has already been played.
        node_events::note_start(n.runtime, ~node_events::PatchedInputs{0});
        node_events::reset(n.runtime);
    }
}

TEST(NodeStateBuildDeathTest, CombLayoutMustMatchTheCompiledOne) {
    const CompiledNode node(kind_of(NodeKindCode::CombResonator));
    Assets assets;
    // An empty list must be fatal too, with the same message as a layout that does not match.
    assets.view.combs = {};
    EXPECT_DEATH(NodeState::build(node.source(NodeStateIndex::Comb), assets.view), "prepared comb layout");
    const CombMemoryLayout good = *CombMemoryLayout::create(kStateRate, kCombLowest);
    // Each copy differs from the correct layout in one field, so the build has to compare the
    // frames, the bytes and the lowest frequency, and not just one of them.
    std::vector<CombMemoryLayout> changed(3, good);
    changed[0].frames += 1;
    changed[1].bytes += 8;
    changed[2].lowest_hz += 1;
    for (const auto& layout : changed) {
        // The view refers to the element itself, which is why the loop takes it by reference.
        assets.view.combs = std::span(&layout, 1);
        EXPECT_DEATH(NodeState::build(node.source(NodeStateIndex::Comb), assets.view), "prepared comb layout");
    }
}

}  // namespace
}  // namespace orrin::synth
