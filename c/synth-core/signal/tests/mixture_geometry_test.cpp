// Binding a reconstruction template to a rate and classifying mixture reads.
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"

#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <cmath>
#include <limits>

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a template with just enough filled in to bind a rate; the error-bound test sets the
// remaining bounds by hand. The factor list is sized before the harmonics are moved away, since
// the move may leave the source empty.
MixtureTemplateHandle template_of(std::vector<std::uint64_t> harmonics, std::uint64_t frames) {
    MixtureTemplate t;
    t.crossfade_error_factors.assign(harmonics.size(), 0.5);
    t.highest_harmonics = std::move(harmonics);
    t.frame_count = frames;
    return MixtureTemplateHandle(std::nullopt, std::move(t));
}

// Runs both binding steps, rate first and level geometry second, without a lease. The result is
// dereferenced whatever the expectations say, so callers must pass harmonics and a rate that bind.
MixtureGeometry geometry_of(std::vector<std::uint64_t> harmonics, std::uint64_t frames, double rate = 48000.0) {
    auto binding = bind_template_rate(template_of(std::move(harmonics), frames), rate);
    EXPECT_TRUE(binding);
    auto geometry = bind_rate_geometry(std::move(*binding), std::nullopt);
    EXPECT_TRUE(geometry);
    return std::move(*geometry);
}

// Restores the floating-point control word when the test ends.
struct ControlWordGuard {
    // Captured when the guard is constructed, so declare the guard before changing the control
    // word; otherwise the changed value is what gets restored.
    unsigned saved = _mm_getcsr();
    ~ControlWordGuard() { _mm_setcsr(saved); }
};

TEST(RateGeometry, CrossfadesFollowTheLevelLimits) {
    const MixtureGeometry g = geometry_of({127, 63, 31}, 2);
    EXPECT_EQ(g.selection_limit(), 0.45 * 48000.0);
    // Each level's crossfade ends at the selection limit divided by its highest harmonic: 21600 /
    // 127 = 170.08, 21600 / 63 = 342.86 and 21600 / 31 = 696.77. A level starts where the previous
    // one ended, so level 1 is 342.86 - 170.08 = 172.78 wide. Level 0 has no predecessor and
    // starts at half its own end, 85.04.
    const double expected[3][2] = {{85.04, 85.04}, {170.08, 172.78}, {342.86, 353.92}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(g.levels()[i].crossfade_start, expected[i][0], 0.005) << i;
        EXPECT_NEAR(g.levels()[i].crossfade_width, expected[i][1], 0.005) << i;
        EXPECT_EQ(g.levels()[i].crossfade_error_factor, 0.5);
    }
}

// The first argument is how many levels to build, and both lists must be at least that long. First
// the factors are the shorter list (one against two harmonics), then the harmonics are (two
// against three factors).
TEST(RateGeometryDeath, LevelPastEitherTemplateListStops) {
    MixtureTemplate t;
    t.highest_harmonics = {127, 63};
    t.crossfade_error_factors = {0.5};
    EXPECT_EQ(level_geometry(1, t, 21600.0).size(), 1u);
    EXPECT_DEATH(level_geometry(2, t, 21600.0), "mip geometry level within the template");
    t.crossfade_error_factors = {0.5, 0.5, 0.5};
    EXPECT_DEATH(level_geometry(3, t, 21600.0), "mip geometry level within the template");
}

TEST(RateGeometry, RefusalsReturnTheLease) {
    const auto t = template_of({127, 63}, 1);
    // Negative zero and NaN are the awkward rates: -0.0 is not less than zero, and NaN fails every
    // ordered comparison, so a plain sign test would let them through.
    for (const double rate : {-0.0, kNaN, 0.0, -48000.0}) {
        EXPECT_EQ(bind_template_rate(t, rate).error(), ReconstructionPreparationError::InvalidRate) << rate;
    }
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    {
        auto binding = bind_template_rate(t, 48000.0);
        ASSERT_TRUE(binding);
        // This is the size the lease must match; the death case below shows that 63 bytes is not
        // accepted in its place.
        EXPECT_EQ(binding->expected_bytes, 64u);
        // A rate that got past the binding as infinity: Nonfinite, lease returned.
        binding->rate = std::numeric_limits<double>::infinity();
        auto lease = budget.reserve(64, 1);
        ASSERT_TRUE(lease);
        EXPECT_EQ(bind_rate_geometry(std::move(*binding), std::move(*lease)).error(),
                  ReconstructionPreparationError::Nonfinite);
        // The lease was moved into the failed call, so a zero here shows that the refusal released
        // it instead of leaving it charged.
        EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
    }
    {
        const ControlWordGuard guard;
        _mm_setcsr(_mm_getcsr() | 0x8000);  // flush-to-zero
        EXPECT_EQ(bind_template_rate(t, 48000.0).error(), ReconstructionPreparationError::UnsupportedArithmetic);
    }
    // The binding and the lease are both made under normal arithmetic, so the refusal below must
    // come from the second step making its own check of the control word.
    auto binding = bind_template_rate(t, 48000.0);
    ASSERT_TRUE(binding);
    auto lease = budget.reserve(64, 1);
    {
        const ControlWordGuard guard;
        _mm_setcsr(_mm_getcsr() | 0x0040);  // denormals-are-zero
        EXPECT_EQ(bind_rate_geometry(std::move(*binding), std::move(*lease)).error(),
                  ReconstructionPreparationError::UnsupportedArithmetic);
    }
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
    // The earlier binding was moved from, so a new one is needed. The death statement runs in a
    // child process, so its short lease does not touch this budget.
    binding = bind_template_rate(t, 48000.0);
    EXPECT_DEATH(
        {
            auto short_lease = budget.reserve(63, 1);
            (void)bind_rate_geometry(std::move(*binding), std::move(*short_lease));
        },
        "rate binding geometry lease mismatch");
}

struct Read {
    bool position_point;
    bool frequency_point;
    RoundedInterval position;
    RoundedInterval frequency;
    double p;
    double f;
};

// The frequency interval fills two parameters, so these tests do not tell the two apart.
std::optional<MixtureClassification> classify(const MixtureGeometry& g, const Read& r) {
    return classify_mixture(g, r.position_point, r.frequency_point, r.position, r.frequency, r.frequency, r.p, r.f);
}

TEST(ClassifyMixture, FrameAndLevelAxes) {
    const MixtureGeometry one = geometry_of({127, 63, 31}, 1);
    const MixtureGeometry many = geometry_of({127, 63, 31}, 32);
    const MixtureGeometry eight = geometry_of({127, 63, 31}, 8);
    // One frame: frame 0 alone, whatever the position.
    auto c = classify(one, {true, true, {0.0, 1.0}, {50.0, 50.0}, 0.7, 50.0});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(c->terms[0].frame, 0u);
    // Position 1 over 32 frames: frame 31 alone.
    c = classify(many, {true, true, {1.0, 1.0}, {50.0, 50.0}, 1.0, 50.0});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(c->terms[0].frame, 31u);
    EXPECT_EQ(c->terms[0].frame_entry.weight, (RoundedInterval{1.0, 1.0}));
    // A frequency above every limit: the last level, no crossfade.
    c = classify(many, {true, true, {0.5, 0.5}, {20000.0, 20000.0}, 0.5, 20000.0});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->selected_level, 2u);
    EXPECT_EQ(c->terms[0].level, 2u);
    EXPECT_EQ(c->count, 2) << "position 0.5 over 32 frames mixes frames 15 and 16";
    // A point inside a crossfade mixes two levels and two frames: four terms.
    c = classify(eight, {true, true, {0.3, 0.3}, {100.0, 100.0}, 0.3, 100.0});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count, 4);
    EXPECT_EQ(c->terms[0].level, 0u);
    EXPECT_EQ(c->terms[2].level, 1u);
    EXPECT_EQ(c->terms[1].frame, 3u);
    // An enclosure inside one crossfade gives linear weights in the frequency.
    c = classify(eight, {false, false, {0.3, 0.31}, {100.0, 101.0}, 0.0, 0.0});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count, 4);
    EXPECT_GT(c->terms[2].level_entry.offset.lower, 0.0);

    struct Refused {
        const char* what;
        Read read;
    };
    // With eight frames, 150 to 200 Hz crosses the level boundary at 170.08, and positions 0.2 to
    // 0.9 scale to 1.4 to 6.3, several cells apart. Such reads get no classification at all, not a
    // widened one.
    const Refused refused[] = {
        {"frequency straddles two levels", {true, false, {0.3, 0.3}, {150.0, 200.0}, 0.3, 0.0}},
        {"0 Hz inside a crossfade", {true, false, {0.3, 0.3}, {-90.0, 90.0}, 0.3, 0.0}},
        {"position spans frame cells", {false, true, {0.2, 0.9}, {50.0, 50.0}, 0.0, 50.0}},
        {"point outside its enclosure", {true, true, {0.3, 0.4}, {50.0, 50.0}, 0.5, 50.0}},
        {"non-finite enclosure", {true, true, {0.3, 0.3}, {50.0, kNaN}, 0.3, 50.0}},
    };
    for (const Refused& r : refused) EXPECT_FALSE(classify(eight, r.read)) << r.what;
}

TEST(MixtureErrorBound, AddsOnlyTheTermsTheReadNeeds) {
    MixtureTemplate t;
    t.highest_harmonics = {127, 63, 31};
    t.crossfade_error_factors = {0.5, 0.5, 0.5};
    t.frame_count = 8;
    t.slope_bound = 2.0;
    t.frame_interpolation_factor = 0.25;
    t.base_error = 1e-12;
    auto binding = bind_template_rate(MixtureTemplateHandle(std::nullopt, std::move(t)), 48000.0);
    ASSERT_TRUE(binding);
    auto g = bind_rate_geometry(std::move(*binding), std::nullopt);
    ASSERT_TRUE(g);
    const auto points = classify(*g, {true, true, {0.3, 0.3}, {100.0, 100.0}, 0.3, 100.0});
    ASSERT_TRUE(points);
    // The first error is multiplied by the slope bound: 2 * 1e-9. The two 1e-3 errors must leave
    // no trace, because this read is an exact point on both axes.
    const auto plain = mixture_error_bound(*g, *points, 1e-9, 1e-3, 1e-3);
    ASSERT_TRUE(plain && plain->admissible);
    EXPECT_NEAR(plain->bound, 1e-12 + 2e-9, 1e-20) << "points add neither frame nor crossfade terms";
    const auto spans = classify(*g, {false, false, {0.3, 0.31}, {100.0, 101.0}, 0.0, 0.0});
    ASSERT_TRUE(spans);
    const auto wide = mixture_error_bound(*g, *spans, 1e-9, 1e-3, 1e-3);
    ASSERT_TRUE(wide && wide->admissible);
    // The 100 to 101 Hz read lies in level 0's crossfade, so that level's width scales the
    // crossfade term.
    const double width = g->levels()[0].crossfade_width;
    // The frame term is 0.25 * 7 * 1e-3 = 1.75e-3, with 7 being the cells between eight frames,
    // and the crossfade term is 0.5 * 1e-3 / 85.04, about 5.9e-6. The bound may not fall below the
    // sum, and the next check keeps its excess under 1e-12.
    EXPECT_GE(wide->bound, 1e-12 + 2e-9 + 0.25 * 7 * 1e-3 + 0.5 * 1e-3 / width);
    EXPECT_LT(wide->bound, 1e-12 + 2e-9 + 0.25 * 7 * 1e-3 + 0.5 * 1e-3 / width + 1e-12);
    EXPECT_FALSE(mixture_error_bound(*g, *spans, kNaN, 0.0, 0.0));
    // Harmonics, frame count and rate all equal those of g, yet a classification made with g is
    // refused here: the two must be used together.
    const MixtureGeometry other = geometry_of({127, 63, 31}, 8);
    EXPECT_FALSE(mixture_error_bound(other, *spans, 0.0, 0.0, 0.0)) << "made with another geometry";
}

}  // namespace
}  // namespace orrin::synth
