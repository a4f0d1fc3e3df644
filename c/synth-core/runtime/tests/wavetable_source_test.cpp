/*
 * Tests a wavetable oscillator on its own and inside a node runtime. The direct tests put a
 * WavetableSource on a two-frame sine bank and check what one sample reads, where it leaves the
 * phase, and which phase-source laws stop the process. The node tests go through WavetableNode,
 * which gathers the parameter table, storage plan, build source and banks; controls and state are
 * built from these, and the node is then stepped, given a note start and reset. Phase is counted
 * in periods, from 0 up to 1.
 */
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "orrin/synth/modular/nodes/state/events.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kRate = 48000.0f;
constexpr float kWavetableNaN = std::numeric_limits<float>::quiet_NaN();

// Two frames of one sine period each, the second at half the amplitude.
dsp::SharedHandle<WavetableBank> sine_bank() {
    std::vector<float> full(256), half(256);
    // Sample 256 would equal sample 0, so it is left out and the table loops without a repeated
    // value.
    for (std::size_t i = 0; i < full.size(); ++i) {
        full[i] = float(std::sin(2.0 * std::numbers::pi * double(i) / 256.0));
        half[i] = 0.5f * full[i];
    }
    return dsp::SharedHandle<WavetableBank>(std::nullopt, WavetableBank::build({1, {full, half}}));
}

// Ratio 1 with zero transpose and fine leaves the input frequency as it is, so a test can work out
// the phase step as frequency / 48000.
std::vector<float> rows(float level, float position, float pm_index) {
    // ratio, transpose, fine, level, frame position, start phase, restart, index
    return {1.0f, 0.0f, 0.0f, level, position, 0.0f, 0.0f, pm_index};
}

// The value reads the bank at the phase before the step (plus the phase
// modulation), and the phase moves by the clamped frequency: backwards for a
// negative one, held for NaN.
TEST(WavetableSource, PointLawReadsThePhaseBeforeTheClampedStep) {
    const auto bank = sine_bank();
    // 1200 Hz moves 1200 / 48000 = 0.025 of a period, and -1200 Hz wraps from -0.025 to 0.975. A
    // frequency of 1e6 is held to 0.45 of a period per sample, which is 21600 Hz, and -1e6 wraps
    // to 1 - 0.45 = 0.55.
    struct Case {
        float frequency;
        double phase_after;
    } cases[] = {
        {1200.0f, 0.025}, {-1200.0f, 0.975}, {1e6f, 0.45}, {-1e6f, 0.55}, {kWavetableNaN, 0.0},
    };
    for (const Case& c : cases) {
        WavetableSource source = WavetableSource::create(bank, PhaseSourceLaw::LegacyPoint, 0.0);
        const std::vector<float> in{c.frequency, 0.0f, 0.0f, 0.0f, 0.0f};
        source.next_point_sample(in, rows(1.0f, 0.0f, 1.0f), kRate);
        EXPECT_NEAR(source.phase, c.phase_after, 1e-12) << c.frequency;
    }
    WavetableSource source = WavetableSource::create(bank, PhaseSourceLaw::LegacyPoint, 0.25);
    const std::vector<float> in{480.0f, 0.0f, 0.0f, 0.5f, 0.5f};
    const float value = source.next_sample(in, rows(2.0f, 0.25f, 2.0f), kRate);
    // The modulation of 2 × 0.5 = 1 radian is divided by 2π to get periods, so the read is at
    // about 0.25 + 0.159 = 0.409. The frame position is the row's 0.25 plus the input's 0.5, and
    // the level row doubles the result.
    const double read_phase = 0.25 + double(2.0f * 0.5f) / (2.0 * std::numbers::pi);
    EXPECT_EQ(value, bank->read(read_phase, 0.75f, 480.0f, kRate) * 2.0f);
    // Only the frequency step of 480 / 48000 = 0.01 is kept; the modulation shifts the read and
    // does not build up in the phase.
    EXPECT_NEAR(source.phase, 0.26, 1e-12);
}

TEST(WavetableSourceDeathTest, UngrantedLawsMissingResourcesAndTheOrdinaryGuardStop) {
    const auto bank = sine_bank();
    EXPECT_DEATH(WavetableSource::create(bank, PhaseSourceLaw::Reconstructed20, 0.0),
                 "compiler restricts Reconstructed20 to FM");
    EXPECT_DEATH(WavetableSource::create(bank, PhaseSourceLaw::Moment20, 0.0), "prepared source reconstruction");
    // create would already stop for this law, so the source is filled in member by member to reach
    // the check inside next_sample.
    WavetableSource moment{bank, {}, 0.0, PhaseSourceLaw::Moment20, nullptr, {}, {}};
    const std::vector<float> in(5);
    EXPECT_DEATH(moment.next_sample(in, rows(1.0f, 0.0f, 0.0f), kRate), "Moment20 uses checked graph rendering");
}

// Keep the fixture alive while a NodeStateSource made from it is in use, since the connected span
// points into this object's array.
struct WavetableNode {
    NodeKind kind = NodeKind::with(NodeKindCode::Wavetable, {});
    std::vector<float> parameters;
    std::vector<bool> flags;
    // A plain bool array, because std::vector<bool> packs bits and cannot be viewed as a span of
    // bool.
    std::unique_ptr<bool[]> connected;
    std::vector<dsp::SharedHandle<WavetableBank>> banks{sine_bank()};
    std::optional<ParameterValueTable> table;
    std::optional<VoiceStoragePlan> plan;
    PlannedNodeShape shape;

    WavetableNode() {
        const auto descriptors = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
        for (const auto& row : descriptors) parameters.push_back(row.default_value);
        // Changed only in this vector. The value table below is built from the catalog descriptors
        // and keeps their default, which lets the node test tell the start phase used at build,
        // 0.25, from the one a reset uses, 0.
        parameters[5] = 0.25f;  // start phase
        // make_unique sets the array to false, so every input counts as unconnected.
        connected = std::make_unique<bool[]>(kind.inputs().size());
        table = ParameterValueTable::from_catalog(MapPrecision::Binary32, descriptors, {});
        shape.kind = kind;
        // A wavetable shape without a resource does not plan, and the plan below is dereferenced
        // directly, so this must be set first.
        shape.resource = 0;
        VoiceProgramShape program;
        program.nodes = std::span(&shape, 1);
        plan = *VoiceStoragePlan::plan(program, kRate);
    }

    NodeStateSource source(std::optional<std::uint32_t> asset) const {
        NodeStateSource s;
        s.kind = kind;
        s.variant = NodeStateIndex::Wavetable;
        s.parameters = parameters;
        s.connected = std::span<const bool>(connected.get(), kind.inputs().size());
        s.rate = kRate;
        s.asset = asset;
        return s;
    }

    NodeStateAssets assets() const {
        NodeStateAssets a;
        a.wavetables = banks;
        return a;
    }
};

TEST(WavetableSourceNode, BuildsStepsRestartsAndResetsWithoutAllocating) {
    const WavetableNode fixture;
    NodeRuntime node{NodeControls::build(fixture.kind, *fixture.table, fixture.plan->row(0), kRate),
                     NodeState::build(fixture.source(0), fixture.assets()), nullptr};
    ASSERT_EQ(node.state.index(), NodeStateIndex::Wavetable);
    EXPECT_EQ(node.state.get<WavetableSource>().phase, 0.25);

    const std::vector<float> in{4800.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> out(fixture.kind.outputs().size());
    NoteContext note;
    // Placed after the node and its buffers exist, so the guard covers the steps, the note start
    // and the reset but not the setup.
    testing::AllocationGuard guard;
    node_runtime::step(node, in, true, note, kRate, false, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-3f);  // built at start phase 0.25: the sine's peak
    NodeWorkTally work;
    EXPECT_TRUE(node_runtime::step_checked(node, in, false, note, kRate, false, out, work).has_value());
    const double phase = node.state.get<WavetableSource>().phase;
    node_events::note_start(node, 0);  // restart row off: phase kept
    EXPECT_EQ(node.state.get<WavetableSource>().phase, phase);
    node_events::reset(node);  // restarts from the start phase target (the stored 0)
    EXPECT_EQ(node.state.get<WavetableSource>().phase, 0.0);
}

TEST(WavetableSourceNodeDeathTest, MissingBankStops) {
    const WavetableNode fixture;
    // The fixture holds one bank, so 0 is the only valid index. An absent index and index 1, one
    // past the end, stop with the same message.
    EXPECT_DEATH(NodeState::build(fixture.source(std::nullopt), fixture.assets()), "compiled wavetable bank");
    EXPECT_DEATH(NodeState::build(fixture.source(1), fixture.assets()), "compiled wavetable bank");
}

}  // namespace
}  // namespace orrin::synth
