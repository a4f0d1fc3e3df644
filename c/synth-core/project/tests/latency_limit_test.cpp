/*
 * Checks the byte form of an optional LatencyLimit: one presence byte and, when it is 1, a
 * four-byte float and an eight-byte count, both lowest byte first. Written bytes go back through a
 * DocumentCursor, whose remaining count shows how much a read consumed.
 */
#include "orrin/synth/scene/document/latency_limit.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

namespace orrin::synth {
namespace {

std::vector<std::uint8_t> written(const std::optional<LatencyLimit>& limit) {
    DocumentWriter writer;
    EXPECT_EQ(write_latency_limit(writer, limit), WriteStatus::Written);
    return writer.take();
}

TEST(LatencyLimit, WireFormIsExact) {
    EXPECT_EQ(written(std::nullopt), (std::vector<std::uint8_t>{0}));
    // 256.0f has the bits 0x43800000, so its bytes are 00 00 80 43; the count likewise starts with
    // its low byte 8.
    EXPECT_EQ(written(LatencyLimit{256.0f, 0x0102030405060708ULL}),
              (std::vector<std::uint8_t>{1, 0x00, 0x00, 0x80, 0x43, 8, 7, 6, 5, 4, 3, 2, 1}));
}

// The codec carries what the settings validation would refuse: NaN payloads,
// negative values, a zero count.
TEST(LatencyLimit, RoundTripKeepsEveryBit) {
    const float values[] = {std::bit_cast<float>(0x7FA00001u),
                            std::bit_cast<float>(0xFFC12345u),
                            -0.0f,
                            -3.5f,
                            std::numeric_limits<float>::infinity(),
                            65536.0f};
    for (const float v : values) {
        for (const std::uint64_t count : {std::uint64_t{0}, std::uint64_t{64}, ~std::uint64_t{0}}) {
            const auto bytes = written(LatencyLimit{v, count});
            DocumentCursor cursor(bytes);
            const auto back = read_latency_limit(cursor);
            ASSERT_TRUE(back.has_value() && back->has_value());
            // Bits are compared because NaN differs from itself and -0.0 equals 0.0 under ==.
            EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)->maximum_latency), std::bit_cast<std::uint32_t>(v));
            EXPECT_EQ((*back)->count, count);
            EXPECT_EQ(cursor.remaining(), 0u);
        }
    }
    const std::vector<std::uint8_t> absent{0, 0xAA};
    DocumentCursor cursor(absent);
    EXPECT_EQ(read_latency_limit(cursor).value(), std::nullopt);
    // An absent limit takes one byte, so 0xAA is left for the next reader.
    EXPECT_EQ(cursor.remaining(), 1u);
}

TEST(LatencyLimit, RefusesBadPresenceAndShortInput) {
    // A presence byte of 2 is refused although twelve good bytes follow it.
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},
        {2, 0, 0, 0x80, 0x43, 1, 0, 0, 0, 0, 0, 0, 0},
        {1},
        {1, 0, 0, 0x80},
        {1, 0, 0, 0x80, 0x43, 1, 0, 0, 0, 0, 0, 0},  // 11 bytes after the presence byte
    };
    for (const auto& bytes : refused) {
        DocumentCursor cursor(bytes);
        const auto got = read_latency_limit(cursor);
        ASSERT_FALSE(got.has_value()) << bytes.size();
        EXPECT_EQ(got.error(), ReadCode::Invalid);
    }
    // The pair reader consumes the maximum before it finds the count short.
    const std::vector<std::uint8_t> short_count{0, 0, 0x80, 0x43, 1, 0, 0};
    DocumentCursor cursor(short_count);
    EXPECT_FALSE(read_latency_pair(cursor).has_value());
    // Seven bytes less the four of the maximum leave three; a failed read does not put the cursor
    // back.
    EXPECT_EQ(cursor.remaining(), 3u);
}

}  // namespace
}  // namespace orrin::synth
