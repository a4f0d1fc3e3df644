/*
 * Fills the producer side of a render-ahead channel and of a waveform capture, then reads both
 * back through OutputStats and OutputCapture. No audio thread takes part, so the figures stand
 * still between writing and reading.
 */
#include "orrin/service/playback/session/output_figures.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "orrin/pcm/render_ahead/consumer/reader.hpp"

namespace orrin::service {
namespace {

TEST(OutputFigures, RenderAheadCountersInOrderAndFailedStateCapped) {
    auto channel = pcm::render_ahead_channel(512, 2);
    ASSERT_TRUE(channel.has_value());
    pcm::RenderAheadShared& shared = *channel->first;
    // Six different values, so that two swapped counters would show in the comparison below.
    shared.produced = 1;
    shared.consumer_position = 2;
    shared.underrun_frames = 3;
    shared.underrun_blocks = 4;
    shared.late_frames = 5;
    shared.render_time_us = 6;
    shared.state = pcm::RenderAheadState::Prepared;
    EXPECT_EQ(OutputStats::read(shared), (OutputStats{{1, 2, 3, 4, 5, 6}, 1}));
    // The raw value 9 has to read back as kFailedState.
    shared.state = static_cast<pcm::RenderAheadState>(9);
    EXPECT_EQ(OutputStats::read(shared).state, OutputStats::kFailedState);
}

TEST(OutputFigures, CaptureComparesSampleBits) {
    auto capture = pcm::WaveformCapture::create(48000);
    ASSERT_TRUE(capture.has_value());
    auto& [writer, reader] = *capture;
    std::vector<float> left(pcm::kCaptureBlockFrames, 0.0f);
    ASSERT_TRUE(writer.write(left, left, 48000).has_value());
    const OutputCapture first = OutputCapture::from(reader.read_latest());
    ASSERT_TRUE(first.block.has_value());
    EXPECT_EQ(first, first);
    EXPECT_NE(first, OutputCapture{});
    OutputCapture negative_zero = first;
    // As floats, 0.0f and -0.0f compare equal, so the inequality below holds only if the sample
    // bits are compared.
    negative_zero.block->left[7] = -0.0f;
    EXPECT_NE(first, negative_zero);
}

}  // namespace
}  // namespace orrin::service
