/*
 * Checks how PcmBuffer picks a layout from a channel count and how to_interleaved regroups planar
 * samples while keeping the buffer's other properties.
 */
#include <gtest/gtest.h>

#include "orrin/pcm/layout/conversion.hpp"

using orrin::pcm::PcmBuffer;
using orrin::pcm::PcmLayout;

TEST(PcmBufferTest, ChannelCountFollowsLayout) {
    EXPECT_EQ(PcmBuffer::with_channels(1, 8000, {}).layout, PcmLayout::Mono);
    EXPECT_EQ(PcmBuffer::with_channels(2, 8000, {}).layout, PcmLayout::Stereo);
    const PcmBuffer six = PcmBuffer::with_channels(6, 8000, {});
    EXPECT_EQ(six.layout, PcmLayout::Channels);
    EXPECT_EQ(six.channels(), 6u);
    // The stored count is ignored unless the layout asks for it.
    PcmBuffer mono = PcmBuffer::with_channels(1, 8000, {});
    mono.channel_count = 7;
    EXPECT_EQ(mono.channels(), 1u);
}

TEST(PcmBufferTest, InterleavesPlanarBuffers) {
    struct Case {
        std::uint64_t channels;
        std::vector<float> planar;
        std::vector<float> interleaved;
    };
    // Planar data holds one run per channel: {1, 2, 10, 20} with 2 channels is 4 / 2 = 2 frames,
    // so frame 0 takes 1 and 10. Five samples still make two frames; the output keeps the input's
    // length and its fifth sample stays 0.
    const Case cases[] = {
        {2, {1, 2, 10, 20}, {1, 10, 2, 20}},
        {3, {1, 2, 10, 20, 100, 200}, {1, 10, 100, 2, 20, 200}},
        {1, {1, 2, 3}, {1, 2, 3}},
        // A trailing partial frame is not carried over.
        {2, {1, 2, 10, 20, 99}, {1, 10, 2, 20, 0}},
        {2, {}, {}},
        // No channels: no frames, every sample zero.
        {0, {5, 6}, {0, 0}},
    };
    for (const Case& c : cases) {
        PcmBuffer in = PcmBuffer::with_channels(c.channels, 44100, c.planar, true);
        const PcmBuffer out = in.to_interleaved();
        EXPECT_EQ(out.samples, c.interleaved) << "channels " << c.channels;
        EXPECT_FALSE(out.planar);
        EXPECT_EQ(out.layout, in.layout);
        EXPECT_EQ(out.channel_count, in.channel_count);
        EXPECT_EQ(out.sample_rate, 44100u);
    }
}

TEST(PcmBufferTest, InterleavedBufferIsCopiedUnchanged) {
    // Three samples are not a whole number of stereo frames, yet nothing is cut or zeroed, because
    // a buffer that is already interleaved is not regrouped.
    const PcmBuffer in = PcmBuffer::with_channels(2, 48000, {1, 2, 3}, false);
    EXPECT_EQ(in.to_interleaved(), in);
}
