/*
 * Tests wavetable banks from validation through storage planning and building to reading. Specs
 * become levels with about half as many harmonics each, and a read picks a level from frequency
 * and sample rate, then fades towards the next poorer one. Plain scalar functions here restate
 * that read and serve as the bit-exact reference for single reads. Single reads in turn are the
 * reference for runs, which are repeated in child processes with narrowed processor features. A
 * level choice may be carried from read to read, and it must not change a result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/wavetable/bank.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/cpu_tiers.hpp"

namespace orrin::synth {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Makes constant frames without checking the shape, so the tests can also ask for refused ones
// such as 0 frames or 300 samples.
WavetableSpec table(std::uint32_t id, std::size_t frames, std::size_t size, float value = 0.0f) {
    return {id, std::vector<std::vector<float>>(frames, std::vector<float>(size, value))};
}

// Harmonics 1, 5 and 100 over a DC offset and a Nyquist term, which no level keeps.
struct Harmonic {
    int number;
    double amplitude;
};
constexpr Harmonic kHarmonics[] = {{1, 1.0}, {5, 0.5}, {100, 0.25}};

// Gives the value a level should hold at sample n. With highest = 63 harmonics 1 and 5 remain, and
// with highest = 3 just harmonic 1.
double harmonic_sum(std::size_t n, std::size_t size, std::uint64_t highest) {
    double sum = 0.0;
    for (const Harmonic& h : kHarmonics) {
        if (static_cast<std::uint64_t>(h.number) <= highest) {
            sum += h.amplitude * std::sin(2.0 * std::numbers::pi * h.number * static_cast<double>(n) / size);
        }
    }
    return sum;
}

std::vector<float> rich_frame(std::size_t size, float scale) {
    std::vector<float> frame(size);
    for (std::size_t n = 0; n < size; ++n) {
        const double nyquist = n % 2 == 0 ? 0.1 : -0.1;
        // Passing size as the highest harmonic keeps all three sines. The peak stays below 0.5 +
        // 0.1 + 1.75 = 2.35 times the scale, inside the ±4 that validation accepts.
        frame[n] = static_cast<float>(scale * (0.5 + nyquist + harmonic_sum(n, size, size)));
    }
    return frame;
}

TEST(WavetableBank, ValidationRefusesInOrder) {
    struct Case {
        std::string name;
        std::vector<WavetableSpec> specs;
        // Empty means that the specs must be accepted.
        std::optional<WavetableError> expected;
    };
    std::vector<Case> cases;
    {
        std::vector<WavetableSpec> many(17, table(1, 40, 300));  // every other fault too
        cases.push_back({"17 tables", many, WavetableError::TooManyBanks});
    }
    // The table with 40 frames sits between the two equal ids, so this passes only if identities
    // are checked across all tables before any frame count is.
    cases.push_back({"duplicate after",
                     {table(2, 1, 256), table(1, 40, 256), table(2, 1, 256)},
                     WavetableError::DuplicateIdentity});
    cases.push_back({"duplicate before", {table(7, 1, 300), table(7, 1, 256)}, WavetableError::DuplicateIdentity});
    cases.push_back({"33 frames", {table(1, 33, 256)}, WavetableError::FrameCount});
    cases.push_back({"no frames", {table(1, 0, 256)}, WavetableError::FrameCount});
    cases.push_back({"300 samples", {table(1, 1, 300)}, WavetableError::FrameSize});
    cases.push_back({"128 samples", {table(1, 1, 128)}, WavetableError::FrameSize});
    cases.push_back({"8192 samples", {table(1, 1, 8192)}, WavetableError::FrameSize});
    cases.push_back({"limit value", {table(1, 2, 256, 4.0f), table(2, 1, 256, -4.0f)}, std::nullopt});
    // This literal rounds to the next float above 4, since floats there are 2^-21 apart. Together
    // with the case before it, it pins the limit as inclusive.
    cases.push_back({"above the limit", {table(1, 1, 256, 4.0000005f)}, WavetableError::FrameContent});
    cases.push_back({"NaN", {table(1, 1, 256, kNan)}, WavetableError::FrameContent});
    {
        // Both 512 and 256 are accepted sizes on their own, so the refusal comes from the mismatch
        // between frames.
        WavetableSpec ragged = table(1, 3, 512);
        ragged.frames[2].resize(256);
        cases.push_back({"ragged frames", {ragged}, WavetableError::FrameContent});
    }
    {
        std::vector<WavetableSpec> full;
        // Sixteen tables of one 4096-sample frame reach both the table limit and the sample limit
        // exactly. Their ids fall from 100 to 85, which gives the order check below something to
        // sort.
        for (std::uint32_t id = 0; id < 16; ++id) full.push_back(table(100 - id, 1, 4096));
        cases.push_back({"65536 samples", full, std::nullopt});
        // The total runs over the whole patch, so a second frame anywhere passes it.
        full[3].frames.push_back(std::vector<float>(4096, 0.0f));
        cases.push_back({"65537 samples", full, WavetableError::SourceSamples});
    }
    for (const Case& c : cases) {
        const auto result = WavetableBank::validate(c.specs);
        if (c.expected) {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), *c.expected) << c.name;
        } else {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << message(result.error());
            ASSERT_EQ(result->size(), c.specs.size());
            // The result points at the specs in ascending id order. The comparison can be strict
            // because duplicates have been refused.
            for (std::size_t i = 1; i < result->size(); ++i) EXPECT_LT((*result)[i - 1]->id, (*result)[i]->id);
        }
    }
    EXPECT_EQ(message(WavetableError::FrameContent),
              "wavetable frames must have equal sizes and finite samples in +/-4");
}

TEST(WavetableBank, PlansAndReservesItsStorage) {
    const WavetableSpec two = table(3, 2, 256);
    const auto plan = WavetableBank::plan(two);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->level_count, 7u);
    // Each frame counts its floats plus 16 bytes and each level 32 bytes more: 7 · 2 · 1040 + 224
    // = 14784. Allocations are one per frame and one more per level, plus one for the whole: 7 · 3
    // + 1 = 22.
    EXPECT_EQ(plan->total_bytes, 7u * 2 * (4 * 256 + 16) + 32 * 7);
    EXPECT_EQ(plan->total_allocations, 7u * 3 + 1);
    const auto large = WavetableBank::plan(table(3, 16, 4096));
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->level_count, 11u);
    EXPECT_EQ(large->total_bytes, 11u * 16 * (4 * 4096 + 16) + 32 * 11);
    EXPECT_EQ(large->total_allocations, 11u * 17 + 1);
    // Seventeen frames are within the frame limit, but 17 · 4096 = 69632 samples exceed the total.
    // Planning reports one shape error for all three faults, where validation tells them apart.
    for (const WavetableSpec& bad : {table(1, 17, 4096), table(1, 1, 300), table(1, 1, 256, kNan)}) {
        EXPECT_EQ(WavetableBank::plan(bad), fail(ConstructionShapeError::InvalidShape));
    }

    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    {
        // The reservation moves into the bank, which holds it for as long as it lives. That is why
        // retained storage equals the plan inside this block and drops to zero after it.
        auto reservation = budget.reserve(plan->total_bytes, plan->total_allocations);
        ASSERT_TRUE(reservation.has_value());
        const WavetableBank bank = WavetableBank::build_reserved(*plan, std::move(*reservation));
        EXPECT_EQ(bank.id(), 3u);
        EXPECT_EQ(budget.retained(), (dsp::StorageSize{plan->total_bytes, plan->total_allocations}));
        // Counts the samples alone, 14336 bytes, without the per-frame and per-level extras of the
        // plan.
        EXPECT_EQ(bank.sample_bytes(), 4u * 7 * 2 * 256);
    }
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});
}

TEST(WavetableBankDeathTest, MismatchedReservationOrShapeStops) {
    const WavetableSpec two = table(3, 2, 256);
    const auto plan = WavetableBank::plan(two);
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    // The statement runs in a child process, so the reservation made there does not touch this
    // process's budget. One byte less than planned is enough to stop the build.
    EXPECT_DEATH(
        {
            auto reservation = budget.reserve(plan->total_bytes - 1, plan->total_allocations);
            WavetableBank::build_reserved(*plan, std::move(*reservation));
        },
        "complete wavetable payload reservation");
    // Building directly from a spec stops the process on a bad shape, while planning the same spec
    // returns an error.
    EXPECT_DEATH(WavetableBank::build(table(1, 1, 300)), "validated wavetable construction shape");
}

TEST(WavetableBank, LevelsKeepHalvingHarmonicsWithoutDc) {
    const WavetableBank bank = WavetableBank::build({9, {rich_frame(256, 1.0f), rich_frame(256, -0.5f)}});
    ASSERT_EQ(bank.levels().size(), 7u);
    // Level 0 stops at 127, one below the Nyquist harmonic 128 of a 256-sample frame, and each
    // further level keeps half, rounded down.
    const std::uint64_t expected[] = {127, 63, 31, 15, 7, 3, 1};
    for (std::size_t l = 0; l < 7; ++l) {
        const WavetableLevel& level = bank.levels()[l];
        EXPECT_EQ(level.highest_harmonic, expected[l]);
        ASSERT_EQ(level.frames.size(), 2u);
        for (std::size_t f = 0; f < 2; ++f) {
            const double scale = f == 0 ? 1.0 : -0.5;
            double mean = 0.0;
            for (std::size_t n = 0; n < 256; ++n) {
                mean += level.frames[f][n];
                ASSERT_NEAR(level.frames[f][n], scale * harmonic_sum(n, 256, expected[l]), 2e-6)
                    << "level " << l << " frame " << f << " sample " << n;
            }
            // The source frames carry an offset of 0.5 times their scale, so a mean near zero
            // shows that it was removed.
            EXPECT_NEAR(mean / 256.0, 0.0, 1e-7);
        }
    }
}

TEST(WavetableBank, ReadsCrossfadeTowardsPoorerLevels) {
    const WavetableBank bank = WavetableBank::build({1, {rich_frame(256, 1.0f), rich_frame(256, -0.5f)}});
    const auto levels = bank.levels();
    const double phase = 0.0123;
    const float position = 0.25f;
    const float level0 = levels[0].read(phase, position);
    const float level1 = levels[1].read(phase, position);
    // The fade check below divides by this difference, so it must be well away from zero.
    ASSERT_GT(std::abs(level0 - level1), 0.05f);  // harmonic 100 is only in level 0

    // Level 0 holds harmonics up to 127 and may use 0.45 of the rate, 21600 Hz, so its top is
    // 21600 / 127 = 170.08 Hz. Its fade starts at half of that, and 50 Hz lies below the start. A
    // negative frequency counts by its magnitude.
    EXPECT_EQ(bank.read(phase, position, 50.0f, 48000.0f), level0);
    EXPECT_EQ(bank.read(phase, position, -50.0f, 48000.0f), level0);
    // 100 Hz lies 17.6 % of the way from 85.04 Hz to 170.08 Hz.
    const float mixed = bank.read(phase, position, 100.0f, 48000.0f);
    EXPECT_NEAR((mixed - level0) / (level1 - level0), (100.0 - 21600.0 / 254.0) / (21600.0 / 254.0), 1e-5);
    // At the top of each level's range the reading is the next level's.
    for (std::size_t l = 0; l + 1 < levels.size(); ++l) {
        const float top = 21600.0f / static_cast<float>(levels[l].highest_harmonic);
        EXPECT_NEAR(bank.read(phase, position, top, 48000.0f), levels[l + 1].read(phase, position), 1e-6) << l;
    }
    // Past every level the poorest one plays alone.
    EXPECT_EQ(bank.read(phase, position, 30000.0f, 48000.0f), levels.back().read(phase, position));
}

TEST(WavetableBank, ReadsPositionsAndPhasesAtTheirEdges) {
    const std::vector<float> last = rich_frame(256, -0.5f);
    const WavetableBank pair = WavetableBank::build({1, {rich_frame(256, 1.0f), last}});
    const WavetableBank alone = WavetableBank::build({2, {last}});
    for (const double phase : {0.0, 0.3, 0.999, -0.3, -2.75}) {
        // Position 1 selects the last frame, so the pair must match a bank made of that frame
        // alone. With a single frame the position has no effect, hence the unrelated values on the
        // right-hand side.
        EXPECT_EQ(pair.read(phase, 1.0f, 100.0f, 48000.0f), alone.read(phase, 0.7f, 100.0f, 48000.0f)) << phase;
        EXPECT_EQ(pair.read(phase, 5.0f, 100.0f, 48000.0f), alone.read(phase, 0.0f, 100.0f, 48000.0f)) << phase;
        // Positions beyond 1 clamp to the last frame, but NaN falls back to the first.
        EXPECT_EQ(pair.read(phase, kNan, 100.0f, 48000.0f), pair.read(phase, 0.0f, 100.0f, 48000.0f)) << phase;
        if (phase < 0.0) {
            EXPECT_EQ(pair.read(phase, 0.4f, 440.0f, 48000.0f), pair.read(phase + 1.0, 0.4f, 440.0f, 48000.0f));
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    // A rate that is zero, negative or not finite gives silence, as does a NaN phase. A NaN
    // frequency is instead read as 0 Hz.
    for (const float rate : {0.0f, -48000.0f, kNan, inf}) EXPECT_EQ(pair.read(0.3, 0.5f, 100.0f, rate), 0.0f);
    EXPECT_EQ(pair.read(std::nan(""), 0.5f, 100.0f, 48000.0f), 0.0f);
    EXPECT_EQ(pair.read(0.3, 0.5f, kNan, 48000.0f), pair.read(0.3, 0.5f, 0.0f, 48000.0f));
    // On a sample point the cubic gives that sample.
    EXPECT_NEAR(pair.read(0.25, 0.0f, 10.0f, 48000.0f), pair.levels()[0].frames[0][64], 1e-6);
}

// The read written out one sample at a time in binary32, in the order the
// bank's lanes must keep: a Catmull-Rom cubic per frame, a line between the
// two frames, a line towards the next poorer level.
float scalar_level_read(const WavetableLevel& level, double phase, float position) {
    const std::size_t count = level.frames.size();
    const std::size_t size = level.frames.front().size();
    const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
    // With three frames, position 0.77 gives q = 1.54: frames 1 and 2, blended by 0.54. At
    // position 1 the first index is already the last frame, so the second is clamped to stay in
    // range.
    const float q = p * static_cast<float>(count - 1);
    const float i = std::floor(q);
    const std::size_t first = static_cast<std::size_t>(i);
    const std::size_t second = std::min(first + 1, count - 1);
    const double x = static_cast<double>(size) * (phase - std::floor(phase));
    const double k = std::floor(x);
    const float t = static_cast<float>(x - k);
    // May equal size: a phase of -1e-300 minus its floor rounds to 1.0. The masks below bring that
    // index back to 0.
    const std::size_t base = static_cast<std::size_t>(k);
    const auto cubic = [&](const std::vector<float>& f) {
        // The mask wraps only for power-of-two sizes. At base 0 the unsigned base - 1 wraps round,
        // and masking turns it into the last sample.
        const float p0 = f[(base - 1) & (size - 1)], p1 = f[base & (size - 1)];
        const float p2 = f[(base + 1) & (size - 1)], p3 = f[(base + 2) & (size - 1)];
        // The grouping is part of the contract, since another order of the same float operations
        // can round differently and the comparisons are bit for bit. At t = 0 the result is p1
        // itself.
        return p1 +
               0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
    };
    const float a = cubic(level.frames[first]);
    return a + (cubic(level.frames[second]) - a) * (q - i);
}

float scalar_bank_read(std::span<const WavetableLevel> levels, double phase, float position, float frequency) {
    const float f = std::isfinite(frequency) ? std::abs(frequency) : 0.0f;
    // The rate is fixed at 48000 here, so bank reads compared with this function must use the same
    // rate.
    const float limit = 0.45f * 48000.0f;
    // Advances while the level's highest harmonic would pass the limit. For 240 Hz, 127 · 240 =
    // 30480 exceeds 21600 but 63 · 240 = 15120 does not, so level 1 is chosen.
    std::size_t l = 0;
    while (l + 1 < levels.size() && limit < static_cast<float>(levels[l].highest_harmonic) * f) ++l;
    const float v = scalar_level_read(levels[l], phase, position);
    if (l + 1 == levels.size()) return v;
    const float upper = limit / static_cast<float>(levels[l].highest_harmonic);
    // A level's fade runs from the top of the richer level to its own top. Level 0 has no richer
    // one and starts at half its top. For 240 Hz the range is 170.08 to 342.86 Hz and the weight
    // about 0.405.
    const float lower = l == 0 ? upper * 0.5f : limit / static_cast<float>(levels[l - 1].highest_harmonic);
    const float weight = std::clamp((f - lower) / (upper - lower), 0.0f, 1.0f);
    return v + (scalar_level_read(levels[l + 1], phase, position) - v) * weight;
}

// Comparing bit patterns tells 0.0 from -0.0 and lets a NaN equal itself, neither of which a float
// comparison does.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

TEST(WavetableBank, LaneReadsKeepTheScalarBits) {
    const WavetableBank bank =
        WavetableBank::build({1, {rich_frame(256, 1.0f), rich_frame(256, -0.5f), rich_frame(256, 0.25f)}});
    const auto levels = bank.levels();
    // Phases on and beside the sample points where the four neighbours wrap
    // around the frame's end, and between them.
    std::vector<double> phases = {-2.75, -0.3, 0.0, 0.3, 0.999, 0.5 + 1e-9};
    for (const int n : {0, 1, 2, 3, 127, 252, 253, 254, 255}) {
        const double at = n / 256.0;
        // Stepping below n = 0 gives a tiny negative phase, which wraps to exactly the frame's
        // size.
        phases.insert(phases.end(), {at, std::nextafter(at, 1.0), at + 0.3 / 256.0, std::nextafter(at, -1.0)});
    }
    for (const double phase : phases) {
        for (const float position :
             {0.0f, -0.0f, 0.3f, 0.5f, 0.77f, std::nextafter(1.0f, 0.0f), 1.0f, -1.0f, 2.0f, kNan}) {
            for (const float frequency : {30.0f, 100.0f, 240.0f, 700.0f, 5000.0f, 30000.0f, -700.0f, kNan}) {
                ASSERT_EQ(bits(bank.read(phase, position, frequency, 48000.0f)),
                          bits(scalar_bank_read(levels, phase, position, frequency)))
                    << phase << " " << position << " " << frequency;
            }
            // Reads one level directly, which tests the frame blend without a level fade on top.
            ASSERT_EQ(bits(levels[2].read(phase, position)), bits(scalar_level_read(levels[2], phase, position)));
        }
    }
}

TEST(WavetableBank, AKeptLevelChoiceFollowsFrequencyRateAndBank) {
    const WavetableBank rich = WavetableBank::build({1, {rich_frame(256, 1.0f), rich_frame(256, -0.5f)}});
    const WavetableBank wide = WavetableBank::build({2, {rich_frame(1024, 0.5f)}});
    struct Read {
        const WavetableBank* bank;
        float frequency;
        float rate;
    };
    // clang-format off
    const Read reads[] = {{&rich, 100.0f, 48000.0f}, {&rich, 100.0f, 48000.0f}, {&rich, 400.0f, 48000.0f},
                          {&rich, 400.0f, 44100.0f}, {&wide, 400.0f, 44100.0f}, {&wide, 0.0f, 44100.0f},
                          {&wide, -0.0f, 44100.0f},  {&rich, -0.0f, 44100.0f},  {&rich, kNan, 44100.0f},
                          {&rich, 25000.0f, 0.0f},   {&rich, 25000.0f, 96000.0f}};
    // clang-format on
    WavetableLevelChoice choice;
    double phase = 0.1;
    for (const Read& r : reads) {
        // Moving the phase makes the samples differ even where the level choice may be reused.
        phase += 0.173;
        EXPECT_EQ(bits(r.bank->read(phase, 0.4f, r.frequency, r.rate, choice)),
                  bits(r.bank->read(phase, 0.4f, r.frequency, r.rate)))
            << r.frequency << " " << r.rate;
    }
}

// Reads of a run: phases on and beside the wrap of the four neighbours and
// the frame's end, tiny negatives, huge and non-finite ones; positions at and
// beyond the edges; frequencies that cross the levels' crossfades and reach
// the poorest level, negative and NaN.
struct RunOfReads {
    // The three vectors have equal length, and one index across them describes one read.
    std::vector<double> phases;
    std::vector<float> positions;
    std::vector<float> frequencies;
};

// The size sets the spacing of the edge phases, so they fall on the sample points of a frame of
// that size. The same seed gives the same reads.
RunOfReads run_of_reads(std::size_t count, std::size_t size, std::uint32_t seed) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double step = 1.0 / static_cast<double>(size);
    // clang-format off
    const double phases[] = {0.0, -0.0, step, 2 * step, 3 * step, 1.0 - step, 1.0 - 2 * step, 1.0 - 3 * step,
                             std::nextafter(1.0, 0.0), -1e-300, -0.25, -2.75, 5.5, 1e300, 0.5 * step, kInf, -kInf,
                             std::numeric_limits<double>::quiet_NaN()};
    const float positions[] = {0.0f, -0.0f, 1.0f, 0.5f, 0.3f, std::nextafter(1.0f, 0.0f), -1.0f, 2.0f, kNan,
                               std::numeric_limits<float>::infinity()};
    const float frequencies[] = {30.0f, 100.0f, 240.0f, 350.0f, 700.0f, 1000.0f, 5000.0f, 15000.0f, 30000.0f,
                                 -700.0f, kNan, 0.0f};
    // clang-format on
    RunOfReads run;
    std::uint32_t x = seed;
    const auto next = [&] {
        // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat after
        // short periods, so the lowest eight are dropped.
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Mostly a gliding phase, position and pitch as a voice plays, with
        // the edge values mixed in.
        const double glide = static_cast<double>(i) * 0.0123;
        // The condition draws before the index does, and each vector has its own statement, so the
        // order of draws is fixed and a seed stays reproducible.
        run.phases.push_back(next() % 3 == 0 ? phases[next() % std::size(phases)] : glide - std::floor(glide));
        run.positions.push_back(next() % 3 == 0 ? positions[next() % std::size(positions)]
                                                : static_cast<float>(i % 50) / 49.0f);
        // Otherwise the pitch climbs from 200 to 980 Hz in steps of 20 and starts again every 40
        // reads.
        run.frequencies.push_back(next() % 4 == 0 ? frequencies[next() % std::size(frequencies)]
                                                  : 200.0f + static_cast<float>(i % 40) * 20.0f);
    }
    return run;
}

// Every run of reads against the reads one at a time, bit for bit: banks of
// one to three frames and two sizes, levels of different shapes, rates that
// read 0, and run lengths across the lanes' groups and the run's chunks.
bool runs_keep_the_scalar_bits() {
    const WavetableBank one = WavetableBank::build({1, {rich_frame(256, 1.0f)}});
    const WavetableBank three =
        WavetableBank::build({2, {rich_frame(256, 1.0f), rich_frame(256, -0.5f), rich_frame(256, 0.25f)}});
    const WavetableBank wide = WavetableBank::build({3, {rich_frame(4096, 0.5f), rich_frame(4096, 1.0f)}});
    // Neighbouring levels here differ in frame count and length, so a fade between them has to
    // take each level's own shape.
    const WavetableLevel mixed[] = {three.levels()[0], wide.levels()[5], three.levels()[2]};
    struct Bank {
        std::span<const WavetableLevel> levels;
        std::size_t size;
    };
    const Bank banks[] = {{one.levels(), 256}, {three.levels(), 256}, {wide.levels(), 4096}, {mixed, 256}};
    bool same = true;
    std::uint32_t seed = 1;
    for (const Bank& bank : banks) {
        for (const float rate : {48000.0f, 44100.0f, 0.0f, kNan}) {
            for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{17},
                                            std::size_t{64}, std::size_t{65}, std::size_t{300}}) {
                const RunOfReads reads = run_of_reads(count, bank.size, seed++);
                std::vector<float> out(count);
                // The run and the single reads start from separate fresh choices, so neither can
                // borrow the other's level.
                WavetableLevelChoice run_choice;
                WavetableBank::read_run(bank.levels, reads.phases, reads.positions, reads.frequencies, rate, run_choice,
                                        out);
                WavetableLevelChoice choice;
                for (std::size_t i = 0; i < count; ++i) {
                    const float expected = WavetableBank::read(bank.levels, reads.phases[i], reads.positions[i],
                                                               reads.frequencies[i], rate, choice);
                    if (bits(out[i]) != bits(expected)) {
                        ADD_FAILURE() << "size " << bank.size << " rate " << rate << " read " << i << " of " << count
                                      << ": phase " << reads.phases[i] << " position " << reads.positions[i]
                                      << " frequency " << reads.frequencies[i] << ": " << out[i] << " != " << expected;
                        same = false;
                    }
                }
                // At one frequency: with the edge phases and positions, then
                // with finite phases and positions between the first two
                // frames, which take the frames' rows once per chunk.
                for (const bool between_two : {false, true}) {
                    std::vector<double> phases = reads.phases;
                    std::vector<float> positions = reads.positions;
                    if (between_two) {
                        for (std::size_t i = 0; i < count; ++i) {
                            // These phases are left unwrapped and pass 1 from read 82 on, so
                            // longer runs also cover the wrap.
                            phases[i] = static_cast<double>(i) * 0.0123;
                            // Positions stay between 0.1 and about 0.357. With three frames that
                            // is at most 0.714 of the way from frame 0 to frame 1, so the pair of
                            // frames never changes.
                            positions[i] = 0.1f + 0.3f * static_cast<float>(i % 7) / 7.0f;
                        }
                    }
                    const float frequency = reads.frequencies[count / 2];
                    WavetableLevelChoice held_choice;
                    WavetableBank::read_run(bank.levels, phases, positions, frequency, rate, held_choice, out);
                    WavetableLevelChoice one_choice;
                    for (std::size_t i = 0; i < count; ++i) {
                        const float expected =
                            WavetableBank::read(bank.levels, phases[i], positions[i], frequency, rate, one_choice);
                        if (bits(out[i]) != bits(expected)) {
                            ADD_FAILURE() << "one frequency " << frequency << " size " << bank.size << " rate " << rate
                                          << " read " << i << " of " << count << ": phase " << phases[i] << " position "
                                          << positions[i] << ": " << out[i] << " != " << expected;
                            same = false;
                        }
                    }
                    // The choice left behind must match too, as it is carried into later reads. A
                    // difference here reaches the caller through the returned flag alone.
                    same = same && held_choice.level == one_choice.level &&
                           bits(held_choice.weight) == bits(one_choice.weight);
                }
            }
        }
    }
    return same;
}

// Kernel tables are chosen once per process, so each processor tier reads in
// a child whose features are narrowed before anything runs.
TEST(WavetableBank, RunsOfReadsKeepTheScalarBitsOnEveryProcessorTier) {
    // In this style the child starts the test program afresh instead of continuing from a fork, so
    // it does not inherit kernel tables this process has already chosen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::uint8_t tier : orrin::testing::cpu_tiers()) {
        // The features must be stored before the first bank is built or read in the child. The
        // leading :: on testing is needed because orrin::testing would be found first.
        EXPECT_EXIT(
            {
                cpu_detail::g_features.store(tier);
                std::exit(runs_keep_the_scalar_bits() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << int{tier};
    }
    EXPECT_TRUE(runs_keep_the_scalar_bits());
}

TEST(WavetableBank, ReadingDoesNotAllocate) {
    // Built before the guard starts, since building allocates.
    const WavetableBank bank = WavetableBank::build(table(1, 4, 1024, 0.5f));
    float sum = 0.0f;
    {
        orrin::testing::AllocationGuard guard;
        for (int i = 0; i < 1000; ++i) sum += bank.read(i * 0.013, 0.3f, 20.0f * i, 44100.0f);
        const double phases[] = {0.1, 0.7, -0.2};
        const float positions[] = {0.3f, 0.9f, 0.0f};
        const float frequencies[] = {20.0f, 2000.0f, 9000.0f};
        float out[3];
        WavetableLevelChoice choice;
        bank.read_run(phases, positions, frequencies, 44100.0f, choice, out);
        sum += out[0] + out[1] + out[2];
    }
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(WavetableBank, BuildsBanksInIdOrder) {
    const std::vector<WavetableSpec> specs = {table(5, 1, 256), table(2, 1, 512)};
    const auto banks = build_wavetable_banks(specs);
    ASSERT_TRUE(banks.has_value());
    ASSERT_EQ(banks->size(), 2u);
    EXPECT_EQ((*banks)[0].id(), 2u);
    // A 512-sample frame has one level more than a 256-sample one.
    EXPECT_EQ((*banks)[0].levels().size(), 8u);
    EXPECT_EQ((*banks)[1].id(), 5u);
    // Banks built this way draw on no budget and so hold no reservation.
    EXPECT_FALSE((*banks)[1].reservation().has_value());
    EXPECT_EQ(build_wavetable_banks(std::vector{table(1, 1, 256), table(1, 1, 256)}),
              fail(WavetableError::DuplicateIdentity));
}

}  // namespace
}  // namespace orrin::synth
