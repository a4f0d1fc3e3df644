/*
 * Plays single guitar strings, built directly or through the instrument factory, and checks their
 * state and the samples they render. A note_on picks an articulation from the key and capo and
 * sets the string's decay, damping and attack; a release, the pedal or a cut then decides how the
 * sound ends. Fades are counted in rendered samples, so the tests move time on by calling render.
 * Two strings built alike and given the same notes render the same samples, and the factory tests
 * use such pairs to show what the pedal or a NaN velocity changes.
 */
#include "orrin/synth/instruments/guitar/guitar_string.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/instrument/sustain/sustain_hold.hpp"
#include "orrin/synth/instruments/guitar/guitar_synth.hpp"

namespace orrin::synth {
namespace {

GuitarStringConfig string_config(std::uint8_t open, std::uint8_t capo) {
    return GuitarStringConfig{
        .guitar = default_guitar_config(), .base_open_midi = open, .capo = capo, .string_index = 0};
}

// The buffers start at zero because render adds to what is there. Only the left channel is
// returned.
std::vector<float> render(Instrument& inst, std::size_t n) {
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    inst.render(l, r);
    return l;
}

// Frets are counted from the capo: with open key 40 and capo 2, key 42 is fret 0 and key 64 is
// fret 22. Key 41 lies behind the capo and key 65 beyond the last fret, so neither sounds.
TEST(GuitarString, KeysPlayFromTheCapoToTheLastFret) {
    GuitarStringInstrument inst(string_config(40, 2), 48000.0f);
    struct Case {
        std::uint8_t key;
        StringArticulation articulation;
        std::uint8_t fret;
    };
    for (const Case& c : {Case{41, StringArticulation::None, 0}, Case{42, StringArticulation::OpenAtCapo, 0},
                          Case{43, StringArticulation::Fretted, 1}, Case{64, StringArticulation::Fretted, 22},
                          Case{65, StringArticulation::None, 0}}) {
        const FretPosition p = classify_string_key(40, 2, c.key);
        EXPECT_EQ(p.articulation, c.articulation) << int(c.key);
        EXPECT_EQ(p.fret, c.fret) << int(c.key);
        // Without the reset, a note from the case before could still be sounding when this one is
        // checked.
        inst.reset();
        inst.note_on(c.key, 0.0f, 0.8f);
        EXPECT_EQ(inst.is_key_sounding(c.key), c.articulation != StringArticulation::None) << int(c.key);
    }
    EXPECT_EQ(classify_string_key(40, 0, 40).articulation, StringArticulation::Open);
    // Key 60 is only seven semitones above a capo at 13, yet it gets no articulation.
    EXPECT_EQ(classify_string_key(40, 13, 60).articulation, StringArticulation::None);
    // With an open key of 20 none of the 128 keys starts a note.
    GuitarStringInstrument low(string_config(20, 0), 48000.0f);
    for (int k = 0; k < 128; ++k) low.note_on(static_cast<std::uint8_t>(k), 0.0f, 1.0f);
    EXPECT_TRUE(low.is_idle());
}

// Each note_on sets the string's values at once, even over a held note, so they can be read
// without rendering.
TEST(GuitarString, ArticulationShapesDecayDampingAndAttack) {
    GuitarStringInstrument inst(string_config(40, 0), 48000.0f);
    const GuitarConfig g = default_guitar_config();
    inst.note_on(40, 0.0f, 0.8f);  // open
    EXPECT_EQ(inst.string().decay(), g.decay_s);
    EXPECT_FLOAT_EQ(inst.string().damping(), 0.6f * g.damping);
    inst.note_on(47, 0.0f, 0.8f);  // fret 7
    EXPECT_FLOAT_EQ(inst.string().decay(), 1.08f * g.decay_s);
    EXPECT_FLOAT_EQ(inst.string().damping(), 0.6f * (g.damping - 0.025f));
    // The increment is one over the attack's length in samples, shortened to 92 percent at fret 7.
    // An attack of 10 ms would take 0.92 * 480 = 441.6 samples.
    EXPECT_FLOAT_EQ(inst.ramp_increment(), 1.0f / (0.92f * 48000.0f * g.attack_ms * 0.001f));
    inst.note_on(44, 0.0f, 0.8f);  // fret 4: half way from 1 to 7
    // 0.98 is the middle between 1.08 at fret 7 and 0.88 at fret 1.
    EXPECT_FLOAT_EQ(inst.string().decay(), 0.98f * g.decay_s);
}

TEST(GuitarString, IgnoresBadVelocitiesAndPitchesAboveTheLoop) {
    GuitarStringInstrument inst(string_config(40, 0), 8000.0f);
    inst.note_on(60, 0.0f, NAN);
    inst.note_on(60, NAN, 0.5f);
    EXPECT_TRUE(inst.is_idle());
    // 8000 / 8 = 1000 Hz: key 64 (330 Hz) plays, two octaves higher does not.
    inst.note_on(64, 0.0f, 0.5f);
    EXPECT_FALSE(inst.is_idle());
    inst.reset();
    // 2400 cents raise 330 Hz to about 1319 Hz, above the limit of 1000 Hz, so the note is dropped
    // and not played at a wrong pitch.
    inst.note_on(64, 2400.0f, 0.5f);
    EXPECT_TRUE(inst.is_idle());
    // A velocity above 0, however small, is a note; 0 is a note off.
    inst.note_on(50, 0.0f, 0.001f);
    EXPECT_EQ(inst.articulation(), StringArticulation::Fretted);
    EXPECT_FALSE(inst.key_up());
    inst.note_on(50, 0.0f, 0.0f);
    EXPECT_TRUE(inst.key_up());
    EXPECT_TRUE(inst.released());
}

// key_up follows the key alone, while released also waits for the pedal. The pedal goes down
// before note_off; the release, and with it the short decay of 0.11, starts only when it is
// lifted.
TEST(GuitarString, PedalHoldsTheRelease) {
    GuitarStringInstrument inst(string_config(40, 0), 48000.0f);
    EXPECT_TRUE(inst.handles_sustain());
    inst.note_on(52, 0.0f, 0.8f);
    inst.sustain_pedal(true);
    inst.note_off(52);
    EXPECT_TRUE(inst.key_up());
    EXPECT_FALSE(inst.released());
    inst.sustain_pedal(false);
    EXPECT_TRUE(inst.released());
    EXPECT_FLOAT_EQ(inst.string().decay(), 0.11f);
}

TEST(GuitarString, ANewKeyFadesTheOldNoteOverFourMilliseconds) {
    GuitarStringInstrument inst(string_config(40, 0), 48000.0f);
    // Four milliseconds at 48000 Hz are 0.004 * 48000 = 192 samples.
    EXPECT_EQ(inst.transition_length(), 192u);
    inst.note_on(52, 0.0f, 0.8f);
    render(inst, 256);
    // The same key at the same pitch is struck again without a transition; a shift of only 10
    // cents is enough to need one.
    inst.note_on(52, 0.0f, 0.8f);
    EXPECT_EQ(inst.transition_left(), 0u);
    inst.note_on(52, 10.0f, 0.8f);
    EXPECT_EQ(inst.transition_left(), 192u);
    render(inst, 100);
    EXPECT_EQ(inst.transition_left(), 92u);
    // The remaining 92 samples end within this block, and the counter stops at zero.
    render(inst, 100);
    EXPECT_EQ(inst.transition_left(), 0u);
    EXPECT_TRUE(inst.is_key_sounding(52));
    // A settings change that moves the string cuts the held note into a transition.
    GuitarStringConfig moved = string_config(40, 0);
    moved.string_index = 3;
    inst.apply_update(moved);
    EXPECT_EQ(inst.transition_left(), 192u);
    EXPECT_EQ(inst.articulation(), StringArticulation::None);
    // The noise seed follows the string index, so the moved string has a new one.
    EXPECT_EQ(inst.string().noise_seed(), guitar_string_seed(3, kGuitarZeroSeed));
}

TEST(GuitarString, AllSoundOffFadesToSilenceInThreeMilliseconds) {
    GuitarStringInstrument inst(string_config(40, 0), 48000.0f);
    inst.note_on(52, 0.0f, 1.0f);
    render(inst, 512);
    inst.all_sound_off();
    const std::vector<float> tail = render(inst, 200);
    EXPECT_TRUE(inst.is_idle());
    // Three milliseconds are 144 samples. From there on the output must be exactly zero, not
    // merely quiet.
    for (std::size_t i = 144; i < tail.size(); ++i) EXPECT_EQ(tail[i], 0.0f) << i;
    // The gate is open again once the string is idle; left closed, it would mute the next note.
    EXPECT_EQ(inst.gate_level(), 1.0f);
    // The next note rises back to full level.
    inst.note_on(52, 0.0f, 1.0f);
    EXPECT_FALSE(inst.is_idle());
}

TEST(GuitarString, RenderIsAddedAndPanned) {
    GuitarStringConfig c = string_config(40, 0);
    c.guitar.pan = 1.0f;
    GuitarStringInstrument inst(c, 48000.0f);
    inst.note_on(52, 0.0f, 1.0f);
    std::vector<float> l(512, 0.5f), r(512, 0.0f);
    inst.render(l, r);
    float peak = 0.0f;
    for (std::size_t i = 0; i < l.size(); ++i) {
        // With the pan fully right the left channel must keep its 0.5 exactly, which shows both
        // that render adds and that nothing leaks to the left.
        ASSERT_EQ(l[i], 0.5f);
        peak = std::max(peak, std::fabs(r[i]));
    }
    EXPECT_GT(peak, 0.01f);
}

// Through the factory the string sits behind the sustain-hold wrapper, which
// hands it the pedal since the string handles it itself.
std::unique_ptr<Instrument> factory_string() {
    return instrument_factory::build(InstrumentSpec{string_config(40, 2), 1}, 48000.0f);
}

float peak_of(const std::vector<float>& samples) {
    float p = 0.0f;
    for (const float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

TEST(GuitarString, FromTheFactoryThePedalHoldsAReleasedNoteUntilItGoesUp) {
    const auto held = factory_string();
    const auto plain = factory_string();
    ASSERT_TRUE(held->handles_sustain());
    held->sustain_pedal(true);
    for (Instrument* i : {held.get(), plain.get()}) {
        i->note_on(45, 0.0f, 0.8f);
        render(*i, 4800);
        i->note_off(45);
        // The key went up after 4800 samples. Another 21600 bring the next block of 2400 to end
        // exactly half a second later.
        render(*i, 24000 - 2400);
    }
    // Half a second after the key went up.
    const float sustained = peak_of(render(*held, 2400));
    EXPECT_TRUE(held->is_key_sounding(45));
    EXPECT_GT(sustained, 0.01f);
    EXPECT_LT(peak_of(render(*plain, 2400)), 0.1f * sustained) << "without the pedal the note was released";

    held->sustain_pedal(false);
    render(*held, 48000);
    EXPECT_TRUE(held->is_idle());
    EXPECT_FALSE(held->is_key_sounding(45));
}

// The wrapper hands every velocity on: 0.001 rounds to a release byte
// elsewhere, yet starts a (barely audible) note on the string; NaN is ignored.
TEST(GuitarString, FromTheFactoryAnyPositiveVelocityStartsANoteAndNaNChangesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto string = factory_string();
    const auto twin = factory_string();
    // These casts are unchecked and hold only while the factory puts the string directly inside
    // the sustain-hold wrapper. The reference points into string and must not outlive it.
    const auto& inner =
        static_cast<const GuitarStringInstrument&>(static_cast<SustainHoldInstrument&>(*string).inner());
    string->note_on(45, 0.0f, nan);
    EXPECT_TRUE(string->is_idle());
    EXPECT_EQ(inner.articulation(), StringArticulation::None);
    for (Instrument* i : {string.get(), twin.get()}) i->note_on(45, 0.0f, 0.001f);
    EXPECT_EQ(inner.articulation(), StringArticulation::Fretted);
    // Key 45 is three semitones above the capo at 42.
    EXPECT_EQ(inner.fret(), 3u);
    EXPECT_FALSE(inner.key_up());
    EXPECT_EQ(render(*string, 512), render(*twin, 512));

    for (Instrument* i : {string.get(), twin.get()}) i->note_on(47, 0.0f, 0.8f);
    EXPECT_EQ(render(*string, 512), render(*twin, 512));
    EXPECT_TRUE(string->is_key_sounding(47));
    // NaN is sent for a new key and for the held one: the first must not start a note, the second
    // must neither strike nor release. The twin receives neither, so equal output shows that
    // nothing changed.
    string->note_on(49, 0.0f, nan);
    string->note_on(47, 0.0f, nan);
    EXPECT_TRUE(string->is_key_sounding(47));
    EXPECT_EQ(render(*string, 4800), render(*twin, 4800));
}

}  // namespace
}  // namespace orrin::synth
