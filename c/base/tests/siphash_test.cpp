/*
 * Checks siphash13 and the streaming SipHasher13 against fixed values, against a second
 * implementation written out below, and against each other when the same bytes arrive in pieces.
 * Message lengths matter most here, because the algorithm takes in whole eight-byte words and
 * treats the leftover bytes apart.
 */
#include <gtest/gtest.h>

#include <bit>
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

// A plain one-shot transcription of the algorithm (c = 1, d = 3), written
// apart from the streamed hasher so that the two can only agree by being right.
std::uint64_t reference_siphash13(const std::vector<std::uint8_t>& m, std::uint64_t k0, std::uint64_t k1) {
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0;
    std::uint64_t v1 = 0x646f72616e646f6dULL ^ k1;
    std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0;
    std::uint64_t v3 = 0x7465646279746573ULL ^ k1;
    auto sipround = [&] {
        v0 += v1, v2 += v3;
        v1 = std::rotl(v1, 13), v3 = std::rotl(v3, 16);
        v1 ^= v0, v3 ^= v2;
        v0 = std::rotl(v0, 32);
        v2 += v1, v0 += v3;
        v1 = std::rotl(v1, 17), v3 = std::rotl(v3, 21);
        v1 ^= v2, v3 ^= v0;
        v2 = std::rotl(v2, 32);
    };
    // Rounds down to a multiple of eight: 15 bytes give 8, and the other seven go into the last
    // word.
    const std::size_t whole = m.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t word = 0;
        // Shifting the bytes in makes the word little-endian whatever the machine's own byte
        // order.
        for (std::size_t b = 0; b < 8; ++b) word |= std::uint64_t{m[i + b]} << (8 * b);
        v3 ^= word;
        sipround();
        v0 ^= word;
    }
    // The length modulo 256 takes the top byte and at most seven tail bytes lie below it, so they
    // never overlap. This word is mixed in even when the tail is empty, as for 64 bytes.
    std::uint64_t last = std::uint64_t{m.size() & 0xff} << 56;
    for (std::size_t b = 0; whole + b < m.size(); ++b) last |= std::uint64_t{m[whole + b]} << (8 * b);
    v3 ^= last;
    sipround();
    v0 ^= last;
    // Sets the end of the input apart from another word; three rounds follow instead of the one
    // per word.
    v2 ^= 0xff;
    sipround(), sipround(), sipround();
    return v0 ^ v1 ^ v2 ^ v3;
}

TEST(SipHash13, AgreesWithAPlainTranscriptionAtEveryTailLength) {
    std::vector<std::uint8_t> message;
    // The message grows by one byte after each comparison, so every tail length from 0 to 7 comes
    // up several times.
    for (std::size_t length = 0; length <= 64; ++length) {
        EXPECT_EQ(siphash13(message), reference_siphash13(message, 0, 0)) << length;
        EXPECT_EQ(siphash13(message, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL),
                  reference_siphash13(message, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL))
            << length;
        // The cast keeps the low eight bits: at length 7 the sum is 270 and the byte 14.
        message.push_back(static_cast<std::uint8_t>(length * 37 + 11));
    }
}

TEST(SipHash13, PiecesHashAsTheWholeAndTheKeyCounts) {
    std::vector<std::uint8_t> counting(64);
    std::iota(counting.begin(), counting.end(), std::uint8_t{0});
    SipHasher13 pieces;
    pieces.write(std::span(counting).first(3));
    // The first piece leaves a word partly filled; this one completes it and ends at byte 16, on a
    // word boundary.
    pieces.write(std::span(counting).subspan(3, 13));
    pieces.write(std::span(counting).subspan(16));
    EXPECT_EQ(pieces.finish(), siphash13(counting));

    SipHasher13 words;
    // In little-endian order this word is the bytes 0 to 7, the first eight of counting.
    words.write_u64(0x0706050403020100ULL);
    EXPECT_EQ(words.finish(), siphash13(std::span(counting).first(8)));
    EXPECT_NE(siphash13(counting, 1, 0), siphash13(counting));
}

}  // namespace
}  // namespace orrin
