/*
 * Checks the rotary speaker's sound and rotor motion by playing sines or silence through it and
 * measuring output level, zero crossings or its state fields. The speaker is built with the delay
 * length planned for its kind and rate, then fed one frame at a time. It keeps its state between
 * calls, so a second play goes on from the rotor speeds and line contents the first one left.
 * Several checks therefore skip a start-up stretch before they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kind_values.hpp"
#include "spatial/rotary_ops.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using P = EffectParameter;

constexpr float kRotaryRate = 48000.0f;

std::unique_ptr<RotarySpeaker> make_rotary(const KindValues& v, float rate = kRotaryRate) {
    auto shape = effect_storage_layout(EffectKind::plain(C::RotarySpeaker), rate);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
    // function with a result.
    EXPECT_TRUE(shape);
    const auto& lines = std::get<LinesShape>(*shape);
    return std::make_unique<RotarySpeaker>(rate, lines.layout.lines[0].samples, v.values);
}

// Left outputs (and right, when asked) of a mono sine.
struct Played {
    std::vector<float> left;
    std::vector<float> right;
};
// The sine's phase restarts at frame 0 on each call while the speaker runs on. An hz of 0 feeds
// silence, which turns the rotors without sound.
Played play_rotary(RotarySpeaker& s, double hz, std::size_t frames, double amplitude = 0.5) {
    Played out;
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = hz > 0.0 ? sine_at(hz, s.sample_rate, n, amplitude) : 0.0f;
        const StereoFrame y = rotary_speaker_process(s, {x, x});
        out.left.push_back(y.left);
        out.right.push_back(y.right);
    }
    return out;
}

// Needs from below x.size(), since the sum is divided by the number of samples left: 24000 samples
// from 4800 divide by 19200.
double rotary_rms(const std::vector<float>& x, std::size_t from = 0) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

TEST(RotarySpeaker, MixZeroReturnsTheInput) {
    const KindValues v(C::RotarySpeaker, kRotaryRate, {{P::Mix, 0.0}});
    auto s = make_rotary(v);
    for (std::size_t n = 0; n < 4800; ++n) {
        const float x = sine_at(440.0, kRotaryRate, n);
        // Compared exactly, so the dry path may not even round. The right channel is an inverted
        // half of the left, so swapped or summed channels would show.
        ASSERT_EQ(rotary_speaker_process(*s, {x, -0.5f * x}), (StereoFrame{x, -0.5f * x})) << n;
    }
}

TEST(RotarySpeaker, BalanceSilencesOneRotorsPath) {
    // A tone far below the crossover lives in the drum band, one far above in the horn band.
    struct Case {
        double balance;
        double hz;
    };
    // Balance 1 has to mute the 60 Hz drum tone, balance -1 the 9000 Hz horn tone.
    const Case cases[] = {{1.0, 60.0}, {-1.0, 9000.0}};
    for (const Case& c : cases) {
        auto open = make_rotary(KindValues(C::RotarySpeaker, kRotaryRate));
        auto shut = make_rotary(KindValues(C::RotarySpeaker, kRotaryRate, {{P::RotorBalance, c.balance}}));
        const double loud = rotary_rms(play_rotary(*open, c.hz, 24000).left, 4800);
        const double quiet = rotary_rms(play_rotary(*shut, c.hz, 24000).left, 4800);
        // The floor keeps the ratio below meaningful, as a reference that is itself almost silent
        // would prove little. One percent is 40 dB down.
        EXPECT_GT(loud, 0.05) << c.balance;
        EXPECT_LT(quiet, 0.01 * loud) << c.balance;
    }
}

TEST(RotarySpeaker, BrakeStopsTheRotorsAndFastSpinsUpInItsTime) {
    KindValues v(C::RotarySpeaker, kRotaryRate, {{P::RotaryMode, 2.0}});
    auto s = make_rotary(v);
    // Ten seconds of silence give the brake time to bring both rotors almost to a stop.
    play_rotary(*s, 0.0, 10 * 48000);
    EXPECT_LT(s->drum.speed, 1e-3);
    EXPECT_LT(s->horn.speed, 1e-3);
    // The brake leaves a small remaining speed, so the rise is measured from here and not from
    // zero.
    const double drum_start = s->drum.speed;
    const double horn_start = s->horn.speed;
    v.set(P::RotaryMode, 1.0);
    rotary_speaker_update(*s, v.values);
    // Horn 270 ms, drum 1250 ms to cover 90 % of the rise.
    for (std::size_t n = 0; n < 12960; ++n) {
        // Updating with unchanged values before each frame must not restart or bend the spin-up.
        rotary_speaker_update(*s, v.values);
        rotary_speaker_process(*s, {0.0f, 0.0f});
    }
    // 12960 frames are 270 ms at 48 kHz. From near 0 toward 6.65, 90 % is a speed of about 5.985.
    EXPECT_NEAR((s->horn.speed - horn_start) / (6.65 - horn_start), 0.9, 1e-4);
    // Counting on from 12960 gives the drum 60000 frames in total, which is 1250 ms.
    for (std::size_t n = 12960; n < 60000; ++n) rotary_speaker_process(*s, {0.0f, 0.0f});
    EXPECT_NEAR((s->drum.speed - drum_start) / (5.95 - drum_start), 0.9, 1e-4);
}

TEST(RotarySpeaker, CoincidentMicsGiveEqualOutputsForMonoInput) {
    auto s = make_rotary(KindValues(C::RotarySpeaker, kRotaryRate, {{P::MicAngleDegrees, 0.0}}));
    const Played p = play_rotary(*s, 330.0, 24000);
    EXPECT_EQ(p.left, p.right);
    // The default mic angle must make the channels differ; otherwise the equality above would also
    // hold for a speaker that ignores the angle.
    auto wide = make_rotary(KindValues(C::RotarySpeaker, kRotaryRate));
    const Played q = play_rotary(*wide, 330.0, 24000);
    EXPECT_NE(q.left, q.right);
}

TEST(RotarySpeaker, AfterResetTheOutputWaitsForThePathDelay) {
    const KindValues v(C::RotarySpeaker, kRotaryRate, {{P::MicDistanceM, 1.5}});
    auto s = make_rotary(v);
    // Fills the delay lines first, so that a sample surviving the reset would be heard in the
    // stretch expected to be silent.
    play_rotary(*s, 500.0, 24000);
    rotary_speaker_reset(*s);
    EXPECT_TRUE(rotary_speaker_at_rest(*s));
    // Reset puts the drum at its target speed at once instead of letting it glide there.
    EXPECT_EQ(s->drum.speed, s->drum.target_speed);
    const Played p = play_rotary(*s, 500.0, 2000);
    // The shortest path is the mic distance less the horn radius, read with a four-point kernel.
    const double sigma = kRotaryRate / 343.0;
    // Sigma is about 139.9 samples per metre, so 1.33 m gives 186 whole samples, and 184 after the
    // margin for the kernel.
    const auto silent = static_cast<std::size_t>((1.5 - 0.17) * sigma) - 2;
    for (std::size_t n = 0; n < silent; ++n) ASSERT_EQ(p.left[n], 0.0f) << n;
    // The longest path, 1.67 m, is 233 whole samples; from 237 on the tone must be present.
    EXPECT_GT(rotary_rms(p.left, static_cast<std::size_t>((1.5 + 0.17) * sigma) + 4), 0.01);
}

TEST(RotarySpeaker, SilenceComesToRestWhileTheRotorsTurn) {
    auto s = make_rotary(KindValues(C::RotarySpeaker, kRotaryRate));
    play_rotary(*s, 220.0, 24000);
    EXPECT_FALSE(rotary_speaker_at_rest(*s));
    std::size_t n = 0;
    // Rest is tested before each frame, and the bound of ten seconds ends the loop if the speaker
    // does not settle.
    for (; n < 10 * 48000 && !rotary_speaker_at_rest(*s); ++n) rotary_speaker_process(*s, {0.0f, 0.0f});
    EXPECT_TRUE(rotary_speaker_at_rest(*s));
    // Rest depends on the sound having died away, not on the rotors: both still turn at their slow
    // speeds.
    EXPECT_NEAR(s->horn.speed, 0.88, 1e-9);
    EXPECT_NEAR(s->drum.speed, 0.68, 1e-9);
}

// Instantaneous periods of a horn-only tone, as (time, period) per upward crossing.
std::vector<std::pair<double, double>> periods(const KindValues& v, double hz, std::size_t frames) {
    auto s = make_rotary(v);
    const Played p = play_rotary(*s, hz, frames);
    const std::vector<double> c = upward_crossings(p.left);
    std::vector<std::pair<double, double>> out;
    // Times and periods are in frames, each period filed under its later crossing. An unmodulated
    // 3000 Hz tone gives 16 frames.
    for (std::size_t i = 1; i < c.size(); ++i) out.emplace_back(c[i], c[i] - c[i - 1]);
    return out;
}

// The spread of the periods after the first second.
double period_spread(const std::vector<std::pair<double, double>>& p) {
    double low = 1e300;
    double high = 0.0;
    for (const auto& [t, period] : p) {
        if (t < 48000.0) continue;
        low = std::min(low, period);
        high = std::max(high, period);
    }
    return high - low;
}

TEST(RotarySpeaker, DopplerModulatesAtTheHornSpeedAndZeroRemovesIt) {
    const std::initializer_list<std::pair<EffectParameter, double>> horn_only = {
        {P::RotorBalance, 1.0}, {P::HornSlowHz, 2.0}, {P::RotaryDirectivity, 0.0}, {P::HighCutHz, 20000.0}};
    KindValues v(C::RotarySpeaker, kRotaryRate, horn_only);
    const auto moving = periods(v, 3000.0, 3 * 48000);
    // Frequency modulation: the period swings, and repeats every half second (2 Hz).
    EXPECT_GT(period_spread(moving), 0.05);
    double worst = 0.0;
    std::size_t j = 0;
    for (const auto& [t, period] : moving) {
        // The window ends at two seconds so that the partner half a second later, at frame 120000
        // at most, still lies within the three seconds played.
        if (t < 48000.0 || t > 2.0 * 48000.0) continue;
        while (j < moving.size() && moving[j].first < t + 24000.0) ++j;
        if (j == 0 || j >= moving.size()) break;
        // Since j moves only forward over the ordered times, j - 1 is the last crossing before t +
        // 24000, one horn turn later.
        worst = std::max(worst, std::abs(moving[j - 1].second - period));
    }
    EXPECT_LT(worst, 0.1 * period_spread(moving));
    // Without Doppler the bands are read at the fixed delay: no period moves.
    v.set(P::RotaryDoppler, 0.0);
    EXPECT_LT(period_spread(periods(v, 3000.0, 3 * 48000)), 0.01 * period_spread(moving));
}

TEST(RotarySpeaker, ZeroDirectivityLeavesOnlyTheDistanceGain) {
    // With the mics at the axis distance the drum's and horn's paths barely
    // change length at 0 Doppler; the directivity is what moves the level.
    auto still =
        make_rotary(KindValues(C::RotarySpeaker, kRotaryRate, {{P::RotaryDirectivity, 0.0}, {P::RotaryDoppler, 0.0}}));
    auto moving =
        make_rotary(KindValues(C::RotarySpeaker, kRotaryRate, {{P::RotaryDirectivity, 1.0}, {P::RotaryDoppler, 0.0}}));
    const RotorPath path = rotor_path(moving->horn, moving->mics[0], 0.62, kRotaryRate / 343.0);
    EXPECT_GE(path.gain, 0.24);
    EXPECT_LE(path.gain, 1.0);
    const auto envelope_swing = [](RotarySpeaker& s) {
        const Played p = play_rotary(s, 4000.0, 2 * 48000);
        double low = 1e300;
        double high = 0.0;
        // Each block is 10 ms and holds 40 whole cycles of 4000 Hz, so the tone's phase does not
        // ripple the level. The first ten blocks are left out as start-up.
        for (std::size_t block = 10; block < p.left.size() / 480; ++block) {
            const std::vector<float> part(p.left.begin() + static_cast<std::ptrdiff_t>(block * 480),
                                          p.left.begin() + static_cast<std::ptrdiff_t>(block * 480 + 480));
            low = std::min(low, rotary_rms(part));
            high = std::max(high, rotary_rms(part));
        }
        return high / low;
    };
    const double swing_still = envelope_swing(*still);
    const double swing_moving = envelope_swing(*moving);
    EXPECT_GT(swing_moving, 2.0);
    // The distance gain still varies as the horn turns, so the limit is relative: a moving swing
    // of 3.0 allows the still one up to 2.0.
    EXPECT_LT(swing_still, 1.0 + 0.5 * (swing_moving - 1.0));
}

}  // namespace
}  // namespace orrin::fx
