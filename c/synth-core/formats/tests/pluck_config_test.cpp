/*
 * Checks the byte form of a pluck configuration: five floats of four little-endian bytes each,
 * kept bit for bit. An encoder appends to a writer and a decoder reads from a cursor, and both
 * stop at the first field that does not fit, leaving the earlier fields written or consumed.
 */
#include "orrin/synth/instruments/models/pluck_config_bytes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "document_fill_support.hpp"

namespace orrin::synth {
namespace {

// Compares floats by pattern, since a NaN is unequal even to itself and -0.0 equals 0.0.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(PluckConfig, EncodesFiveLittleEndianPatternsAndDecodesBitForBit) {
    const PluckConfig config{std::bit_cast<float>(0x7F800001u),  // signalling NaN payload
                             -0.0f, std::bit_cast<float>(0xFFC0ABCDu), std::numeric_limits<float>::infinity(), -7.25f};
    DocumentWriter writer;
    ASSERT_EQ(writer.put_u8(4), WriteStatus::Written);  // the instrument tag in front
    ASSERT_EQ(encode_pluck_config(writer, config), WriteStatus::Written);
    const auto bytes = writer.take();
    // One tag byte plus 5 * 4 bytes of floats.
    ASSERT_EQ(bytes.size(), 21u);
    // Skips the tag and looks at the first two floats: 0x7F800001 and then negative zero, whose
    // sign bit lands in the last byte.
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 9)),
              (std::vector<std::uint8_t>{0x01, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x00, 0x80}));

    // The tag is not part of the configuration, so the decoder has to start one byte in.
    DocumentCursor cursor{std::span(bytes).subspan(1)};
    const auto back = decode_pluck_config(cursor);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(bits(back->decay_s), 0x7F800001u);
    EXPECT_EQ(bits(back->damping), 0x80000000u);
    EXPECT_EQ(bits(back->brightness), 0xFFC0ABCDu);
    EXPECT_EQ(bits(back->pick_position), bits(config.pick_position));
    EXPECT_EQ(bits(back->gain), bits(-7.25f));
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(PluckConfig, ShortInputIsRefusedAfterTheFieldsRead) {
    DocumentWriter writer;
    ASSERT_EQ(encode_pluck_config(writer, PluckConfig{}), WriteStatus::Written);
    const auto bytes = writer.take();
    // 18 bytes hold four floats in 16 bytes and leave 2, too few for the fifth.
    DocumentCursor cursor{std::span(bytes).first(18)};
    EXPECT_EQ(decode_pluck_config(cursor).error(), ReadCode::Invalid);
    EXPECT_EQ(cursor.remaining(), 2u);  // four fields consumed
}

TEST(PluckConfig, EncodeStopsAtTheFirstRefusedAppend) {
    DocumentWriter writer;
    // Room for 10 bytes takes two floats. The third finds 2 bytes left and is refused whole, and
    // the first two are not rolled back.
    testing::fill_writer(writer, DocumentWriter::kCapacityLimit - 10);
    EXPECT_EQ(encode_pluck_config(writer, PluckConfig{}), WriteStatus::Limit);
    EXPECT_EQ(writer.size(), DocumentWriter::kCapacityLimit - 2);
}

}  // namespace
}  // namespace orrin::synth
