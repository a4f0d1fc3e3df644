/*
 * Checks the laws of the global controls and the operations on their state: projecting it from a
 * patch, setting one control, applying live updates, comparing, merging and writing back. A value
 * that the current mode cannot use, such as a mono setting while polyphonic, goes into the state's
 * memory and returns when the mode changes. Refused changes must leave the state as it was. The
 * tests follow values along that path and use fixed numbers at the limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/global_controls/update/acceptance.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth::global_controls {
namespace {

using G = GlobalControl;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The state of a default patch, which is polyphonic. Tests that need a mono state have to set one
// themselves.
GlobalControlState poly_state() {
    Patch patch;
    return project_state(patch);
}

MonoConfig mono_with(Glide glide) {
    MonoConfig mono;
    mono.glide = glide;
    return mono;
}

TEST(ControlLaw, AdmitsAcceptsAndMapsPositions) {
    const ControlLaw& attack = ControlLaw::of(G::Attack);
    const ControlLaw& priority = ControlLaw::of(G::NotePriority);
    const ControlLaw& transpose = ControlLaw::of(G::MasterTranspose);
    const ControlLaw& reference = ControlLaw::of(G::ReferenceFrequency);
    EXPECT_EQ(control_laws().size(), kGlobalControlCount);
    // The default is a binary32 value widened to double, so comparing it with the double 0.7 would
    // fail.
    EXPECT_EQ(ControlLaw::of(G::Sustain).default_value, static_cast<double>(0.7f));

    // Two questions are asked of a value. accepts wants it to be stored without loss, and 0.1 has
    // no exact binary32 form; admits asks whether it is usable after rounding. 0.5 is exact and
    // passes both.
    EXPECT_FALSE(ControlLaw::of(G::Sustain).accepts(0.1));
    EXPECT_TRUE(ControlLaw::of(G::Sustain).admits(0.1));
    EXPECT_TRUE(ControlLaw::of(G::Sustain).accepts(0.5));
    // Note priority is a choice between whole numbers, so a value in between fails both checks and
    // is not rounded to a neighbour.
    EXPECT_FALSE(priority.accepts(1.5));
    EXPECT_FALSE(priority.admits(1.5));
    EXPECT_TRUE(priority.accepts(2.0));
    EXPECT_TRUE(transpose.admits(96.0));
    // Near 96 the next binary32 value is about 96.0000076, and 96.00001 rounds to it. That is
    // above the limit, so the value is refused.
    EXPECT_FALSE(transpose.admits(96.00001));
    EXPECT_FALSE(attack.admits(0.4));
    // NaN compares false with every bound, so it needs to be refused explicitly; infinity must not
    // pass either.
    EXPECT_FALSE(attack.admits(kNaN));
    EXPECT_FALSE(attack.admits(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(reference.admits(1000000.0));
    // This control keeps binary64 precision, so 0.1 is accepted here although Sustain refuses it.
    EXPECT_TRUE(reference.accepts(0.1));
    // Rounding to binary32 that lands on the bound stays admitted.
    EXPECT_TRUE(transpose.admits(std::nextafter(96.0, 0.0)));

    // The middle of the range is the geometric mean: with limits 0.5 and 20000, sqrt(0.5 * 20000)
    // = 100.
    EXPECT_EQ(attack.value_at(0.5), 100.0);
    EXPECT_EQ(attack.value_at(1.0), 20000.0);
    // Positions above 1 are held at the upper limit.
    EXPECT_EQ(attack.value_at(7.0), 20000.0);
    EXPECT_EQ(priority.value_at(0.75), 2.0);
    EXPECT_EQ(ControlLaw::of(G::Sustain).value_at(0.1), static_cast<double>(0.1f));
    EXPECT_EQ(reference.value_at(0.5), 1.0);  // sqrt(1e-6 * 1e6)
    // The mapped reference differs from its own binary32 rounding, so the mapping has kept the
    // full double.
    EXPECT_NE(reference.value_at(0.3), static_cast<double>(static_cast<float>(reference.value_at(0.3))));
}

TEST(GlobalControls, ProjectionAndWriteBack) {
    Patch patch;
    patch.schema_version = 28;
    const GlobalControlState state = project_state(patch);
    // Both pairs of glide rates can be read while neither law is in use, because values that are
    // not active fall back to their defaults.
    EXPECT_EQ(value(state, G::LinearGlideRise), 24.0);
    EXPECT_EQ(value(state, G::LinearGlideFall), 36.0);
    EXPECT_EQ(value(state, G::ExponentialGlideRise), 80.0);
    EXPECT_EQ(value(state, G::ExponentialGlideFall), 120.0);
    EXPECT_EQ(value(state, G::ReferenceFrequency), 440.0);
    EXPECT_TRUE(validate(state));
    Patch written = patch;
    write_patch(state, written);
    // Nothing needs remembering in an unchanged state, so writing it back adds no memory and
    // leaves the schema at 28.
    EXPECT_EQ(written, patch);

    GlobalControlState remembering = state;
    // Legato belongs to the mono settings, so in a polyphonic state it can only be remembered.
    ASSERT_TRUE(set(remembering, G::Legato, 0.0));
    write_patch(remembering, written);
    // Storing the memory needs schema 34, so the older 28 is raised. A patch already at 40 keeps
    // its number, as checked below.
    EXPECT_EQ(written.schema_version, 34u);
    ASSERT_TRUE(written.control_memory && written.control_memory->mono);
    EXPECT_FALSE(written.control_memory->mono->legato);
    written.schema_version = 40;
    write_patch(remembering, written);
    EXPECT_EQ(written.schema_version, 40u);
}

TEST(GlobalControls, ProjectWriteProjectRoundTripsRandomValidStates) {
    std::mt19937 random(7);
    const auto pick = [&](G control) {
        // Values are made from positions between 0 and 1 through the control's own law, so they
        // fall in its range and on its steps.
        std::uniform_real_distribution<double> position(0.0, 1.0);
        return ControlLaw::of(control).value_at(position(random));
    };
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        GlobalControlState state = poly_state();
        for (int step = 0; step < 12; ++step) {
            // Any control may come up, including play mode and glide law, so the 12 steps also
            // move values between active use and memory.
            const G control = static_cast<G>(random() % kGlobalControlCount);
            set(state, control, pick(control));
        }
        ASSERT_TRUE(validate(state));
        Patch patch;
        write_patch(state, patch);
        const GlobalControlState again = project_state(patch);
        // Uses equals instead of ==, because memory fields that are not marked present may hold
        // different leftovers after the round trip.
        EXPECT_TRUE(equals(again, state)) << round;
        checked += memory_record(state).has_value();
    }
    // Counts the rounds that had something in memory. Without this bound the test could pass
    // without covering that part of the patch.
    EXPECT_GT(checked, 100);
}

TEST(GlobalControls, SettingOneControl) {
    GlobalControlState s = poly_state();
    // Refusals leave the state untouched.
    const GlobalControlState before = s;
    // Four reasons for refusal: between two choices, below the minimum, not a number, and just
    // above the maximum after rounding.
    EXPECT_FALSE(set(s, G::NotePriority, 0.5));
    EXPECT_FALSE(set(s, G::Attack, 0.4));
    EXPECT_FALSE(set(s, G::Decay, kNaN));
    EXPECT_FALSE(set(s, G::MasterTranspose, 96.00001));
    EXPECT_EQ(s, before);
    EXPECT_TRUE(set(s, G::MasterTranspose, 96.0));
    EXPECT_TRUE(set(s, G::ReferenceFrequency, 1000000.0));

    // The reference while the override is off goes to the memory.
    s = poly_state();
    ASSERT_TRUE(set(s, G::ReferenceFrequency, 432.0));
    EXPECT_FALSE(s.tuning.reference_hz.has_value());
    EXPECT_EQ(value(s, G::ReferenceFrequency), 432.0);
    // Override on takes the remembered reference; off and on again restores it.
    ASSERT_TRUE(set(s, G::OverrideReference, 1.0));
    // Turning the override on moves the remembered 432 into the tuning.
    EXPECT_EQ(s.tuning.reference_hz, 432.0);
    ASSERT_TRUE(set(s, G::ReferenceFrequency, 415.3));
    ASSERT_TRUE(set(s, G::OverrideReference, 0.0));
    // 415.3 was set while the override was on. Turning it off has to save the active value, or the
    // older 432 would come back.
    EXPECT_EQ(value(s, G::ReferenceFrequency), 415.3);
    EXPECT_FALSE(s.tuning.reference_hz.has_value());
    ASSERT_TRUE(set(s, G::OverrideReference, 1.0));
    EXPECT_EQ(s.tuning.reference_hz, 415.3);

    // Mono settings edited while polyphonic are remembered, then used.
    s = poly_state();
    ASSERT_TRUE(set(s, G::NotePriority, 2.0));
    ASSERT_TRUE(set(s, G::GlideLaw, 1.0));
    ASSERT_TRUE(set(s, G::LinearGlideRise, 12.0));
    EXPECT_TRUE(s.play_mode.is_polyphonic());
    // The mono part of the memory must be marked present before the switch to mono below can pick
    // it up.
    ASSERT_TRUE(memory_record(s)->mono);
    ASSERT_TRUE(set(s, G::PlayMode, 1.0));
    ASSERT_TRUE(s.play_mode.mono);
    EXPECT_EQ(s.play_mode.mono->priority, NotePriority::LowestKey);
    // The rate 12 was given while polyphonic, after the linear law was chosen, and has to arrive
    // in the active glide.
    EXPECT_EQ(std::get<LinearGlideControls>(s.play_mode.mono->glide.law).rise_semitones_per_second, 12.0f);

    // Linear -> exponential -> linear restores the linear rates.
    ASSERT_TRUE(set(s, G::LinearGlideFall, 50.0));
    ASSERT_TRUE(set(s, G::GlideLaw, 2.0));
    // No exponential rate was ever set, so the default 80 appears and not a converted linear rate.
    EXPECT_EQ(value(s, G::ExponentialGlideRise), 80.0);
    ASSERT_TRUE(set(s, G::GlideLaw, 1.0));
    EXPECT_EQ(value(s, G::LinearGlideRise), 12.0);
    EXPECT_EQ(value(s, G::LinearGlideFall), 50.0);
}

TEST(GlobalControls, Updates) {
    // One row per update: prepare changes the starting state, accepted is the expected return
    // value, and expect looks at the result. A null expect means that the return value is enough.
    struct Case {
        const char* name;
        std::function<void(GlobalControlState&)> prepare;
        ControlUpdate update;
        bool accepted;
        std::function<void(const GlobalControlState&)> expect;
    };
    GlobalControlState mono_state = poly_state();
    mono_state.play_mode.mono = MonoConfig{};
    // Differs from the default only in the inherited reference, which a live update may not
    // change.
    GlobalControlState moved = poly_state();
    moved.inherited_reference = 432.0;
    // Holds one value above its limit and one NaN. The first is brought down from 120 to 96; the
    // second leaves the 7 cents already in the state.
    TuningControls wild{120.0f, std::numeric_limits<float>::quiet_NaN(), std::nullopt};
    const auto none = [](GlobalControlState&) {};
    const std::vector<Case> cases = {
        {"tuning merge", [](GlobalControlState& s) { s.tuning.fine_cents = 7.0f; }, wild, true,
         [](const GlobalControlState& s) {
             EXPECT_EQ(s.tuning.transpose_semitones, 96.0f);
             EXPECT_EQ(s.tuning.fine_cents, 7.0f);
         }},
        {"voice resolved", none, VoiceConfig{{0.1f, 1.0e9f, 2.0f, 300.0f}, kNaN, -1.0f}, true,
         [](const GlobalControlState& s) {
             // Out-of-range settings are brought to the nearest limit instead of being refused:
             // 0.1 becomes 0.5, 1e9 becomes 20000 and a sustain of 2 becomes 1.
             EXPECT_EQ(s.voice.envelope.attack_ms, 0.5f);
             EXPECT_EQ(s.voice.envelope.decay_ms, 20000.0f);
             EXPECT_EQ(s.voice.envelope.sustain, 1.0f);
             EXPECT_EQ(s.voice.velocity_amount, 1.0f);
             EXPECT_EQ(s.voice.gain, 0.0f);
         }},
        {"play mode control", none, modular_update::GlobalControl{6, 1.0}, false, nullptr},
        {"control past the table", none, modular_update::GlobalControl{20, 1.0}, false, nullptr},
        {"one control", none, modular_update::GlobalControl{0, 12.0}, true,
         [](const GlobalControlState& s) { EXPECT_EQ(s.voice.envelope.attack_ms, 12.0f); }},
        {"mono while polyphonic", none, MonoConfig{}, false, nullptr},
        {"mono", [](GlobalControlState& s) { s.play_mode.mono = MonoConfig{}; },
         mono_with(Glide{LinearGlideControls{1.0f, 2.0f}}), true, nullptr},
        {"state of other play mode", none, mono_state, false, nullptr},
        {"state of other reference", none, moved, false, nullptr},
        {"node parameter", none, modular_update::Parameter{}, false, nullptr},
        {"macro", none, modular_update::Macro64{}, false, nullptr},
    };
    for (const Case& c : cases) {
        GlobalControlState s = poly_state();
        c.prepare(s);
        // Taken after prepare, so a refused update is compared with the state it was really given.
        const GlobalControlState before = s;
        EXPECT_EQ(apply_update(s, c.update, 48000.0f), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(s, before) << c.name;
        }
        // An empty std::function throws when called, so rows without a check are skipped.
        if (c.expect) c.expect(s);
    }
}

TEST(GlobalControls, UpdatesAllocateNothing) {
    GlobalControlState s = poly_state();
    // The state is made monophonic so that the mono update in the list applies and does not stop
    // at the play mode check.
    s.play_mode.mono = MonoConfig{};
    // The updates are built before the guard is created, so allocations made while building them
    // are not counted and the guard covers just the calls below.
    const ControlUpdate updates[] = {TuningControls{3.0f, 4.0f, 443.0},
                                     VoiceConfig{},
                                     mono_with(Glide{ExponentialGlideControls{}}),
                                     modular_update::GlobalControl{11, 1.0},
                                     modular_update::GlobalControl{19, 400.0},
                                     poly_state()};
    testing::AllocationGuard guard;
    for (const ControlUpdate& u : updates) apply_update(s, u, 44100.0f);
    set(s, G::Legato, 0.0);
    set(s, G::OverrideReference, 0.0);
}

TEST(GlobalControls, EqualityIgnoresAbsentMemoryParts) {
    GlobalControlState a = poly_state();
    GlobalControlState b = a;
    b.memory.linear.rise_semitones_per_second = 99.0f;  // bit clear: absent
    EXPECT_TRUE(equals(a, b));
    // Marks the mono part present on both sides while the linear part stays absent, so the 99 set
    // above still does not count.
    a.memory.flags = b.memory.flags = GlobalControlMemory::kPresent | GlobalControlMemory::kMono;
    b.memory.mono.glide.law = GlideOff{};
    EXPECT_TRUE(equals(a, b));
    // Now the linear part of b is marked present and that of a is not, so the states differ.
    b.memory.flags |= GlobalControlMemory::kLinear;
    EXPECT_FALSE(equals(a, b));
}

TEST(GlobalControls, FirstDifferenceIsTheFirstControlInTableOrder) {
    GlobalControlState a = poly_state();
    GlobalControlState b = a;
    EXPECT_EQ(first_difference(a, b), std::nullopt);
    // Release is set before Attack, yet Attack must be reported: the answer follows the order of
    // the table, not the order of the edits.
    ASSERT_TRUE(set(b, G::Release, 900.0));
    ASSERT_TRUE(set(b, G::Attack, 20.0));
    EXPECT_EQ(first_difference(a, b), G::Attack);
    // Swapping the two states must give the same control.
    EXPECT_EQ(first_difference(b, a), G::Attack);
    // Bit patterns, not numeric equality: -0.0 differs from 0.0.
    GlobalControlState c = a;
    ASSERT_TRUE(set(c, G::MasterTranspose, 0.0));
    GlobalControlState d = c;
    // Negative zero is accepted as a value and its sign is kept. A numeric comparison would miss
    // the difference.
    ASSERT_TRUE(set(d, G::MasterTranspose, -0.0));
    EXPECT_EQ(first_difference(c, d), G::MasterTranspose);
}

// A three-way merge: a control the edit did not change from base keeps its live value, and one
// that it did change takes the edit's value.
TEST(GlobalControls, MergeKeepsLiveChangesTheEditLeftAlone) {
    const GlobalControlState base = poly_state();
    GlobalControlState live = base;
    ASSERT_TRUE(set(live, G::Attack, 40.0));
    ASSERT_TRUE(set(live, G::NotePriority, 1.0));
    // A filter-only edit leaves every global control alone.
    GlobalControlState merged = merge(base, live, base);
    EXPECT_EQ(value(merged, G::Attack), 40.0);
    // The note priority set above lives in memory because the state is polyphonic, so this also
    // shows that remembered values survive the merge.
    EXPECT_TRUE(equals(merged, live));

    // An edit of Attack itself wins.
    GlobalControlState target = base;
    ASSERT_TRUE(set(target, G::Attack, 7.0));
    // Base, live and edit all disagree here, with live at 40 and the edit at 7, and the edit is
    // taken.
    EXPECT_EQ(value(merge(base, live, target), G::Attack), 7.0);

    // Switching to monophonic takes the edit's own mono settings.
    target = base;
    MonoConfig authored = mono_with(Glide{ExponentialGlideControls{10.0f, 20.0f}});
    authored.priority = NotePriority::Last;
    authored.legato = false;
    ASSERT_TRUE(set_play_mode(target, PlayMode{authored}));
    merged = merge(base, live, target);
    ASSERT_TRUE(merged.play_mode.mono);
    // The mono settings are compared as a whole, so the note priority remembered on the live side
    // must not be mixed into the authored ones.
    EXPECT_EQ(*merged.play_mode.mono, authored);
    // The edit changed the play mode but not Attack, so the live value of 40 still stands.
    EXPECT_EQ(value(merged, G::Attack), 40.0);
}

}  // namespace
}  // namespace orrin::synth::global_controls
