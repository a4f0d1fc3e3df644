// The `moment20` Wavetable: the trajectory its control history gives, a
// steady tone through the whole moment source, steps that fail without
// touching the state, and the node's checked path with its rate and
// arithmetic checks.
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"

#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "affine_fixture.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/nodes/state/events.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Thirty-two times this rate is 1536000 Hz, the lookup rate that the node's rate check names
// further down.
constexpr float kRate = 48000.0f;

// The fixture's mixture bound to the dense rate (or to `lookup_rate`).
MomentWavetableResources resources(double lookup_rate = 32.0 * kRate) {
    // The fixture lives only until this returns; the resources get the mixture through the handle
    // passed to bind.
    const AffineFixture f;
    // A bad lookup rate does not stop the binding here. The node tests rely on that: 44100.5 and
    // NaN both give resources that a node can be built from, and the error appears at the first
    // step.
    return MomentWavetableResources::bind(f.geometry->mixture_template_handle(), lookup_rate,
                                          MomentPrefilterHandle(std::nullopt, PreparedMomentPrefilter::prepare()),
                                          make_phase_resources(std::nullopt));
}

// History entries, the point and the bound are compared byte by byte, which is stricter than
// comparing numbers: 0.0 and -0.0 differ, and a NaN matches itself when its bits agree. The
// remaining members go through their own equality.
bool same_state(const MomentWavetableSource& a, const MomentWavetableSource& b) {
    return std::memcmp(&a.history.entries, &b.history.entries, sizeof(a.history.entries)) == 0 &&
           a.history.phase == b.history.phase && a.history.primed == b.history.primed &&
           a.moment.points == b.moment.points && a.moment.bounds == b.moment.bounds &&
           a.moment.alignment == b.moment.alignment &&
           std::memcmp(&a.moment.point, &b.moment.point, sizeof(a.moment.point)) == 0 &&
           std::memcmp(&a.moment.bound, &b.moment.bound, sizeof(a.moment.bound)) == 0;
}

TEST(MomentWavetable, HistoryTrajectoryUnwrapsAroundTheMiddleSample) {
    // Starting at 0.9 with steps of 0.1 puts the phase next to a whole cycle at once, so a
    // trajectory that kept the wrap would show a jump between two knots.
    PhaseControlHistory h = PhaseControlHistory::create(kRate, 0.9);
    h.push({4800.0, 0.5, 0.7, 0.25});  // 0.1 cycles per sample, filled backwards
    PhaseTrajectory t = history_trajectory(h);
    EXPECT_EQ(t.linear, 1u);
    EXPECT_DOUBLE_EQ(t.increment, 0.1);
    for (std::size_t k = 1; k < kTrajectoryKnots; ++k) {
        EXPECT_NEAR(t.knots[k].phase - t.knots[k - 1].phase, 0.1, 1e-12) << k;
        EXPECT_EQ(t.knots[k].phase_offset, 0.5);
        EXPECT_EQ(t.knots[k].amplitude, 0.7);
    }
    // Ten steps of 0.1 make one whole cycle. Wrapped phases would make these two knots equal
    // instead of 1.0 apart.
    EXPECT_NEAR(t.knots[19].phase, t.knots[9].phase + 1.0, 1e-12);  // no wrap inside the window

    // At 48000 Hz this is -0.05 cycles per sample. Each step uses the frequency of the knot it
    // leaves, so the last step is still 0.1 and only the newest knot's frequency shows the change.
    // Two different frequencies in the window also clear the linear flag.
    h.push({-2400.0, 0.5, 0.7, 0.25});  // the newest sample runs backwards
    t = history_trajectory(h);
    EXPECT_EQ(t.linear, 0u);
    EXPECT_NEAR(t.knots[19].phase - t.knots[18].phase, 0.1, 1e-12);  // knot 18 -> 19: entry 18's step
    EXPECT_EQ(t.knots[19].frequency, -2400.0);
}

TEST(MomentWavetable, SteadyToneComesThroughAndFailuresKeepTheState) {
    const MomentWavetableResources r = resources();
    auto source = MomentWavetableSource::create(r, kRate, 0.0);
    // 750 Hz at 48000 Hz is 64 samples per cycle, so the absolute value peaks every 32 samples.
    // The 60 samples from n = 100 on therefore hold at least one peak.
    const PhaseControls tone{750.0, 0.0, 0.8, 0.0};  // frame 0: 0.5 sin, so 0.4 at the peak
    double peak = 0.0;
    for (int n = 0; n < 160; ++n) {
        // The guard sits in an optional so that it covers just the step. It ends before the
        // assertion, whose failure message may allocate.
        std::optional<testing::AllocationGuard> guard;
        guard.emplace();
        const auto v = source->next_sample(tone);
        guard.reset();
        ASSERT_TRUE(v) << n << ": " << v.error().message();
        if (n >= 100) peak = std::max(peak, std::abs(*v));
    }
    // The latency has passed; the decimators keep the tone's level.
    EXPECT_NEAR(peak, 0.4, 0.02);

    // A full copy taken just before the refused step, since the state must be the same afterwards
    // down to the bytes.
    const auto before = std::make_unique<MomentWavetableSource>(*source);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8000u);  // flush-to-zero
    const auto failed = source->next_sample(tone);
    // The control register belongs to the thread, so it is restored before any assertion can leave
    // the test and carry the mode into later tests.
    _mm_setcsr(saved);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, MomentSourceErrorKind::UnsupportedArithmetic);
    EXPECT_TRUE(same_state(*source, *before));

    // A restart takes the new phase and returns the rest to the freshly built state: the history
    // is unprimed, and the point and alignment histories equal default ones.
    source->restart(0.25);
    EXPECT_FALSE(source->history.primed);
    EXPECT_EQ(source->history.phase, 0.25);
    EXPECT_EQ(source->moment.points, PointHistory{});
    EXPECT_EQ(*source->moment.alignment, AlignmentHistory{});
}

// Owns what a Wavetable node is built from: parameters, connection flags, one bank, the moment
// resources and the storage plan. The build step hands out spans into these members, so each test
// keeps the fixture alive for as long as its nodes.
struct MomentNode {
    NodeKind kind = NodeKind::with(NodeKindCode::Wavetable, {});
    std::vector<float> parameters;
    std::unique_ptr<bool[]> connected;
    std::vector<dsp::SharedHandle<WavetableBank>> banks;
    MomentWavetableResources moment;
    // Points at this object's own member, so the fixture must stay where it was constructed; a
    // moved one would still refer to the old place.
    std::vector<const MomentWavetableResources*> moments{&moment};
    std::optional<ParameterValueTable> table;
    std::optional<VoiceStoragePlan> plan;
    PlannedNodeShape shape;

    explicit MomentNode(double lookup_rate) : moment(resources(lookup_rate)) {
        banks.push_back(sine_bank());
        const auto descriptors = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
        for (const auto& row : descriptors) parameters.push_back(row.default_value);
        parameters[3] = 0.8f;  // level
        // The array is value-initialized, so every input starts out as not connected.
        connected = std::make_unique<bool[]>(kind.inputs().size());
        table = ParameterValueTable::from_catalog(MapPrecision::Binary32, descriptors, {});
        shape.kind = kind;
        shape.resource = 0;
        VoiceProgramShape program;
        program.nodes = std::span(&shape, 1);
        plan = *VoiceStoragePlan::plan(program, kRate);
    }

    static dsp::SharedHandle<WavetableBank> sine_bank() {
        std::vector<float> frame(256);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = float(std::sin(2.0 * std::numbers::pi * double(i) / 256.0));
        return dsp::SharedHandle<WavetableBank>(std::nullopt, WavetableBank::build({1, {frame}}));
    }

    // Leaves the fixture unchanged, so a second call gives a node of the same program with its own
    // state. The checkpoint copy below needs such a twin.
    NodeRuntime build() const {
        NodeStateSource s;
        s.kind = kind;
        s.variant = NodeStateIndex::Wavetable;
        s.parameters = parameters;
        s.connected = std::span<const bool>(connected.get(), kind.inputs().size());
        s.rate = kRate;
        // The same index as the shape's resource; the bank list and the moment list have one entry
        // each.
        s.asset = 0;
        // Selects the moment source; the test checks that the built state really holds one before
        // it steps the node.
        s.phase_source_law = PhaseSourceLaw::Moment20;
        NodeStateAssets a;
        a.wavetables = banks;
        a.moment_sources = moments;
        return {NodeControls::build(kind, *table, plan->row(0), kRate), NodeState::build(s, a), nullptr};
    }
};

TEST(MomentWavetableNode, CheckedStepRunsTheMomentSourceAndChecksRateAndArithmetic) {
    const std::vector<float> in{750.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    NoteContext note;
    {
        const MomentNode fixture(32.0 * kRate);
        NodeRuntime node = fixture.build();
        ASSERT_NE(node.state.get<WavetableSource>().moment, nullptr);
        std::vector<float> out(fixture.kind.outputs().size(), 7.0f);
        NodeWorkTally work;
        for (int n = 0; n < 4; ++n) {
            const auto r = node_runtime::step_checked(node, in, false, note, kRate, false, out, work);
            ASSERT_TRUE(r) << r.error().message();
        }
        // The lookup rate is 32 times the node rate, so four steps make 128 lookups, and each is
        // expected to count at least one panel.
        EXPECT_GE(work.candidate_panels, 4u * 32u);
        EXPECT_TRUE(std::isfinite(out[0]));

        // Flush-to-zero: refused before anything moves.
        const MomentWavetableSource& source = *node.state.get<WavetableSource>().moment;
        const auto before = std::make_unique<MomentWavetableSource>(source);
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8000u);
        const auto r = node_runtime::step_checked(node, in, false, note, kRate, false, out, work);
        _mm_setcsr(saved);
        ASSERT_FALSE(r);
        // The node reports the source's refusal as an error of the Phase kind and passes its
        // message on unchanged.
        EXPECT_EQ(r.error().kind(), InstrumentSourceError::Kind::Phase);
        EXPECT_EQ(r.error().message(), "moment source requires supported IEEE rounding and underflow controls");
        EXPECT_TRUE(same_state(source, *before));

        // A checkpoint copy carries the moment state into a twin of the same program.
        NodeRuntime twin = fixture.build();
        // The copy must match in full, histories and bounds included, or the twin would continue
        // with other samples than the node it was copied from.
        ASSERT_TRUE(twin.state.copy_from(node.state));
        EXPECT_TRUE(same_state(*twin.state.get<WavetableSource>().moment, source));

        node_events::reset(node);
        EXPECT_FALSE(node.state.get<WavetableSource>().moment->history.primed);
    }
    {
        // A lookup prepared for another rate.
        const MomentNode fixture(44100.5);
        NodeRuntime node = fixture.build();
        std::vector<float> out(fixture.kind.outputs().size());
        NodeWorkTally work;
        // The rate is checked against 32 * 48000 = 1536000 when the node steps, not when it is
        // built. The check comes before any work: the history stays unprimed and no panel is
        // counted.
        const auto r = node_runtime::step_checked(node, in, false, note, kRate, false, out, work);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().phase_error().kind, MomentSourceErrorKind::LookupRateMismatch);
        EXPECT_EQ(r.error().message(), "moment source requires lookup rate 1536000 Hz, received 44100.5 Hz");
        EXPECT_FALSE(node.state.get<WavetableSource>().moment->history.primed);
        EXPECT_EQ(work.candidate_panels, 0u);
    }
    {
        // A mixture that could not be bound reports its preparation fault.
        const MomentNode fixture(std::numeric_limits<double>::quiet_NaN());
        NodeRuntime node = fixture.build();
        std::vector<float> out(fixture.kind.outputs().size());
        NodeWorkTally work;
        const auto r = node_runtime::step_checked(node, in, false, note, kRate, false, out, work);
        ASSERT_FALSE(r);
        // The fault from binding is kept in the resources and comes out here as a preparation
        // error, not as a rate mismatch.
        EXPECT_EQ(r.error(), InstrumentSourceError::wavetable_preparation(WavetablePreparationFault::InvalidRate));
    }
}

}  // namespace
}  // namespace orrin::synth
