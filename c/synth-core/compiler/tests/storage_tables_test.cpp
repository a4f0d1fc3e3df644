/*
 * Checks helpers that build tables at a size known in advance and helpers that derive table values
 * from other numbers. The first group fills vectors from slots, from a prefix or from one repeated
 * value, and stops the process with the caller's label when a slot is missing. The second group
 * splits sources into mixture entries, picks channels out of interleaved data, and converts
 * numbers with fixed rules for NaN, infinity and overflow. Most expected values are compared
 * exactly, so even a change in rounding shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/modular/storage/derived.hpp"
#include "orrin/synth/modular/storage/planned.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth::storage {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PlannedTables, NodeSeeds) {
    struct Row {
        std::uint32_t voice, identity, seed;
    };
    // The rows fit (voice + 1) x 0x9E3779B9 in wrapping 32-bit arithmetic, with the lowest bit
    // then set. Voice 1 gives 0x3C6EF372 and so 0x3C6EF373; voice 0xFFFFFFFF wraps to 0 and still
    // yields 1, so the seed is not zero.
    for (const Row& r : {Row{0, 0, 0x9E3779B9u}, Row{1, 0, 0x3C6EF373u}, Row{0, 1, (0x9E3779B9u ^ 0x85EBCA6Bu) | 1u},
                         Row{0xFFFFFFFFu, 0, 1u}}) {
        EXPECT_EQ(node_seed(r.voice, r.identity), r.seed) << r.voice << " " << r.identity;
    }
}

TEST(PlannedTables, BuildAtPlannedCapacityAndConsumeSlots) {
    std::vector<std::optional<std::string>> slots{std::string("a"), std::string("b")};
    const auto table = from_planned_slots<std::string>(2, slots, "planned document node");
    EXPECT_EQ(table, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(table.capacity(), 2u);
    // The values are taken out of the slots, which are empty afterwards, so the same slots cannot
    // fill a second table.
    EXPECT_FALSE(slots[0] || slots[1]);
    EXPECT_EQ(copy_prefix<int>(2, std::vector{4, 5, 6}), (std::vector{4, 5}));
    EXPECT_EQ(filled(3, 0.0), (std::vector{0.0, 0.0, 0.0}));

    std::vector<std::optional<std::string>> none;
    testing::AllocationGuard guard;
    EXPECT_TRUE(from_planned_slots<std::string>(0, none, "planned document node").empty());
    EXPECT_TRUE(filled(0, 1.0).empty());
}

// Two ways to fail: fewer slots than the count asks for, and a slot that exists but is empty. Both
// must print the label passed by the caller.
TEST(PlannedTablesDeathTest, ShortOrEmptySlotsStopWithTheTableMessage) {
    std::vector<std::optional<int>> short_slots{1};
    EXPECT_DEATH(from_planned_slots<int>(2, short_slots, "planned transport node"), "planned transport node");
    std::vector<std::optional<int>> empty_slot{1, std::nullopt};
    EXPECT_DEATH(from_planned_slots<int>(2, empty_slot, "planned document sample"), "planned document sample");
}

TEST(DerivedTables, MixtureEntriesAndChannels) {
    const std::vector<MixtureSource> sources{{2048, 0.5}, {1024, 0.25}};
    const auto entries = mixture_entries(sources, 1.0);
    // The two middle values are equal in each entry, since 1/1024 - 1/2048 = 1/2048. They are all
    // powers of two, so exact comparison is sound.
    EXPECT_EQ(entries[0], (MixtureEntry{2048, 0.5 / 2048, 0.5 / 2048, 0.5}));
    EXPECT_EQ(entries[1], (MixtureEntry{1024, 1.0 / 2048, 1.0 / 1024 - 1.0 / 2048, 0.25}));

    const std::vector<std::uint32_t> stereo{1, 2, 3, 4, 5, 6};
    // With two channels, frame f of channel c sits at index 2f + c: frame 2 of channel 1 is index
    // 5, the value 6.
    EXPECT_EQ(sample_channel(stereo, 2, 0, 3), (std::vector<std::uint32_t>{1, 3, 5}));
    EXPECT_EQ(sample_channel(stereo, 2, 1, 3), (std::vector<std::uint32_t>{2, 4, 6}));
    EXPECT_EQ(sample_channel(stereo, 1, 1, 6), stereo);  // mono feeds both channels
}

TEST(DerivedTables, Conversions) {
    // A number becomes an interval of zero width, and so does an infinity. NaN says nothing about
    // the value, so it widens to the whole line.
    const auto intervals = point_intervals(std::array<double, 3>{1.5, std::nan(""), -kInf});
    EXPECT_EQ(intervals[0].lower, 1.5);
    EXPECT_EQ(intervals[0].upper, 1.5);
    EXPECT_EQ(intervals[1].lower, -kInf);
    EXPECT_EQ(intervals[1].upper, kInf);
    EXPECT_EQ(intervals[2].lower, -kInf);
    EXPECT_EQ(intervals[2].upper, -kInf);

    std::array<double, 10> wide{};
    wide[0] = 1e300;
    wide[1] = -kInf;
    wide[2] = std::nan("");
    wide[3] = 0.1;
    // Only finite values saturate: 1e300 becomes the largest float, whereas an infinity or NaN
    // becomes 0.
    const auto narrow = saturated(wide);
    EXPECT_EQ(narrow[0], std::numeric_limits<float>::max());
    EXPECT_EQ(narrow[1], 0.0f);
    EXPECT_EQ(narrow[2], 0.0f);
    EXPECT_EQ(narrow[3], 0.1f);
    // The upper cap is 1e6 and a non-finite rate becomes 0, but an ordinary negative rate passes
    // unchanged.
    EXPECT_EQ(rate_controls({2e6f, -std::numeric_limits<float>::infinity(), -3.0f}),
              (std::array<float, 3>{1e6f, 0.0f, -3.0f}));
    std::array<std::array<std::int64_t, 8>, 8> integers{};
    integers[2][3] = 2520;
    // 2520 / 5040 = 0.5, at the same row and column.
    EXPECT_EQ(coefficients_over_5040(integers)[2][3], 0.5);
}

}  // namespace
}  // namespace orrin::synth::storage
