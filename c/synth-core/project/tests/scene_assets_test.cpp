#include "orrin/synth/scene/document/assets.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "document_fill_support.hpp"

namespace orrin::synth {
namespace {

SampleDataHandle sample(std::vector<float> left, std::vector<float> right, std::uint32_t rate) {
    auto made = SampleData::from_channels(std::move(left), std::move(right), rate);
    EXPECT_TRUE(made.has_value());
    return *made;
}

Digest digest_of_hex(const char* hex) {
    Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        unsigned v = 0;
        std::sscanf(hex + 2 * i, "%2x", &v);
        d[i] = static_cast<std::uint8_t>(v);
    }
    return d;
}

std::vector<std::uint8_t> encoded(const SceneAssetTable& table) {
    DocumentWriter writer;
    EXPECT_TRUE(table.encode(writer).has_value());
    return writer.take();
}

TEST(SceneAssets, EmptyTableWritesOnlyTheCount) {
    EXPECT_EQ(encoded(SceneAssetTable()), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// SHA-256 over "brenik-planar-pcm-v1", 0, rate 48000, 1 frame, 0.5 and -0.25,
// computed independently.
TEST(SceneAssets, OneFrameSectionIsFiftySixBytesWithItsDigest) {
    SceneAssetTable table;
    const auto data = sample({0.5f}, {-0.25f}, 48000);
    ASSERT_EQ(table.intern(data).value(), 0u);
    const Digest expected = digest_of_hex("d8e60cad219b1bb8c1f52b0fc4e8503d130f6b89c2b59326002c779854afc752");
    EXPECT_EQ(scene_asset_digest(*data), expected);

    const auto bytes = encoded(table);
    ASSERT_EQ(bytes.size(), 56u);
    DocumentCursor cursor(bytes);
    EXPECT_EQ(cursor.read_u32().value(), 1u);
    const auto stored = cursor.read_bytes(32).value();
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin()));
    EXPECT_EQ(cursor.read_u32().value(), 48000u);
    EXPECT_EQ(cursor.read_u64().value(), 1u);
    EXPECT_EQ(cursor.read_u32().value(), std::bit_cast<std::uint32_t>(0.5f));
    EXPECT_EQ(cursor.read_u32().value(), std::bit_cast<std::uint32_t>(-0.25f));
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(SceneAssets, DigestCoversRateLengthAndEverySample) {
    const Digest base = scene_asset_digest(*sample({1.0f, 2.0f}, {3.0f, 4.0f}, 44100));
    const Digest changed[] = {
        scene_asset_digest(*sample({1.0f, 2.0f}, {3.0f, 4.0f}, 44101)),
        scene_asset_digest(*sample({1.0f, 2.5f}, {3.0f, 4.0f}, 44100)),
        scene_asset_digest(*sample({1.0f, 2.0f}, {3.0f, -4.0f}, 44100)),
        scene_asset_digest(*sample({1.0f, 2.0f, 0.0f}, {3.0f, 4.0f, 0.0f}, 44100)),
        // Channels are digested one after the other, not interleaved.
        scene_asset_digest(*sample({1.0f, 3.0f}, {2.0f, 4.0f}, 44100)),
        scene_asset_digest(*sample({-0.0f, 2.0f}, {3.0f, 4.0f}, 44100)),
    };
    for (const Digest& d : changed) EXPECT_NE(d, base);
    EXPECT_NE(scene_asset_digest(*sample({0.0f, 2.0f}, {3.0f, 4.0f}, 44100)),
              scene_asset_digest(*sample({-0.0f, 2.0f}, {3.0f, 4.0f}, 44100)));

    // Longer than one hashing block.
    std::vector<float> ramp(5000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    auto a = sample(ramp, ramp, 8000);
    ramp[4999] = 0.0f;
    EXPECT_NE(scene_asset_digest(*a), scene_asset_digest(*sample(ramp, ramp, 8000)));
}

TEST(SceneAssets, SharedAndEqualRecordsBecomeOneAsset) {
    SceneAssetTable table;
    const auto a = sample({0.1f, 0.2f}, {0.3f, 0.4f}, 48000);
    const auto b = sample({0.5f}, {0.5f}, 48000);
    const auto a_copy = sample({0.1f, 0.2f}, {0.3f, 0.4f}, 48000);
    const auto a_stranger = sample({0.1f, 0.2f}, {0.3f, 0.4f}, 48000);

    EXPECT_EQ(table.intern(a).value(), 0u);
    EXPECT_EQ(table.intern(b).value(), 1u);
    EXPECT_EQ(table.intern(a).value(), 0u);
    EXPECT_EQ(table.intern(a_copy).value(), 0u);  // found by content
    ASSERT_EQ(table.assets().size(), 2u);
    EXPECT_TRUE(table.assets()[0].same_block(a));

    EXPECT_EQ(table.index_of(*a).value(), 0u);
    EXPECT_EQ(table.index_of(*a_copy).value(), 0u);
    EXPECT_EQ(table.index_of(*b).value(), 1u);
    // Equal content, never gathered: not found.
    EXPECT_EQ(table.index_of(*a_stranger).error(), SceneError::InvalidFile);
    EXPECT_EQ(SceneError(SceneError::InvalidFile).message(), "invalid or noncanonical scene file");

    const auto bytes = encoded(table);
    EXPECT_EQ(bytes.size(), 4u + (44 + 16) + (44 + 8));
    EXPECT_EQ(bytes, encoded(table));  // a pure function of the table
}

TEST(SceneAssets, TableHoldsAtMost65535Assets) {
    SceneAssetTable table;
    for (std::uint32_t i = 0; i < SceneAssetTable::kMaxAssets; ++i) {
        auto data = sample({static_cast<float>(i)}, {0.0f}, 8000);
        ASSERT_EQ(table.intern(data).value(), i);
    }
    const auto extra = sample({-1.0f}, {0.0f}, 8000);
    EXPECT_EQ(table.intern(extra).error(), SceneError::TooLarge);
    EXPECT_EQ(SceneError(SceneError::TooLarge).message(), "scene exceeds its bounded document/assets/notes limit");
    // Known content is still found.
    EXPECT_EQ(table.intern(sample({7.0f}, {0.0f}, 8000)).value(), 7u);
}

TEST(SceneAssets, CapInsideTheSamplesStopsTheSection) {
    SceneAssetTable table;
    ASSERT_TRUE(table.intern(sample({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 8000)).has_value());
    DocumentWriter writer;
    // Room for the count, the asset head and four of the six samples.
    constexpr std::size_t room = 4 + 44 + 4 * 4 + 2;
    testing::fill_writer(writer, DocumentWriter::kCapacityLimit - room);
    EXPECT_EQ(table.encode(writer).error(), SceneError::TooLarge);
    EXPECT_EQ(writer.size(), DocumentWriter::kCapacityLimit - 2);
    std::uint32_t last = 0;
    std::memcpy(&last, writer.bytes().data() + writer.size() - 4, 4);
    EXPECT_EQ(last, std::bit_cast<std::uint32_t>(4.0f));
}

}  // namespace
}  // namespace orrin::synth
