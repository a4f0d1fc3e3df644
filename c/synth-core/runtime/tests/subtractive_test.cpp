#include "orrin/synth/instruments/models/subtractive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/cpu/lanes/short_exp2.hpp"
#include "orrin/base/same_bits.hpp"

namespace orrin::synth {
namespace {

std::vector<float> render(Instrument& inst, std::size_t frames, bool offline = false) {
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += 128) {
        const std::size_t n = std::min<std::size_t>(128, frames - at);
        std::span<float> l(left.data() + at, n), r(right.data() + at, n);
        offline ? inst.render_offline(l, r) : inst.render(l, r);
    }
    return left;
}

// n frames of the instrument against copies of its voices rendered one after
// another: the outputs' bits and each voice's state after.
::testing::AssertionResult renders_voice_by_voice(SubtractiveInstrument& inst, std::size_t n) {
    std::vector<SubtractiveVoice> voices;
    for (std::size_t i = 0; i < inst.voice_count(); ++i) voices.push_back(inst.voice(i));
    std::vector<float> left(n), right(n), sl(n), sr(n);
    inst.render(left, right);
    for (SubtractiveVoice& v : voices) {
        if (v.is_active()) v.render(sl, sr);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!orrin::same_bits(left[i], 0.0f + sl[i] * 1.0f) || !orrin::same_bits(right[i], 0.0f + sr[i] * 1.0f)) {
            return ::testing::AssertionFailure() << "frame " << i;
        }
    }
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const SubtractiveVoice& a = inst.voice(i);
        const SubtractiveVoice& b = voices[i];
        if (!(a.filter() == b.filter() && a.is_active() == b.is_active() && a.osc1().same_state(b.osc1()) &&
              a.osc2().same_state(b.osc2()) && orrin::same_bits(a.amp_envelope().level(), b.amp_envelope().level()) &&
              orrin::same_bits(a.lfo_phase(), b.lfo_phase()))) {
            return ::testing::AssertionFailure() << "voice " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Subtractive, CutoffFollowsTheFilterEnvelopeKeyAndVelocity) {
    SubtractiveInstrument inst(default_subtractive_config(), 1, 48000.0f);
    inst.note_on(60, 0.0f, 1.0f);
    for (const std::size_t frames : {1, 40, 200, 2000, 20000}) {
        render(inst, frames);
        const SubtractiveVoice& v = inst.voice(0);
        const float ef = std::clamp(v.filter_envelope().level(), 0.0f, 1.0f);
        const float expected = std::min(1200.0f * std::exp2(2.5f * ef + 0.8f), 0.45f * 48000.0f);
        EXPECT_FLOAT_EQ(v.filter().cutoff, expected) << frames;
    }
}

// Vibrato swings both oscillators' pitch about the note by its depth in
// cents; without depth the pitch holds the note's exactly.
TEST(Subtractive, VibratoSwingsThePitchByItsDepthOnly) {
    const float note_increment = 440.0f * std::exp2(-9.0f / 12.0f) / 48000.0f;
    for (const float depth : {0.0f, 50.0f}) {
        SubtractiveConfig c = default_subtractive_config();
        c.vibrato = {.rate_hz = 5.0f, .depth_cents = depth};
        SubtractiveInstrument inst(c, 1, 48000.0f);
        inst.note_on(60, 0.0f, 1.0f);
        // A 5 Hz sine peaks a quarter period (2400 frames) in, dips at three quarters.
        render(inst, 2432);
        const float high = inst.voice(0).osc1().increment();
        EXPECT_EQ(inst.voice(0).osc2().increment(), high);
        render(inst, 4800);
        const float low = inst.voice(0).osc1().increment();
        if (depth == 0.0f) {
            EXPECT_FLOAT_EQ(high, note_increment);
            EXPECT_EQ(low, high);
        } else {
            const float swing = std::exp2(depth / 1200.0f);
            EXPECT_NEAR(high / note_increment, swing, 2e-4f);
            EXPECT_NEAR(note_increment / low, swing, 2e-4f);
        }
    }
}

TEST(Subtractive, SanitisesOscillatorSettings) {
    SubtractiveConfig c = default_subtractive_config();
    c.osc1.octave = 5;
    c.osc2.octave = -7;
    c.osc1.pulse_width = 0.99f;
    c.osc2.pulse_width = std::nanf("");
    c.filter.cutoff_hz = 30000.0f;
    c.gain = std::nanf("");
    SubtractiveInstrument inst(c, 2, 44100.0f);
    const SubtractiveConfig& s = inst.settings();
    EXPECT_EQ(s.osc1.octave, 3);
    EXPECT_EQ(s.osc2.octave, -3);
    EXPECT_EQ(s.osc1.pulse_width, 0.95f);
    EXPECT_EQ(s.osc2.pulse_width, 0.5f);
    EXPECT_EQ(s.filter.cutoff_hz, 0.45f * 44100.0f);
    EXPECT_EQ(s.gain, 1.0f);
    EXPECT_EQ(inst.voice(1).osc1().pulse_width(), 0.95f);
}

TEST(Subtractive, VoicesStartFromDifferentNoiseSeeds) {
    SubtractiveInstrument inst(default_subtractive_config(), 3, 48000.0f);
    EXPECT_EQ(inst.voice(0).noise_seed(), 2654435769u | 1u);
    EXPECT_EQ(inst.voice(1).noise_seed(), (2u * 2654435769u) | 1u);
    EXPECT_NE(inst.voice(1).noise_seed(), inst.voice(2).noise_seed());
}

TEST(Subtractive, ChangingToTriangleStartsTheIntegratorAtThePhase) {
    SubtractiveInstrument inst(default_subtractive_config(), 1, 48000.0f);
    inst.note_on(69, 0.0f, 1.0f);
    render(inst, 37);
    SubtractiveConfig c = default_subtractive_config();
    c.osc1.waveform = OscWaveform::Triangle;
    inst.apply_update(c);
    const BlepOscillator& osc = inst.voice(0).osc1();
    EXPECT_FLOAT_EQ(osc.integrator(), 1.0f - 4.0f * std::fabs(osc.phase() - 0.5f));
}

TEST(Subtractive, ReleaseEndsTheVoiceOnTheSampleItReachesTheFloor) {
    SubtractiveConfig c = default_subtractive_config();
    c.amp_env = {.attack_ms = 0.5f, .decay_ms = 1.0f, .sustain = 1.0f, .release_ms = 2.0f};
    SubtractiveInstrument inst(c, 1, 48000.0f);
    inst.note_on(60, 0.0f, 1.0f);
    render(inst, 256);
    inst.note_off(60);
    const std::vector<float> out = render(inst, 256);
    EXPECT_TRUE(inst.is_idle());
    const auto last = std::find_if(out.rbegin(), out.rend(), [](float y) { return y != 0.0f; });
    const std::size_t end = out.size() - (last - out.rbegin());
    EXPECT_GT(end, 80u);
    EXPECT_LT(end, 110u);  // 2 ms is 96 samples
}

TEST(Subtractive, RetriggerContinuesAReleasingEnvelopeAndAFadedVoiceStartsFromZero) {
    SubtractiveInstrument inst(default_subtractive_config(), 1, 48000.0f);
    inst.note_on(60, 0.0f, 1.0f);
    render(inst, 2000);
    inst.note_off(60);
    render(inst, 10);
    const float releasing = inst.voice(0).amp_envelope().level();
    inst.note_on(60, 0.0f, 1.0f);
    EXPECT_EQ(inst.voice(0).amp_envelope().level(), releasing);
    inst.all_sound_off();
    EXPECT_TRUE(inst.voice(0).fading());
    inst.note_on(62, 0.0f, 1.0f);
    EXPECT_EQ(inst.voice(0).amp_envelope().level(), 0.0f);
    EXPECT_FALSE(inst.voice(0).fading());
}

TEST(Subtractive, AllSoundOffFadesWithin3Ms) {
    SubtractiveInstrument inst(default_subtractive_config(), 2, 48000.0f);
    inst.note_on(60, 0.0f, 1.0f);
    inst.note_on(64, 0.0f, 1.0f);
    render(inst, 1000);
    inst.all_sound_off();
    render(inst, 145);
    EXPECT_TRUE(inst.is_idle());
}

TEST(Subtractive, OfflineRenderEqualsRender) {
    SubtractiveConfig c = default_subtractive_config();
    c.noise_level = 0.3f;
    c.vibrato.depth_cents = 20.0f;
    SubtractiveInstrument a(c, 4, 48000.0f), b(c, 4, 48000.0f);
    for (Instrument* inst : {static_cast<Instrument*>(&a), static_cast<Instrument*>(&b)}) {
        inst->note_on(60, 5.0f, 0.9f);
        inst->note_on(67, -3.0f, 0.5f);
    }
    const std::vector<float> online = render(a, 3000);
    EXPECT_EQ(online, render(b, 3000, true));
    EXPECT_NE(std::count(online.begin(), online.end(), 0.0f), 3000);
}

// A voice rendered in one call against the same voice one frame a call, for
// each waveform, with and without vibrato, held long enough for both
// envelopes to keep their sustain level, ending inside the call by its
// release or by a fade: the same bits, and the same state at the end (the
// oscillators stop at the ending frame), which the next note shows.
TEST(Subtractive, OneCallGivesTheFrameByFrameBitsAndState) {
    const std::uint8_t waveforms[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 3}};
    for (const auto& w : waveforms) {
        for (const float depth : {0.0f, 35.0f}) {
            for (const bool fade : {false, true}) {
                SubtractiveConfig c = default_subtractive_config();
                c.osc1.waveform = static_cast<OscWaveform>(w[0]);
                c.osc2.waveform = static_cast<OscWaveform>(w[1]);
                c.osc2.octave = 1;
                c.osc2.detune_cents = 7.0f;
                c.osc2.level = 0.6f;
                c.noise_level = 0.2f;
                c.vibrato = {.rate_hz = 6.5f, .depth_cents = depth};
                c.amp_env = {.attack_ms = 1.0f, .decay_ms = 2.0f, .sustain = 0.7f, .release_ms = 2.0f};
                c.filter_env = {.attack_ms = 0.5f, .decay_ms = 3.0f, .sustain = 0.4f, .release_ms = 1.0f};
                const SubtractiveConfig settings = sanitize_subtractive(c, 48000.0f);
                SubtractiveVoice whole(settings, 12345u, 48000.0f), frames(settings, 12345u, 48000.0f);
                std::vector<float> wl(3600, 0.0f), wr(3600, 0.0f), fl(3600, 0.0f), fr(3600, 0.0f);
                const auto play = [&](std::size_t from, std::size_t to) {
                    whole.render(std::span(wl).subspan(from, to - from), std::span(wr).subspan(from, to - from));
                    for (std::size_t i = from; i < to; ++i) {
                        frames.render(std::span(fl).subspan(i, 1), std::span(fr).subspan(i, 1));
                    }
                };
                for (SubtractiveVoice* v : {&whole, &frames}) v->start(57, 3.0f, 0.8f);
                play(0, 3001);
                const auto holds = [](AdsrEnvelope e) {
                    const float level = e.level();
                    return e.stage() == AdsrStage::Sustain && orrin::same_bits(e.step(), level);
                };
                EXPECT_TRUE(holds(whole.amp_envelope()) && holds(whole.filter_envelope()));
                for (SubtractiveVoice* v : {&whole, &frames}) fade ? v->fade() : v->release();
                play(3001, 3300);
                ASSERT_FALSE(whole.is_active() || whole.fading());
                for (SubtractiveVoice* v : {&whole, &frames}) v->start(64, 0.0f, 0.6f);
                play(3300, 3600);
                const auto same_oscillator = [](const BlepOscillator& a, const BlepOscillator& b) {
                    return orrin::same_bits(a.phase(), b.phase()) && orrin::same_bits(a.increment(), b.increment()) &&
                           orrin::same_bits(a.integrator(), b.integrator());
                };
                EXPECT_TRUE(same_oscillator(whole.osc1(), frames.osc1()) &&
                            same_oscillator(whole.osc2(), frames.osc2()));
                for (std::size_t i = 0; i < wl.size(); ++i) {
                    ASSERT_TRUE(orrin::same_bits(wl[i], fl[i]) && orrin::same_bits(wr[i], fr[i]))
                        << int(w[0]) << "/" << int(w[1]) << " depth " << depth << " fade " << fade << " frame " << i;
                }
                EXPECT_NE(std::count(wl.begin() + 3000, wl.begin() + 3300, 0.0f), 0);
            }
        }
    }
}

// The instrument renders its voices' filters four side by side: against
// copies of its voices rendered one after another, the same bits and the same
// voice states, with six voices (a full group and a part one), voices ending
// inside a run at different frames, and chunks of several lengths.
TEST(Subtractive, VoicesSideBySideGiveTheOneByOneBitsAndState) {
    for (const float depth : {0.0f, 20.0f}) {
        SubtractiveConfig c = default_subtractive_config();
        c.osc2.waveform = OscWaveform::Pulse;
        c.osc2.level = 0.6f;
        c.noise_level = 0.2f;
        c.vibrato = {.rate_hz = 5.5f, .depth_cents = depth};
        c.amp_env = {.attack_ms = 1.0f, .decay_ms = 2.0f, .sustain = 0.7f, .release_ms = 1.3f};
        c.filter_env = {.attack_ms = 0.5f, .decay_ms = 3.0f, .sustain = 0.4f, .release_ms = 1.0f};
        SubtractiveInstrument inst(c, 8, 48000.0f);
        const std::uint8_t keys[] = {48, 52, 55, 59, 62, 65};
        for (std::size_t k = 0; k < 6; ++k) inst.note_on(keys[k], 2.0f * float(k), 0.3f + 0.1f * float(k));
        const std::size_t chunks[] = {256, 100, 37, 300, 64, 129};
        for (std::size_t round = 0; round < 24; ++round) {
            if (round == 12) inst.note_off(52);
            if (round == 13) inst.note_off(62);
            if (round == 14) inst.all_sound_off();
            ASSERT_TRUE(renders_voice_by_voice(inst, chunks[round % 6])) << "depth " << depth << " round " << round;
        }
        EXPECT_EQ(inst.active_voice_count(), 0u);
    }
}

// Chords of one to six voices through the saws' and the filters' lanes: each
// chunk against copies of the voices rendered one after another. The notes
// start in different chunks (envelopes at different stages) with different
// keys and velocities (cutoffs moving apart), and end at different frames; the
// second oscillator a twin, a detuned saw, a pulse, or a saw whose unread
// pulse width keeps it from being a twin; levels moving or held.
TEST(Subtractive, ChordsInLanesGiveTheVoiceByVoiceBits) {
    struct Case {
        OscWaveform waveform2;
        float detune2, width2, sustain;
    };
    const Case cases[] = {{OscWaveform::Saw, 0.0f, 0.5f, 0.6f},
                          {OscWaveform::Saw, 7.0f, 0.5f, 0.6f},
                          {OscWaveform::Pulse, 0.0f, 0.5f, 0.6f},
                          {OscWaveform::Saw, 0.0f, 0.3f, 1.0f},
                          {OscWaveform::Saw, 0.0f, 0.5f, 1.0f}};
    const std::uint8_t keys[] = {40, 47, 52, 59, 64, 71};
    const std::size_t chunks[] = {256, 100, 37, 300, 64, 129};
    for (const Case& k : cases) {
        for (std::size_t chord = 1; chord <= std::size(keys); ++chord) {
            SubtractiveConfig c = default_subtractive_config();
            c.osc2.waveform = k.waveform2;
            c.osc2.detune_cents = k.detune2;
            c.osc2.pulse_width = k.width2;
            c.osc2.level = 0.7f;
            c.noise_level = 0.1f;
            c.amp_env = {.attack_ms = 1.0f, .decay_ms = 4.0f, .sustain = k.sustain, .release_ms = 1.5f};
            c.filter_env = {.attack_ms = 0.7f, .decay_ms = 6.0f, .sustain = k.sustain, .release_ms = 2.0f};
            SubtractiveInstrument inst(c, 8, 48000.0f);
            for (std::size_t round = 0; round < 28; ++round) {
                if (round < chord) inst.note_on(keys[round], 3.0f * float(round), 0.25f + 0.12f * float(round));
                if (round >= 16 && round - 16 < chord) inst.note_off(keys[round - 16]);
                ASSERT_TRUE(renders_voice_by_voice(inst, chunks[round % std::size(chunks)]))
                    << "case " << (&k - cases) << " chord " << chord << " round " << round;
            }
            EXPECT_EQ(inst.active_voice_count(), 0u);
        }
    }
}

// A sine's samples in [0, 1) take the sign the phase alone gives: +0 or
// positive up to one half, negative above it (what a zero level leaves of
// them in the mix).
TEST(Subtractive, SineSamplesTakeTheSignOfTheirHalfTurn) {
    const auto expect_sign = [](float p) { ASSERT_EQ(std::signbit(blep_sine(p)), p > 0.5f) << p; };
    for (std::uint32_t bits = 0; bits < 0x3f800000u; bits += 997u) expect_sign(std::bit_cast<float>(bits));
    for (const float centre : {0.0f, 0.5f, 1.0f}) {
        float below = centre, above = centre;
        for (int k = 0; k < 4096; ++k) {
            below = std::nextafter(below, -1.0f);
            above = std::nextafter(above, 2.0f);
            if (below >= 0.0f) expect_sign(below);
            if (above < 1.0f) expect_sign(above);
        }
        if (centre < 1.0f) expect_sign(centre);
    }
}

// The instrument of `c` without vibrato against the same with a vibrato too
// small to move any frequency's bits, whose oscillators render: the keys'
// notes, two released, then all sound off, in `rounds` chunks of several
// lengths; the outputs' bits and the voices' states.
::testing::AssertionResult steps_as_rendered(SubtractiveConfig c, std::span<const std::uint8_t> keys,
                                             std::size_t rounds = 30) {
    c.vibrato.depth_cents = 0.0f;
    SubtractiveInstrument stepped(c, 8, 48000.0f);
    c.vibrato.depth_cents = 1e-30f;
    SubtractiveInstrument rendered(c, 8, 48000.0f);
    for (SubtractiveInstrument* inst : {&stepped, &rendered}) {
        for (std::size_t n = 0; n < keys.size(); ++n) inst->note_on(keys[n], 2.0f * float(n), 0.3f + 0.1f * float(n));
    }
    std::vector<float> sl(300), sr(300), rl(300), rr(300);
    const std::size_t chunks[] = {256, 100, 37, 300, 64, 129};
    for (std::size_t round = 0; round < rounds; ++round) {
        for (SubtractiveInstrument* inst : {&stepped, &rendered}) {
            if (round == rounds * 2 / 5) inst->note_off(keys[1]);
            if (round == rounds * 2 / 5 + 1) inst->note_off(keys[4]);
            if (round == rounds * 2 / 3) inst->all_sound_off();
        }
        const std::size_t n = chunks[round % 6];
        // -0 plus a sample is the sample's bits, signed zeros too.
        for (std::vector<float>* out : {&sl, &sr, &rl, &rr}) std::fill(out->begin(), out->end(), -0.0f);
        stepped.render(std::span(sl).first(n), std::span(sr).first(n));
        rendered.render(std::span(rl).first(n), std::span(rr).first(n));
        for (std::size_t i = 0; i < n; ++i) {
            if (!orrin::same_bits(sl[i], rl[i]) || !orrin::same_bits(sr[i], rr[i])) {
                return ::testing::AssertionFailure() << "round " << round << " frame " << i;
            }
        }
        for (std::size_t i = 0; i < stepped.voice_count(); ++i) {
            const SubtractiveVoice& a = stepped.voice(i);
            const SubtractiveVoice& b = rendered.voice(i);
            if (!(a.filter() == b.filter() && a.is_active() == b.is_active() && a.osc1().same_state(b.osc1()) &&
                  a.osc2().same_state(b.osc2()) && orrin::same_bits(a.lfo_phase(), b.lfo_phase()))) {
                return ::testing::AssertionFailure() << "round " << round << " voice " << i;
            }
        }
    }
    if (stepped.active_voice_count() != 0) return ::testing::AssertionFailure() << "voices left";
    return ::testing::AssertionSuccess();
}

// Zero-level sines at one frequency are stepped beside the filter instead of
// rendered: against the same instrument whose vibrato is too small to move a
// frequency's bits (so its oscillators render), the same bits and states.
TEST(Subtractive, SilentSinesGiveTheRenderedSinesBits) {
    struct Case {
        std::uint8_t w1, w2;
        float level1, level2, noise;
    };
    const Case cases[] = {{0, 0, 0.0f, 0.0f, 0.0f}, {7, 0, 0.0f, -0.0f, 0.0f}, {0, 1, 0.0f, 0.6f, 0.0f},
                          {2, 0, 0.5f, 0.0f, 0.2f}, {0, 0, 0.0f, 0.0f, 0.2f},  {0, 3, -0.0f, 0.0f, 0.0f}};
    for (const Case& k : cases) {
        SubtractiveConfig c = default_subtractive_config();
        c.osc1 = {.waveform = static_cast<OscWaveform>(k.w1),
                  .octave = 0,
                  .detune_cents = 0.0f,
                  .level = k.level1,
                  .pulse_width = 0.5f};
        c.osc2 = {.waveform = static_cast<OscWaveform>(k.w2),
                  .octave = 1,
                  .detune_cents = 7.0f,
                  .level = k.level2,
                  .pulse_width = 0.3f};
        c.noise_level = k.noise;
        c.amp_env = {.attack_ms = 1.0f, .decay_ms = 2.0f, .sustain = 0.7f, .release_ms = 1.3f};
        c.filter_env = {.attack_ms = 0.5f, .decay_ms = 3.0f, .sustain = 0.4f, .release_ms = 1.0f};
        c.vibrato.rate_hz = 5.5f;
        const std::uint8_t keys[] = {48, 52, 55, 59, 62, 65};
        ASSERT_TRUE(steps_as_rendered(c, keys)) << int(k.w1) << "/" << int(k.w2);
    }
}

// Saws at one frequency render in the filter pass, frames away from every
// wrap and step in their plain forms: against the rendered saws, twins (moving
// and held levels, with and without noise), a detuned pair, a saw beside a
// silent sine either way round, and high notes whose steps come every few
// frames (the highest at the frequency cap, every frame next to a step); the
// LFO phase wraps while the levels hold.
TEST(Subtractive, SawsInTheFilterPassGiveTheRenderedSawsBits) {
    struct Case {
        std::uint8_t w1, w2;
        float level2, detune2, noise, sustain;
        std::int8_t octave;
        std::uint8_t key;
    };
    const Case cases[] = {{1, 1, 1.0f, 0.0f, 0.0f, 0.7f, 0, 48},  {1, 1, 0.6f, 0.0f, 0.1f, 1.0f, 0, 52},
                          {1, 1, 0.7f, 7.0f, 0.0f, 0.7f, 1, 40},  {1, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0, 45},
                          {0, 1, 0.5f, 0.0f, 0.2f, 0.7f, -1, 60}, {1, 1, 1.0f, 0.0f, 0.0f, 1.0f, 3, 100},
                          {1, 1, 0.8f, 3.0f, 0.0f, 0.7f, 2, 90}};
    for (const Case& k : cases) {
        SubtractiveConfig c = default_subtractive_config();
        c.osc1.waveform = static_cast<OscWaveform>(k.w1);
        c.osc1.octave = k.octave;
        c.osc1.level = k.w1 == 0 ? 0.0f : 1.0f;
        c.osc2.waveform = static_cast<OscWaveform>(k.w2);
        c.osc2.octave = k.octave;
        c.osc2.detune_cents = k.detune2;
        c.osc2.level = k.w2 == 0 ? 0.0f : k.level2;
        c.noise_level = k.noise;
        c.amp_env = {.attack_ms = 1.0f, .decay_ms = 2.0f, .sustain = k.sustain, .release_ms = 1.3f};
        c.filter_env = {.attack_ms = 0.5f, .decay_ms = 3.0f, .sustain = k.sustain, .release_ms = 1.0f};
        // The fastest LFO wraps inside the held part of the notes.
        c.vibrato.rate_hz = 12.0f;
        const std::uint8_t keys[] = {k.key, std::uint8_t(k.key + 7), std::uint8_t(k.key + 12), std::uint8_t(k.key + 16),
                                     std::uint8_t(k.key + 27)};
        ASSERT_TRUE(steps_as_rendered(c, keys, 60)) << "case " << (&k - cases);
    }
}

// Oscillators of the same settings and state render once, the second taking
// the first's frequencies, samples and state: against an instrument whose
// second oscillator differs only where these waveforms do not read it (-0
// cents of detune, another pulse width), so that it renders on its own.
TEST(Subtractive, TwinOscillatorsGiveTheSeparateOscillatorsBits) {
    for (const std::uint8_t waveform : {1, 3, 0}) {
        for (const float depth : {0.0f, 20.0f}) {
            SubtractiveConfig c = default_subtractive_config();
            c.osc1.waveform = c.osc2.waveform = static_cast<OscWaveform>(waveform);
            c.osc2.level = 0.6f;
            c.noise_level = 0.2f;
            c.vibrato = {.rate_hz = 5.5f, .depth_cents = depth};
            c.amp_env = {.attack_ms = 1.0f, .decay_ms = 2.0f, .sustain = 0.7f, .release_ms = 1.3f};
            SubtractiveInstrument twins(c, 8, 48000.0f);
            c.osc2.detune_cents = -0.0f;
            c.osc2.pulse_width = 0.3f;
            SubtractiveInstrument apart(c, 8, 48000.0f);
            const std::uint8_t keys[] = {0, 52, 55, 59, 62};
            for (SubtractiveInstrument* inst : {&twins, &apart}) {
                for (std::size_t n = 0; n < 5; ++n) inst->note_on(keys[n], 0.0f, 0.4f + 0.1f * float(n));
            }
            std::vector<float> tl(300), tr(300), al(300), ar(300);
            const std::size_t chunks[] = {256, 100, 37, 300, 64, 129};
            for (std::size_t round = 0; round < 24; ++round) {
                for (SubtractiveInstrument* inst : {&twins, &apart}) {
                    if (round == 10) inst->note_off(55);
                    if (round == 12) inst->note_on(55, 0.0f, 0.9f);
                    if (round == 16) inst->all_sound_off();
                }
                const std::size_t n = chunks[round % 6];
                for (std::vector<float>* out : {&tl, &tr, &al, &ar}) std::fill(out->begin(), out->end(), 0.0f);
                twins.render(std::span(tl).first(n), std::span(tr).first(n));
                apart.render(std::span(al).first(n), std::span(ar).first(n));
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(orrin::same_bits(tl[i], al[i]) && orrin::same_bits(tr[i], ar[i]))
                        << int(waveform) << " depth " << depth << " round " << round << " frame " << i;
                }
                for (std::size_t i = 0; i < twins.voice_count(); ++i) {
                    const BlepOscillator& a = twins.voice(i).osc2();
                    const BlepOscillator& b = apart.voice(i).osc2();
                    ASSERT_TRUE(
                        orrin::same_bits(a.phase(), b.phase()) && orrin::same_bits(a.increment(), b.increment()) &&
                        orrin::same_bits(a.integrator(), b.integrator()) && orrin::same_bits(a.leak(), b.leak()))
                        << int(waveform) << " depth " << depth << " round " << round << " voice " << i;
                }
            }
        }
    }
}

// The run form of exp2f_short: the pitch laws' octaves (the clamped pitches'
// whole range, every 1/4096 and a stride over the binary32 values below it),
// the short range's ends and past them, and the odd lengths' last lane.
TEST(Subtractive, Exp2RunsGiveTheShortExp2Bits) {
    std::vector<float> x;
    for (int k = -18 * 4096 - 1024; k <= 7 * 4096; ++k) x.push_back(float(k) / 4096.0f);
    for (std::uint32_t bits = 0; bits < std::bit_cast<std::uint32_t>(18.25f); bits += 4099u) {
        x.push_back(std::bit_cast<float>(bits));
        x.push_back(-std::bit_cast<float>(bits));
    }
    for (const float v :
         {0.0f, -0.0f, 115.4f, 115.5f, -115.4f, -115.5f, 200.0f, -200.0f, 1e-40f, INFINITY, -INFINITY, NAN}) {
        x.push_back(v);
    }
    std::vector<float> out(x.size());
    for (const std::size_t n : {x.size(), x.size() - 1}) {
        subtractive_detail::exp2_short_run(x.data(), out.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(orrin::same_bits(out[i], math::exp2f_short(x[i]))) << x[i];
        }
    }
}

}  // namespace
}  // namespace orrin::synth
