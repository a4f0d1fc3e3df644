/*
 * Checks how nested lists of spectral partials become a prepared spectrum. Input passes through
 * validation, which names the first fault in a message, then planning, which counts bytes and
 * allocations, and finally building, which computes start values and per-frame phase steps.
 * Building expects input that validation would accept and stops the process otherwise. The frame
 * lookup for a position is a separate static function that needs just a count and a position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/spectrum/prepared_spectrum.hpp"

namespace orrin::synth {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

using Frames = std::vector<std::vector<SpectralPartial>>;

// The default partial passes validation, so a case built from it can fail only through its frame
// or partial count.
Frames frames(std::size_t count, std::size_t partials, SpectralPartial p = {1.0f, 0.5f, 0.0f}) {
    return Frames(count, std::vector<SpectralPartial>(partials, p));
}

TEST(PreparedSpectrum, ValidationRefusesTheFirstFault) {
    struct Case {
        std::string name;
        Frames input;
        // An empty value means the input must be accepted.
        std::optional<std::string> expected;
    };
    std::vector<Case> cases = {
        {"65 frames", frames(65, 1), "expected 1..=64 frames"},
        {"no frames", {}, "expected 1..=64 frames"},
        {"64 by 64", frames(64, 64), std::nullopt},
        {"no partials", frames(2, 0), "expected 1..=64 equal-length partial frames"},
        {"65 partials", frames(1, 65), "expected 1..=64 equal-length partial frames"},
        {"negative zero ratio", frames(1, 1, {-0.0f, 4.0f, -1.0f}), std::nullopt},
        {"negative ratio", frames(1, 1, {-1.0f, 0.0f, 0.0f}), "invalid spectral ratio at frame 0, partial 0"},
        {"ratio above 64", frames(1, 1, {64.0001f, 0.0f, 0.0f}), "invalid spectral ratio at frame 0, partial 0"},
        {"NaN ratio", frames(1, 1, {kNan, 0.0f, 0.0f}), "invalid spectral ratio at frame 0, partial 0"},
        {"level before phase", frames(1, 1, {1.0f, 4.5f, kNan}), "invalid spectral level at frame 0, partial 0"},
        {"phase", frames(1, 1, {1.0f, 1.0f, 1.5f}), "invalid spectral phase at frame 0, partial 0"},
    };
    {
        Frames ragged = frames(2, 3);
        ragged[1].push_back({});
        cases.push_back({"3 then 4 partials", ragged, "expected 1..=64 equal-length partial frames"});
        Frames late = frames(3, 4);
        // Partial 1 has a bad level and partial 3 a bad ratio. Ratios are checked before levels
        // within one partial, yet the level is reported, so a partial is checked completely before
        // the next one is looked at.
        late[2][1].level = std::numeric_limits<float>::infinity();
        late[2][3].ratio = -1.0f;
        cases.push_back({"frames before partials", late, "invalid spectral level at frame 2, partial 1"});
    }
    for (const Case& c : cases) {
        const auto result = PreparedSpectrum::validate(c.input);
        if (c.expected) {
            // The fatal assertion leaves the test before error() is read from a result that holds
            // a value.
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().message(), *c.expected) << c.name;
            // Planning refuses the same inputs but folds each fault into one shape error; the
            // detailed text comes from validate.
            EXPECT_EQ(PreparedSpectrum::plan(c.input), fail(ConstructionShapeError::InvalidShape)) << c.name;
        } else {
            // The streamed text is evaluated only when the expectation fails, so error() isn't
            // called on an accepted input.
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
        }
    }
}

TEST(PreparedSpectrum, PlansItsStorage) {
    const Frames input = frames(5, 7);
    const auto plan = PreparedSpectrum::plan(input);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->frame_count, 5u);
    EXPECT_EQ(plan->frame_list_bytes, 80u);
    EXPECT_EQ(plan->frame_bytes, 7u * 48);
    // Five frames of 7 * 48 = 336 bytes make 1680, and the frame list adds 5 * 16 = 80, giving
    // 1760. The six allocations are the list and one block per frame.
    EXPECT_EQ(plan->total_bytes, 5u * 7 * 48 + 5 * 16);
    EXPECT_EQ(plan->total_allocations, 6u);
    EXPECT_EQ(sizeof(PreparedPartial), 48u);
    EXPECT_EQ(PreparedSpectrum::from_plan(*plan).frames().size(), 5u);
}

TEST(PreparedSpectrum, PreparesStartValuesAndWrappedSteps) {
    Frames input = frames(3, 3);
    // Rows are frames and columns are partials, so a phase step compares values in the same column
    // of adjacent rows.
    const float phases[3][3] = {{0.9f, 0.1f, 0.25f}, {0.1f, 0.9f, -0.75f}, {0.3f, -1.0f, 0.0f}};
    for (std::size_t g = 0; g < 3; ++g) {
        for (std::size_t k = 0; k < 3; ++k) input[g][k] = {static_cast<float>(k + 1), -2.0f, phases[g][k]};
    }
    const PreparedSpectrum spectrum = PreparedSpectrum::build(input);
    const auto out = spectrum.frames();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0][0].phase_step, 0.2, 1e-7);   // 0.9 -> 0.1 goes forward
    EXPECT_NEAR(out[0][1].phase_step, -0.2, 1e-7);  // 0.1 -> 0.9 goes back
    EXPECT_EQ(out[0][2].phase_step, 0.0);           // 0.25 and -0.75 are one point
    // From -0.75 to 0.0 is +0.75 turns, which wraps to the shorter way round, -0.25.
    EXPECT_NEAR(out[1][2].phase_step, -0.25, 1e-7);
    // The comparison uses ==, under which both signs of zero are equal.
    EXPECT_EQ(out[2][1].phase_fraction, -0.0);
    // The last frame has no successor to move towards, so its steps are zero.
    for (const PreparedPartial& p : out[2]) EXPECT_EQ(p.phase_step, 0.0);
    for (std::size_t g = 0; g < 3; ++g) {
        for (std::size_t k = 0; k < 3; ++k) {
            const PreparedPartial& p = out[g][k];
            EXPECT_GE(p.phase_step, -0.5);
            // The range is half open: a move of exactly half a turn must come out as -0.5.
            EXPECT_LT(p.phase_step, 0.5);
            // Truncation keeps the sign, so -0.75 stays -0.75 and isn't moved to 0.25.
            const double phi = static_cast<double>(phases[g][k]) - std::trunc(static_cast<double>(phases[g][k]));
            EXPECT_EQ(p.phase_fraction, phi);
            EXPECT_EQ(p.real, -2.0 * math::cos(2.0 * std::numbers::pi * phi));
            EXPECT_EQ(p.imaginary, -2.0 * math::sin(2.0 * std::numbers::pi * phi));
            EXPECT_EQ(p.ratio, static_cast<float>(k + 1));
            EXPECT_EQ(p.phase, phases[g][k]);
        }
    }
}

TEST(PreparedSpectrum, PairsFramesAroundAPosition) {
    struct Case {
        std::size_t count;
        double position;
        SpectrumFramePair expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {5, 0.5, {2, 3, 0.0}}, {5, 0.625, {2, 3, 0.5}}, {5, 1.0, {4, 4, 0.0}},
        {5, 7.0, {4, 4, 0.0}}, {5, -1.0, {0, 1, 0.0}},  {5, nan, {0, 1, 0.0}},
        {1, 0.7, {0, 0, 0.0}}, {1, nan, {0, 0, 0.0}},   {2, 0.25, {0, 1, 0.25}},
    };
    for (const Case& c : cases) {
        // Positions span count - 1 gaps: 0.625 * 4 = 2.5 gives frames 2 and 3 with fraction 0.5.
        // Positions outside 0 to 1 are clamped, NaN counts as 0, and at the end both indices name
        // the last frame.
        EXPECT_EQ(PreparedSpectrum::frame_pair(c.count, c.position), c.expected) << c.count << " " << c.position;
    }
}

TEST(PreparedSpectrumDeathTest, BuildingAnUnvalidatedSpectrumStops) {
    EXPECT_DEATH(PreparedSpectrum::build(frames(65, 1)), "validated spectral construction shape");
}

}  // namespace
}  // namespace orrin::synth
