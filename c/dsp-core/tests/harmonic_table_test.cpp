/*
 * Checks HarmonicTable, whose row j describes w = 2 pi (j + 1): entry 0 encloses w, and a later
 * entry m encloses w^2 / (m (m + 1)). Values are compared with long double references. The other
 * tests follow the storage cost: build refuses a reservation that differs from its plan in bytes
 * or allocations, and the budget gets the cost back once the table, or the last shared handle to
 * it, is gone.
 */
#include "orrin/dsp/periodic/harmonic/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "orrin/dsp/memory/shared.hpp"

namespace orrin::dsp {
namespace {

constexpr long double kHarmonicTableTwoPi = 6.283185307179586476925286766559005768L;

bool encloses(RoundedInterval a, long double v) {
    // Both ends count as inside, and widening a double to long double is exact, so the comparison
    // adds no rounding of its own.
    return static_cast<long double>(a.lower) <= v && v <= static_cast<long double>(a.upper);
}

TEST(HarmonicTable, EveryEntryEnclosesItsRatio) {
    // 384 bytes is one row, 24 intervals of two doubles. With std::nullopt the table is built
    // without charging a budget.
    const auto table = HarmonicTable::build(64, 64 * 384, std::nullopt);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->count(), 64u);
    EXPECT_EQ(table->two_pi(), (RoundedInterval{6.283185307179585, 6.283185307179588}));
    EXPECT_TRUE(encloses(table->row(0)[0], kHarmonicTableTwoPi));
    EXPECT_TRUE(encloses(table->row(9)[0], 10 * kHarmonicTableTwoPi));
    EXPECT_TRUE(encloses(table->row(0)[1], 19.739208802178717629L));
    for (std::size_t j = 0; j < table->count(); ++j) {
        const long double w = static_cast<long double>(j + 1) * kHarmonicTableTwoPi;
        const HarmonicTable::Row& row = table->rows()[j];
        EXPECT_TRUE(encloses(row[0], w)) << j;
        for (std::size_t m = 0; m < HarmonicTable::kRowLength; ++m) {
            ASSERT_TRUE(row[m].is_finite_and_ordered()) << j << ' ' << m;
            // A few outward steps at most: the enclosures stay narrow.
            EXPECT_LT(row[m].upper - row[m].lower, 1e-14 * row[m].upper) << j << ' ' << m;
            // At m = 0 the formula would divide by zero. For larger m it is the ratio of w^(m+1) /
            // (m+1)! to w^(m-1) / (m-1)!.
            if (m > 0) {
                EXPECT_TRUE(encloses(row[m], w * w / static_cast<long double>(m * (m + 1)))) << j << ' ' << m;
            }
        }
    }
    // For m = 23 the divisor is 23 * 24 = 552.
    EXPECT_TRUE(encloses(table->row(0)[23], kHarmonicTableTwoPi * kHarmonicTableTwoPi / 552));
}

TEST(HarmonicTable, ReservationMustMatchThePlan) {
    SynthesisBudget budget({1 << 20, 16});
    {
        // Zero rows need zero bytes and zero allocations; the same table with one allocation
        // reserved is refused below.
        auto empty = HarmonicTable::build(0, 0, *budget.reserve(0, 0));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->count(), 0u);
        EXPECT_TRUE(empty->rows().empty());
    }
    struct Case {
        const char* name;
        std::uint64_t count, bytes, reserved_bytes, reserved_allocations;
        bool builds;
    };
    for (const Case& c :
         {Case{"matching", 3, 3 * 384, 3 * 384, 1, true}, Case{"two allocations", 3, 3 * 384, 3 * 384, 2, false},
          Case{"fewer bytes", 3, 3 * 384, 3 * 384 - 1, 1, false}, Case{"empty with one allocation", 0, 0, 0, 1, false},
          // The plan itself must be count rows, or the budget is charged wrongly.
          Case{"plan of other size", 3, 2 * 384, 2 * 384, 1, false}}) {
        // The table lives for one iteration, so its cost is back in the budget before the next
        // case reserves.
        auto table = HarmonicTable::build(c.count, c.bytes, *budget.reserve(c.reserved_bytes, c.reserved_allocations));
        EXPECT_EQ(table.has_value(), c.builds) << c.name;
        if (table) {
            EXPECT_EQ(table->reserved(), (StorageSize{c.bytes, 1})) << c.name;
        } else {
            EXPECT_EQ(budget.retained(), (StorageSize{})) << c.name << ": a refused reservation is returned";
        }
    }
    EXPECT_EQ(budget.retained(), (StorageSize{}));
    // The size rule holds without a reservation too: 3 rows take 1152 bytes, and the plan says
    // 768.
    EXPECT_FALSE(HarmonicTable::build(3, 2 * 384, std::nullopt));
}

TEST(HarmonicTable, SharedTableReturnsItsCostWithTheLastHolder) {
    SynthesisBudget budget({1 << 20, 16});
    auto table = HarmonicTable::build(4, 4 * 384, *budget.reserve(4 * 384, 1));
    ASSERT_TRUE(table);
    {
        const SharedHandle<HarmonicTable> first(std::nullopt, std::move(*table));
        {
            const SharedHandle<HarmonicTable> second = first.share();
            // Sharing adds no cost: two handles still account for one table.
            EXPECT_EQ(budget.retained(), (StorageSize{4 * 384, 1}));
        }
        // The second handle is gone but the first still holds the table, so nothing has been
        // returned yet.
        EXPECT_EQ(budget.retained(), (StorageSize{4 * 384, 1}));
        EXPECT_TRUE(encloses(first->row(3)[0], 4 * kHarmonicTableTwoPi));
    }
    EXPECT_EQ(budget.retained(), (StorageSize{}));
}

TEST(HarmonicTableDeathTest, UnaddressableCountStops) {
    // This count times 384 does not fit in 64 bits, and that must stop the process, not return
    // empty as a plan of the wrong size does.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() / 100;
    EXPECT_DEATH((void)HarmonicTable::build(huge, 0, std::nullopt), "harmonic table capacity overflow");
    const auto table = HarmonicTable::build(2, 2 * 384, std::nullopt);
    EXPECT_DEATH((void)table->row(2), "row out of range");
}

}  // namespace
}  // namespace orrin::dsp
