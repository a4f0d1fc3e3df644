/*
 * Exercises the accounting of memory for synthesis: sizes are computed with overflow checks, a
 * budget grants reservations against byte and allocation ceilings, and a shared handle consumes a
 * reservation for its block. The tests follow the retained total through granting, splitting,
 * transferring and releasing, and require that a refusal leaves it unchanged. Death tests cover
 * misuse that must stop the program, such as a forged release or a block built from a reservation
 * of the wrong size.
 */
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::dsp {
namespace {

// The retained total is what most budget tests compare, since it shows whether a reservation was
// returned and whether a refusal left traces.
StorageSize retained(const SynthesisBudget& b) { return b.retained(); }

TEST(StorageSize, BuffersRecordsAndCheckedSums) {
    constexpr std::uint64_t kMemoryMax = std::numeric_limits<std::uint64_t>::max();
    // An empty buffer needs no allocation, while a record of zero bytes still counts as one.
    EXPECT_EQ(StorageSize::of_buffer(0), (StorageSize{0, 0}));
    EXPECT_EQ(StorageSize::of_buffer(7), (StorageSize{7, 1}));
    EXPECT_EQ(StorageSize::of_record(0), (StorageSize{0, 1}));
    EXPECT_EQ(StorageSize::sum({}), (StorageSize{0, 0}));
    // The largest total that fits: max - 5 plus 5 is exactly max. The next line adds 6 instead and
    // passes the end by one.
    EXPECT_EQ(StorageSize::sum({{kMemoryMax - 5, 1}, {5, 2}}), (StorageSize{kMemoryMax, 3}));
    EXPECT_EQ(StorageSize::sum({{kMemoryMax - 5, 1}, {6, 0}}).error(), StorageLayoutError::CapacityOverflow);
    // The allocation total overflows on its own while the bytes fit.
    EXPECT_EQ(StorageSize::sum({{1, kMemoryMax}, {1, 1}}).error(), StorageLayoutError::CapacityOverflow);
}

TEST(StorageSize, ElementBuffersStopAtTheLargestAllocation) {
    EXPECT_EQ(StorageSize::of_elements(0, 8), (StorageSize{0, 0}));
    EXPECT_EQ(StorageSize::of_elements(3, 4), (StorageSize{12, 1}));
    // The ceiling for one buffer is below 2^63 bytes: (2^61 - 1) * 4 is 2^63 - 4 and passes, while
    // 2^61 * 4 is exactly 2^63 and is refused.
    EXPECT_EQ(StorageSize::of_elements((std::uint64_t{1} << 61) - 1, 4).value().bytes, (std::uint64_t{1} << 63) - 4);
    EXPECT_FALSE(StorageSize::of_elements(std::uint64_t{1} << 61, 4));
    EXPECT_FALSE(StorageSize::of_elements(std::uint64_t{1} << 60, 8));
    // 2^62 * 8 is 2^65, which becomes 0 in 64 bits, so checking the product after multiplying
    // would see an empty buffer.
    EXPECT_FALSE(StorageSize::of_elements(std::uint64_t{1} << 62, 8));  // the product wraps
}

TEST(SynthesisBudget, GrantsUpToCeilingsAndRefusesWithExactFields) {
    SynthesisBudget budget({100, 2});
    // 60 + 40 bytes and 1 + 1 allocations fill both ceilings exactly, so a request may reach a
    // limit but not pass it. Both results are kept in variables because a destroyed reservation
    // gives its share back.
    auto a = budget.reserve(60, 1);
    auto b = budget.reserve(40, 1);
    ASSERT_TRUE(a && b);
    auto refused = budget.reserve(1, 0);
    ASSERT_FALSE(refused);
    const auto limit = refused.error().limit_exceeded();
    ASSERT_TRUE(limit);
    // The error reports the request itself, the total held before it and the ceilings, not the sum
    // that would have resulted.
    EXPECT_EQ(limit->required, (StorageSize{1, 0}));
    EXPECT_EQ(limit->retained, (StorageSize{100, 2}));
    EXPECT_EQ(limit->limits, (ResourceLimits{100, 2}));
    EXPECT_EQ(refused.error().message(), "synthesis memory budget exceeded");
    EXPECT_EQ(refused.error().debug(),
              "LimitExceeded { required: StorageSize { bytes: 1, allocations: 0 }, retained: StorageSize { bytes: "
              "100, allocations: 2 }, limits: ResourceLimits { maximum_bytes: 100, maximum_allocations: 2 } }");
    // A request for nothing succeeds even when the budget is full.
    EXPECT_TRUE(budget.reserve(0, 0));

    // Releasing 60 bytes and one allocation leaves 40 and 1, which makes room for the same request
    // again.
    a->release();
    EXPECT_EQ(retained(budget), (StorageSize{40, 1}));
    EXPECT_TRUE(budget.reserve(60, 1));
}

TEST(SynthesisBudget, RefusalWithOneCeilingPassedChangesNothing) {
    SynthesisBudget budget({100, 2});
    // Uses both allocations but just 10 bytes, so the next two requests each pass a single
    // ceiling: 3 allocations against 2, then 101 bytes against 100. Neither may book the half that
    // would have fit.
    auto held = budget.reserve(10, 2);
    ASSERT_TRUE(held);
    EXPECT_FALSE(budget.reserve(5, 1));   // allocations only
    EXPECT_FALSE(budget.reserve(91, 0));  // bytes only
    EXPECT_EQ(retained(budget), (StorageSize{10, 2}));
}

TEST(SynthesisBudget, OverflowIsLayoutErrorNotLimit) {
    SynthesisBudget budget({100, 2});
    // The maximum request alone is still representable; the byte already held is what makes the
    // sum overflow. That is reported as a layout error, although the ceiling of 100 would be
    // passed as well.
    auto one = budget.reserve(1, 0);
    auto huge = budget.reserve(std::numeric_limits<std::uint64_t>::max(), 0);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().layout(), StorageLayoutError::CapacityOverflow);
    EXPECT_EQ(huge.error().message(), "synthesis storage exceeds an addressable allocation layout");
    EXPECT_EQ(retained(budget), (StorageSize{1, 0}));
}

TEST(SynthesisReservation, SplitAndTransfer) {
    SynthesisBudget budget({1000, 10});
    auto small = budget.reserve(95, 3);
    // One byte more than the reservation holds. The split fails and the source keeps its full
    // size.
    auto split_fail = small->split(96, 1);
    ASSERT_FALSE(split_fail);
    EXPECT_EQ(split_fail.error().message(), "synthesis storage does not match a valid construction shape");
    EXPECT_EQ(small->size(), (StorageSize{95, 3}));

    auto big = budget.reserve(200, 3);
    // A split divides one reservation in two: 200 - 96 leaves 104 bytes and 3 - 1 leaves 2
    // allocations. The budget still holds 95 + 200 = 295 bytes, as nothing was newly reserved.
    auto part = big->split(96, 1);
    ASSERT_TRUE(part);
    EXPECT_EQ(big->size(), (StorageSize{104, 2}));
    EXPECT_EQ(part->size(), (StorageSize{96, 1}));
    EXPECT_EQ(retained(budget), (StorageSize{295, 6}));

    // Moves 4 bytes and one allocation from the first argument to the second, giving {100, 1} and
    // {100, 2}.
    ASSERT_TRUE(SynthesisReservation::transfer(*big, *part, 4, 1));
    EXPECT_EQ(big->size(), (StorageSize{100, 1}));
    EXPECT_EQ(part->size(), (StorageSize{100, 2}));
    auto too_much = SynthesisReservation::transfer(*big, *part, 101, 0);
    EXPECT_EQ(too_much.error().layout(), StorageLayoutError::InvalidShape);

    // The twin has equal limits but is a separate account. Moving size between accounts would
    // leave one total too high and the other too low, so it is refused.
    SynthesisBudget twin({1000, 10});
    auto other = twin.reserve(1, 0);
    EXPECT_EQ(SynthesisReservation::transfer(*big, *other, 1, 0).error().layout(), StorageLayoutError::InvalidShape);
    EXPECT_EQ(retained(budget), (StorageSize{295, 6}));

    // Splitting an absent reservation succeeds and yields another absent one, so callers without a
    // budget need no branch of their own.
    std::optional<SynthesisReservation> absent;
    auto absent_part = split(absent, 5, 1);
    ASSERT_TRUE(absent_part);
    EXPECT_FALSE(absent_part->has_value());
}

TEST(SynthesisReservation, KeepsAccountAliveAfterEveryHandleIsGone) {
    std::optional<SynthesisReservation> kept;
    {
        SynthesisBudget budget({10, 1});
        // The budget goes out of scope right after this line, leaving the reservation as the last
        // user of the account.
        kept.emplace(*budget.reserve(10, 1));
    }
    EXPECT_EQ(kept->size(), (StorageSize{10, 1}));
    kept.reset();  // returns to an account that only the reservation kept alive
}

TEST(SynthesisReservationDeathTest, ReleasingMoreThanRetainedStops) {
    SynthesisBudget budget({100, 2});
    // The budget has granted nothing, so returning 5 bytes would take the retained total below
    // zero. The block runs in the death test's child process.
    EXPECT_DEATH(
        {
            auto forged = SynthesisReservation::forged_for_testing(budget, 5, 0);
            forged.release();
        },
        "each synthesis reservation is released exactly once");
}

// Counts destructions of the live object. Moving hands the counter pointer over and leaves null
// behind, so the temporary passed to the handle adds nothing when it dies.
struct Tracked {
    explicit Tracked(int* counter) : destroyed(counter) {}
    Tracked(Tracked&& o) noexcept : destroyed(std::exchange(o.destroyed, nullptr)) {}
    ~Tracked() {
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
};

TEST(SharedHandle, LastDropDestroysOnceAndReturnsBlockCost) {
    SynthesisBudget budget({4096, 4});
    int destroyed = 0;
    const StorageSize block = SharedHandle<Tracked>::block_size();
    // Covers the handle's block plus 100 bytes and one allocation that stay behind, so the final
    // check can tell the block's cost from the rest.
    auto whole = budget.reserve(block.bytes + 100, 2);
    auto block_share = whole->split(block.bytes, 1);
    {
        SharedHandle<Tracked> first(std::move(*block_share), Tracked(&destroyed));
        std::optional<SharedHandle<Tracked>> second, third;
        {
            // Sharing and dropping a share that is not the last happen on the audio thread.
            orrin::testing::AllocationGuard guard;
            // The guard is declared before fourth and fifth, and locals die in reverse order, so
            // their drops also happen under it.
            second.emplace(first.share());
            third.emplace(second->share());
            SharedHandle<Tracked> fourth = third->share();
            SharedHandle<Tracked> fifth = fourth;
        }
        // first, second and third remain; fourth and fifth have gone without returning any memory.
        EXPECT_EQ(first.use_count(), 3u);
        EXPECT_EQ(retained(budget), (StorageSize{block.bytes + 100, 2}));
    }
    // The payload died once with the last handle and its block cost returned, leaving the 100
    // bytes and one allocation that the first reservation still holds.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(retained(budget), (StorageSize{100, 1}));
}

TEST(SharedHandle, WithoutReservationTouchesNoBudget) {
    SharedHandle<std::string> h(std::nullopt, std::string("plan"));
    auto copy = h;
    EXPECT_EQ(*copy, "plan");
    // Copying a handle shares the block rather than the string inside it.
    EXPECT_TRUE(copy.same_block(h));
}

TEST(SharedHandleDeathTest, WrongReservationShapeStops) {
    SynthesisBudget budget({4096, 4});
    const StorageSize block = SharedHandle<int>::block_size();
    // The size must match exactly: one extra byte fails here and one extra allocation fails below,
    // since an unused part would distort the accounting.
    EXPECT_DEATH(SharedHandle<int>(*budget.reserve(block.bytes + 1, 1), 1),
                 "shared backing must consume its exact reserved layout");
    EXPECT_DEATH(SharedHandle<int>(*budget.reserve(block.bytes, 2), 1),
                 "shared backing must consume its exact reserved layout");
}

TEST(SharedHandleDeathTest, CountSaturatesWithStop) {
    SharedHandle<int> h(std::nullopt, 7);
    // Sets the count just below its limit, as reaching it by sharing is impractical. One share
    // lands on the maximum and the next must stop.
    h.set_count_for_testing(kSharedCountMax - 1);
    {
        auto at_max = h.share();
        EXPECT_EQ(h.use_count(), kSharedCountMax);
        EXPECT_DEATH(auto again = h.share(), "shared strong-reference count overflow: 9223372036854775807");
    }
    // Restores the true count of one, so that destroying h is the last drop and frees the block.
    h.set_count_for_testing(1);
}

}  // namespace
}  // namespace orrin::dsp
