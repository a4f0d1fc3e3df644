/*
 * Drives an envelope through delay, attack, hold, decay, sustain and release, and checks the curve
 * mathematics beneath it. Controls are set on a state, a stage is entered, and each frame step
 * then advances the level and changes stage when one has run its length. A coefficient cache can
 * be passed along or left null, and both ways must meet the same expectations. Most of the stage
 * tests run at 1000 Hz, where a time in milliseconds is also a count of frames.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/nodes/contour/contour.hpp"

namespace orrin::synth {
namespace {

void run(ContourState& s, ContourCoefficientCache* cache, int frames) {
    for (int i = 0; i < frames; ++i) contour::step_frame(s, cache);
}

// Starts a contour directly in its delay. The controls go in first, since the stage lengths come
// from them, and the stage is stored before enter_stage, which takes no stage argument and works
// from the state.
ContourState started(const ContourControls& raw, ContourCoefficientCache* cache) {
    ContourState s = contour::make_state(1000.0);  // one sample per ms
    contour::set_controls(s, raw, cache);
    s.stage = ContourStage::delay;
    contour::enter_stage(s, cache);
    return s;
}

TEST(Contour, SanitisesControls) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The values are, in order, delay, attack, hold, decay, sustain, release and the three
    // curvatures. NaN gives a field its default, such as 5 ms for attack, while finite values are
    // clamped to the nearest end of the range.
    const ContourControls k = ContourControls::sanitize({nan, nan, -3.0f, 1e9f, 2.0f, 1e9f, nan, 20.0f, -20.0f});
    EXPECT_EQ(k.delay, 0.0f);
    EXPECT_EQ(k.attack, 5.0f);
    EXPECT_EQ(k.hold, 0.0f);
    EXPECT_EQ(k.decay, 20000.0f);
    EXPECT_EQ(k.sustain, 1.0f);
    EXPECT_EQ(k.release, 30000.0f);
    EXPECT_EQ(k.attack_curvature, 0.0f);
    EXPECT_EQ(k.decay_curvature, 8.0f);
    EXPECT_EQ(k.release_curvature, -8.0f);
    // 1.5 ms at 1000 Hz is 1.5 frames and counts as 2. A negative time gives no frames, and the
    // huge one is capped at 2^32, a length that needs more than 32 bits.
    EXPECT_EQ(contour_stage_length(1.5, 1000.0), 2u);
    EXPECT_EQ(contour_stage_length(-1.0, 1000.0), 0u);
    EXPECT_EQ(contour_stage_length(1e12, 1e6), 4294967296u);
}

TEST(Contour, ZeroAttackReachesOneAtOnce) {
    ContourCoefficientCache cache;
    ContourState s = started({0.0f, 0.0f, 10.0f, 100.0f, 0.5f, 100.0f, 0.0f, 0.0f, 0.0f}, &cache);
    // Delay and attack are both empty, so a single frame must pass through them and arrive in hold
    // at full level.
    run(s, &cache, 1);
    EXPECT_EQ(s.stage, ContourStage::hold);
    EXPECT_EQ(s.level, 1.0);
}

TEST(Contour, RunsTheStagesToSustainAndReleasesToIdle) {
    // The same run is made without a cache and with one. The body uses only EXPECT checks, which
    // do not leave the test early, so the delete at its end is reached; deleting the null pointer
    // does nothing.
    for (ContourCoefficientCache* cache :
         {static_cast<ContourCoefficientCache*>(nullptr), new ContourCoefficientCache}) {
        ContourState s = started({2.0f, 10.0f, 3.0f, 20.0f, 0.25f, 30.0f, 3.0f, -2.0f, 4.0f}, cache);
        run(s, cache, 2);
        EXPECT_EQ(s.stage, ContourStage::attack);
        // Delay takes 2 frames and attack 10, so the level reaches 1 after 12. Hold and decay then
        // take 3 + 20 = 23.
        run(s, cache, 10);
        EXPECT_NEAR(s.level, 1.0, 1e-12);
        run(s, cache, 23);
        EXPECT_EQ(s.stage, ContourStage::sustain);
        EXPECT_EQ(s.level, 0.25f);
        contour::gate_off(s, cache);
        EXPECT_EQ(s.stage, ContourStage::release);
        // Release lasts 30 frames. After 29 the level must still be above zero, and the last one
        // has to land on exactly 0 and go idle.
        run(s, cache, 29);
        EXPECT_GT(s.level, 0.0);
        run(s, cache, 1);
        EXPECT_EQ(s.stage, ContourStage::idle);
        EXPECT_EQ(s.level, 0.0);
        delete cache;
    }
}

TEST(Contour, GateOffReleasesFromTheCurrentLevel) {
    ContourState s = started({5.0f, 10.0f, 0.0f, 10.0f, 0.5f, 10.0f, 0.0f, 0.0f, 0.0f}, nullptr);
    // With nothing to fade from, the gate off skips release and goes straight to idle.
    contour::gate_off(s, nullptr);  // in delay at level 0
    EXPECT_EQ(s.stage, ContourStage::idle);

    s = started({0.0f, 10.0f, 0.0f, 10.0f, 0.5f, 10.0f, 0.0f, 0.0f, 0.0f}, nullptr);
    run(s, nullptr, 3);  // the empty delay passes, then three attack steps of 0.1
    ASSERT_EQ(s.stage, ContourStage::attack);
    EXPECT_NEAR(s.level, 0.3, 1e-12);
    contour::gate_off(s, nullptr);
    EXPECT_EQ(s.stage, ContourStage::release);
    EXPECT_NEAR(s.start_level, 0.3, 1e-12);
    run(s, nullptr, 1);
    // A linear release of 10 frames from 0.3 loses 0.03 per frame, which gives 0.27. Starting from
    // the sustain level of 0.5 would give 0.45.
    EXPECT_NEAR(s.level, 0.27, 1e-12);
}

TEST(Contour, AllZeroTimesReachSustainInOneFrame) {
    ContourCoefficientCache cache;
    ContourState s = started({0.0f, 0.0f, 0.0f, 0.0f, 0.4f, 0.0f, 2.0f, 2.0f, 2.0f}, &cache);
    // One frame has to pass all the empty stages. The level is then exactly the float sustain
    // value widened to double, so no tolerance is needed.
    run(s, &cache, 1);
    EXPECT_EQ(s.stage, ContourStage::sustain);
    EXPECT_EQ(s.level, 0.4f);
}

TEST(Contour, ChangedSustainInSustainReentersDecay) {
    ContourCoefficientCache cache;
    ContourControls k{0.0f, 0.0f, 0.0f, 4.0f, 0.5f, 10.0f, 0.0f, 0.0f, 0.0f};
    ContourState s = started(k, &cache);
    run(s, &cache, 10);
    ASSERT_EQ(s.stage, ContourStage::sustain);
    k.sustain = 0.1f;
    contour::set_controls(s, k, &cache);
    EXPECT_EQ(s.stage, ContourStage::decay);
    EXPECT_EQ(s.counter, 0u);
    // The new decay starts at the level held so far, not at 1, so the output does not jump. It
    // takes the full 4 frames again to reach 0.1.
    EXPECT_EQ(s.start_level, 0.5);
    EXPECT_EQ(s.target_level, 0.1f);
    run(s, &cache, 4);
    EXPECT_EQ(s.level, 0.1f);
}

TEST(Contour, CoefficientCacheMatchesTheDirectSteps) {
    ContourCoefficientCache cache;
    // The second round asks for the same pairs again, so values the cache kept from the first
    // round are compared as well as newly computed ones.
    for (int round = 0; round < 2; ++round)
        for (std::uint64_t n : {1u, 7u, 480u, 100000u})
            for (float c : {0.0f, -3.5f, 8.0f}) {
                const CurveSteps got = cache.steps(n, c), want = exponential_curve_steps(n, c);
                EXPECT_EQ(got.growth, want.growth);
                EXPECT_EQ(got.offset, want.offset);
            }
    // With zero curvature the curve is a straight line whose offset is 1 / n, 0.25 for 4 frames. A
    // length of 0 gives 1, the whole way in one step.
    EXPECT_EQ(exponential_curve_steps(0, 0.0f).offset, 1.0);
    EXPECT_EQ(exponential_curve_steps(4, 0.0f).offset, 0.25);
}

// Through every stage (a decay of one sample among them), a sustain change
// that re-enters decay, a gate off in it and the release to idle: wherever the
// inline step takes a frame it leaves the state step_frame leaves, bit for
// bit, and it takes every frame inside a curve but a stage's last.
TEST(Contour, StepInsideCurveLeavesTheStateOfStepFrame) {
    ContourCoefficientCache cache;
    ContourState inline_steps = started({3.0f, 12.0f, 4.0f, 1.0f, 0.4f, 25.0f, 2.5f, -1.5f, 3.0f}, &cache);
    ContourState frames = inline_steps;
    // Compares bits, so even 0.0 against -0.0 counts as a difference. The helper values y and
    // compensation are included, because a deviation there could stay out of the level until a
    // later frame.
    const auto same = [](const ContourState& a, const ContourState& b) {
        return std::bit_cast<std::uint64_t>(a.level) == std::bit_cast<std::uint64_t>(b.level) &&
               std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
               std::bit_cast<std::uint64_t>(a.compensation) == std::bit_cast<std::uint64_t>(b.compensation) &&
               a.counter == b.counter && a.length == b.length && a.stage == b.stage;
    };
    int taken = 0;
    for (int frame = 0; frame < 80; ++frame) {
        // The first stages take 3 + 12 + 4 + 1 = 20 frames, so both states rest in sustain by
        // frame 22. The changed sustain sends them back into a decay, now of 30 frames.
        if (frame == 22) {
            EXPECT_EQ(frames.stage, ContourStage::sustain);
            for (ContourState* s : {&inline_steps, &frames})
                contour::set_controls(*s, {3.0f, 12.0f, 4.0f, 30.0f, 0.3f, 25.0f, 2.5f, -1.5f, 3.0f}, &cache);
        }
        // At frame 40 the decay has done 18 of its 30 frames, so the gate falls in the middle of a
        // curve. Release fills frames 40 to 64, and the rest of the loop runs idle.
        if (frame == 40) {
            for (ContourState* s : {&inline_steps, &frames}) contour::gate_off(*s, &cache);
        }
        // A false result means the frame was not taken, and step_frame must then do it. Without
        // that fallback the state would never cross a stage boundary.
        if (contour::step_inside_curve(inline_steps)) {
            ++taken;
        } else {
            contour::step_frame(inline_steps, &cache);
        }
        contour::step_frame(frames, &cache);
        ASSERT_TRUE(same(inline_steps, frames)) << "frame " << frame;
    }
    EXPECT_EQ(frames.stage, ContourStage::idle);
    // Attack's 12 frames but the last, the re-entered decay's 18 before the
    // gate falls, release's 25 but the last.
    EXPECT_EQ(taken, 11 + 18 + 24);
}

TEST(Contour, ExponentialShapeIsFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double t, c;
        bool finite;
    };
    // Finite results need t in 0 to 1 and a curvature in -8 to 8, both ends included.
    for (const Case& k :
         {Case{0.5, 9.0, false}, Case{0.5, 0.0, true}, Case{0.5, 8.0, true}, Case{1.5, 1.0, false},
          Case{0.0, 8.0, true}, Case{1.0, -8.0, true}, Case{0.5, inf, false}, Case{std::nan(""), 1.0, false}})
        EXPECT_EQ(exponential_shape_is_finite(k.t, k.c), k.finite) << k.t << " " << k.c;
}

// The binary32-curvature value form gives the law's own bits; 8.0000001
// rounds to 8 in binary32 and still gives a value, the next binary32 above 8
// does not.
TEST(Contour, ExponentialShapeValuesAreTheLawsBits) {
    for (double t : {0.0, 1e-300, 0.125, 0.5, 0.7, 1.0}) {
        for (float c : {-8.0f, -3.5f, -1e-9f, 0.0f, 0.25f, 1.0f, 8.0f, float(8.0000001)}) {
            const auto got = exponential_shape_value(t, c);
            ASSERT_TRUE(got.has_value()) << t << " " << c;
            const double k = c;
            // At zero curvature the quotient would be 0 / 0, so t itself is the value there; the
            // two ends return t as well and so stay exact.
            const double want = (t == 0.0 || t == 1.0 || c == 0.0f) ? t : math::expm1(t * k) / math::expm1(k);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(want)) << t << " " << c;
            EXPECT_TRUE(exponential_shape_is_finite(t, k));
        }
    }
    const float above = std::nextafter(8.0f, 9.0f);
    EXPECT_EQ(above, 8.000001f);
    for (const auto& [t, c] : {std::pair{0.5, above}, {0.5, -above}, {std::nan(""), 1.0f}, {0.5, std::nanf("")}}) {
        EXPECT_FALSE(exponential_shape_value(t, c).has_value()) << t << " " << c;
    }
    // The double form sees 8.0000001 as it is and refuses it, while the float list above holds the
    // same number already rounded to 8.
    EXPECT_FALSE(exponential_shape_is_finite(0.5, 8.0000001));
}

}  // namespace
}  // namespace orrin::synth
