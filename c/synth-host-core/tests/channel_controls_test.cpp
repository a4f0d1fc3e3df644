/*
 * Tests how channel controls and the sustain pedal turn normalized values into stored state and
 * note commands. The fixture joins the stored values, a cache of what the notes were last told and
 * a small table of notes, and its helpers collect pushed commands in sent. Commands follow from
 * differences between new values and the cache, so the order of changes and resets within a test
 * matters. Tests clear sent between steps to count just what follows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "orrin/synth_host/channel/identities/changes.hpp"
#include "orrin/synth_host/sustain/damper/changes.hpp"

namespace orrin::synth_host {
namespace {

using K = ChannelControlKind;
using synth::EngineCommand;

constexpr double kControlNaN = std::numeric_limits<double>::quiet_NaN();

// The identified-note event a command carries, on track 0.
synth::IdentifiedEvent event_of(const EngineCommand& command) {
    // std::get throws if the command holds another type, so a wrong kind of command fails the
    // test.
    const auto& note = std::get<synth::command::Note>(command);
    EXPECT_EQ(note.track, 0);
    return std::get<synth::IdentifiedEvent>(note.command);
}

struct Fixture {
    ChannelControls controls;
    Damper damper;
    ChannelNoteCache cache;
    // Two notes on channel 2 (one of them released and sustained), one on
    // channel 3 and a vacant entry that names channel 2.
    std::vector<HeldNoteSlot> notes = {{11, 2, HeldNoteSlot::kHeld},
                                       {12, 3, HeldNoteSlot::kHeld},
                                       {13, 2, HeldNoteSlot::kVacant},
                                       {14, 2, HeldNoteSlot::kSustained}};
    std::vector<EngineCommand> sent;

    // The cache must start from the stored values, or the first change would be compared with
    // something the controls do not hold.
    Fixture() { cache.reset(controls, damper); }

    Result<ControlValue, HostControlError> control(K kind, std::uint8_t channel, double v) {
        return change_channel_control(controls, cache, notes, kind, channel, v,
                                      [&](const EngineCommand& c) { sent.push_back(c); });
    }
    Result<ControlValue, HostControlError> sustain(std::uint8_t channel, double v) {
        return change_sustain(damper, cache, notes, channel, v, [&](const EngineCommand& c) { sent.push_back(c); });
    }
};

TEST(ChannelControls, ExpressionTuples) {
    ChannelControls controls;
    EXPECT_TRUE(controls.is_default());
    EXPECT_EQ(controls.expression(0), (ChannelExpression{0.0f, 0.0f, 0.0f, 0.0f}));
    // The range position is scaled by 120 semitones, so 1/60 is the default range of 2.
    EXPECT_EQ(controls.value(K::BendRange, 15), 1.0 / 60.0);
    ASSERT_TRUE(controls.set(K::PitchBend, 0, 1.0));
    // The bend is (2 * position - 1) * range: position 1 gives +2, position 0 gives -2 and 0.5 is
    // the centre.
    EXPECT_EQ(controls.expression(0).bend_semitones, 2.0f);
    ASSERT_TRUE(controls.set(K::PitchBend, 0, 0.0));
    EXPECT_EQ(controls.expression(0).bend_semitones, -2.0f);
    ASSERT_TRUE(controls.set(K::PitchBend, 0, 1.0));
    ASSERT_TRUE(controls.set(K::BendRange, 0, 1.0));
    ASSERT_TRUE(controls.set(K::ChannelPressure, 0, 0.1));
    // Full bend at full range is 1 * 120 semitones, and pressure is stored as a float.
    EXPECT_EQ(controls.expression(0), (ChannelExpression{120.0f, 0.1f, 0.0f, 0.0f}));
    EXPECT_FALSE(controls.is_default());
    EXPECT_EQ(controls.expression(1), ChannelExpression{});
    // The bend is rounded once from binary64.
    ASSERT_TRUE(controls.set(K::PitchBend, 1, 0.7));
    ASSERT_TRUE(controls.set(K::BendRange, 1, 0.3));
    // In numbers, 0.4 * 36 = 14.4 semitones. Rounding a factor to float earlier could change the
    // last bits.
    EXPECT_EQ(controls.expression(1).bend_semitones, static_cast<float>((2.0 * 0.7 - 1.0) * (0.3 * 120.0)));
}

TEST(ChannelControls, RefusedValuesKeepTheOldValue) {
    Fixture f;
    ASSERT_TRUE(f.control(K::Timbre, 2, 0.25));
    // Drops what the accepted change sent, so the final check speaks for the refused values alone.
    f.sent.clear();
    for (const double v : {1.5, -0.0001, kControlNaN, std::numeric_limits<double>::infinity()}) {
        const auto refused = f.control(K::Timbre, 2, v);
        ASSERT_FALSE(refused) << v;
        EXPECT_EQ(message(refused.error()), "invalid normalized channel control");
        EXPECT_EQ(f.controls.value(K::Timbre, 2), 0.25);
        const auto pedal = f.sustain(2, v);
        ASSERT_FALSE(pedal) << v;
        EXPECT_EQ(message(pedal.error()), "invalid normalized sustain state");
        EXPECT_EQ(f.damper.value(2), 0.0);
    }
    EXPECT_TRUE(f.sent.empty());
}

TEST(ChannelControls, ChangeSendsTheTupleToEachHeldNoteOnce) {
    Fixture f;
    const auto changed = f.control(K::PitchBend, 2, 1.0);
    ASSERT_TRUE(changed);
    // The plain value of a full bend is 1, not the 2 semitones that the notes receive.
    EXPECT_EQ(*changed, (ControlValue{1.0f, 1.0}));
    // Notes 11 and 14 of channel 2 in table order; the vacant entry and the
    // other channel's note get nothing.
    ASSERT_EQ(f.sent.size(), 2u);
    const synth::Expression bend{2.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(event_of(f.sent[0]), synth::IdentifiedEvent(synth::identified::ChannelExpression{11, bend}));
    EXPECT_EQ(event_of(f.sent[1]), synth::IdentifiedEvent(synth::identified::ChannelExpression{14, bend}));
    // The same value again sends nothing.
    f.sent.clear();
    ASSERT_TRUE(f.control(K::PitchBend, 2, 1.0));
    EXPECT_TRUE(f.sent.empty());
    // A bend range change re-sends an off-centre bend ...
    const auto range = f.control(K::BendRange, 2, 0.5);
    ASSERT_TRUE(range);
    // 0.5 * 120 = 60 semitones.
    EXPECT_EQ(range->plain, 60.0f);
    EXPECT_EQ(f.sent.size(), 2u);
    // ... and nothing while the bend is centred.
    ASSERT_TRUE(f.control(K::PitchBend, 2, 0.5));
    f.sent.clear();
    ASSERT_TRUE(f.control(K::BendRange, 2, 0.25));
    EXPECT_TRUE(f.sent.empty());
    // A reset takes the stored values as sent, without commands.
    ASSERT_TRUE(f.controls.set(K::Timbre, 3, 0.5));
    f.cache.reset(f.controls, f.damper);
    EXPECT_EQ(f.cache.expression[3].timbre, 0.5f);
    ASSERT_TRUE(f.control(K::Timbre, 3, 0.5));
    EXPECT_TRUE(f.sent.empty());
}

TEST(ChannelControls, SustainPressSendsNothingReleaseSendsOneCommand) {
    Fixture f;
    EXPECT_TRUE(f.damper.is_default());
    const auto pressed = f.sustain(2, 0.5);
    ASSERT_TRUE(pressed);
    // Exactly 0.5 already counts as down, which gives a plain value of 1.
    EXPECT_EQ(*pressed, (ControlValue{1.0f, 0.5}));
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.cache.pedal_down[2]);
    // Still down: nothing changes.
    ASSERT_TRUE(f.sustain(2, 0.9));
    EXPECT_TRUE(f.sent.empty());
    // The first value below 0.5 in this test, so the first one that counts as a release.
    const auto released = f.sustain(2, 0.4999);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->plain, 0.0f);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(event_of(f.sent[0]), synth::IdentifiedEvent(synth::identified::LiftHold{2}));
    // Release turns the sustained note 14 back to held, while the vacant entry stays vacant
    // although it names channel 2.
    EXPECT_EQ(f.notes[3].sustain, HeldNoteSlot::kHeld);
    EXPECT_EQ(f.notes[2].sustain, HeldNoteSlot::kVacant);
    // Release with no note held on the channel still sends one command.
    f.sent.clear();
    ASSERT_TRUE(f.sustain(9, 1.0));
    ASSERT_TRUE(f.sustain(9, 0.0));
    // The command addresses the channel and not a note, so it does not depend on the table.
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(event_of(f.sent[0]), synth::IdentifiedEvent(synth::identified::LiftHold{9}));
    EXPECT_EQ(sustain_is_down(0.5), 1.0);
    EXPECT_EQ(sustain_is_down(0.4999), 0.0);
}

}  // namespace
}  // namespace orrin::synth_host
