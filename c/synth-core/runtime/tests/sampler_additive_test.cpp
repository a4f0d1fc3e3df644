/*
 * Checks the sampler and additive instruments both as bare voices and through their instrument
 * wrappers. Raw configs go through the sanitize functions before a voice is built from them, while
 * the instruments are handed raw configs. Notes are then started and blocks rendered, and the
 * samples are compared with values worked out separately or the voice state is read back. A voice
 * carries its position and envelope from one render call to the next, so the block lengths within
 * a test matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orrin/dsp/interpolate/catmull_rom.hpp"
#include "orrin/synth/instruments/models/additive.hpp"
#include "orrin/synth/instruments/models/sampler.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// At 48000 Hz the attack takes 24 samples and the release 96. Sustain is 1, so a held note stays
// at full level after the attack and the tests can expect an unscaled signal.
constexpr AdsrConfig kFast{.attack_ms = 0.5f, .decay_ms = 1.0f, .sustain = 1.0f, .release_ms = 2.0f};

// The signal is a slow sine between 0.25 and 0.75, not a straight ramp. It never touches zero, so
// a zero in a rendered block means silence and not a crossing.
SampleDataHandle ramp(std::size_t frames, std::uint32_t rate = 48000) {
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i) v[i] = 0.5f + 0.25f * std::sin(0.01f * float(i));
    return SampleData::from_channels(v, v, rate).value();
}

SamplerConfig sampler_config(SamplerLoopMode mode, std::uint32_t start, std::uint32_t end) {
    return SamplerConfig{.root_pitch = 60,
                         .tune_cents = 0.0f,
                         .loop_mode = mode,
                         .loop_start_frame = start,
                         .loop_end_frame = end,
                         .amp_env = kFast,
                         .gain = 1.0f};
}

AdditiveConfig additive_config(std::uint8_t partials) {
    return AdditiveConfig{.partial_count = partials,
                          .rolloff_db_per_oct = -9.0f,
                          .odd_even_bias = 0.0f,
                          .inharmonicity = 0.0f,
                          .brightness_decay = 0.0f,
                          .amp_env = kFast,
                          .gain = 1.0f};
}

// A loop that is too short, reversed or past the last frame is replaced by the whole sample.
// Length 9 (100..109) survives, while 5 and 7 do not.
TEST(Sampler, SanitisesLoopBoundsAgainstTheFrameCount) {
    struct Case {
        std::uint32_t start, end;
        std::uint64_t frames;
        std::uint32_t want_start, want_end;
    };
    // The fourth case has 2^33 frames, more than a 32-bit end can hold, so the whole-sample
    // fallback stops at 0xFFFFFFFF. In the fifth, end minus start would wrap to a huge unsigned
    // length if the order were not checked.
    for (const Case& c : {Case{100, 105, 1000, 0, 1000}, Case{100, 109, 1000, 100, 109}, Case{100, 1001, 1000, 0, 1000},
                          Case{0xFFFFFFF8u, 0xFFFFFFFFu, 1ull << 33, 0, 0xFFFFFFFFu}, Case{500, 400, 1000, 0, 1000}}) {
        const SamplerConfig s = sanitize_sampler(sampler_config(SamplerLoopMode::Forward, c.start, c.end), c.frames);
        EXPECT_EQ(s.loop_start_frame, c.want_start) << c.start << ".." << c.end;
        EXPECT_EQ(s.loop_end_frame, c.want_end) << c.start << ".." << c.end;
    }
    SamplerConfig wild = sampler_config(SamplerLoopMode::Off, 0, 0);
    wild.root_pitch = 200;
    wild.tune_cents = NAN;
    wild.gain = 9.0f;
    const SamplerConfig s = sanitize_sampler(wild, 10);
    EXPECT_EQ(s.root_pitch, 127);
    EXPECT_EQ(s.tune_cents, 0.0f);
    EXPECT_EQ(s.gain, 4.0f);
}

// With the note on the root key and data at the output rate, position i is a whole frame number
// for sample i.
TEST(Sampler, RootKeyAtTheDataRatePlaysOneFramePerSample) {
    const SampleDataHandle data = ramp(1000);
    SamplerVoice voice(sanitize_sampler(sampler_config(SamplerLoopMode::Off, 0, 0), 1000), data, 48000.0f);
    voice.start(60, 0.0f, 1.0f);
    EXPECT_EQ(voice.step(), 1.0);
    // A second envelope with the same config, stepped once per sample, supplies the expected gain.
    // The comparison is exact, so the voice has to step its envelope in the same order and clamp
    // it the same way.
    AdsrEnvelope env(kFast, 48000.0f);
    env.start();
    std::vector<float> l(50, 0.0f), r(50, 0.0f);
    voice.render(l, r);
    for (std::size_t i = 0; i < l.size(); ++i) {
        const float g = std::clamp(env.step(), 0.0f, 1.0f);
        ASSERT_EQ(l[i], dsp::catmull_rom_sample(data->left, double(i)) * g) << i;
    }
    EXPECT_EQ(voice.position(), 50.0);

    SamplerConfig tuned = sampler_config(SamplerLoopMode::Off, 0, 0);
    tuned.tune_cents = 50.0f;
    // Three factors multiply: 24000/48000 gives 0.5, twelve semitones above the root give 2, and
    // 50 cents give about 1.029, so the step is about 1.029 frames per sample.
    SamplerVoice detuned(sanitize_sampler(tuned, 1000), ramp(1000, 24000), 48000.0f);
    detuned.start(72, 0.0f, 1.0f);
    EXPECT_DOUBLE_EQ(detuned.step(), 0.5 * 2.0 * std::exp2(50.0 / 1200.0));
}

TEST(Sampler, LoopOffEndsTheSoundAtTheLastFrameThenReleases) {
    SamplerConfig c = sampler_config(SamplerLoopMode::Off, 0, 0);
    // 100 ms is 4800 samples, longer than the 256-sample tail rendered below. With the 96-sample
    // release of kFast the voice would already be idle where the test expects it to be releasing.
    c.amp_env.release_ms = 100.0f;
    SamplerInstrument inst(c, ramp(1000), 1, 48000.0f);
    inst.note_on(60, 0.0f, 1.0f);
    // 999 samples play frames 0 to 998, which leaves exactly one frame for the next call.
    std::vector<float> l(999, 0.0f), r(999, 0.0f);
    inst.render(l, r);
    EXPECT_FALSE(inst.voice(0).ended());
    std::vector<float> one(1, 0.0f), one_r(1, 0.0f);
    inst.render(one, one_r);  // frame 999, the last one, is still heard
    EXPECT_NE(one[0], 0.0f);
    EXPECT_TRUE(inst.voice(0).ended());
    EXPECT_TRUE(inst.voice(0).is_releasing());
    std::vector<float> tail(256, 0.0f), tail_r(256, 0.0f);
    inst.render(tail, tail_r);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](float x) { return x == 0.0f; }));
    EXPECT_FALSE(inst.is_idle());  // silent, but still releasing
    std::vector<float> rest(48000, 0.0f), rest_r(48000, 0.0f);
    inst.render(rest, rest_r);
    EXPECT_TRUE(inst.is_idle());
}

// At two frames per sample, 5000 samples cover 10000 frames, ten times the data, so the position
// can only stay in range by wrapping. The loop end is exclusive: 200 itself is never a valid
// position.
TEST(Sampler, ForwardLoopStaysInTheLoopAndUpdatesKeepTheSample) {
    SamplerInstrument inst(sampler_config(SamplerLoopMode::Forward, 100, 200), ramp(1000), 1, 48000.0f);
    inst.note_on(72, 0.0f, 1.0f);  // two frames per sample
    std::vector<float> l(5000, 0.0f), r(5000, 0.0f);
    inst.render(l, r);
    EXPECT_GE(inst.voice(0).position(), 100.0);
    EXPECT_LT(inst.voice(0).position(), 200.0);
    EXPECT_FALSE(inst.voice(0).ended());

    const double position = inst.voice(0).position();
    // The update is built by its index in the variant, so 6 must remain the sampler's alternative.
    // The requested end of 5000 exceeds the data and becomes 1000, while the sounding voice keeps
    // its position.
    inst.apply_update(InstrumentUpdate(std::in_place_index<6>, sampler_config(SamplerLoopMode::Forward, 0, 5000)));
    EXPECT_EQ(inst.settings().loop_end_frame, 1000u);  // against the instrument's own 1000 frames
    EXPECT_EQ(inst.voice(0).position(), position);
    EXPECT_EQ(inst.data().frames(), 1000u);
}

// Partials are indexed from 0, so index 1 is the second harmonic. Amplitudes are normalised to sum
// to 1, which is why a lone partial has amplitude 1, and increments are in cycles per sample.
TEST(Additive, PartialTableFollowsCountBiasAndBand) {
    AdditiveVoice one(sanitize_additive(additive_config(1)), 48000.0f);
    one.start(69, 0.0f, 1.0f);
    EXPECT_EQ(one.partial_amplitude(0), 1.0f);
    EXPECT_EQ(one.partial_increment(0), 440.0f / 48000.0f);
    EXPECT_EQ(one.partial_amplitude(1), 0.0f);

    AdditiveConfig c = additive_config(8);
    c.odd_even_bias = -1.0f;
    // Neither biased voice is started: the amplitude table can be read as soon as the voice is
    // constructed.
    AdditiveVoice odd(sanitize_additive(c), 48000.0f);
    c.odd_even_bias = 1.0f;
    AdditiveVoice even(sanitize_additive(c), 48000.0f);
    for (std::size_t i = 1; i < 8; i += 2) EXPECT_EQ(odd.partial_amplitude(i), 0.0f) << i;
    // Even partials doubled and odd ones halved: partial 2 over partial 1 is 4 × the tilt.
    EXPECT_NEAR(even.partial_amplitude(1) / even.partial_amplitude(0), 4.0f * std::pow(10.0f, -9.0f / 20.0f), 1e-5f);

    // A high note keeps only the partials below 0.45 × rate and renormalises.
    AdditiveVoice high(sanitize_additive(additive_config(32)), 48000.0f);
    // The eighth partial is at about 21096 Hz and the ninth at about 23733 Hz, so index 7 is the
    // last one kept. Dropped partials get a zero increment as well as a zero amplitude.
    high.start(100, 0.0f, 1.0f);  // 2637 Hz: partials 1..8 lie below 21600 Hz
    float sum = 0.0f;
    for (std::size_t i = 0; i < 32; ++i) sum += high.partial_amplitude(i);
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_GT(high.partial_amplitude(7), 0.0f);
    EXPECT_EQ(high.partial_amplitude(8), 0.0f);
    EXPECT_EQ(high.partial_increment(8), 0.0f);

    EXPECT_EQ(sanitize_additive(additive_config(0)).partial_count, 1);
    EXPECT_EQ(sanitize_additive(additive_config(40)).partial_count, 32);
}

// After one second at full decay, index 1 has faded to exp(-3), about 0.05, and index 2 to
// exp(-6), about 0.0025. The fundamental stays at exactly 1 in both runs, and the tolerance
// shrinks with the expected value.
TEST(Additive, BrightnessDecayFadesUpperPartials) {
    for (const float decay : {0.0f, 1.0f}) {
        AdditiveConfig c = additive_config(4);
        c.brightness_decay = decay;
        AdditiveVoice v(sanitize_additive(c), 48000.0f);
        v.start(48, 0.0f, 1.0f);
        std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
        v.render(l, r);
        EXPECT_EQ(v.partial_envelope(0), 1.0f);
        EXPECT_NEAR(v.partial_envelope(1), decay == 0.0f ? 1.0f : std::exp(-3.0f), 2e-4f);
        EXPECT_NEAR(v.partial_envelope(2), decay == 0.0f ? 1.0f : std::exp(-6.0f), 2e-5f);
    }
}

TEST(Additive, OnePartialRendersTheSineUnderTheEnvelope) {
    AdditiveInstrument inst(additive_config(1), 1, 48000.0f);
    inst.note_on(69, 0.0f, 1.0f);
    std::vector<float> l(200, 0.0f), r(200, 0.0f);
    inst.render(l, r);
    AdsrEnvelope env(kFast, 48000.0f);
    env.start();
    float gain = 1.0f;  // the smoothed output gain starts at its target
    for (std::size_t i = 0; i < l.size(); ++i) {
        // The fmod keeps the phase within one cycle before the sine is taken. The expected value
        // is computed in double, hence a tolerance here, while left and right must match exactly.
        const double expected = std::sin(2.0 * M_PI * std::fmod(double(i) * 440.0 / 48000.0, 1.0)) *
                                std::clamp(env.step(), 0.0f, 1.0f) * gain;
        ASSERT_NEAR(l[i], expected, 2e-4) << i;
        ASSERT_EQ(l[i], r[i]);
    }
}

TEST(SamplerAdditive, RendersAllocateNothing) {
    SamplerInstrument sampler(sampler_config(SamplerLoopMode::Forward, 10, 900), ramp(1000), 8, 48000.0f);
    AdditiveInstrument additive(additive_config(32), 8, 48000.0f);
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    // The guard starts after the instruments and buffers exist, because building those allocates.
    orrin::testing::AllocationGuard guard;
    // Eight notes on eight voices keep the whole bank busy while the blocks render.
    for (int k = 0; k < 8; ++k) {
        sampler.note_on(static_cast<std::uint8_t>(50 + k), 0.0f, 0.9f);
        additive.note_on(static_cast<std::uint8_t>(50 + k), 0.0f, 0.9f);
    }
    for (int i = 0; i < 20; ++i) {
        sampler.render(l, r);
        additive.render(l, r);
    }
    sampler.all_sound_off();
    additive.all_sound_off();
    sampler.render(l, r);
    additive.render(l, r);
    EXPECT_TRUE(sampler.is_idle());
    EXPECT_TRUE(additive.is_idle());
}

}  // namespace
}  // namespace orrin::synth
