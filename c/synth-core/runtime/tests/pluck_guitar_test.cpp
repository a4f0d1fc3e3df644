/*
 * Tests the two plucked-string instruments on short renders: how settings are cleaned, how notes
 * start, release and die away, and how seeds decide the noise in the attack. Most tests go through
 * the instrument and then look into a voice and its string, since decay, damping, seed and ramp
 * show directly what a call changed. Gains, ramps and decays move on only while frames are
 * rendered, so a render stands between a change and the check of its effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/synth/instruments/guitar/guitar_synth.hpp"
#include "orrin/synth/instruments/models/pluck.hpp"

namespace orrin::synth {
namespace {

// Starts from silent buffers, so the returned left channel and the optional right one hold this
// call's output alone.
std::vector<float> pluck_render(Instrument& inst, std::size_t n, std::vector<float>* right = nullptr) {
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    inst.render(l, r);
    if (right) *right = r;
    return l;
}

TEST(Pluck, SanitisesSettings) {
    // Values that are not finite take the default, so an infinite pick position becomes 0.2 rather
    // than a bound. Finite ones are clamped: 3 to 1, -1 to 0 and 9 to 4.
    const PluckConfig s =
        sanitize_pluck({.decay_s = NAN, .damping = 3.0f, .brightness = -1.0f, .pick_position = INFINITY, .gain = 9.0f});
    EXPECT_EQ(s,
              (PluckConfig{.decay_s = 2.5f, .damping = 1.0f, .brightness = 0.0f, .pick_position = 0.2f, .gain = 4.0f}));
    EXPECT_EQ(sanitize_pluck({.decay_s = 0.0f}).decay_s, 0.05f);
}

TEST(Pluck, NoteOffShortensTheDecayOnce) {
    PluckInstrument inst(PluckConfig{}, 4, 48000.0f);
    inst.note_on(60, 0.0f, 0.9f);
    // The reference follows the same voice through the calls below, so the checks see its state
    // change in place.
    const PluckVoice& v = inst.voice(0);
    EXPECT_EQ(v.string().decay(), 2.5f);
    EXPECT_EQ(v.string().damping(), 0.6f * 0.35f);
    EXPECT_TRUE(v.is_held());
    inst.note_off(60);
    EXPECT_TRUE(v.released());
    EXPECT_EQ(v.string().decay(), 0.08f);
    // Settings keep the release decay of a released voice.
    inst.apply_update(PluckConfig{.decay_s = 5.0f});
    EXPECT_EQ(v.string().decay(), 0.08f);
    inst.note_off(60);
    EXPECT_EQ(v.string().decay(), 0.08f);
    // 80 ms to -60 dB: gone well within a second.
    for (int i = 0; i < 200 && !inst.is_idle(); ++i) pluck_render(inst, 256);
    EXPECT_TRUE(inst.is_idle());
}

TEST(Pluck, VoicesShareASeedButNotTheirNoise) {
    PluckVoice a(sanitize_pluck({}), 48000.0f);
    PluckVoice b(sanitize_pluck({}), 48000.0f);
    std::vector<float> la(256), ra(256), lb(256), rb(256);
    a.start(60, 0.0f, 1.0f);
    b.start(60, 0.0f, 1.0f);
    a.render(la, ra);
    b.render(lb, rb);
    EXPECT_EQ(la, lb);  // same seed, same first note
    a.reset();
    // A discarded burst moves the noise on, so the match below shows that reset itself restores
    // the seed.
    a.start(60, 0.0f, 1.0f);
    a.reset();
    a.start(60, 0.0f, 1.0f);
    // Cleared so that the comparison sees the new render and nothing left from the first.
    std::fill(la.begin(), la.end(), 0.0f);
    a.render(la, ra);
    EXPECT_EQ(la, lb);        // reset returns the noise to the seed
    b.start(60, 0.0f, 1.0f);  // second burst: the noise has moved on
    std::fill(lb.begin(), lb.end(), 0.0f);
    b.render(lb, rb);
    EXPECT_NE(la, lb);
}

TEST(Pluck, AllSoundOffFadesWithinMilliseconds) {
    // With a 20 s decay the strings would ring far beyond this test, so going idle within the 480
    // frames below proves the fade.
    PluckInstrument inst(PluckConfig{.decay_s = 20.0f}, 4, 48000.0f);
    inst.note_on(50, 0.0f, 1.0f);
    inst.note_on(57, 0.0f, 1.0f);
    pluck_render(inst, 512);
    inst.all_sound_off();
    pluck_render(inst, 48 * 10);
    EXPECT_TRUE(inst.is_idle());
}

TEST(Guitar, SanitisesSettings) {
    GuitarConfig c = default_guitar_config();
    c.pick_position = 0.5f;
    c.body_size = 2.0f;
    // A zero seed is replaced by a fixed non-zero one, so the result stays repeatable.
    c.seed = 0;
    c.attack_ms = NAN;
    const GuitarConfig s = sanitize_guitar(c);
    EXPECT_EQ(s.pick_position, 0.48f);
    EXPECT_EQ(s.body_size, 1.4f);
    EXPECT_EQ(s.seed, 1730458497u);
    EXPECT_EQ(s.attack_ms, 0.6f);
}

TEST(Guitar, SeedsDifferBetweenInstrumentsAndVoices) {
    GuitarConfig c = default_guitar_config();
    GuitarInstrument a(c, 2, 48000.0f);
    // The first instrument was already built with the default seed; key and velocity are the same
    // for both, so only the seed can make the renders differ.
    c.seed = 99;
    GuitarInstrument b(c, 2, 48000.0f);
    a.note_on(52, 0.0f, 0.8f);
    b.note_on(52, 0.0f, 0.8f);
    EXPECT_NE(pluck_render(a, 512), pluck_render(b, 512));
    // Each voice derives its seed from its index and the instrument's seed, so equal notes on two
    // voices do not share their noise.
    EXPECT_NE(a.voice(0).string().noise_seed(), a.voice(1).string().noise_seed());
    EXPECT_EQ(a.voice(1).string().noise_seed(), guitar_string_seed(1, kGuitarZeroSeed));
    // A seed change reaches the voices.
    a.apply_update(c);
    EXPECT_EQ(a.voice(0).string().noise_seed(), guitar_string_seed(0, 99));
}

TEST(Guitar, RetriggerKeepsTheRampAnotherKeyRestartsIt) {
    GuitarInstrument inst(default_guitar_config(), 1, 48000.0f);
    inst.note_on(60, 0.0f, 0.8f);
    pluck_render(inst, 512);
    EXPECT_EQ(inst.voice(0).ramp(), 1.0f);
    // The string is already sounding, so the ramp stays at 1; restarting it would cut a gap into
    // the note.
    inst.note_on(60, 0.0f, 0.8f);
    EXPECT_EQ(inst.voice(0).ramp(), 1.0f);
    inst.note_on(64, 0.0f, 0.8f);  // steals the only voice
    EXPECT_EQ(inst.voice(0).ramp(), 0.0f);
    pluck_render(inst, 1);
    // One rendered frame moves the ramp by exactly one increment from zero.
    EXPECT_EQ(inst.voice(0).ramp(), inst.voice(0).ramp_increment());
}

TEST(Guitar, PanOneSilencesTheLeftAndRaisesTheRight) {
    GuitarConfig c = default_guitar_config();
    GuitarInstrument centre(c, 1, 48000.0f);
    c.pan = 1.0f;
    // The pan is in place from construction and does not glide in, which is why the left channel
    // can be exactly zero from the first frame.
    GuitarInstrument hard(c, 1, 48000.0f);
    centre.note_on(55, 0.0f, 0.9f);
    hard.note_on(55, 0.0f, 0.9f);
    std::vector<float> cr, hr;
    const std::vector<float> cl = pluck_render(centre, 1024, &cr);
    const std::vector<float> hl = pluck_render(hard, 1024, &hr);
    for (std::size_t i = 0; i < cl.size(); ++i) {
        ASSERT_EQ(hl[i], 0.0f);
        // The pan law gives both sides a gain of 1 at the centre and sqrt(2) on the far side. The
        // tolerance grows with the sample, so loud and quiet frames are held to similar relative
        // accuracy.
        ASSERT_NEAR(hr[i], cr[i] * std::sqrt(2.0f), 1e-6f + std::fabs(cr[i]) * 1e-6f);
        ASSERT_EQ(cl[i], cr[i]);
    }
}

TEST(Guitar, ReleaseUsesTheReleaseTimeAndTheVoiceEnds) {
    GuitarInstrument inst(default_guitar_config(), 2, 48000.0f);
    inst.note_on(45, 0.0f, 1.0f);
    pluck_render(inst, 256);
    inst.note_off(45);
    EXPECT_TRUE(inst.voice(0).released());
    EXPECT_FLOAT_EQ(inst.voice(0).string().decay(), 0.11f);
    // Up to 102400 frames, about 2.1 s, leave ample room for a 0.11 s release.
    for (int i = 0; i < 400 && !inst.is_idle(); ++i) pluck_render(inst, 256);
    EXPECT_TRUE(inst.is_idle());
    // An ended voice puts its ramp back to zero, ready for the next attack.
    EXPECT_EQ(inst.voice(0).ramp(), 0.0f);
    // NaN gives 2.5 and a very short time gives 0.05, the same results sanitize_pluck has for a
    // NaN and a zero decay.
    EXPECT_EQ(guitar_release_decay(NAN), 2.5f);
    EXPECT_EQ(guitar_release_decay(1.0f), 0.05f);
}

TEST(Guitar, IdleRenderAdvancesGainAndPanInClosedForm) {
    GuitarInstrument inst(default_guitar_config(), 1, 48000.0f);
    GuitarConfig c = default_guitar_config();
    c.pan = -1.0f;
    inst.apply_update(c);
    // No note is sounding, yet the pan must still move. Right goes from 1 towards 0 and reaches
    // 0.368; left goes from 1 towards 1.414 and reaches about 1.262.
    pluck_render(inst, 720);  // 15 ms: one time constant
    EXPECT_NEAR(inst.pan_right().current, std::exp(-1.0f), 1e-3f);
    EXPECT_NEAR(inst.pan_left().current, std::sqrt(2.0f) + (1.0f - std::sqrt(2.0f)) * std::exp(-1.0f), 1e-3f);
    // Reset skips the rest of the glide and lands on the target.
    inst.reset();
    EXPECT_EQ(inst.pan_right().current, 0.0f);
}

}  // namespace
}  // namespace orrin::synth
