#include "orrin/synth/instruments/models/subtractive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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
        std::vector<float> left(300), right(300), sl(300), sr(300);
        const std::size_t chunks[] = {256, 100, 37, 300, 64, 129};
        for (std::size_t round = 0; round < 24; ++round) {
            if (round == 12) inst.note_off(52);
            if (round == 13) inst.note_off(62);
            if (round == 14) inst.all_sound_off();
            const std::size_t n = chunks[round % 6];
            std::vector<SubtractiveVoice> voices;
            for (std::size_t i = 0; i < inst.voice_count(); ++i) voices.push_back(inst.voice(i));
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            std::fill(sl.begin(), sl.end(), 0.0f);
            std::fill(sr.begin(), sr.end(), 0.0f);
            inst.render(std::span(left).first(n), std::span(right).first(n));
            for (SubtractiveVoice& v : voices) {
                if (v.is_active()) v.render(std::span(sl).first(n), std::span(sr).first(n));
            }
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(orrin::same_bits(left[i], 0.0f + sl[i] * 1.0f) &&
                            orrin::same_bits(right[i], 0.0f + sr[i] * 1.0f))
                    << "depth " << depth << " round " << round << " frame " << i;
            }
            for (std::size_t i = 0; i < voices.size(); ++i) {
                const SubtractiveVoice& a = inst.voice(i);
                const SubtractiveVoice& b = voices[i];
                ASSERT_TRUE(a.filter() == b.filter() && a.is_active() == b.is_active() &&
                            orrin::same_bits(a.osc1().phase(), b.osc1().phase()) &&
                            orrin::same_bits(a.osc2().phase(), b.osc2().phase()) &&
                            orrin::same_bits(a.amp_envelope().level(), b.amp_envelope().level()) &&
                            orrin::same_bits(a.lfo_phase(), b.lfo_phase()))
                    << "depth " << depth << " round " << round << " voice " << i;
            }
        }
        EXPECT_EQ(inst.active_voice_count(), 0u);
    }
}

}  // namespace
}  // namespace orrin::synth
