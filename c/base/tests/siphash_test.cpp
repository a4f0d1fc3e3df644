#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "orrin/base/siphash.hpp"

namespace orrin {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Reference values of SipHash-1-3 with the zero key (as a well-known
// interpreter hashes bytes with its hash seed zeroed).
TEST(SipHash13, ZeroKeyReferenceValues) {
    std::vector<std::uint8_t> counting(64);
    std::iota(counting.begin(), counting.end(), std::uint8_t{0});
    const std::vector<std::uint8_t> fifteen(counting.begin(), counting.begin() + 15);
    EXPECT_EQ(siphash13(bytes_of("a")), 4644417185603328019ULL);
    EXPECT_EQ(siphash13(bytes_of("abcdefgh")), 4574395652268504554ULL);
    EXPECT_EQ(siphash13(bytes_of("orrin vale fingerprint")), 15511719919746692590ULL);
    EXPECT_EQ(siphash13(fifteen), 17514137373579004394ULL);
    EXPECT_EQ(siphash13(counting), 8493894268803903686ULL);
}

TEST(SipHash13, PiecesHashAsTheWholeAndTheKeyCounts) {
    std::vector<std::uint8_t> counting(64);
    std::iota(counting.begin(), counting.end(), std::uint8_t{0});
    SipHasher13 pieces;
    pieces.write(std::span(counting).first(3));
    pieces.write(std::span(counting).subspan(3, 13));
    pieces.write(std::span(counting).subspan(16));
    EXPECT_EQ(pieces.finish(), siphash13(counting));

    SipHasher13 words;
    words.write_u64(0x0706050403020100ULL);
    EXPECT_EQ(words.finish(), siphash13(std::span(counting).first(8)));
    EXPECT_NE(siphash13(counting, 1, 0), siphash13(counting));
}

}  // namespace
}  // namespace orrin
