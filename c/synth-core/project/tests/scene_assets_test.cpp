/*
 * Tests the table of sample data that a scene document embeds, the binary section it is written
 * to, and the digesting of asset files on disk. Samples are interned into a table, which gives
 * equal content one index, and the table is encoded into bytes that the section reader must turn
 * back into an equal table. Many cases edit valid bytes by offset and check which error comes
 * back, since bounds, structure and digest failures are reported differently. Reads under a budget
 * must also return what they reserved once the table is gone or the read fails. The file tests use
 * a temporary directory of their own.
 */
#include "orrin/synth/scene/document/assets.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "document_fill_support.hpp"

namespace orrin::synth {
namespace {

SampleDataHandle sample(std::vector<float> left, std::vector<float> right, std::uint32_t rate) {
    auto made = SampleData::from_channels(std::move(left), std::move(right), rate);
    EXPECT_TRUE(made.has_value());
    return *made;
}

// Expects two hex digits per digest byte, 64 for the 32 bytes of SHA-256.
Digest digest_of_hex(const char* hex) {
    Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        unsigned v = 0;
        // The width in %2x stops the scan after two digits; without it the first call would
        // swallow the following ones as well.
        std::sscanf(hex + 2 * i, "%2x", &v);
        d[i] = static_cast<std::uint8_t>(v);
    }
    return d;
}

// Uses a fresh writer each time, so offsets in the result count from the start of the section.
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
    // 4 bytes of count, then 32 of digest, 4 of rate, 8 of frame count and two 4-byte samples: 56.
    ASSERT_EQ(bytes.size(), 56u);
    DocumentCursor cursor(bytes);
    EXPECT_EQ(cursor.read_u32().value(), 1u);
    const auto stored = cursor.read_bytes(32).value();
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin()));
    EXPECT_EQ(cursor.read_u32().value(), 48000u);
    EXPECT_EQ(cursor.read_u64().value(), 1u);
    // Samples are compared as bit patterns, the form in which they are stored.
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
    // 0.0f and -0.0f compare equal as floats, so this holds only if the digest is taken over the
    // bits of the samples.
    EXPECT_NE(scene_asset_digest(*sample({0.0f, 2.0f}, {3.0f, 4.0f}, 44100)),
              scene_asset_digest(*sample({-0.0f, 2.0f}, {3.0f, 4.0f}, 44100)));

    // Longer than one hashing block.
    std::vector<float> ramp(5000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    auto a = sample(ramp, ramp, 8000);
    // Just the very last sample differs, so a digest that stopped after its first block, or
    // dropped the tail, would not notice.
    ramp[4999] = 0.0f;
    EXPECT_NE(scene_asset_digest(*a), scene_asset_digest(*sample(ramp, ramp, 8000)));
}

TEST(SceneAssets, SharedAndEqualRecordsBecomeOneAsset) {
    SceneAssetTable table;
    const auto a = sample({0.1f, 0.2f}, {0.3f, 0.4f}, 48000);
    const auto b = sample({0.5f}, {0.5f}, 48000);
    // The two copies are separate blocks with the content of a; the first is interned below, the
    // second never is.
    const auto a_copy = sample({0.1f, 0.2f}, {0.3f, 0.4f}, 48000);
    const auto a_stranger = sample({0.1f, 0.2f}, {0.3f, 0.4f}, 48000);

    EXPECT_EQ(table.intern(a).value(), 0u);
    EXPECT_EQ(table.intern(b).value(), 1u);
    EXPECT_EQ(table.intern(a).value(), 0u);
    EXPECT_EQ(table.intern(a_copy).value(), 0u);  // found by content
    ASSERT_EQ(table.assets().size(), 2u);
    // The table keeps the block it saw first, not the copy that arrived later.
    EXPECT_TRUE(table.assets()[0].same_block(a));

    EXPECT_EQ(table.index_of(*a).value(), 0u);
    // Interning the copy added no asset, yet the table remembers the copy as belonging to index 0.
    EXPECT_EQ(table.index_of(*a_copy).value(), 0u);
    EXPECT_EQ(table.index_of(*b).value(), 1u);
    // Equal content, never gathered: not found.
    EXPECT_EQ(table.index_of(*a_stranger).error(), SceneError::InvalidFile);
    EXPECT_EQ(SceneError(SceneError::InvalidFile).message(), "invalid or noncanonical scene file");

    const auto bytes = encoded(table);
    // Each asset has a 44-byte head and 8 bytes per frame: 2 frames give 60, 1 frame gives 52, and
    // with the count the section is 116 bytes.
    EXPECT_EQ(bytes.size(), 4u + (44 + 16) + (44 + 8));
    EXPECT_EQ(bytes, encoded(table));  // a pure function of the table
}

TEST(SceneAssets, TableHoldsAtMost65535Assets) {
    SceneAssetTable table;
    // Every i in this range is exact as a float, so each sample is new content and receives the
    // next index.
    for (std::uint32_t i = 0; i < SceneAssetTable::kMaxAssets; ++i) {
        auto data = sample({static_cast<float>(i)}, {0.0f}, 8000);
        ASSERT_EQ(table.intern(data).value(), i);
    }
    // No earlier sample is negative, so this one would need an entry of its own.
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
    // Leaves 66 bytes free: 4 for the count, 44 for the head, 16 for four samples, and 2 that are
    // too few for a fifth.
    testing::fill_writer(writer, DocumentWriter::kCapacityLimit - room);
    EXPECT_EQ(table.encode(writer).error(), SceneError::TooLarge);
    // What fitted stays in the writer after the failure, and a sample is never written in part, so
    // the last 2 bytes remain free.
    EXPECT_EQ(writer.size(), DocumentWriter::kCapacityLimit - 2);
    std::uint32_t last = 0;
    std::memcpy(&last, writer.bytes().data() + writer.size() - 4, 4);
    // Left is written whole before right, so the fourth sample is the first of the right channel.
    EXPECT_EQ(last, std::bit_cast<std::uint32_t>(4.0f));
}

using Bytes = std::vector<std::uint8_t>;

// A successful read must consume the whole section; after a refusal the cursor's position is left
// unchecked. Without a budget nothing is accounted for.
Result<SceneAssetTable, SceneError> read_section(const Bytes& bytes, const dsp::SynthesisBudget* budget = nullptr) {
    DocumentCursor cursor(bytes);
    auto table = read_asset_section(cursor, budget);
    if (table) {
        EXPECT_EQ(cursor.remaining(), 0u);
    }
    return table;
}

// Copies the value in the host's byte order, which matches the section on a little-endian machine;
// the literal counts in the cases below are little-endian too.
void put_u32_at(Bytes& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
void put_u64_at(Bytes& bytes, std::size_t at, std::uint64_t value) { std::memcpy(bytes.data() + at, &value, 8); }

// Section offsets of the first asset: digest 4, rate 36, frames 40, samples 48.
TEST(SceneAssetSection, ReadsBackWhatWasWritten) {
    SceneAssetTable table;
    ASSERT_TRUE(table.intern(sample({0.5f, -0.0f}, {1.0f, 2.0f}, 44100)).has_value());
    ASSERT_TRUE(table.intern(sample({3.0f}, {4.0f}, 8000)).has_value());
    const Bytes bytes = encoded(table);
    const auto back = read_section(bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ(back->get(0).value()->left, (std::vector<float>{0.5f, -0.0f}));
    // The vector comparison above would accept 0.0f in place of -0.0f, so the sign is checked
    // separately.
    EXPECT_TRUE(std::signbit(back->get(0).value()->left[1]));
    EXPECT_EQ(back->get(1).value()->sample_rate, 8000u);
    // Two assets have indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(back->get(2).error(), SceneError::InvalidFile);
    EXPECT_EQ(encoded(*back), bytes);
}

TEST(SceneAssetSection, RefusesMalformedSections) {
    SceneAssetTable table;
    const auto a = sample({0.25f, 0.5f}, {0.75f, 1.0f}, 48000);
    ASSERT_TRUE(table.intern(a).has_value());
    // 64 bytes: the left samples are at 48 and 52, the right ones at 56 and 60.
    const Bytes good = encoded(table);
    // Edits a copy, so every case starts from the same valid section.
    const auto edit = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Appends the asset again without the count in front of it. Both records are intact and match
    // their digests, so the repetition alone is what gets refused.
    const auto twice = [&](Bytes& b) {
        put_u32_at(b, 0, 2);
        b.insert(b.end(), good.begin() + 4, good.end());
    };
    struct Case {
        const char* name;
        Bytes bytes;
        SceneError::Kind error;
    };
    // Frames take 8 bytes each, so 2^61 of them would need 2^64 bytes, more than 64 bits can hold.
    // That count is too large in itself, while 3 frames is a plausible count that the remaining 16
    // bytes cannot fill.
    const Case cases[] = {
        {"no count", {0, 0, 0}, SceneError::InvalidFile},
        {"count above the bound", {0x00, 0x00, 0x01, 0x00}, SceneError::TooLarge},
        {"count without its assets", {1, 0, 0, 0}, SceneError::InvalidFile},
        {"head cut short", Bytes(good.begin(), good.begin() + 47), SceneError::InvalidFile},
        {"samples cut short", Bytes(good.begin(), good.end() - 1), SceneError::InvalidFile},
        {"frames past 2^61 - 1", edit([](Bytes& b) { put_u64_at(b, 40, std::uint64_t{1} << 61); }),
         SceneError::TooLarge},
        {"frames above the bytes left", edit([](Bytes& b) { put_u64_at(b, 40, 3); }), SceneError::InvalidFile},
        {"no frames", edit([](Bytes& b) { put_u64_at(b, 40, 0); }), SceneError::InvalidFile},
        {"rate 0", edit([](Bytes& b) { put_u32_at(b, 36, 0); }), SceneError::InvalidFile},
        // Stored digest kept: the sample is refused before anything is digested.
        {"NaN sample", edit([&](Bytes& b) { std::memcpy(b.data() + 52, &nan, 4); }), SceneError::InvalidFile},
        {"one sample bit", edit([](Bytes& b) { b[60] ^= 1; }), SceneError::AssetMismatch},
        {"one rate bit", edit([](Bytes& b) { b[36] ^= 1; }), SceneError::AssetMismatch},
        {"one frame count bit", edit([](Bytes& b) {
             // Goes from 2 frames to 1 and drops the 8 bytes no longer covered, so the lengths
             // agree again and the digest is left to find the change.
             put_u64_at(b, 40, 1);
             b.resize(b.size() - 8);
         }),
         SceneError::AssetMismatch},
        {"one digest bit", edit([](Bytes& b) { b[4] ^= 0x80; }), SceneError::AssetMismatch},
        {"the same asset twice", edit(twice), SceneError::AssetMismatch},
    };
    for (const Case& c : cases) {
        const auto read = read_section(c.bytes);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().kind(), c.error) << c.name;
    }
    EXPECT_EQ(SceneError(SceneError::AssetMismatch).message(),
              "external scene asset content differs from its saved reference");
}

TEST(SceneAssetSection, BudgetedReadKeepsEachAssetsShare) {
    SceneAssetTable table;
    ASSERT_TRUE(table.intern(sample({1, 2, 3}, {4, 5, 6}, 48000)).has_value());
    ASSERT_TRUE(table.intern(sample({7}, {8}, 48000)).has_value());
    Bytes bytes = encoded(table);

    const dsp::SynthesisBudget budget({1 << 20, 100});
    {
        const auto back = read_section(bytes, &budget);
        ASSERT_TRUE(back.has_value());
        // 3 frames and 1 frame at 8 bytes each make 32; the second number grows by 2 for each
        // asset.
        EXPECT_EQ(budget.retained(), (dsp::StorageSize{8 * 3 + 8 * 1, 4}));
        const auto& storage = back->get(0).value()->storage;
        ASSERT_TRUE(storage.has_value());
        // The asset holds its own share, 24 of the 32 bytes, and not the total.
        EXPECT_EQ(storage->size(), (dsp::StorageSize{24, 2}));
    }
    // The table was destroyed at the end of the block above, and its shares went back to the
    // budget with it.
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});

    // The second asset fails its digest: the first one's share goes back too.
    bytes.back() ^= 1;
    EXPECT_EQ(read_section(bytes, &budget).error(), SceneError::AssetMismatch);
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});

    // A budget too small for the second asset.
    bytes.back() ^= 1;
    // The 24 bytes are exactly the first asset's share, so it fits and the 8 bytes of the second
    // are refused.
    const dsp::SynthesisBudget small({24, 100});
    const auto refused = read_section(bytes, &small);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), SceneError::Policy);
    ASSERT_NE(refused.error().policy_error(), nullptr);
    EXPECT_EQ(refused.error().policy_error()->kind(), OutputRenderError::Kind::Resource);
    // The first asset had already been charged, so the failed read must give its 24 bytes back.
    EXPECT_EQ(small.retained(), dsp::StorageSize{});
}

// Gives each test its own directory, named by process and test, and removes it with everything
// inside afterwards.
class AssetFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("scene-asset-file-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const char* name, const Bytes& content) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(AssetFile, DigestsRegularFilesInBlocks) {
    const auto empty = digest_asset_file(write("empty", {}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->first, sha256({}));
    EXPECT_EQ(empty->second, 0u);

    // Two stretches of 65,536 bytes and 17 more, so the reader has to loop and finish with a short
    // read.
    Bytes content(65'536 * 2 + 17);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const auto large = digest_asset_file(write("large", content));
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->first, sha256(content));
    // The size is counted along with the digest: 131,089 bytes here.
    EXPECT_EQ(large->second, content.size());
}

TEST_F(AssetFile, AnythingButARegularFileIsAnIoError) {
    const auto missing = digest_asset_file((dir_ / "missing").string());
    ASSERT_FALSE(missing.has_value());
    ASSERT_EQ(missing.error().kind(), SceneError::Io);
    EXPECT_EQ(*missing.error().io_error(), std::error_code(ENOENT, std::system_category()));

    // A directory exists, so unlike the missing path above it is refused for what it is.
    EXPECT_EQ(digest_asset_file(dir_.string()).error().kind(), SceneError::Io);
    // A FIFO without a writer would block an ordinary open for ever.
    const auto fifo = (dir_ / "fifo").string();
    // Asserted because a FIFO that was never created would also give an Io error below, and the
    // test would pass without trying one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(digest_asset_file(fifo).error().kind(), SceneError::Io);
}

}  // namespace
}  // namespace orrin::synth
