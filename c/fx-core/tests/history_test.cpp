#include "orrin/fx/history/history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace orrin::fx {
namespace {

TEST(HistoryBuffer, ReadsAfterPushes) {
    HistoryBuffer b(8);
    EXPECT_TRUE(b.is_silent());
    EXPECT_EQ(history_read_interpolated(b, 3.5), 0.0f);
    b.push(1.0f);
    EXPECT_EQ(history_read_linear(b, 1.0), 1.0f);
    EXPECT_EQ(history_read_linear(b, 1.5), 0.5f);
    b.push(0.0f);
    EXPECT_EQ(history_read_interpolated(b, 2.0), 1.0f);
    // Delays below one frame lean toward the input; delay 0 is the input.
    HistoryBuffer fresh(4);
    EXPECT_EQ(history_read_with_input(fresh, 1.0f, 0.25), 0.75f);
    EXPECT_EQ(history_read_with_input(fresh, 1.0f, 0.0), 1.0f);
}

TEST(HistoryBuffer, CountsNonZeroSamplesExactly) {
    HistoryBuffer b(3);
    b.push(-0.0f);
    EXPECT_TRUE(b.is_silent());
    b.push(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(b.nonzero_count(), 1u);
    b.push(flush_subnormal(std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(b.nonzero_count(), 1u);
    EXPECT_EQ(std::signbit(b.samples()[2]), false);
    // The write position wrapped: overwriting the NaN with 0 lowers the count,
    // and at position 0 delay 1 reads the last slot.
    EXPECT_EQ(b.write_position(), 0u);
    b.push(2.0f);
    b.push(0.0f);
    EXPECT_TRUE(b.nonzero_count() == 1u);
    EXPECT_EQ(b.write_position(), 2u);
    b.push(3.0f);
    EXPECT_EQ(b.write_position(), 0u);
    EXPECT_EQ(history_read_linear(b, 1.0), 3.0f);
    b.clear();
    EXPECT_TRUE(b.is_silent());
    EXPECT_EQ(b.write_position(), 0u);
    EXPECT_TRUE(histories_silent({std::span<const HistoryBuffer>(&b, 1)}));
}

// Runs of every length against the same values pushed one by one: zeros of
// both signs, NaNs and the smallest bit patterns among ordinary samples, runs
// that wrap, fill the line exactly or exceed it.
TEST(HistoryBuffer, PushRunIsPushingOneByOne) {
    const float specials[] = {0.0f,
                              -0.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::infinity(),
                              std::bit_cast<float>(0x80000001u),
                              std::bit_cast<float>(0x40000000u),
                              1.0f};
    std::vector<float> values;
    for (std::uint32_t i = 0; i < 600; ++i) {
        const std::uint32_t h = i * 2654435761u;
        values.push_back((h >> 28) < 6 ? ((h >> 27) & 1 ? -0.0f : 0.0f) : specials[(h >> 8) % std::size(specials)]);
    }
    HistoryBuffer run(37), one(37);
    std::size_t k = 0;
    for (const std::size_t length : {0, 1, 3, 4, 5, 8, 17, 36, 37, 2, 40, 13, 29, 33, 64, 7, 37, 1, 90, 11}) {
        const std::span<const float> piece = std::span(values).subspan(k, length);
        run.push_run(piece);
        for (const float v : piece) one.push(v);
        k += length;
        ASSERT_EQ(run.nonzero_count(), one.nonzero_count()) << "after " << k;
        ASSERT_EQ(run.write_position(), one.write_position()) << "after " << k;
        for (std::size_t i = 0; i < 37; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(run.samples()[i]), std::bit_cast<std::uint32_t>(one.samples()[i]));
    }
    EXPECT_GT(run.nonzero_count(), 0u);
    EXPECT_LT(run.nonzero_count(), 37u);
}

// Lines made and dropped in a mixed order, some wider than a huge page: each
// starts zeroed, 64-byte aligned, apart from every other live line, and keeps
// its samples while others come and go (the storage reuses and merges space).
TEST(HistoryBuffer, LinesKeepApartAndIntactWhileOthersComeAndGo) {
    std::vector<HistoryBuffer> lines;
    std::vector<float> marks;
    std::uint32_t h = 12345;
    const auto next = [&h] { return h = h * 1664525u + 1013904223u; };
    for (std::size_t step = 0; step < 400; ++step) {
        if (!lines.empty() && next() % 3 == 0) {
            const std::size_t k = next() % lines.size();
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
            marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        const std::uint32_t r = next();
        const std::uint64_t capacity = r % 17 == 0 ? 600000 + r % 1000 : 1 + (r >> 8) % 20000;
        HistoryBuffer line(capacity);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(line.samples().data()) % 64, 0u);
        ASSERT_TRUE(line.is_silent());
        for (const float v : line.samples()) ASSERT_EQ(std::bit_cast<std::uint32_t>(v), 0u);
        const float mark = static_cast<float>(step + 1);
        for (std::uint64_t i = 0; i < capacity; ++i) line.push(mark);
        lines.push_back(std::move(line));
        marks.push_back(mark);
    }
    std::vector<std::pair<const float*, const float*>> ranges;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::span<const float> samples = lines[k].samples();
        for (const float v : samples) ASSERT_EQ(v, marks[k]) << "line " << k;
        ranges.emplace_back(samples.data(), samples.data() + samples.size());
    }
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t k = 1; k < ranges.size(); ++k) EXPECT_LE(ranges[k - 1].second, ranges[k].first);
    EXPECT_GT(lines.size(), 50u);
}

TEST(HistoryBuffer, FlushSubnormalKeepsEverythingElse) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(flush_subnormal(std::numeric_limits<float>::denorm_min()), 0.0f);
    EXPECT_FALSE(std::signbit(flush_subnormal(-std::numeric_limits<float>::denorm_min())));
    EXPECT_TRUE(std::signbit(flush_subnormal(-0.0f)));
    EXPECT_EQ(flush_subnormal(std::numeric_limits<float>::min()), std::numeric_limits<float>::min());
    EXPECT_EQ(flush_subnormal(-kInfinity), -kInfinity);
    EXPECT_TRUE(std::isnan(flush_subnormal(std::numeric_limits<float>::quiet_NaN())));
}

TEST(HistoryBuffer, CubicReadOfARampIsLinear) {
    HistoryBuffer b(16);
    for (int k = 0; k < 16; ++k) b.push(static_cast<float>(k));
    for (const double d : {2.0, 2.25, 5.5, 7.75, 12.125}) {
        EXPECT_NEAR(history_read_interpolated(b, d), history_read_linear(b, d), 1e-5) << d;
    }
    // The modulated read keeps its delay in [2, 2 base - 2], a NaN offset at the low end.
    const auto [cubic, linear] = history_read_modulated(b, 4.0, 100.0);
    EXPECT_EQ(linear, history_read_linear(b, 6.0));
    EXPECT_NEAR(cubic, linear, 1e-5);
    EXPECT_EQ(history_read_modulated(b, 4.0, std::nan("")).second, history_read_linear(b, 2.0));
}

// A stretch comes straight from the line wherever it lies in one piece, before
// or after the write position, and is null only when it wraps or leaves the line.
TEST(HistoryBuffer, StretchesOnEitherSideOfTheWritePosition) {
    constexpr std::uint64_t kLength = 11;
    for (std::uint64_t position = 0; position < kLength; ++position) {
        HistoryBuffer b(kLength);
        for (std::uint64_t k = 0; k < kLength + position; ++k) b.push(static_cast<float>(k + 1));
        for (std::uint64_t delay = 0; delay <= kLength + 1; ++delay) {
            for (std::uint64_t count = 1; count <= kLength + 1; ++count) {
                SCOPED_TRACE(::testing::Message()
                             << "position " << position << ", delay " << delay << ", count " << count);
                const float* p = b.stretch(delay, count);
                const bool inside = delay + count - 1 <= kLength;
                // Where the oldest sample sits in the line.
                const std::uint64_t start = inside ? (position + kLength - (delay + count - 1)) % kLength : 0;
                EXPECT_EQ(p != nullptr, inside && start + count <= kLength);
                if (p == nullptr) continue;
                EXPECT_EQ(p, b.samples().data() + start);
                for (std::uint64_t k = 0; k < count; ++k) EXPECT_EQ(p[k], b.at(delay + count - 1 - k)) << k;
            }
        }
    }
}

// A read made `pending` pushes early gives what the plain read gives once
// they are pushed, alone or in runs, at write positions that wrap the run's
// stretch of the line and ones that do not.
TEST(HistoryBuffer, ReadsAheadMatchTheReadsAfterThePushes) {
    constexpr std::uint64_t kLength = 40;
    constexpr std::size_t kPending = 9;
    std::uint32_t seed = 5;
    const auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (std::uint64_t start = 0; start < kLength; start += 3) {
        HistoryBuffer ahead(kLength);
        for (std::uint64_t k = 0; k < kLength + start; ++k) ahead.push(noise());
        for (const double delay : {10.0, 12.375, 20.5, 35.875}) {
            SCOPED_TRACE(::testing::Message() << "write position " << start << ", delay " << delay);
            const auto whole = static_cast<std::uint64_t>(delay);
            std::array<float, kPending> cubic{}, linear{}, at{};
            history_read_interpolated_ahead_run(ahead, delay, cubic);
            history_read_linear_ahead_run(ahead, delay, linear);
            history_at_ahead_run(ahead, whole, at);
            HistoryBuffer after = ahead;
            for (std::size_t j = 0; j < kPending; ++j) {
                const float c = history_read_interpolated(after, delay);
                const float l = history_read_linear(after, delay);
                EXPECT_EQ(cubic[j], c) << j;
                EXPECT_EQ(history_read_interpolated_ahead(ahead, delay, j), c) << j;
                EXPECT_EQ(linear[j], l) << j;
                EXPECT_EQ(history_read_linear_ahead(ahead, delay, j), l) << j;
                EXPECT_EQ(at[j], after.at(whole)) << j;
                EXPECT_EQ(history_at_ahead(ahead, whole, j), after.at(whole)) << j;
                after.push(noise());
            }
        }
    }
}

// The lane reads give each lane the scalar read's bits: lanes on lines of
// other lengths and write positions, fractions just above 0 and just below 1,
// reads whose four (two) samples wrap at the line's end, ahead by 0 and more.
TEST(HistoryBuffer, LaneReadsGiveTheScalarReadsBits) {
    std::uint32_t seed = 11;
    const auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    std::array<HistoryBuffer, 8> lines;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        lines[k] = HistoryBuffer(13 + 3 * k);
        // Write positions all round the lines, 0 included.
        for (std::size_t j = 0; j < 29 + 5 * k; ++j) lines[k].push(noise());
    }
    std::array<const HistoryBuffer*, 8> of{};
    for (std::size_t k = 0; k < 8; ++k) of[k] = &lines[k];
    // Each row puts its delay on every line in turn (offset by one line per lane).
    const double below_one = std::nextafter(1.0, 0.0);
    const std::array<double, 9> fractions = {0.0, 1e-12, 0x1p-30, 0.25, 0.5, 0.999999, below_one, 1.0 - 0x1p-25, 0.1};
    for (const std::uint64_t pending : {0u, 1u, 3u}) {
        for (std::uint64_t whole = pending + 2; whole + 3 <= 13; ++whole) {
            for (std::size_t f = 0; f < fractions.size(); ++f) {
                SCOPED_TRACE(::testing::Message()
                             << "pending " << pending << ", whole " << whole << ", fraction " << fractions[f]);
                std::array<double, 8> delays{};
                for (std::size_t k = 0; k < 8; ++k) {
                    delays[k] = static_cast<double>(whole) + fractions[(f + k) % fractions.size()];
                }
                std::array<float, 8> cubic{}, linear{};
                history_read_interpolated_lanes(of, delays, pending, cubic);
                history_read_linear_lanes(of, delays, pending, linear);
                for (std::size_t k = 0; k < 8; ++k) {
                    EXPECT_EQ(
                        std::bit_cast<std::uint32_t>(cubic[k]),
                        std::bit_cast<std::uint32_t>(history_read_interpolated_ahead(lines[k], delays[k], pending)))
                        << "lane " << k;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(linear[k]),
                              std::bit_cast<std::uint32_t>(history_read_linear_ahead(lines[k], delays[k], pending)))
                        << "lane " << k;
                }
            }
        }
    }
    // Signed zeros, infinities and NaN in the samples pass as the scalar read passes them.
    HistoryBuffer odd(12);
    for (const float v : {-0.0f, 0.0f, std::numeric_limits<float>::infinity(), -0.0f, 1e-40f, -0.0f,
                          std::numeric_limits<float>::quiet_NaN(), -0.0f}) {
        odd.push(v);
    }
    const std::array<const HistoryBuffer*, 4> four = {&odd, &odd, &odd, &odd};
    for (const std::array<double, 4>& delays :
         {std::array{2.0, 3.0, 4.5, 5.0}, std::array{2.0, 2.75, 3.0, 5.0}, std::array{3.0, 4.0, 2.0, 4.0}}) {
        std::array<float, 4> cubic{}, linear{};
        history_read_interpolated_lanes(four, delays, 0, cubic);
        history_read_linear_lanes(four, delays, 0, linear);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(cubic[k]),
                      std::bit_cast<std::uint32_t>(history_read_interpolated(odd, delays[k])))
                << delays[k];
            EXPECT_EQ(std::bit_cast<std::uint32_t>(linear[k]),
                      std::bit_cast<std::uint32_t>(history_read_linear(odd, delays[k])))
                << delays[k];
        }
    }
}

TEST(HistoryBufferDeathTest, ReadsOutsideTheLineStop) {
    HistoryBuffer b(4);
    EXPECT_DEATH(history_read_linear(b, 4.0), "history read inside its line");
    EXPECT_DEATH(history_read_modulated(b, 1.5, 0.0), "base delay of at least 2");
    // A read ahead may not reach the samples still to be pushed.
    EXPECT_DEATH(history_at_ahead(b, 2, 2), "ahead of its line's pending samples");
    std::array<float, 3> run{};
    EXPECT_DEATH(history_read_linear_ahead_run(b, 2.5, run), "ahead of its line's pending samples");
    // In lanes too, and a delay the lanes cannot split takes the scalar read's stop.
    const std::array<const HistoryBuffer*, 4> lanes = {&b, &b, &b, &b};
    std::array<float, 4> out{};
    EXPECT_DEATH(history_read_interpolated_lanes(lanes, {2.0, 2.0, 3.5, 2.0}, 2, out), "ahead of its line's pending");
    EXPECT_DEATH(history_read_linear_lanes(lanes, {1.0, 1.0, 1.0, 4.0}, 0, out), "history read inside its line");
    EXPECT_DEATH(history_read_interpolated_lanes(lanes, {2.0, std::nan(""), 2.0, 2.0}, 0, out),
                 "ahead of its line's pending");
}

TEST(DelayCrossfade, SmoothstepOverTwentyFourMilliseconds) {
    const std::uint64_t length = crossfade_frames(48000.0);
    ASSERT_EQ(length, 1152u);
    EXPECT_EQ(crossfade_frames(-1.0), 0u);
    EXPECT_EQ(crossfade_frames(std::nan("")), 0u);
    DelayCrossfade fade = DelayCrossfade::seeded(100.0, length);
    EXPECT_EQ(fade.step(100.0).weight, 1.0f);
    CrossfadePoint p = fade.step(200.0);
    EXPECT_EQ(p.weight, 0.0f);
    EXPECT_EQ(p.from, 100.0);
    EXPECT_EQ(p.to, 200.0);
    float last = 0.0f;
    for (std::uint64_t k = 1; k < length; ++k) {
        // A new target during the fade waits for its end.
        p = fade.step(k == 10 ? 300.0 : 200.0);
        ASSERT_GT(p.weight, last) << k;
        ASSERT_LT(p.weight, 1.0f) << k;
        ASSERT_EQ(p.to, 200.0);
        last = p.weight;
    }
    p = fade.step(200.0);
    EXPECT_EQ(p.weight, 1.0f);
    EXPECT_EQ(p.from, 200.0);
    EXPECT_EQ(p.to, 200.0);

    TapCrossfade taps = TapCrossfade::seeded(3, 4);
    EXPECT_EQ(taps.step(5).weight, 0.0f);
    DelayPairCrossfade pair = DelayPairCrossfade::seeded({1.0, 2.0}, 4);
    EXPECT_EQ(pair.step({1.0, 2.5}).weight, 0.0f);
}

TEST(DelayCrossfade, CrossfadedReadBlendsBothDelays) {
    HistoryBuffer b(16);
    for (int k = 0; k < 16; ++k) b.push(static_cast<float>(k * k));
    const float at4 = history_read_interpolated(b, 4.0);
    const float at8 = history_read_interpolated(b, 8.0);
    EXPECT_EQ(read_crossfaded({4.0, 8.0, 1.0f}, b), at8);
    EXPECT_EQ(read_crossfaded({4.0, 8.0, 0.0f}, b), at4);
    EXPECT_EQ(read_crossfaded({4.0, 8.0, 0.25f}, b), at4 + (at8 - at4) * 0.25f);
}

TEST(HistoryLayout, SizesLinesAtTheRate) {
    const double stereo_delay[] = {2006.0, 2006.0};
    const auto layout = history_layout(stereo_delay, 48000.0);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->count, 2u);
    EXPECT_EQ(layout->lines[0].samples, 96291u);
    EXPECT_EQ(layout->lines[1].bytes, 385164u);
    EXPECT_EQ(layout->bytes, 770328u);
    EXPECT_EQ(layout->allocations, 2u);

    struct Case {
        double ms;
        std::uint64_t samples;
    };
    for (const Case c : {Case{6000.0, 288003}, Case{54.6, 2624}, Case{63.4, 3047}, Case{-5.0, 3}}) {
        const double pair[] = {c.ms, c.ms};
        EXPECT_EQ(history_layout(pair, 48000.0)->lines[0].samples, c.samples) << c.ms;
    }
    const double nan_pair[] = {std::nan(""), 1.0};
    EXPECT_EQ(history_layout(nan_pair, 48000.0)->lines[0].samples, 3u);

    const std::vector<HistoryBuffer> lines = allocate_history_lines(*layout);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].capacity(), 96291u);
    EXPECT_TRUE(lines[0].is_silent());
}

TEST(HistoryLayout, RefusesWhatCannotBeCounted) {
    const double huge[] = {1e300, 1.0};
    EXPECT_EQ(history_layout(huge, 48000.0).error(), StorageLayoutError::CapacityOverflow);
    // 2^61 samples exactly is refused, just below it is taken.
    const double edge[] = {static_cast<double>((std::uint64_t{1} << 61) - 3), 1.0};
    EXPECT_EQ(history_layout(edge, 1000.0).error(), StorageLayoutError::CapacityOverflow);
    const double below[] = {static_cast<double>((std::uint64_t{1} << 61) - 4096), 1.0};
    EXPECT_TRUE(history_layout(below, 1000.0));
    // Eight lines of nearly 2^61 samples each: the byte total overflows.
    std::vector<double> eight(8, static_cast<double>((std::uint64_t{1} << 61) - 4096));
    EXPECT_EQ(history_layout(eight, 1000.0).error(), StorageLayoutError::CapacityOverflow);
    const double three[] = {1.0, 1.0, 1.0};
    EXPECT_EQ(history_layout(three, 48000.0).error(), StorageLayoutError::InvalidShape);
}

}  // namespace
}  // namespace orrin::fx
