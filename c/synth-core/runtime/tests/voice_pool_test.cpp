/*
 * Exercises how a pool picks, steals, holds and releases voices, using fake voices that make no
 * sound and only record what the pool told them. A scenario is a list of steps run in order on one
 * pool, and after each step the voice states are compared as a short string. Scenarios with
 * same-key reuse on run a second time on a pool built from a storage recipe, which must behave the
 * same. The remaining tests cover storage, note ids, expression limits, voice selection and
 * transport scaling.
 */
#include "orrin/synth/voice/pool/voice_pool.hpp"

#include "orrin/synth/modular/storage/plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orrin::synth {
namespace {

// The order matters, because states() uses the numeric value as an index into "-HR".
enum class State { Idle, Held, Releasing };

// A voice whose state the test reads and sets directly.
struct FakeVoice final : PoolVoice {
    State state = State::Idle;
    int starts = 0;
    int releases = 0;
    Expression note_expression;
    Expression channel_expression;

    bool is_active() const override { return state != State::Idle; }
    bool is_held() const override { return state == State::Held; }
    bool is_releasing() const override { return state == State::Releasing; }
    void start(std::uint8_t, float, float) override {
        state = State::Held;
        ++starts;
    }
    void release() override {
        // Only a held voice moves to Releasing, so a release sent to an idle fake cannot make it
        // look active. The counter goes up either way.
        if (state == State::Held) state = State::Releasing;
        ++releases;
    }
    // Goes idle at once, with no fade time, so a scenario sees "--" directly after all_sound_off.
    void fade() override { state = State::Idle; }
    void render(std::span<float>, std::span<float>) override {}
    void set_note_expression(const Expression& e) override { note_expression = e; }
    void set_channel_expression(const Expression& e) override { channel_expression = e; }
};

VoicePool::Voices fake_voices(std::size_t n) {
    VoicePool::Voices voices;
    for (std::size_t i = 0; i < n; ++i) voices.push_back(std::make_unique<FakeVoice>());
    return voices;
}

VoicePool pool_of(std::size_t n, bool no_same_key_reuse = false) {
    return VoicePool(fake_voices(n), no_same_key_reuse);
}

// The count appears twice, as the recipe's own field and inside the layout, and both come from the
// same argument. It has to equal the length of the voice list given to with_planned_voices, or the
// pool stops.
RuntimeStorageRecipe recipe_for(std::uint64_t voice_count) {
    RuntimeStorageRecipe recipe;
    recipe.voice_count = voice_count;
    recipe.voice_layout = PooledVoiceLayout{voice_count};
    return recipe;
}

// The cast is unchecked, so this is valid only for pools filled by fake_voices.
FakeVoice& fake(VoicePool& pool, std::size_t i) { return static_cast<FakeVoice&>(pool.voice(i)); }

// Gives one character per voice in index order: '-' idle, 'H' held, 'R' releasing. "HR--" means
// voice 0 is held, voice 1 is releasing and the other two are free.
std::string states(VoicePool& pool) {
    std::string s;
    for (std::size_t i = 0; i < pool.size(); ++i) s += "-HR"[static_cast<int>(fake(pool, i).state)];
    return s;
}

// The default velocity gives a non-zero byte (0.8 × 127 rounds to 102), so the note starts instead
// of counting as a release.
NoteStart note(NoteId id, std::uint8_t key, float velocity = 0.8f) {
    return NoteStart{.id = id, .pitch = key, .detune_cents = 0.0f, .velocity = velocity, .expression = {}};
}

// One step of a scenario: an operation on the pool and the voice states after it.
struct Step {
    std::function<void(VoicePool&)> action;
    std::string states;
};

struct Scenario {
    const char* name;
    std::size_t voices;
    bool no_same_key_reuse;
    std::vector<Step> steps;
};

TEST(VoicePool, ScenariosChooseReleaseAndHoldVoices) {
    // The inner lambda captures the key by value because it is stored in a step and runs long
    // after the outer call has returned.
    const auto on = [](std::uint8_t key) { return [key](VoicePool& p) { p.note_on(key, 0.0f, 0.8f); }; };
    const auto off = [](std::uint8_t key) { return [key](VoicePool& p) { p.note_off(key); }; };
    const std::vector<Scenario> scenarios = {
        {"four keys take voices in index order, a fifth steals the oldest",
         4,
         false,
         {{on(60), "H---"},
          {on(62), "HH--"},
          {on(64), "HHH-"},
          {on(65), "HHHH"},
          {[](VoicePool& p) {
               p.note_on(67, 0.0f, 0.8f);
               // The state string is "HHHH" before and after the steal, so only the key and the
               // stamp show that voice 0 was taken. Five note ons on a fresh pool, whose stamps
               // begin at 0, give the newest voice stamp 5.
               EXPECT_EQ(p.key(0), 67);
               EXPECT_EQ(p.stamp(0), 5u);
           },
           "HHHH"}}},
        {"a releasing voice is stolen before any held one",
         4,
         false,
         {{on(60), "H---"},
          {on(62), "HH--"},
          {on(64), "HHH-"},
          {on(65), "HHHH"},
          {off(64), "HHRH"},
          {[](VoicePool& p) {
               p.note_on(67, 0.0f, 0.8f);
               // Voice 2 is taken although voices 0 and 1 started earlier, so being in release
               // counts before age.
               EXPECT_EQ(p.key(2), 67);
           },
           "HHHH"}}},
        {"same-key reuse off: two voices, a note off releases the newer",
         4,
         true,
         {{on(60), "H---"}, {on(60), "HH--"}, {off(60), "HR--"}, {off(60), "RR--"}}},
        {"same-key reuse on: the second note on retriggers the first voice",
         4,
         false,
         {{on(60), "H---"},
          {[](VoicePool& p) {
               p.note_on(60, 0.0f, 0.8f);
               // A retriggered voice and an ignored note would both read "H---", so the start
               // count tells them apart.
               EXPECT_EQ(fake(p, 0).starts, 2);
           },
           "H---"}}},
        {"KeyUp with group 3 holds until LiftHold 3, not 4",
         2,
         false,
         {{[](VoicePool& p) { EXPECT_TRUE(p.start_identified(note(7, 60), std::nullopt).handled); }, "H-"},
          {[](VoicePool& p) { EXPECT_TRUE(p.key_up(7, HoldGroup{3})); }, "H-"},
          {[](VoicePool& p) { p.lift_hold(4); }, "H-"},
          {[](VoicePool& p) { p.lift_hold(3); }, "R-"}}},
        {"a group lift during the pedal waits for pedal up",
         2,
         false,
         {{[](VoicePool& p) { p.start_identified(note(7, 60), std::nullopt); }, "H-"},
          {[](VoicePool& p) { p.set_hold(true); }, "H-"},
          {[](VoicePool& p) { p.key_up(7, HoldGroup{3}); }, "H-"},
          {[](VoicePool& p) { p.lift_hold(3); }, "H-"},
          {[](VoicePool& p) { p.set_hold(false); }, "R-"}}},
        {"pedal up releases keys that are up and leaves keys that are down",
         3,
         false,
         {{on(60), "H--"},
          {on(62), "HH-"},
          {[](VoicePool& p) { p.set_hold(true); }, "HH-"},
          {off(60), "HH-"},
          {[](VoicePool& p) { EXPECT_FALSE(p.gates(0).key_down); }, "HH-"},
          {[](VoicePool& p) { p.set_hold(false); }, "RH-"}}},
        {"a key note never reuses a voice of an independent note",
         3,
         false,
         {{[](VoicePool& p) { p.start_identified(note(9, 60), std::nullopt); }, "H--"},
          {on(60), "HH-"},
          {off(60), "HR-"},
          {[](VoicePool& p) { EXPECT_FALSE(p.is_key_sounding(61)); }, "HR-"}}},
        {"all sound off clears the pedal so later offs release at once",
         2,
         false,
         {{on(60), "H-"},
          {[](VoicePool& p) { p.set_hold(true); }, "H-"},
          {[](VoicePool& p) { p.all_sound_off(); }, "--"},
          {on(60), "-H"},
          {off(60), "-R"}}},
        {"a velocity that rounds to byte 0 releases the key",
         2,
         false,
         {{on(60), "H-"}, {[](VoicePool& p) { p.note_on(60, 0.0f, 0.001f); }, "R-"}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // A fresh set of pools for each scenario keeps stamps, pedal and hold groups from leaking
        // into the next one.
        std::vector<VoicePool> pools;
        pools.push_back(pool_of(s.voices, s.no_same_key_reuse));
        // The modular pool plays exactly as the ordinary one with reuse on.
        if (!s.no_same_key_reuse) {
            // This constructor takes no reuse flag and gives a pool with reuse on, so only
            // scenarios with that setting can be compared.
            pools.push_back(VoicePool::with_planned_voices(recipe_for(s.voices), fake_voices(s.voices)));
        }
        for (VoicePool& pool : pools) {
            for (std::size_t i = 0; i < s.steps.size(); ++i) {
                SCOPED_TRACE(i);
                // Steps build on the state left by earlier ones, so one failing step can make the
                // later ones fail as well.
                s.steps[i].action(pool);
                EXPECT_EQ(states(pool), s.steps[i].states);
            }
        }
    }
}

TEST(VoicePool, PlannedPoolTakesItsArraysFromTheRecipe) {
    const VoicePool planned = VoicePool::with_planned_voices(recipe_for(4), fake_voices(4));
    EXPECT_FALSE(planned.no_same_key_reuse());
    EXPECT_EQ(planned.size(), 4u);
    // Both ways of building must report the same storage, so a plan for four voices agrees with
    // what an ordinary pool of four takes.
    EXPECT_EQ(planned.storage_usage(), pool_of(4).storage_usage());
    EXPECT_EQ(planned.storage_usage().allocations, 5u);
    // A planned pool must start with cleared entries: key 0, stamp 0 and no note id.
    for (std::size_t i = 0; i < planned.size(); ++i) {
        EXPECT_EQ(planned.key(i), 0);
        EXPECT_EQ(planned.stamp(i), 0u);
        EXPECT_FALSE(planned.identity(i).has_value());
    }
}

TEST(VoicePoolDeathTest, PlannedVoiceCountOtherThanTheVoiceListStops) {
    // The pairs cover a plan with too many voices, one with too few, and one whose voice list is
    // empty.
    for (const auto& [planned, given] : {std::pair<std::uint64_t, std::size_t>{3, 2}, {1, 2}, {64, 0}}) {
        SCOPED_TRACE(planned);
        EXPECT_DEATH((void)VoicePool::with_planned_voices(recipe_for(planned), fake_voices(given)),
                     "voice pool matches its storage plan");
    }
}

TEST(VoicePool, VelocitiesThatGiveByteZeroAreReleases) {
    // The second note on hits a key that already sounds. 0.001 × 127 is 0.127 and rounds to 0, and
    // zero, negative and NaN velocities must end up the same way, as a release of key 60.
    for (const float v : {0.001f, 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        VoicePool pool = pool_of(2);
        pool.note_on(60, 0.0f, 0.8f);
        pool.note_on(60, 0.0f, v);
        EXPECT_EQ(states(pool), "R-") << v;
    }
    VoicePool pool = pool_of(2);
    pool.note_on(60, 0.0f, 0.004f);  // round(0.508) = 1
    EXPECT_EQ(states(pool), "H-");
}

TEST(VoicePool, IndependentNotesAreRefusedWhileTheirIdSounds) {
    VoicePool pool = pool_of(2);
    EXPECT_EQ(pool.start_identified(note(1, 60), std::nullopt).voice, 0u);
    // Voice 1 is still free and the key differs, so the refusal comes from the id alone.
    EXPECT_FALSE(pool.start_identified(note(1, 62), std::nullopt).handled);
    // Velocity 0 for a sounding id releases it; for an unknown id it is unhandled.
    EXPECT_TRUE(pool.start_identified(note(1, 60, 0.0f), std::nullopt).handled);
    EXPECT_EQ(states(pool), "R-");
    EXPECT_FALSE(pool.start_identified(note(5, 60, 0.0f), std::nullopt).handled);
    // Nothing renders the fake to the end of its release, so the test sets it idle by hand. After
    // that id 1 no longer sounds and may start again.
    fake(pool, 0).state = State::Idle;
    EXPECT_TRUE(pool.start_identified(note(1, 60), std::nullopt).handled);
    EXPECT_FALSE(pool.key_up(42, std::nullopt));
    EXPECT_FALSE(pool.set_note_expression(42, {}));
}

TEST(VoicePool, ExpressionsAreSanitisedBeforeTheVoiceSeesThem) {
    VoicePool pool = pool_of(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each field meets a different rule: the bend of -500 is limited to -120, pressure 2.0 to 1.0,
    // NaN becomes 0, and 0.5 passes unchanged. The note expression further down tests the upper
    // bend limit of 120.
    const Expression channel{.pitch_bend_semitones = -500.0f, .pressure = 2.0f, .mod_wheel = nan, .timbre = 0.5f};
    pool.start_identified(note(3, 60), channel);
    EXPECT_EQ(fake(pool, 0).channel_expression,
              (Expression{.pitch_bend_semitones = -120.0f, .pressure = 1.0f, .mod_wheel = 0.0f, .timbre = 0.5f}));
    ASSERT_TRUE(pool.set_note_expression(
        3, {.pitch_bend_semitones = 500.0f, .pressure = nan, .mod_wheel = 0.0f, .timbre = 0.0f}));
    EXPECT_EQ(fake(pool, 0).note_expression, (Expression{120.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(VoicePool, SelectsVoicesByNewestIndexAndId) {
    VoicePool pool = pool_of(3);
    EXPECT_FALSE(pool.select_voice(NewestVoice{}));
    pool.start_identified(note(4, 50), std::nullopt);
    pool.note_on(62, 0.0f, 0.8f);
    // The note with id 4 took voice 0 first, so the later key note on voice 1 is the newest.
    EXPECT_EQ(pool.select_voice(NewestVoice{})->index, 1u);
    EXPECT_EQ(pool.select_voice_by_id(4)->key, 50);
    EXPECT_EQ(pool.select_voice_by_id(4)->identity, NoteId{4});
    // Index 2 exists but was never started, and index 7 lies outside the pool. Both give an empty
    // result.
    EXPECT_FALSE(pool.select_voice(std::size_t{2}));
    EXPECT_FALSE(pool.select_voice(std::size_t{7}));
    pool.note_off(62);
    // A voice in release can still be selected and reports that its key is up.
    EXPECT_TRUE(pool.select_voice(std::size_t{1})->released);
    // Equal stamps: the higher index is the newest.
    pool.reset();
    // The answer is 1 and not 2 because voice 2 was never started.
    EXPECT_EQ(pool.select_voice(NewestVoice{})->index, 1u);
}

TEST(VoicePool, ReleaseKeyAllReleasesEveryVoiceOfTheKey) {
    // Reuse is off, so the two note ons for key 60 occupy two voices. A plain note_off would
    // release just one of them.
    VoicePool pool = pool_of(3, true);
    pool.note_on(60, 0.0f, 0.8f);
    pool.note_on(60, 0.0f, 0.8f);
    pool.note_on(61, 0.0f, 0.8f);
    pool.release_key_all(60);
    EXPECT_EQ(states(pool), "RRH");
}

TEST(VoicePool, EmptyPoolDoesNothing) {
    VoicePool pool = pool_of(0);
    pool.note_on(60, 0.0f, 1.0f);
    pool.note_off(60);
    EXPECT_EQ(pool.active_count(), 0u);
    EXPECT_EQ(pool.storage_usage(), (dsp::StorageSize{0, 0}));
    // Two voices need five allocations, the same as four voices do, so the number does not grow
    // with the voice count. Only the empty pool needs none.
    EXPECT_EQ(pool_of(2).storage_usage().allocations, 5u);
}

// Reports itself idle at all times, so the test also shows that transport reaches voices that are
// not playing. The factor is the voice's oversampling.
struct TransportVoice final : PoolVoice {
    std::uint32_t factor = 1;
    TransportState seen;
    bool is_active() const override { return false; }
    bool is_held() const override { return false; }
    bool is_releasing() const override { return false; }
    void start(std::uint8_t, float, float) override {}
    void release() override {}
    void fade() override {}
    void render(std::span<float>, std::span<float>) override {}
    std::uint32_t oversampling() const override { return factor; }
    void set_transport(const TransportState& t) override { seen = t; }
};

TEST(VoicePool, TransportReachesEachVoiceInItsOwnClock) {
    VoicePool::Voices voices;
    voices.push_back(std::make_unique<TransportVoice>());
    voices.push_back(std::make_unique<TransportVoice>());
    static_cast<TransportVoice&>(*voices[1]).factor = 4;
    VoicePool pool(std::move(voices), false);
    TransportState t{.frame_counter = 48000, .position = 2.0, .tempo = 120.0, .frame_rate = 48000.0, .state = 1};
    pool.set_transport_each(t);
    // These are references into the voices, so the checks after the second set_transport_each see
    // the new values.
    const auto& v0 = static_cast<const TransportVoice&>(pool.voice(0)).seen;
    const auto& v1 = static_cast<const TransportVoice&>(pool.voice(1)).seen;
    EXPECT_EQ(v0, t);
    // With factor 4, counter and rate both go from 48000 to 192000. Their ratio stays at one
    // second, which is why the beat does not move.
    EXPECT_EQ(v1.frame_counter, 192000u);
    EXPECT_EQ(v1.frame_rate, 192000.0);
    EXPECT_EQ(v1.beat(), t.beat());
    // A counter whose product overflows restarts at the current beat.
    t.frame_counter = ~static_cast<unsigned __int128>(0) / 2;
    pool.set_transport_each(t);
    EXPECT_EQ(v1.frame_counter, 0u);
    EXPECT_EQ(v1.position, t.beat());
}

}  // namespace
}  // namespace orrin::synth
