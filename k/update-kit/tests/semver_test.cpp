/*
 * Pins down which version strings are accepted, how two versions are ordered, and how bytes are
 * written as hex. Two comparisons are kept apart: compare_precedence ignores build metadata, while
 * compare_versions uses it to break ties.
 */
#include "orrin/update/semver.hpp"

#include <gtest/gtest.h>

#include "orrin/update/hex.hpp"

namespace orrin::update {
namespace {

TEST(SemVer, AcceptsTheStandardFormOnly) {
    for (const char* good : {"0.1.7", "1.0.0-alpha.1", "1.0.0+001", "1.0.0-0.3.7+build.5", "10.20.30"}) {
        EXPECT_TRUE(parse_semver(good)) << good;
    }
    // Leading zeros are refused in the core numbers and in numeric pre-release parts, though build
    // metadata may have them. The last entry is 2^64, one more than 64 bits can hold.
    for (const char* bad : {"", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b",
                            "v1.0.0", " 1.0.0", "1.0.0-a_b", "1..0", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
}

TEST(SemVer, OrdersByPrecedenceThenBuildMetadata) {
    // Each is below the next.
    const char* ascending[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",       "1.0.0+1",       "1.0.0+2",          "1.0.0+10",   "1.0.0+10.a",   "1.0.0+a",       "1.0.1",
        "1.1.0",       "2.0.0"};
    // Numeric parts compare as numbers, so beta.2 comes before beta.11.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto a = parse_semver(ascending[i]);
        const auto b = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(compare_versions(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(compare_versions(*b, *a) > 0);
    }
    // Build metadata never changes precedence, only the tie-break.
    EXPECT_TRUE(compare_precedence(*parse_semver("1.0.0+9"), *parse_semver("1.0.0")) == 0);
    EXPECT_TRUE(compare_versions(*parse_semver("1.0.0+9"), *parse_semver("1.0.0")) > 0);
    // Leading zeros don't count in the tie-break: 007 equals 7.
    EXPECT_TRUE(compare_versions(*parse_semver("1.0.0+007"), *parse_semver("1.0.0+7")) == 0);
}

TEST(Hex, EncodesLowerCase) {
    const unsigned char bytes[] = {0x00, 0x7f, 0xab, 0xff};
    EXPECT_EQ(hex_lower(bytes), "007fabff");
}

}  // namespace
}  // namespace orrin::update
