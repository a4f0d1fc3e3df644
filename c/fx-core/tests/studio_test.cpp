/*
 * Tests the layer that turns planned effect parameters into running studio processors. A one-node
 * graph is planned to obtain a storage shape, a value list and control slots; the processor is
 * constructed from the first two, and the slots then feed it new control values frame by frame.
 * The rest covers the conversions from control values to tempo divisions, voice counts and limiter
 * settings, the lookup of a target by parameter, and the stop on a value list that is too short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/plan.hpp"
#include "orrin/fx/graph/studio.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr double kStudioNaN = std::numeric_limits<double>::quiet_NaN();

// The node's planned values and slots at 48 kHz.
struct Planned {
    StorageShape shape;
    std::vector<double> values;
    std::vector<ControlSlot> slots;
};

// Plans a document holding a single node with id 1, then fills values and slots in one pass over
// its parameters. Index i therefore means the same parameter in both lists, which the tests rely
// on when they edit one and check the other.
Planned planned(EffectKindCode code) {
    const EffectDocument doc = single(EffectNodeSpec(1, EffectKind::from_bits(code, 0)));
    auto plan = plan_effect_graph(doc, 48000.0f);
    EXPECT_TRUE(plan);
    NodePlan& node = plan->node_plans[1];
    Planned out{std::move(node.shape), {}, {}};
    for (const PlannedParameter& p : node.parameters) {
        out.values.push_back(p.value);
        out.slots.push_back(ControlSlot::planned(p, 48000.0f));
    }
    return out;
}

TEST(StudioDispatch, TremoloAndAutoPanShareStereoMotion) {
    struct Case {
        EffectKindCode code;
        std::uint8_t mode;
        EffectParameter fifth;
    };
    for (const Case c : {Case{C::StereoTremolo, 0, P::StereoPhase}, Case{C::AutoPan, 1, P::Pan}}) {
        Planned node = planned(c.code);
        EXPECT_EQ(node.slots[4].descriptor.parameter, c.fifth);
        node.values[4] = 0.75;
        StudioProcessor processor = construct_studio_processor(node.shape, node.values);
        EXPECT_EQ(processor.kind(), StudioKind::StereoMotion);
        // This is a reference into the processor, so writing state.phase further down changes what
        // the rest check and the reset see.
        StereoMotionState& state = processor.state<StereoMotionState>();
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.sample_rate, 48000.0f);
        EXPECT_EQ(state.controls[4], 0.75);
        EXPECT_EQ(state.phase, 0.0);
        EXPECT_TRUE(studio_processor_matches(processor, EffectKind::plain(c.code), node.shape));
        const EffectKindCode other = c.code == C::AutoPan ? C::StereoTremolo : C::AutoPan;
        // Both effects run as StereoMotion and differ in mode, so matching on the studio kind
        // alone would wrongly accept the other one here.
        EXPECT_FALSE(studio_processor_matches(processor, EffectKind::plain(other), planned(other).shape));
        EXPECT_FALSE(studio_processor_matches(processor, EffectKind::plain(C::Flanger), node.shape));
        EXPECT_EQ(studio_processor_allocation(processor),
                  (StorageSize{effect_kind_record(c.code).storage.state_bytes, 1}));

        // Always at rest; reset rewinds the cycle and keeps the controls.
        state.phase = 0.4;
        EXPECT_TRUE(studio_processor_at_rest(processor, node.slots));
        reset_studio_processor(processor);
        EXPECT_EQ(state.phase, 0.0);
        EXPECT_EQ(state.controls[4], 0.75);
    }
}

TEST(StudioDispatch, EverySlotAdvancesOneStepPerFrame) {
    Planned node = planned(C::AutoPan);
    StudioProcessor processor = construct_studio_processor(node.shape, node.values);
    for (ControlSlot& slot : node.slots) slot.ramp.target = slot.descriptor.maximum;
    // Copied after the targets are set, so both lists start from identical ramps. Stepping this
    // copy by hand gives the value that a single update must produce in the slot and in the
    // processor's controls.
    std::vector<ControlSlot> expected = node.slots;
    for (int frame = 0; frame < 3; ++frame) {
        update_studio_controls(processor, node.slots);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            parameter_ramp_step(expected[i].ramp);
            EXPECT_EQ(node.slots[i].ramp.value, expected[i].ramp.value) << i;
            EXPECT_EQ(processor.state<StereoMotionState>().controls[i], expected[i].ramp.value) << i;
        }
    }
    // Kinds beyond sixteen controls read all of theirs.
    std::vector<ControlSlot> many = planned(C::PatternDelay).slots;
    ASSERT_EQ(many.size(), 38u);
    for (ControlSlot& slot : many) slot.ramp = {0.0, 1.0, 0.5};
    const auto values = read_control_values(many, many.size());
    for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(values[i], 0.5) << i;
}

TEST(StudioDispatch, ValueConversions) {
    struct Division {
        double value;
        double beats;
    };
    // Fractions are cut off and the index is held to the table: 6.9 reads entry 6 (a third of a
    // beat) and 99 reads the last entry, 7. Negative values and NaN give 0 beats, the same as
    // entry 0.
    for (const Division d :
         {Division{0.0, 0.0}, Division{3.0, 0.6666666666666666}, Division{6.9, 1.0 / 3.0}, Division{1.0, 1.0},
          Division{7.0, 0.25}, Division{-2.5, 0.0}, Division{kStudioNaN, 0.0}, Division{99.0, 0.25}}) {
        EXPECT_EQ(tempo_division_beats(d.value), d.beats) << d.value;
    }
    EXPECT_EQ(kTempoDivisions[5].label, "1/16D");

    struct Voices {
        double value;
        std::uint8_t voices;
    };
    for (const Voices v :
         {Voices{300.0, 255}, Voices{kStudioNaN, 0}, Voices{-4.0, 0}, Voices{2.9, 2}, Voices{255.0, 255}}) {
        EXPECT_EQ(studio_chorus_voices(v.value), v.voices) << v.value;
    }

    const std::vector<double> slots = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    // The settings order differs from the slot order: slot 5 goes to the end, and slots 6 and 7
    // each move up one place.
    EXPECT_EQ(limiter_settings_values(slots), (std::array<float, 8>{0, 1, 2, 3, 4, 6, 7, 5}));
    EXPECT_EQ(limiter_settings_values(std::vector<double>{0.1, 0, 0, 0, 0, 0, 0, 0})[0], 0.1f);
}

TEST(StudioDispatch, SlotTargetsByKey) {
    const std::vector<ControlSlot> slots = planned(C::EnvelopeFilter).slots;
    std::vector<ControlSlot> aimed = slots;
    for (ControlSlot& slot : aimed) {
        // Just the target is changed, not the current value, so the lookup has to read where the
        // ramp is heading to return 0.125.
        if (slot.descriptor.parameter == P::Mix) slot.ramp.target = 0.125;
    }
    EXPECT_EQ(studio_slot_target(aimed, P::Mix), 0.125);
    EXPECT_EQ(studio_slot_target(aimed, P::Voices), 0.0);
}

// A value list one short stops with the sub-kind's own message, for every studio kind.
TEST(StudioDispatchDeathTest, ShortValueListsStopWithTheSubKindsMessage) {
    for (std::uint8_t byte = 0; byte < kEffectKindCount; ++byte) {
        const EffectKindRecord& record = effect_kind_record(static_cast<EffectKindCode>(byte));
        if (!record.studio) continue;
        Planned node = planned(record.code);
        // Ensures the list is complete first, so that removing one value makes it exactly one
        // short.
        ASSERT_EQ(node.values.size(), record.descriptors.count);
        node.values.pop_back();
        // The death test runs the statement in a child process, so the loop carries on with the
        // next kind. The record's message is matched as a regular expression against the child's
        // error output.
        EXPECT_DEATH(construct_studio_processor(node.shape, node.values), std::string(record.studio_message))
            << record.name();
    }
}

}  // namespace
}  // namespace orrin::fx
