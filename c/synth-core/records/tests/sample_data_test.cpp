/*
 * Checks who owns a storage reservation around SampleData::new_shared. On success the reservation
 * moves out of the caller's optional and lives as long as the data; on refusal it stays with the
 * caller. The sizes must match the channels exactly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "orrin/synth/sample/data.hpp"

namespace orrin::synth {
namespace {

TEST(SampleData, SharedChannelsKeepTheirExactReservation) {
    dsp::SynthesisBudget budget({1000, 10});
    // Two channels of 10 four-byte floats take 2 × 10 × 4 = 80 bytes in 2 allocations.
    std::optional<dsp::SynthesisReservation> share = *budget.reserve(80, 2);
    {
        auto data = SampleData::new_shared(std::vector<float>(10, 0.5f), std::vector<float>(10), 48000, share);
        ASSERT_TRUE(data);
        EXPECT_FALSE(share.has_value());
        EXPECT_EQ((*data)->frames(), 10u);
        EXPECT_EQ(budget.retained(), (dsp::StorageSize{80, 2}));
    }
    // The data went out of scope with the block above, which gave its 80 bytes back.
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    std::optional<dsp::SynthesisReservation> no_reservation;
    EXPECT_TRUE(SampleData::new_shared(std::vector<float>(3), std::vector<float>(3), 44100, no_reservation));
}

TEST(SampleData, RefusedShapesLeaveTheReservationWithTheCaller) {
    dsp::SynthesisBudget budget({1000, 10});
    struct Case {
        std::size_t left, right;
        std::uint64_t bytes;
        std::uint32_t rate;
    };
    // One broken rule per case: unequal channels, 79 bytes where 80 are needed, no frames, and a
    // sample rate of zero.
    for (const Case& c :
         {Case{10, 11, 80, 48000}, Case{10, 10, 79, 48000}, Case{0, 0, 0, 48000}, Case{10, 10, 80, 0}}) {
        std::optional<dsp::SynthesisReservation> share = *budget.reserve(c.bytes, c.bytes != 0 ? 2 : 0);
        const auto data =
            SampleData::new_shared(std::vector<float>(c.left), std::vector<float>(c.right), c.rate, share);
        ASSERT_FALSE(data) << c.left << " " << c.bytes;
        EXPECT_EQ(data.error(), dsp::StorageLayoutError::InvalidShape);
        ASSERT_TRUE(share.has_value());
        EXPECT_EQ(share->size().bytes, c.bytes);
    }
    // A frame costs 8 bytes over both channels, so 2^61 frames need 2^64 bytes, one more than 64
    // bits hold; one frame fewer still fits.
    EXPECT_EQ(SampleData::channel_storage(std::uint64_t{1} << 61).error(), dsp::StorageLayoutError::CapacityOverflow);
    EXPECT_EQ(SampleData::channel_storage((std::uint64_t{1} << 61) - 1)->bytes, ((std::uint64_t{1} << 61) - 1) * 8);
}

}  // namespace
}  // namespace orrin::synth
