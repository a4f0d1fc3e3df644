/*
 * Tests the piano from its parts up to the whole instrument: the sample bank and its key and
 * velocity lookup, the sampled and modal sound sources, a single voice, then voice allocation,
 * pedal, gain and fade. An instrument built with a bank plays recordings, while one built with
 * std::nullopt synthesises its notes, and some tests run both. Order counts inside a test: strikes
 * and settings go in first, rendering then moves playback, fades and glides forward, and the
 * expectations read the state that results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "orrin/synth/instruments/piano/instrument.hpp"

namespace orrin::synth {
namespace {

// Frame i holds i on the left and -i on the right, so a sample's value tells its position and its
// channel. The result of from_channels is dereferenced unchecked, so callers must pass a length
// and rate it accepts.
SampleDataHandle piano_ramp(std::size_t frames, std::uint32_t rate = 48000) {
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = float(i);
        r[i] = -float(i);
    }
    return *SampleData::from_channels(std::move(l), std::move(r), rate);
}

// Bounds go into the layer exactly as given, which lets tests hand over swapped or out-of-range
// values. The default 4800 frames last 100 ms at the ramp's 48 kHz.
PianoBankLayer layer(std::uint8_t root, std::uint8_t klo, std::uint8_t khi, std::uint8_t vlo, std::uint8_t vhi,
                     std::size_t frames = 4800) {
    return PianoBankLayer{.sample = piano_ramp(frames),
                          .cents = 0.0f,
                          .gain = 1.0f,
                          .root_key = root,
                          .key_low = klo,
                          .key_high = khi,
                          .velocity_low = vlo,
                          .velocity_high = vhi};
}

// Both buffers start at zero, so the result holds this call's output alone. The right channel is
// copied out only when a pointer is passed.
std::vector<float> render(Instrument& inst, std::size_t n, std::vector<float>* right = nullptr) {
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    inst.render(l, r);
    if (right) *right = r;
    return l;
}

TEST(PianoBank, RefusesEmptyAndOversizedLists) {
    EXPECT_EQ(PianoBank::create({}).error().message(), "piano sample bank must contain at least one layer");
    // One layer above the limit of 65536; one-frame recordings keep the big list cheap to build.
    std::vector<PianoBankLayer> many(65537, layer(60, 0, 127, 0, 127, 1));
    EXPECT_EQ(PianoBank::create(std::move(many)).error().message(),
              "piano sample bank has 65537 layers; maximum is 65536");
}

TEST(PianoBank, MapsEveryKeyAndVelocityToTheNearestLayer) {
    const auto one = PianoBank::create({layer(60, 50, 70, 10, 20)});
    ASSERT_TRUE(one.has_value());
    // The layer covers only keys 50 to 70 and velocities 10 to 20, yet the whole map points at it:
    // there is no entry for "no layer", so a strike outside the ranges still sounds.
    for (const std::uint16_t i : (*one)->velocity_map) ASSERT_EQ(i, 0);

    // Given out of order and with swapped bounds; normalised and sorted.
    const auto split = PianoBank::create({layer(60, 40, 80, 127, 64), layer(60, 40, 80, 0, 63)});
    ASSERT_TRUE(split.has_value());
    const PianoBank& b = **split;
    EXPECT_EQ(b.layers[0].velocity_low, 0);
    EXPECT_EQ(b.layers[1].velocity_low, 64);
    EXPECT_EQ(b.layers[1].velocity_high, 127);
    // The map is indexed by key * 128 + velocity, so these two neighbours, 7743 and 7744, sit on
    // either side of the velocity split.
    EXPECT_EQ(b.velocity_map[60 * 128 + 63], 0);
    EXPECT_EQ(b.velocity_map[60 * 128 + 64], 1);
    // Key 0 is 40 keys below both layers, so key distance ties and velocity decides: 100 lies
    // inside 64 to 127.
    EXPECT_EQ(b.velocity_map[0 * 128 + 100], 1);  // below every key range

    const auto keys = PianoBank::create({layer(30, 20, 40, 0, 127), layer(90, 80, 100, 0, 127)});
    EXPECT_EQ((*keys)->velocity_map[55 * 128 + 64], 0);  // 15 keys from the first range
    // Key 65 is 25 keys above the first range's top of 40 but 15 below the second's bottom of 80.
    EXPECT_EQ((*keys)->velocity_map[65 * 128 + 64], 1);
    // Equal scores: the layer that sorts first.
    const auto tie = PianoBank::create({layer(60, 0, 127, 0, 127), layer(60, 0, 127, 0, 127)});
    EXPECT_EQ((*tie)->velocity_map[7 * 128 + 7], 0);
    // Values are normalised, never refused.
    PianoBankLayer odd = layer(200, 255, 130, 0, 127);
    odd.cents = 500.0f;
    odd.gain = NAN;
    const auto norm = PianoBank::create({odd});
    ASSERT_TRUE(norm.has_value());
    EXPECT_EQ((*norm)->layers[0].root_key, 127);
    EXPECT_EQ((*norm)->layers[0].key_low, 127);
    EXPECT_EQ((*norm)->layers[0].cents, 100.0f);
    EXPECT_EQ((*norm)->layers[0].gain, 1.0f);
}

TEST(PianoSampledLayer, PlaysTwelveKeysUpAtTwiceTheSpeed) {
    PianoConfig s = sanitize_piano({});
    // Tuning would scale the playback step, and the ratios below are compared exactly.
    s.tune_cents = 0.0f;
    PianoSampledLayer l(*PianoBank::create({layer(60, 0, 127, 0, 127, 100)}), s, 48000.0f);
    // Twelve keys above the root gives 2^(12/12) = 2 recorded frames per output frame; the
    // recording and output rates are both 48 kHz, so they add no factor.
    l.note_on(72, 0.0f, 1.0f);
    EXPECT_EQ(l.increment(), 2.0);
    l.note_on(60, 0.0f, 1.0f);
    EXPECT_EQ(l.increment(), 1.0);
    // The end of the recording silences the layer at once, even held.
    for (int i = 0; i < 100; ++i) l.render();
    EXPECT_FALSE(l.is_idle());
    EXPECT_EQ(l.render(), std::make_pair(0.0f, 0.0f));
    EXPECT_TRUE(l.is_idle());
    // Velocity 0 releases.
    l.note_on(60, 0.0f, 1.0f);
    l.note_on(60, 0.0f, 0.0f);
    EXPECT_TRUE(l.is_releasing());
}

TEST(Piano, SanitisesSettingsAndVoiceCounts) {
    // NaN takes the default, while finite values are clamped to the nearest bound: 1 ms rises to
    // 20 and a gain of 10 drops to 4.
    const PianoConfig s = sanitize_piano({.brightness = NAN, .damper_release_ms = 1.0f, .gain = 10.0f});
    EXPECT_EQ(s.brightness, 0.62f);
    EXPECT_EQ(s.damper_release_ms, 20.0f);
    EXPECT_EQ(s.gain, 4.0f);
    EXPECT_EQ(PianoInstrument(0, std::nullopt, {}, 48000.0f).voice_count(), 1u);
    EXPECT_EQ(PianoInstrument(100, std::nullopt, {}, 48000.0f).voice_count(), 64u);
}

TEST(Piano, SameKeyTakesANewVoiceOnlyWithABank) {
    PianoInstrument modal(4, std::nullopt, default_piano_config(), 48000.0f);
    EXPECT_TRUE(modal.retriggers_same_key());
    modal.note_on(60, 0.0f, 0.8f);
    modal.note_on(60, 0.0f, 0.8f);
    // Without a bank the second strike goes to the voice already playing key 60.
    EXPECT_EQ(modal.active_voice_count(), 1u);

    PianoInstrument sampled(4, *PianoBank::create({layer(60, 0, 127, 0, 127)}), default_piano_config(), 48000.0f);
    EXPECT_FALSE(sampled.retriggers_same_key());
    sampled.note_on(60, 0.0f, 0.8f);
    sampled.note_on(60, 0.0f, 0.8f);
    // With a bank each strike gets its own voice, so the first recording keeps ringing under the
    // second.
    EXPECT_EQ(sampled.active_voice_count(), 2u);
    // Keys above 127 act as 127.
    sampled.note_on(200, 0.0f, 0.8f);
    // Key 200 was stored as 127, and queries and note offs are capped the same way, so 255 finds
    // the same note.
    EXPECT_TRUE(sampled.is_key_sounding(127));
    EXPECT_TRUE(sampled.is_key_sounding(255));
    sampled.note_off(255);
    // Voices 0 and 1 hold the two strikes of key 60, so the capped key landed on voice 2.
    EXPECT_TRUE(sampled.voice(2).is_releasing());
    // Velocity 0 or NaN is a note off and takes no voice.
    sampled.note_on(61, 0.0f, NAN);
    sampled.note_on(62, 0.0f, 0.0f);
    EXPECT_EQ(sampled.active_voice_count(), 3u);
}

TEST(Piano, PedalKeepsReleasedKeysSounding) {
    PianoInstrument piano(4, std::nullopt, default_piano_config(), 48000.0f);
    piano.note_on(60, 0.0f, 0.8f);
    piano.note_on(64, 0.0f, 0.8f);
    piano.sustain_pedal(true);
    // With the pedal down these note offs are only remembered, and both voices keep sounding.
    piano.note_off(60);
    piano.note_off(64);
    // The new strike reuses voice 1 and cancels its remembered note off, so lifting the pedal
    // releases voice 0 alone.
    piano.note_on(64, 0.0f, 0.8f);  // struck again, still down
    EXPECT_FALSE(piano.voice(0).is_releasing());
    piano.sustain_pedal(false);
    EXPECT_TRUE(piano.voice(0).is_releasing());
    EXPECT_FALSE(piano.voice(1).is_releasing());
}

TEST(Piano, GainGlidesAfterAnUpdateAndJumpsOnReset) {
    PianoInstrument piano(2, std::nullopt, default_piano_config(), 48000.0f);
    PianoConfig c = default_piano_config();
    c.gain = 2.0f;
    piano.apply_update(c);
    // The update sets only the target; the gain in use stays at the default 0.9 until frames are
    // rendered.
    EXPECT_EQ(piano.current_gain(), 0.9f);
    // 720 frames are 15 ms, one time constant. The gap of 1.1 shrinks to 1.1 * 0.368 = 0.405,
    // leaving a gain of about 1.595.
    render(piano, 720);
    EXPECT_NEAR(piano.current_gain(), 2.0f - 1.1f * std::exp(-1.0f), 1e-3f);
    piano.reset();
    EXPECT_EQ(piano.current_gain(), 2.0f);
    // Another kind's update changes nothing.
    piano.apply_update(GuitarConfig{});
    EXPECT_EQ(piano.settings(), sanitize_piano(c));
}

TEST(ModalPiano, HighNotesSoundOnlyTheHammerAndEnd) {
    ModalPianoVoice v(default_piano_config(), 8000.0f);
    v.note_on(127, 0.0f, 1.0f);  // 12.5 kHz against 3.6 kHz
    EXPECT_EQ(v.mode_count(), 0u);
    EXPECT_TRUE(v.active());
    float energy = 0.0f;
    int samples = 0;
    // The sample limit ends the loop even if the voice never stops, so a regression fails the test
    // instead of hanging it.
    while (v.active() && samples < 10000) {
        const auto [l, r] = v.render();
        energy += l * l + r * r;
        ++samples;
    }
    EXPECT_GT(energy, 0.0f);
    EXPECT_FALSE(v.active());
    // 200 samples are 25 ms at 8 kHz.
    EXPECT_LT(samples, 200);
}

TEST(ModalPiano, RestrikesAddWithinTheModeLimits) {
    ModalPianoVoice v(default_piano_config(), 48000.0f);
    // Five strikes of one key keep 20 modes rather than piling up 100; their energy goes into the
    // same modes.
    for (int i = 0; i < 5; ++i) v.note_on(40, 0.0f, 1.0f);
    EXPECT_EQ(v.mode_count(), 20u);
    // The two checks on prompt(0) work together: this one allows no overshoot of the cap, not even
    // by rounding, and the later near-equality shows that the cap was really reached.
    EXPECT_LE(v.prompt(0), 0.884f);
    EXPECT_LE(v.aftersound(0), 0.67599994f);
    EXPECT_FLOAT_EQ(v.prompt(0), 0.884f);
    EXPECT_LE(v.prompt(2), 0.28826278f);
    // The counter reseeds the hammer noise.
    const std::uint32_t g = v.noise_generator();
    v.note_on(40, 0.0f, 1.0f);
    EXPECT_NE(v.noise_generator(), g);
    EXPECT_EQ(v.note_counter(), 6u);
}

TEST(ModalPiano, PanFollowsKeyAndWidth) {
    PianoConfig c = default_piano_config();
    ModalPianoVoice v(c, 48000.0f);
    // Key 62 is the centre of the pan; lower keys lean left.
    v.note_on(62, 0.0f, 0.5f);
    EXPECT_EQ(v.gain_left(), 1.0f);
    EXPECT_EQ(v.gain_right(), 1.0f);
    v.note_on(30, 0.0f, 0.5f);
    EXPECT_GT(v.gain_left(), 1.0f);
    EXPECT_LT(v.gain_right(), 1.0f);
    c.stereo_width = 0.0f;
    ModalPianoVoice narrow(c, 48000.0f);
    narrow.note_on(30, 0.0f, 0.5f);
    EXPECT_EQ(narrow.gain_left(), 1.0f);
    // Zero width must also remove the difference between the two sets of oscillator steps, not
    // just level the gains.
    for (std::size_t i = 0; i < narrow.mode_count(); ++i) EXPECT_EQ(narrow.step_sine_a(i), narrow.step_sine_b(i));
}

TEST(ModalPiano, DamperReleaseOnlyChangesTheDecayAfterRelease) {
    PianoConfig c = default_piano_config();
    ModalPianoVoice a(c, 48000.0f);
    // Changed after the first voice was built, so only the second one gets the 3 s damper.
    c.damper_release_ms = 3000.0f;
    ModalPianoVoice b(c, 48000.0f);
    a.note_on(50, 0.0f, 0.7f);
    b.note_on(50, 0.0f, 0.7f);
    EXPECT_EQ(a.aftersound_decay(0), b.aftersound_decay(0));
    EXPECT_LT(a.damper_decay(0), b.damper_decay(0));
    // Until the damper falls the two voices must match exactly, sample for sample.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.render(), b.render());
    a.set_damper();
    b.set_damper();
    float ea = 0.0f, eb = 0.0f;
    // Half a second at 48 kHz; the summed magnitude is smaller for the voice that dies away
    // faster.
    for (int i = 0; i < 24000; ++i) {
        ea += std::fabs(a.render().first);
        eb += std::fabs(b.render().first);
    }
    EXPECT_LT(ea, eb);
}

TEST(PianoVoice, FadeStopsTheVoiceAndANoteRestartsIt) {
    PianoVoice v(std::nullopt, default_piano_config(), 48000.0f);
    v.note_on(60, 0.0f, 1.0f);
    std::vector<float> l(256), r(256);
    v.render(l, r);
    v.fade();
    EXPECT_TRUE(v.is_releasing());
    // At most 1024 frames, about 21 ms, for the fade to finish.
    for (int i = 0; i < 4 && v.is_active(); ++i) v.render(l, r);
    EXPECT_FALSE(v.is_active());
    EXPECT_FALSE(v.fading());
    // The fade gain returns to 1 once the voice stops, otherwise the next note would start muted.
    EXPECT_EQ(v.fade_gain(), 1.0f);
    v.note_on(60, 0.0f, 1.0f);
    v.fade();
    v.note_on(61, 0.0f, 1.0f);  // a fading voice is stopped, then struck
    EXPECT_FALSE(v.fading());
    EXPECT_TRUE(v.is_held());
    // 6.9077554 is ln(1000), so 24 steps of this coefficient reach 1/1000, which is -60 dB.
    EXPECT_FLOAT_EQ(PianoVoice(std::nullopt, {}, 4000.0f).fade_coefficient(), std::exp(-6.9077554f / 24.0f));
}

TEST(Piano, AllSoundOffSilencesEveryFamily) {
    PianoInstrument modal(4, std::nullopt, default_piano_config(), 48000.0f);
    // One second of recording, played slower for keys 48 and 55 below the root, cannot run out
    // during the test, so silence must come from the fade.
    PianoInstrument sampled(4, *PianoBank::create({layer(60, 0, 127, 0, 127, 48000)}), default_piano_config(),
                            48000.0f);
    for (PianoInstrument* p : {&modal, &sampled}) {
        p->note_on(48, 0.0f, 1.0f);
        p->note_on(55, 0.0f, 1.0f);
        render(*p, 256);
        p->all_sound_off();
        // 240 frames, or 5 ms, must be enough for both kinds of instrument to go silent.
        render(*p, 48 * 5);
        EXPECT_TRUE(p->is_idle());
    }
}

}  // namespace
}  // namespace orrin::synth
