/*
 * Checks that saturate_to drops fractions towards zero, clamps values beyond the target type to
 * its nearest limit and turns a NaN into 0.
 */
#include "orrin/raster/saturate.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace orrin::raster {
namespace {

TEST(SaturateTo, TruncatesAndSaturates) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr auto i32max = std::numeric_limits<std::int32_t>::max(), i32min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(saturate_to<std::int32_t>(nan), 0);
    EXPECT_EQ(saturate_to<std::int32_t>(-2.9f), -2);
    // 2^31 is one above the largest int32, so it has to clamp instead of overflowing.
    EXPECT_EQ(saturate_to<std::int32_t>(2147483648.0f), i32max);
    EXPECT_EQ(saturate_to<std::int32_t>(2147483520.0f), 2147483520);  // the largest float below 2^31
    EXPECT_EQ(saturate_to<std::int32_t>(-2147483648.0f), i32min);
    EXPECT_EQ(saturate_to<std::int32_t>(-inf), i32min);
    EXPECT_EQ(saturate_to<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
    // -0.3 × 256 is -76.8; truncation gives -76 where rounding down would give -77.
    EXPECT_EQ(saturate_to<std::int64_t>(-0.3 * 256), -76);
    EXPECT_EQ(saturate_to<std::uint8_t>(255.9f), 255);
    EXPECT_EQ(saturate_to<std::uint8_t>(256.0f), 255);
    EXPECT_EQ(saturate_to<std::uint8_t>(-0.5f), 0);
    EXPECT_EQ(saturate_to<std::uint8_t>(-7.0f), 0);
    EXPECT_EQ(saturate_to<std::uint8_t>(inf), 255);
    // This double is 2^64, one past the largest uint64.
    EXPECT_EQ(saturate_to<std::uint64_t>(1.8446744073709552e19), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace orrin::raster
