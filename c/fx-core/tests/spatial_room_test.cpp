// The room reverb and the acoustic room.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "spatial_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

// A room whose input low cut is off, so the lines see the input itself.
Room plain_room(float rate, std::initializer_list<std::pair<EffectParameter, double>> set = {}) {
    Room r(C::RoomReverb, rate, {{P::LowCutHz, 0.0}});
    for (const auto& [key, value] : set) r[key] = value;
    r.step(0.0f, 0.0f);  // one refresh with the overrides
    r.reset();
    return r;
}

TEST(RoomReverb, PredelayZeroReadsTheCurrentInput) {
    Room r = plain_room(48000.0f, {{P::PredelayMs, 0.0}});
    std::uint32_t seed = 1;
    for (int i = 0; i < 2000; ++i) {
        const float l = noise(seed);
        const float x = noise(seed);
        r.step(l, x);
        // The early line stores the predelayed value of this frame.
        ASSERT_EQ(r.state->early_lines[0].at(1), l);
        ASSERT_EQ(r.state->early_lines[1].at(1), x);
    }
}

// The first frame's injection into the late lines is the diffused pair's mid and side.
TEST(RoomReverb, DiffusionZeroPassesThePredelayedSignal) {
    for (const double diffusion : {0.0, 0.78}) {
        Room r = plain_room(48000.0f, {{P::PredelayMs, 0.0}, {P::Diffusion, diffusion}});
        const float l = 0.75f;
        const float x = -0.25f;
        r.step(l, x);
        const float mid = (l + x) * 0.35355338f * 0.67f;
        const float side = (l - x) * 0.35355338f * 0.67f;
        if (diffusion == 0.0) {
            EXPECT_EQ(r.state->late_lines[0].at(1), mid);
            EXPECT_EQ(r.state->late_lines[1].at(1), side);
        } else {
            EXPECT_NE(r.state->late_lines[0].at(1), mid);
        }
    }
}

// Late mix 0 is deaf to the late lines, late mix 1 to the early lines: emptying them every
// frame changes nothing.
TEST(RoomReverb, LateMixIsolatesEarlyAndLate) {
    for (const double late_mix : {0.0, 1.0}) {
        Room a = plain_room(8000.0f, {{P::LateMix, late_mix}, {P::Mix, 1.0}});
        Room b = plain_room(8000.0f, {{P::LateMix, late_mix}, {P::Mix, 1.0}});
        std::uint32_t seed = 9;
        bool heard = false;
        for (int i = 0; i < 8000; ++i) {
            const float l = i < 400 ? noise(seed) : 0.0f;
            const float x = i < 400 ? noise(seed) : 0.0f;
            const StereoFrame out = a.step(l, x);
            if (late_mix == 0.0) {
                clear_histories({b.state->late_lines});
            } else {
                clear_histories({b.state->early_lines});
            }
            ASSERT_EQ(b.step(l, x), out) << late_mix << " at " << i;
            heard = heard || out.left != 0.0f;
        }
        EXPECT_TRUE(heard);
    }
}

TEST(RoomReverb, SizeAndPredelayGlide) {
    Room r = plain_room(48000.0f, {{P::RoomSize, 1.0}, {P::PredelayMs, 0.0}});
    r[P::RoomSize] = 2.0;
    r[P::PredelayMs] = 250.0;
    std::uint64_t size_frames = 0;
    std::uint64_t predelay_frames = 0;
    double last_predelay = r.state->predelay;
    for (int i = 0; i < 30000; ++i) {
        r.step(0.0f, 0.0f);
        if (r.state->size < 2.0) ++size_frames;
        if (r.state->predelay < 12000.0) {
            ++predelay_frames;
            ASSERT_NEAR(r.state->predelay - last_predelay, 0.45, 1e-9);
        }
        last_predelay = r.state->predelay;
    }
    EXPECT_EQ(size_frames + 1, 12093u);  // 4 x 48 x 62.98 = 12092.16 frames
    EXPECT_EQ(r.state->size, 2.0);
    EXPECT_EQ(predelay_frames + 1, 26667u);  // 12000 samples at 0.45 per frame
}

// The decay time of an impulse response's late field: backward energy integration, a
// least-squares line between -5 and -35 dB, extrapolated to -60 dB.
double measured_rt60(const std::vector<double>& energy, double rate) {
    std::vector<double> tail(energy.size());
    double sum = 0.0;
    for (std::size_t i = energy.size(); i-- > 0;) tail[i] = sum += energy[i];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, n = 0.0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const double db = 10.0 * std::log10(tail[i] / tail[0]);
        if (db > -5.0 || db < -35.0) continue;
        const double t = static_cast<double>(i) / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        n += 1.0;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// The decay of the response below 1 kHz (two one-pole low-passes per channel): the line
// gains set the low-frequency decay; the fractional loop reads lose some treble besides.
template <class R>
double impulse_rt60(R& room, double decay, float rate) {
    std::vector<double> energy;
    const double k = 1.0 - std::exp(-2.0 * std::numbers::pi * 1000.0 / rate);
    std::array<double, 4> lp{};
    room.step(1.0f, 0.3f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(decay * 1.3 * rate); ++i) {
        const StereoFrame out = room.step(0.0f, 0.0f);
        lp[0] += k * (out.left - lp[0]);
        lp[1] += k * (lp[0] - lp[1]);
        lp[2] += k * (out.right - lp[2]);
        lp[3] += k * (lp[2] - lp[3]);
        energy.push_back(lp[1] * lp[1] + lp[3] * lp[3]);
    }
    return measured_rt60(energy, rate);
}

// With a uniform decay and no modulation each recirculation loses 60 dB per decay time;
// the fitted time is held to 2 % (measured: 0.503, 1.994 and 7.93 s).
TEST(RoomReverb, LateFieldDecaysInTheChosenTime) {
    for (const double decay : {0.5, 2.0, 8.0}) {
        Room r = plain_room(48000.0f, {{P::DecaySeconds, decay},
                                       {P::HighDecayRatio, 1.0},
                                       {P::ModDepthMs, 0.0},
                                       {P::LateMix, 1.0},
                                       {P::Mix, 1.0},
                                       {P::PredelayMs, 0.0}});
        EXPECT_NEAR(impulse_rt60(r, decay, 48000.0f), decay, 0.02 * decay) << decay;
    }
}

AcousticRoom acoustic(float rate, std::initializer_list<std::pair<EffectParameter, double>> set = {}) {
    AcousticRoom r(C::AcousticRoom, rate, set);
    return r;
}

// Predelay and size changes fade over 24 ms between the old and the new value.
TEST(AcousticRoom, PredelayAndSizeCrossfade) {
    AcousticRoom r = acoustic(48000.0f, {{P::RoomSize, 1.0}, {P::PredelayMs, 10.0}});
    r.step(0.0f, 0.0f);
    r[P::RoomSize] = 2.0;
    r[P::PredelayMs] = 250.0;
    const AcousticExtension& a = *r.state->acoustic;
    r.step(0.0f, 0.0f);
    EXPECT_EQ(a.size_crossfade.from, 1.0);
    EXPECT_EQ(a.size_crossfade.to, 2.0);
    EXPECT_EQ(a.predelay_crossfade.from, 480.0);
    EXPECT_EQ(a.predelay_crossfade.to, 12000.0);
    for (int i = 1; i < 576; ++i) r.step(0.0f, 0.0f);
    EXPECT_NEAR(r.state->size, 1.5, 0.01);  // half way along the smoothstep
    for (int i = 576; i < 1152; ++i) r.step(0.0f, 0.0f);
    r.step(0.0f, 0.0f);
    EXPECT_EQ(r.state->size, 2.0);
    // The refresh follows the faded size.
    for (int i = 0; i < 24; ++i) r.step(0.0f, 0.0f);
    EXPECT_EQ(r.state->refresh_cache[1], 2.0);
}

TEST(AcousticRoom, RatiosOfOneDecayUniformly) {
    AcousticRoom r = acoustic(48000.0f, {{P::LowDecayRatio, 1.0},
                                         {P::HighDecayRatio, 1.0},
                                         {P::DecaySeconds, 2.0},
                                         {P::ModDepthMs, 0.0},
                                         {P::LateMix, 1.0},
                                         {P::Mix, 1.0},
                                         {P::DuckDb, 0.0},
                                         {P::LowCutHz, 0.0}});
    for (const AcousticBand& b : r.state->acoustic->bands) {
        EXPECT_EQ(b.low_gain, b.mid_gain);
        EXPECT_EQ(b.high_gain, b.mid_gain);
    }
    EXPECT_NEAR(impulse_rt60(r, 2.0, 48000.0f), 2.0, 0.04);
}

// Without modulation the heard late sum is the sum of the whole-sample loop reads.
TEST(AcousticRoom, NoModulationHearsTheLoopReads) {
    AcousticRoom r =
        acoustic(8000.0f, {{P::ModDepthMs, 0.0}, {P::LateMix, 1.0}, {P::Width, 1.0}, {P::DuckDb, 0.0}, {P::Mix, 1.0}});
    r.state->high_cut_coefficient = 1.0f;  // the refresh keeps it while no control moves
    std::uint32_t seed = 4;
    constexpr float kSigns[] = {1, -1, 1, -1, -1, 1, -1, 1};
    for (int i = 0; i < 4000; ++i) {
        float left = 0.0f;
        float right = 0.0f;
        for (std::size_t k = 0; k < 8; ++k) {
            const auto n = static_cast<std::uint64_t>(std::round(r.state->size * r.state->late_lengths[k]));
            const float v = r.state->late_lines[k].at(n);
            left += v;
            right += kSigns[k] * v;
        }
        const StereoFrame out = r.step(i < 800 ? noise(seed) : 0.0f, i < 800 ? noise(seed) : 0.0f);
        ASSERT_NEAR(out.left, left * 0.35355338f, 1e-6f) << i;
        ASSERT_NEAR(out.right, right * 0.35355338f, 1e-6f) << i;
    }
}

TEST(AcousticRoom, DuckingAndEarlyWidth) {
    // Ducking depth 0 leaves the gain at 1.
    AcousticRoom flat = acoustic(48000.0f, {{P::DuckDb, 0.0}});
    EXPECT_EQ(flat.state->acoustic->duck_amount, 0.0f);
    AcousticRoom ducked = acoustic(48000.0f);
    ducked[P::DuckDb] = 0.0;
    ducked.step(0.0f, 0.0f);
    EXPECT_EQ(ducked.state->acoustic->duck_amount, 0.0f);

    // A steady level of 0.125 drives the detector to 0.5.
    AcousticRoom d = acoustic(48000.0f);
    for (int i = 0; i < 48000; ++i) d.step(0.125f, -0.0625f);
    EXPECT_NEAR(d.state->acoustic->duck_envelope, 0.5f, 1e-4f);

    // Early width 0: the early reflections alone are mono.
    AcousticRoom mono = acoustic(48000.0f, {{P::EarlyWidth, 0.0}, {P::LateMix, 0.0}, {P::Mix, 1.0}});
    std::uint32_t seed = 2;
    bool heard = false;
    for (int i = 0; i < 4000; ++i) {
        const StereoFrame out = mono.step(noise(seed), noise(seed));
        ASSERT_EQ(out.left, out.right) << i;
        heard = heard || out.left != 0.0f;
    }
    EXPECT_TRUE(heard);
}

TEST(AcousticRoomDeathTest, UpdateNeedsTheExtension) {
    Room r(C::RoomReverb, 48000.0f);
    const std::vector<double> values(18, 1.0);
    EXPECT_DEATH(detail::StudioOps<StudioKind::AcousticRoom>::update(*r.state, values), "acoustic room");
}

}  // namespace
}  // namespace orrin::fx
