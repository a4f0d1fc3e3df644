/*
 * Exercises the byte layer under the document encoders: a writer that appends little-endian values
 * up to a fixed cap, a cursor that reads them back, and shared helpers for flags, counts, text,
 * tagged values, UTF-8 checks and SHA-256. The round-trip tests write through one DocumentWriter,
 * copy its bytes out and read them with a DocumentCursor in the same order, since nothing in the
 * bytes names a field. The refusal tests look at the returned code and also at what a refused call
 * leaves behind in the writer or the cursor.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "orrin/synth/modular/patch/parameters_bytes.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so the result does not depend on what later happens to the writer.
Bytes bytes_of(const DocumentWriter& writer) { return {writer.bytes().begin(), writer.bytes().end()}; }

TEST(DocumentBytes, AppendsLittleEndianValuesAndReadsThemBack) {
    DocumentWriter writer;
    ASSERT_EQ(writer.put_u8(0xAB), WriteStatus::Written);
    ASSERT_EQ(writer.put_u16(0x0102), WriteStatus::Written);
    ASSERT_EQ(writer.put_u32(0x03040506), WriteStatus::Written);
    ASSERT_EQ(writer.put_u64(0x0708090A0B0C0D0EULL), WriteStatus::Written);
    ASSERT_EQ(writer.put_bytes(std::string_view("hi")), WriteStatus::Written);
    // The low byte comes first, so 0x0102 is stored as 02 01. The text "hi" has no length in front
    // of it, which makes 1 + 2 + 4 + 8 + 2 = 17 bytes.
    EXPECT_EQ(bytes_of(writer), (Bytes{0xAB, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09,
                                       0x08, 0x07, 'h', 'i'}));

    const Bytes document = bytes_of(writer);
    DocumentCursor cursor(document);
    EXPECT_EQ(cursor.read_u8().value(), 0xAB);
    EXPECT_EQ(cursor.read_u16().value(), 0x0102);
    EXPECT_EQ(cursor.read_u32().value(), 0x03040506u);
    EXPECT_EQ(cursor.read_u64().value(), 0x0708090A0B0C0D0EULL);
    EXPECT_EQ(cursor.remaining(), 2u);
    // Raw bytes carry no length of their own, so the reader must know to ask for 2.
    EXPECT_EQ(cursor.read_bytes(2).value().size(), 2u);
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(DocumentBytes, ShortInputIsRefusedWithoutConsuming) {
    const Bytes three{1, 2, 3};
    DocumentCursor cursor(three);
    EXPECT_EQ(cursor.read_u32().error(), ReadCode::Invalid);
    EXPECT_EQ(cursor.read_u64().error(), ReadCode::Invalid);
    EXPECT_EQ(cursor.read_bytes(4).error(), ReadCode::Invalid);
    // Three refused reads took nothing, so the next one still starts at the first byte and reads
    // 01 02 as 0x0201.
    EXPECT_EQ(cursor.remaining(), 3u);
    EXPECT_EQ(cursor.read_u16().value(), 0x0201);
    EXPECT_EQ(cursor.read_u16().error(), ReadCode::Invalid);
    EXPECT_EQ(cursor.remaining(), 1u);
}

TEST(DocumentBytes, FloatsKeepTheirBitPatterns) {
    const float nan_with_payload = std::bit_cast<float>(0x7FA00001u);  // signalling NaN with payload
    const double negative_zero = -0.0;
    DocumentWriter writer;
    ASSERT_EQ(writer.put_f32(nan_with_payload), WriteStatus::Written);
    ASSERT_EQ(writer.put_f64(negative_zero), WriteStatus::Written);
    ASSERT_EQ(put_tagged_value(writer, MappingValue::binary32(nan_with_payload)), WriteStatus::Written);
    const Bytes document = bytes_of(writer);
    DocumentCursor cursor(document);
    // Bits are compared because values would mislead: a NaN is unequal to itself, and -0.0 equals
    // 0.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cursor.read_f32().value()), 0x7FA00001u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cursor.read_f64().value()), 0x8000000000000000ULL);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_tagged_value(cursor).value().binary32_value()), 0x7FA00001u);
}

// The cap is exact: a document of 268,435,456 bytes fits, one byte more does not,
// and a refused append leaves the length alone.
TEST(DocumentBytes, CapRefusesTheAppendThatWouldPassIt) {
    constexpr std::size_t cap = DocumentWriter::kCapacityLimit;
    static_assert(cap == 268'435'456);
    // A chunk is 1 MiB, so the cap is exactly 256 chunks.
    const std::vector<std::uint8_t> chunk(1 << 20, 0x5A);

    DocumentWriter writer;
    // The refused reservation leaves the writer usable, as the next line relies on.
    EXPECT_EQ(writer.reserve(cap + 1), WriteStatus::Limit);
    ASSERT_EQ(writer.reserve(cap), WriteStatus::Written);
    // 255 full chunks, then one chunk less 4 bytes, end four bytes below the cap.
    for (std::size_t i = 0; i < cap / chunk.size() - 1; ++i) {
        ASSERT_EQ(writer.put_bytes(chunk), WriteStatus::Written);
    }
    ASSERT_EQ(writer.put_bytes(std::span(chunk).first(chunk.size() - 4)), WriteStatus::Written);
    ASSERT_EQ(writer.size(), cap - 4);
    // Eight bytes do not fit in the four left, but the single byte after them does: a refusal does
    // not block later, smaller appends.
    EXPECT_EQ(writer.put_u64(1), WriteStatus::Limit);
    EXPECT_EQ(writer.put_u8(1), WriteStatus::Written);
    EXPECT_EQ(writer.put_u32(7), WriteStatus::Limit);
    EXPECT_EQ(writer.size(), cap - 3);
    // An encoder stops at its first refusal: "fine" needs 6 bytes, the length
    // byte goes in and the name is refused.
    EXPECT_EQ(write_parameter_id(writer, ParameterId(ParameterCode::Fine)), WriteStatus::Limit);
    // Only a single put is all or nothing. The encoder made two, and the length byte of the first
    // one stays, so the size went from cap - 3 to cap - 2.
    EXPECT_EQ(writer.size(), cap - 2);
    EXPECT_EQ(writer.put_u16(1), WriteStatus::Written);  // exactly at the cap
    EXPECT_EQ(writer.size(), cap);
    EXPECT_EQ(writer.put_u8(1), WriteStatus::Limit);
    // An empty append succeeds even on a full writer, because it adds nothing.
    EXPECT_EQ(writer.put_bytes(std::span<const std::uint8_t>()), WriteStatus::Written);
    EXPECT_EQ(writer.size(), cap);
    // The refused u64 left no bytes behind, so the u8 written after it is the first of the last
    // four.
    EXPECT_EQ(writer.bytes()[cap - 4], 1);
    EXPECT_EQ(writer.bytes()[cap - 3], 4);  // the length byte of "fine"
}

TEST(DocumentBytes, SharedEncodingsRefuseWhatTheWriterNeverProduces) {
    struct Case {
        const char* what;
        Bytes input;
        // The readers return different result types. A lambda without captures reduces each to
        // success or failure, so that all fit one function pointer type.
        bool (*read)(DocumentCursor&);
    };
    // Text starts with a four-byte length. In the UTF-8 case 0xC3 opens a two-byte sequence that
    // 0x28 cannot continue. In the count case 3 items of 4 bytes need 12 bytes, but only 8 follow.
    const Case cases[] = {
        {"flag 2", {2}, [](DocumentCursor& c) { return read_flag(c).has_value(); }},
        {"presence tag 2", {2, 0}, [](DocumentCursor& c) { return read_presence(c).has_value(); }},
        {"value tag 2", {2, 0, 0, 0, 0}, [](DocumentCursor& c) { return read_tagged_value(c).has_value(); }},
        {"binary64 value cut short",
         {1, 0, 0, 0, 0},
         [](DocumentCursor& c) { return read_tagged_value(c).has_value(); }},
        {"text with invalid UTF-8",
         {2, 0, 0, 0, 0xC3, 0x28},
         [](DocumentCursor& c) { return read_text(c, 16).has_value(); }},
        {"text cut short", {3, 0, 0, 0, 'a'}, [](DocumentCursor& c) { return read_text(c, 16).has_value(); }},
        {"count beyond the input",
         {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
         [](DocumentCursor& c) { return read_count(c, 100, 4, ReadCode::Invalid).has_value(); }},
    };
    for (const Case& c : cases) {
        DocumentCursor cursor(c.input);
        EXPECT_FALSE(c.read(cursor)) << c.what;
    }

    // The length 5 is over a limit of 4 and gives Limit, not Invalid. With a limit of 5 the same
    // bytes are read, so the limit is inclusive.
    const Bytes long_text{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    DocumentCursor over(long_text);
    EXPECT_EQ(read_text(over, 4).error(), ReadCode::Limit);
    DocumentCursor fits(long_text);
    EXPECT_EQ(read_text(fits, 5).value(), "hello");

    // Two items of 4 bytes need exactly the 8 that follow, so only the maximum of 1 can refuse
    // this input.
    const Bytes counted{2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    DocumentCursor bounded(counted);
    EXPECT_EQ(read_count(bounded, 1, 4, ReadCode::Limit).error(), ReadCode::Limit);
    DocumentCursor admitted(counted);
    EXPECT_EQ(read_count(admitted, 2, 4, ReadCode::Limit).value(), 2u);
}

TEST(DocumentBytes, TextAndTaggedValuesRoundTrip) {
    DocumentWriter writer;
    ASSERT_EQ(put_text(writer, "Grüße"), WriteStatus::Written);
    ASSERT_EQ(put_flag(writer, true), WriteStatus::Written);
    ASSERT_EQ(put_tagged_value(writer, MappingValue::binary64(0.1)), WriteStatus::Written);
    ASSERT_EQ(put_tagged_value(writer, MappingValue::binary32(0.1f)), WriteStatus::Written);
    const Bytes document = bytes_of(writer);
    // The text takes 4 bytes of length and 7 of UTF-8, as ü and ß need two each. The flag takes 1,
    // and the values take a tag plus 8 and a tag plus 4, 26 bytes in all.
    EXPECT_EQ(document.size(), 4 + 7 + 1 + 9 + 5u);
    DocumentCursor cursor(document);
    EXPECT_EQ(read_text(cursor, 64).value(), "Grüße");
    EXPECT_TRUE(read_flag(cursor).value());
    EXPECT_EQ(read_tagged_value(cursor).value(), MappingValue::binary64(0.1));
    EXPECT_EQ(read_tagged_value(cursor).value(), MappingValue::binary32(0.1f));
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(DocumentBytes, Utf8ValidationRejectsOverlongAndSurrogateForms) {
    // The refused forms sit right at the edges of the encoding: ED A0 80 would be U+D800, the
    // first surrogate, and F4 90 80 80 would be U+110000, one past the last code point.
    const std::vector<std::pair<Bytes, bool>> cases = {
        {{}, true},
        {{'a', 0xC3, 0xA9}, true},          // é
        {{0xF0, 0x9F, 0x8E, 0xB9}, true},   // U+1F3B9
        {{0xC0, 0xAF}, false},              // overlong '/'
        {{0xED, 0xA0, 0x80}, false},        // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},  // past U+10FFFF
        {{0xE2, 0x82}, false},              // cut short
        {{0x80}, false},                    // lone continuation
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes.size();
    }
}

TEST(DocumentBytes, Sha256MatchesKnownDigests) {
    const Digest empty = sha256({});
    EXPECT_EQ(empty[0], 0xE3);
    EXPECT_EQ(empty[1], 0xB0);
    EXPECT_EQ(empty[31], 0x55);

    DocumentWriter writer;
    ASSERT_EQ(writer.put_bytes(std::string_view("abc")), WriteStatus::Written);
    const Digest abc = sha256_buffer(writer);
    // Hashing the writer directly must agree with hashing its bytes.
    EXPECT_EQ(abc, sha256(writer.bytes()));
    EXPECT_EQ(abc[0], 0xBA);
    EXPECT_EQ(abc[1], 0x78);
    EXPECT_EQ(abc[31], 0xAD);
}

}  // namespace
}  // namespace orrin::synth
