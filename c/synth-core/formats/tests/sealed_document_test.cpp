/*
 * Pins the byte format and the refusal rules of SealedDocument: a tag, a version, two
 * length-prefixed sections and a SHA-256 digest over everything before it. The tests build input
 * through seal, alter copies of it and pass them to open, which fixes the expected tag and version
 * 1. The error reported depends on which check fails first, so reseal repairs the digest wherever
 * a later check is the one under test.
 */
#include "orrin/synth/project/document/sealed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {
namespace {

constexpr std::string_view kTag = "BNTEMPO\n";
constexpr std::uint64_t kTempoLimit = 0x10100000;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A failed encode is recorded by EXPECT_TRUE without ending the test, and the caller then goes on
// with an empty vector.
std::vector<std::uint8_t> seal(std::string_view first, std::string_view second, std::uint32_t version = 1) {
    auto out = SealedDocument::encode(kTag, version, bytes_of(first), bytes_of(second), kTempoLimit);
    EXPECT_TRUE(out.has_value());
    return out.value_or(std::vector<std::uint8_t>{});
}

// The returned sections point into the given bytes, so the caller must keep that buffer alive and
// unchanged in size while using them.
Result<SealedSections, SealedDocumentError> open(std::span<const std::uint8_t> bytes,
                                                 std::uint64_t limit = kTempoLimit) {
    return SealedDocument::decode(bytes, kTag, 1, limit);
}

// Recomputes the digest after an edit, so that only the edited field is wrong.
void reseal(std::vector<std::uint8_t>& bytes) {
    // Needs at least 32 bytes, since this unsigned subtraction would wrap below that. The digest
    // is overwritten in place and the size stays the same.
    const std::size_t sealed = bytes.size() - 32;
    const Digest digest = sha256(std::span(bytes).first(sealed));
    std::memcpy(bytes.data() + sealed, digest.data(), digest.size());
}

TEST(SealedDocument, TwoEmptySectionsAreSixtyBytes) {
    const auto bytes = seal("", "");
    // 8 for the tag, 4 for the version, 8 for each length and 32 for the digest make 60, the
    // smallest possible document.
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), 8), kTag);
    const auto sections = open(bytes);
    ASSERT_TRUE(sections.has_value());
    EXPECT_TRUE(sections->first.empty());
    EXPECT_TRUE(sections->second.empty());
}

TEST(SealedDocument, SectionsAreViewsIntoTheGivenBytes) {
    const auto bytes = seal("null", "BNAUTO\r\n...");
    ASSERT_EQ(bytes.size(), 60u + 4 + 11);
    // Layout: tag, version 1, L1 = 4, "null", L2 = 11, second section, digest.
    EXPECT_EQ(bytes[8], 1);
    // The first length sits at 8 + 4 = 12, its section at 20, the second length at 20 + 4 = 24 and
    // its section at 32. Lengths are little-endian, so a value below 256 shows in the first byte
    // alone.
    EXPECT_EQ(bytes[12], 4);
    EXPECT_EQ(bytes[24], 11);
    const auto sections = open(bytes);
    ASSERT_TRUE(sections.has_value());
    // Comparing addresses, not contents, is what proves that decode copies nothing.
    EXPECT_EQ(sections->first.data(), bytes.data() + 20);
    EXPECT_EQ(sections->second.data(), bytes.data() + 32);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(sections->first.data()), 4), "null");
    EXPECT_EQ(sections->second.size(), 11u);
    const Digest digest = sha256(std::span(bytes).first(bytes.size() - 32));
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), bytes.end() - 32));
}

TEST(SealedDocument, FirstSectionLimitHoldsBothWays) {
    const std::vector<std::uint8_t> at_limit(SealedDocument::kMaxFirstSection, 0x5A);
    auto bytes = SealedDocument::encode(kTag, 1, at_limit, {}, kTempoLimit);
    ASSERT_TRUE(bytes.has_value());
    const auto sections = open(*bytes);
    ASSERT_TRUE(sections.has_value());
    EXPECT_EQ(sections->first.size(), SealedDocument::kMaxFirstSection);

    const std::vector<std::uint8_t> over(SealedDocument::kMaxFirstSection + 1, 0x5A);
    EXPECT_EQ(SealedDocument::encode(kTag, 1, over, {}, kTempoLimit).error(), SealedDocumentError::TooLarge);

    // The same oversized section sealed by hand, with a correct digest.
    std::vector<std::uint8_t> forged = *bytes;
    // One more byte at offset 20 lengthens the first section and moves the second length and the
    // digest along. The total stays far below kTempoLimit, so TooLarge can only come from the
    // limit on the section itself.
    forged.insert(forged.begin() + 20, 0x5A);
    forged[12 + 0] = 0x01;
    forged[12 + 1] = 0x00;
    forged[12 + 2] = 0x10;  // L1 = 0x100001
    reseal(forged);
    EXPECT_EQ(open(forged).error(), SealedDocumentError::TooLarge);
}

TEST(SealedDocument, SizeLimitIsJudgedBeforeAnythingElse) {
    const auto bytes = seal("ab", "cde");
    EXPECT_TRUE(open(bytes, bytes.size()).has_value());
    EXPECT_EQ(open(bytes, bytes.size() - 1).error(), SealedDocumentError::TooLarge);
    // The document takes 60 + 2 + 3 = 65 bytes, so a limit of 64 refuses it and 65 accepts it: the
    // limit is inclusive, as in decode.
    EXPECT_EQ(SealedDocument::encode(kTag, 1, bytes_of("ab"), bytes_of("cde"), 64).error(),
              SealedDocumentError::TooLarge);
    EXPECT_TRUE(SealedDocument::encode(kTag, 1, bytes_of("ab"), bytes_of("cde"), 65).has_value());
    // Over the limit wins even over garbage.
    const std::vector<std::uint8_t> garbage(100, 0xFF);
    EXPECT_EQ(open(garbage, 99).error(), SealedDocumentError::TooLarge);
}

TEST(SealedDocument, EveryChangedByteIsInvalid) {
    const auto bytes = seal("null", "xyz");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto changed = bytes;
        changed[i] ^= 0x01;
        // Flipping byte 8 turns version 1 into 0, and flipping byte 15 lifts the first length
        // above its maximum, yet both must give Invalid. The digest is therefore judged before the
        // version and the section limit.
        EXPECT_EQ(open(changed).error(), SealedDocumentError::Invalid) << "byte " << i;
    }
}

TEST(SealedDocument, RefusalsInTheirOrder) {
    const auto v2 = seal("", "", 2);
    EXPECT_EQ(open(v2).error(), SealedDocumentError::UnsupportedVersion);

    // Another tag with a correct digest is invalid, never a version problem.
    auto foreign = SealedDocument::encode("BNOTHER\n", 2, {}, {}, kTempoLimit);
    ASSERT_TRUE(foreign.has_value());
    // Tag and version are both wrong here, so this result also fixes that the tag is judged first.
    EXPECT_EQ(open(*foreign).error(), SealedDocumentError::Invalid);

    const auto short_input = seal("", "");
    EXPECT_EQ(open(std::span(short_input).first(59)).error(), SealedDocumentError::Invalid);
    EXPECT_EQ(open({}).error(), SealedDocumentError::Invalid);

    // L2 one more or one less than present, digest recomputed.
    for (const int delta : {+1, -1}) {
        auto bytes = seal("ab", "cdef");
        // The second length follows the two bytes of "ab", at 20 + 2 = 22. Claiming 5 runs past
        // the data and claiming 3 leaves a byte over; the sections must fill the space before the
        // digest exactly.
        bytes[20 + 2] = static_cast<std::uint8_t>(4 + delta);
        reseal(bytes);
        EXPECT_EQ(open(bytes).error(), SealedDocumentError::Invalid) << delta;
    }

    // L1 past the end, digest recomputed.
    auto bytes = seal("ab", "");
    // The first length becomes 255, still under the section maximum, so the refusal is Invalid and
    // not TooLarge.
    bytes[12] = 0xFF;
    reseal(bytes);
    EXPECT_EQ(open(bytes).error(), SealedDocumentError::Invalid);
}

}  // namespace
}  // namespace orrin::synth
