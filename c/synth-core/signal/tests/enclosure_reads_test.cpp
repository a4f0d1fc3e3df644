// Enclosing a reconstructed wavetable over ranges of phase, position and frequency.
#include "orrin/synth/wavetable/reconstruction/reads/enclosure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace orrin::synth {
namespace {

using dsp::RoundedInterval;
constexpr double kRate = 48000.0;
// The highest frequency a harmonic may reach, 21600 Hz. A level can serve a frequency f alone or
// in a blend only while its highest harmonic times f stays within this.
constexpr double kLimit = 0.45 * kRate;

// Frames with harmonics that the poorer levels drop one by one.
float frame_sample(std::size_t frame, double x) {
    const double w = 2.0 * std::numbers::pi * x;
    // The highest harmonics used are 40, 17 and 90, all below 128, the most that a period of 256
    // samples can represent.
    if (frame == 0) return static_cast<float>(std::sin(w) + 0.3 * std::sin(5.0 * w) + 0.2 * std::cos(40.0 * w));
    if (frame == 1) return static_cast<float>(0.5 * std::cos(2.0 * w) - 0.4 * std::sin(17.0 * w));
    return static_cast<float>(0.7 * std::sin(3.0 * w) + 0.1 * std::cos(90.0 * w));
}

// Builds a geometry with real frame data in the order the types require: plan the levels, build
// their tables, attach them to a template, bind that to a rate and finally derive the geometry.
// Each step consumes the result of the one before, so the bound objects are moved along.
MixtureGeometry geometry_of(std::size_t frames) {
    WavetableSpec spec;
    spec.id = 4;
    for (std::size_t f = 0; f < frames; ++f) {
        std::vector<float> samples(256);
        // The samples cover one period without repeating its first point: the last sits at phase
        // 255/256.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = frame_sample(f, static_cast<double>(i) / 256.0);
        spec.frames.push_back(std::move(samples));
    }
    const auto plan = ReconstructionStorage::plan(spec);
    EXPECT_TRUE(plan);
    MixtureTemplate t;
    for (const StorageLevelPlan& level : plan->levels) t.highest_harmonics.push_back(level.highest_harmonic);
    // There is one crossfade factor per level, so this has to follow the loop that fills the
    // harmonics.
    t.crossfade_error_factors.assign(t.highest_harmonics.size(), 0.5);
    t.frame_count = frames;
    // The frames are attached while t is still a plain local; the next statement moves it into a
    // shared handle.
    attach_template_frames(t, ReconstructionStorage::build(*plan, std::nullopt));
    auto binding = bind_template_rate(MixtureTemplateHandle(std::nullopt, std::move(t)), kRate);
    EXPECT_TRUE(binding);
    auto geometry = bind_rate_geometry(std::move(*binding), std::nullopt);
    EXPECT_TRUE(geometry);
    return std::move(*geometry);
}

double table_value(const MixtureGeometry& g, std::size_t level, std::size_t frame, double x) {
    // A range of zero width asks for the value at a single phase. The answer is still an interval,
    // because of rounding, and its midpoint serves as the value.
    const auto r = (*g.mixture_template().frames)->levels()[level].tables[frame].range_over_phase(x, x);
    EXPECT_TRUE(r);
    return 0.5 * r->lower + 0.5 * r->upper;
}

// The reader's value at one phase, position and frequency: frames blended
// linearly, the serving level crossfaded into the next across its band.
double point_read(const MixtureGeometry& g, double x, double p, double f) {
    const auto& h = g.mixture_template().highest_harmonics;
    const auto frames_at = [&](std::size_t level) {
        const std::size_t r = (*g.mixture_template().frames)->levels()[level].tables.size();
        // Position 0 to 1 spans the gaps between frames. With three frames, 0.75 gives t = 1.5,
        // halfway between frames 1 and 2.
        const double t = p * static_cast<double>(r - 1);
        const std::size_t i = std::min(static_cast<std::size_t>(t), r - 1);
        // At position 1 the index is the last frame, which has no successor to blend with. A
        // single frame always ends here.
        if (i + 1 == r) return table_value(g, level, i, x);
        const double w = t - static_cast<double>(i);
        return (1.0 - w) * table_value(g, level, i, x) + w * table_value(g, level, i + 1, x);
    };
    f = std::abs(f);
    // Finds the first level whose highest harmonic stays within the limit at f. The last level is
    // taken even if it exceeds the limit, as nothing poorer follows.
    std::size_t j = 0;
    while (j + 1 < h.size() && static_cast<double>(h[j]) * f > kLimit) ++j;
    if (j + 1 == h.size()) return frames_at(j);
    const double top = kLimit / static_cast<double>(h[j]);
    // A level's band runs from the top of the previous level's band to its own top; level 0 has no
    // predecessor and starts fading at half its top. If the harmonics were 100 and 50, level 0
    // would fade from 108 to 216 Hz and level 1 from 216 to 432 Hz.
    const double bottom = j == 0 ? top * 0.5 : kLimit / static_cast<double>(h[j - 1]);
    // The weight is 0 up to the bottom of the band and 1 at its top, where the next level has
    // taken over completely. This keeps the read continuous when j moves on.
    const double u = std::clamp((f - bottom) / (top - bottom), 0.0, 1.0);
    return (1.0 - u) * frames_at(j) + u * frames_at(j + 1);
}

TEST(EnclosureReads, ContainPointReadsInsideTheirRanges) {
    const MixtureGeometry g = geometry_of(3);
    std::mt19937 rng(116);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> hz(0.0, 9000.0);
    std::uniform_real_distribution<double> phase_width(0.0, 0.003);
    for (int trial = 0; trial < 300; ++trial) {
        const double a = unit(rng);
        // The upper end may pass 1 by up to 0.003, so some trials also cover a range across the
        // wave's seam. The position below is cut at 1 instead, since it does not wrap.
        const RoundedInterval phase{a, a + phase_width(rng)};
        const double p0 = unit(rng);
        const RoundedInterval position{p0, std::min(1.0, p0 + 0.2 * unit(rng))};
        const double f0 = hz(rng);
        const RoundedInterval frequency{f0, f0 + 400.0 * unit(rng)};
        const auto e = read_template_enclosure(g, phase, position, frequency, kRate);
        ASSERT_TRUE(e) << trial;
        for (int k = 0; k < 8; ++k) {
            const auto inside = [&](RoundedInterval r) { return r.lower + (r.upper - r.lower) * unit(rng); };
            // C++ leaves the order of these three draws open, so the points may differ between
            // compilers. Containment has to hold for whichever are drawn.
            const double v = point_read(g, inside(phase), inside(position), inside(frequency));
            // The slack of 1e-12 is for rounding in point_read, which works with ordinary
            // midpoints and blends and not with outward rounded intervals.
            EXPECT_GE(v, e->lower - 1e-12) << trial;
            EXPECT_LE(v, e->upper + 1e-12) << trial;
        }
    }
}

TEST(EnclosureReads, PositionEndsAndSingleFrames) {
    const MixtureGeometry one = geometry_of(1);
    const RoundedInterval phase{0.1, 0.1005};
    const auto& table = (*one.mixture_template().frames)->levels()[2].tables[0];
    const auto own = table.range_over_phase(phase.lower, phase.upper);
    ASSERT_TRUE(own);
    // With one frame the position has no influence, so a full range and a single point must both
    // return the table's own interval exactly.
    for (const RoundedInterval position : {RoundedInterval{0.0, 1.0}, RoundedInterval{0.4, 0.4}}) {
        EXPECT_EQ(read_level_enclosure(one, 2, phase, position), (RoundedInterval{own->lower, own->upper}));
    }
    // Position 1: the last frame, and its blend with the previous one at a
    // weight next to 1 (F0 + w (F1 - F0) counts F0's width twice).
    const MixtureGeometry two = geometry_of(2);
    const auto last = read_level_enclosure(two, 0, phase, {1.0, 1.0});
    const auto& tables = (*two.mixture_template().frames)->levels()[0].tables;
    const auto f0 = tables[0].range_over_phase(phase.lower, phase.upper);
    const auto f1 = tables[1].range_over_phase(phase.lower, phase.upper);
    ASSERT_TRUE(last && f0 && f1);
    EXPECT_LE(last->lower, f1->lower);
    EXPECT_GE(last->upper, f1->upper);
    // Writing the blend with F0 twice can widen the result by up to F0's own width, so that much
    // is tolerated on each side, plus a little rounding.
    const double spread = f0->upper - f0->lower + 1e-12;
    EXPECT_GE(last->lower, f1->lower - spread);
    EXPECT_LE(last->upper, f1->upper + spread);
    // A phase range the tables cannot enclose finer falls back to the frame's bounds.
    const auto wide = read_level_enclosure(one, 0, {0.0, 0.9}, {0.0, 1.0});
    const dsp::ValueRange bounds = one.mixture_template().frame_bounds[0][0];
    EXPECT_EQ(wide, (RoundedInterval{bounds.lower, bounds.upper}));
}

TEST(EnclosureReads, LevelsServeTheirBands) {
    const MixtureGeometry g = geometry_of(2);
    const RoundedInterval phase{0.3, 0.3004};
    const RoundedInterval position{0.25, 0.5};
    const double h0 = static_cast<double>(g.mixture_template().highest_harmonics[0]);
    const auto level0 = read_level_enclosure(g, 0, phase, position);
    const auto level1 = read_level_enclosure(g, 1, phase, position);
    ASSERT_TRUE(level0 && level1);
    // If the two levels gave the same interval, the following comparison could not show which of
    // them had been read.
    ASSERT_NE(*level0, *level1);
    // Below half the band of level 0: level 0 alone (one rounding step wider).
    const auto low = read_template_enclosure(g, phase, position, {10.0, 0.49 * kLimit / h0}, kRate);
    ASSERT_TRUE(low);
    EXPECT_NEAR(low->lower, level0->lower, 1e-12);
    EXPECT_NEAR(low->upper, level0->upper, 1e-12);
    // Mirrored frequencies read alike.
    for (const RoundedInterval f : {RoundedInterval{100.0, 400.0}, RoundedInterval{3000.0, 3100.0}}) {
        // Negating a range swaps its ends, so the upper end comes first to keep lower below upper.
        EXPECT_EQ(read_template_enclosure(g, phase, position, f, kRate),
                  read_template_enclosure(g, phase, position, {-f.upper, -f.lower}, kRate));
    }
    // A range across zero folds onto its magnitudes: -50 to 400 Hz covers the same ones as 0 to
    // 400 Hz.
    EXPECT_EQ(read_template_enclosure(g, phase, position, {-50.0, 400.0}, kRate),
              read_template_enclosure(g, phase, position, {0.0, 400.0}, kRate));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Refused {
        const char* what;
        RoundedInterval phase;
        RoundedInterval frequency;
        double rate;
    };
    // Each row spoils a single input and leaves the rest usable, so a refusal can be traced to it.
    // The reads return an empty result here and do not stop the program.
    const Refused refused[] = {
        {"rate 0", phase, {100.0, 200.0}, 0.0},
        {"NaN rate", phase, {100.0, 200.0}, nan},
        {"NaN phase end", {0.3, nan}, {100.0, 200.0}, kRate},
        {"infinite frequency end", phase, {100.0, inf}, kRate},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(read_template_enclosure(g, r.phase, position, r.frequency, r.rate)) << r.what;
    }
}

// The template names one level but never gets frames attached. Binding still succeeds, as the two
// assertions show, so the missing data is first noticed by the read, which ends the process with a
// message.
TEST(EnclosureReadsDeath, LevelOutsideTheFrameDataStops) {
    MixtureTemplate t;
    t.highest_harmonics = {3};
    t.crossfade_error_factors = {0.5};
    t.frame_count = 1;
    auto binding = bind_template_rate(MixtureTemplateHandle(std::nullopt, std::move(t)), kRate);
    ASSERT_TRUE(binding);
    auto geometry = bind_rate_geometry(std::move(*binding), std::nullopt);
    ASSERT_TRUE(geometry);
    EXPECT_DEATH(read_level_enclosure(*geometry, 0, {0.0, 0.1}, {0.0, 1.0}), "enclosure read level");
}

}  // namespace
}  // namespace orrin::synth
