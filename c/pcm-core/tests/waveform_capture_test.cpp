/*
 * Drives both ends of a waveform capture on one thread and checks how stereo frames become blocks
 * of 256. Ramps give each sample a value that tells its position, so a block's content can be
 * compared with its sequence, first frame and generation. The tests cover joining of writes,
 * dropping of unread blocks, restarts and rate changes, and refused or inert setups.
 */
#include <gtest/gtest.h>

#include <vector>

#include "orrin/pcm/waveform/writer/capture.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::pcm {
namespace {

// Left carries the running frame number, right its negation.
struct Ramp {
    std::vector<float> left, right;
    explicit Ramp(std::size_t n, float start = 0) {
        for (std::size_t i = 0; i < n; ++i) {
            left.push_back(start + static_cast<float>(i));
            right.push_back(-(start + static_cast<float>(i)));
        }
    }
};

TEST(WaveformCapture, CompletesBlocksOf256Frames) {
    auto made = WaveformCapture::create(48000);
    ASSERT_TRUE(made);
    // The bindings refer into `made`, so it has to outlive their use.
    auto& [writer, reader] = *made;

    // One frame short of a block. The ramp is built outside the guarded scope because its vectors
    // allocate while they grow.
    Ramp first(255);
    {
        orrin::testing::AllocationGuard guard;
        ASSERT_TRUE(writer.write(first.left, first.right, 48000));
    }
    EXPECT_FALSE(reader.read_latest().block.has_value());

    // Starting at 255 continues the first ramp, so `left[255]` below shows that one block was
    // joined from two writes.
    Ramp one(1, 255);
    ASSERT_TRUE(writer.write(one.left, one.right, 48000));
    auto read = reader.read_latest();
    ASSERT_TRUE(read.block);
    EXPECT_EQ(read.block->sequence, 1u);
    EXPECT_EQ(read.block->first_frame, 0u);
    EXPECT_EQ(read.block->generation, 1u);
    EXPECT_EQ(read.block->sample_rate, 48000u);
    EXPECT_EQ(read.block->stride, 1u);
    EXPECT_EQ(read.block->left[255], 255.0f);
    EXPECT_EQ(read.block->right[10], -10.0f);

    // 600 more frames: two blocks (first frames 256 and 512), 88 pending.
    Ramp more(600, 256);
    ASSERT_TRUE(writer.write(more.left, more.right, 48000));
    read = reader.read_latest();
    ASSERT_TRUE(read.block);
    // Sequences start at 1, so this write completed blocks 2 and 3. The reader returns the newest,
    // and passing over block 2 does not count as a drop.
    EXPECT_EQ(read.block->sequence, 3u);
    EXPECT_EQ(read.block->first_frame, 512u);
    EXPECT_EQ(read.block->left[0], 512.0f);
    EXPECT_EQ(read.dropped, 0u);

    // Nothing new completed: the kept block comes back again.
    read = reader.read_latest();
    ASSERT_TRUE(read.block);
    EXPECT_EQ(read.block->sequence, 3u);
    EXPECT_TRUE(read.active);
}

TEST(WaveformCapture, ThirdBlockWithoutReadIsDropped) {
    auto [writer, reader] = *WaveformCapture::create(48000);
    // 768 frames make three blocks. Two stay unread in the ring and the third is lost, so the
    // newest readable block starts at frame 256, not 512.
    Ramp r(768);
    ASSERT_TRUE(writer.write(r.left, r.right, 48000));
    auto read = reader.read_latest();
    EXPECT_EQ(read.dropped, 1u);
    ASSERT_TRUE(read.block);
    EXPECT_EQ(read.block->sequence, 2u);
    EXPECT_EQ(read.block->first_frame, 256u);
}

TEST(WaveformCapture, RateChangeStartsANewGeneration) {
    auto [writer, reader] = *WaveformCapture::create(48000);
    Ramp r(300);
    ASSERT_TRUE(writer.write(r.left, r.right, 48000));  // one block in the ring, 44 pending
    ASSERT_TRUE(writer.write(r.left, r.right, 44100));  // partial discarded, count restarts
    auto read = reader.read_latest();
    ASSERT_TRUE(read.block);
    EXPECT_EQ(read.block->generation, 2u);
    EXPECT_EQ(read.block->first_frame, 0u);
    EXPECT_EQ(read.block->sample_rate, 44100u);
    // Had the 44 pending frames been carried over, the block would start with 256, the first value
    // left over from the earlier write.
    EXPECT_EQ(read.block->left[0], 0.0f);

    // A kept block of an older generation is not returned either.
    Ramp small(10);
    ASSERT_TRUE(writer.write(small.left, small.right, 96000));
    EXPECT_FALSE(reader.read_latest().block.has_value());
}

TEST(WaveformCapture, RestartDropsThePartialBlockAndOlderBlocks) {
    auto [writer, reader] = *WaveformCapture::create(48000);
    Ramp r(300);
    ASSERT_TRUE(writer.write(r.left, r.right, 48000));  // one block, 44 pending
    // Reading here makes the block the reader's kept one, so the restart has to retire that as
    // well as the pending frames.
    ASSERT_TRUE(reader.read_latest().block);
    {
        orrin::testing::AllocationGuard guard;
        writer.restart();
    }
    EXPECT_FALSE(reader.read_latest().block.has_value());
    // The ramp starts at 1000 to tell new frames from old. Exactly 256 frames fill a block only if
    // the 44 pending ones don't lead it.
    Ramp next(256, 1000);
    ASSERT_TRUE(writer.write(next.left, next.right, 48000));
    auto read = reader.read_latest();
    ASSERT_TRUE(read.block);
    EXPECT_EQ(read.block->generation, 2u);
    EXPECT_EQ(read.block->first_frame, 0u);
    EXPECT_EQ(read.block->left[0], 1000.0f);
}

TEST(WaveformCapture, AnInvalidRateGivesAnInertCapture) {
    // Zero and the values just outside the accepted range of 8000 to 384000. Writes to an inert
    // capture still report success, though 512 valid frames yield no block.
    for (const std::uint32_t rate : {0u, 7999u, 384001u}) {
        auto [writer, reader] = WaveformCapture::with_rate(rate);
        Ramp r(512);
        EXPECT_TRUE(writer.write(r.left, r.right, 48000));
        writer.restart();
        const CaptureRead read = reader.read_latest();
        EXPECT_FALSE(read.block.has_value());
        EXPECT_FALSE(read.active);
    }
    // The same factory with a valid rate gives a working capture.
    auto [writer, reader] = WaveformCapture::with_rate(48000);
    Ramp r(256);
    ASSERT_TRUE(writer.write(r.left, r.right, 48000));
    EXPECT_TRUE(reader.read_latest().block.has_value());
}

TEST(WaveformCapture, InvalidInputChangesNothing) {
    EXPECT_EQ(WaveformCapture::create(7999).error(), WaveformCaptureError::InvalidSampleRate);
    EXPECT_EQ(WaveformCapture::create(384001).error(), WaveformCaptureError::InvalidSampleRate);
    // Both limits are themselves accepted.
    EXPECT_TRUE(WaveformCapture::create(8000));
    EXPECT_TRUE(WaveformCapture::create(384000));

    auto [writer, reader] = *WaveformCapture::create(48000);
    Ramp a(255), b(256);
    // 256 left frames against 255 right ones: unequal lengths are refused as a whole, not cut to
    // the shorter channel.
    EXPECT_EQ(writer.write(b.left, a.right, 48000).error(), WaveformCaptureError::UnequalChannels);
    EXPECT_EQ(writer.write(b.left, b.right, 7999).error(), WaveformCaptureError::InvalidSampleRate);
    EXPECT_EQ(writer.write(b.left, b.right, 384001).error(), WaveformCaptureError::InvalidSampleRate);
    EXPECT_FALSE(reader.read_latest().block.has_value());
    // The refused writes left no partial block behind: 256 frames make exactly one block.
    ASSERT_TRUE(writer.write(b.left, b.right, 48000));
    auto read = reader.read_latest();
    ASSERT_TRUE(read.block);
    // Still the first generation: a write refused for its rate does not count as a rate change.
    EXPECT_EQ(read.block->generation, 1u);
    EXPECT_EQ(read.block->left[0], 0.0f);
    EXPECT_EQ(message(WaveformCaptureError::UnequalChannels), "output scope requires equal stereo block lengths");
}

}  // namespace
}  // namespace orrin::pcm
