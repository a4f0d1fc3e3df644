#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "fixtures.hpp"
#include "orrin/codec/audio/decode.hpp"
#include "orrin/codec/audio/wav.hpp"

namespace {

using codec_test::ScratchDir;
using orrin::codec::CodecError;
using orrin::codec::write_wav_f32;
using orrin::pcm::PcmBuffer;
using orrin::pcm::PcmLayout;

const char* const kRefusal =
    "invalid input: Float WAV requires finite mono/stereo PCM at a valid rate within the RIFF size limit";

// The header that every float export carries, written out field by field.
std::vector<std::uint8_t> reference_header(std::uint16_t channels, std::uint32_t rate, std::uint32_t data_bytes) {
    codec_test::ByteWriter w;
    w.tag("RIFF").le32(60 + data_bytes).tag("WAVE");
    w.tag("fmt ").le32(40).le16(0xFFFE).le16(channels).le32(rate).le32(rate * channels * 4);
    w.le16(static_cast<std::uint16_t>(channels * 4)).le16(32).le16(22).le16(32).le32(channels == 1 ? 1 : 3);
    w.bytes({0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    w.tag("data").le32(data_bytes);
    return w.take();
}

std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        out.push_back(entry.path().filename());
    }
    return out;
}

TEST(WavWriteTest, PlanarStereoIsWrittenByteExact) {
    ScratchDir dir;
    // L0, L1, R0, R1; -0.0 must keep its sign bit.
    const PcmBuffer buffer = PcmBuffer::with_channels(2, 44100, {1.0f, -0.0f, -0.5f, 0.25f}, true);
    ASSERT_TRUE(write_wav_f32(dir / "out.wav", buffer));
    auto expected = reference_header(2, 44100, 16);
    const std::vector<std::uint8_t> frames = {
        0x00, 0x00, 0x80, 0x3F,  // L0 1.0
        0x00, 0x00, 0x00, 0xBF,  // R0 -0.5
        0x00, 0x00, 0x00, 0x80,  // L1 -0.0
        0x00, 0x00, 0x80, 0x3E,  // R1 0.25
    };
    expected.insert(expected.end(), frames.begin(), frames.end());
    EXPECT_EQ(codec_test::read_file(dir / "out.wav"), expected);
    EXPECT_EQ(entries(dir.path()), std::vector<std::filesystem::path>{"out.wav"});
}

TEST(WavWriteTest, EmptyMonoBufferGivesAnEmptyDataChunk) {
    ScratchDir dir;
    ASSERT_TRUE(write_wav_f32(dir / "empty.wav", PcmBuffer::with_channels(1, 48000, {})));
    EXPECT_EQ(codec_test::read_file(dir / "empty.wav"), reference_header(1, 48000, 0));
}

TEST(WavWriteTest, ExportDecodesBackToTheSameSamples) {
    ScratchDir dir;
    std::vector<float> samples;
    for (int i = 0; i < 4000; ++i) {
        samples.push_back(std::sin(0.01f * static_cast<float>(i)) * 0.8f);
    }
    PcmBuffer three = PcmBuffer::with_channels(2, 96000, samples);
    three.layout = PcmLayout::Channels;  // a channel-count layout of 2 is accepted
    three.channel_count = 2;
    ASSERT_TRUE(write_wav_f32(dir / "round.wav", three));
    const auto decoded = orrin::codec::decode_audio_file(dir / "round.wav", orrin::codec::DecodeLimits::long_import());
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->samples, samples);
    EXPECT_EQ(decoded->sample_rate, 96000u);
    EXPECT_EQ(decoded->layout, PcmLayout::Stereo);
}

TEST(WavWriteTest, UnwritableBuffersAreRefusedWithoutAFile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        PcmBuffer buffer;
    };
    const Case cases[] = {
        {"odd stereo count", PcmBuffer::with_channels(2, 48000, {0, 0, 0})},
        {"three channels", PcmBuffer::with_channels(3, 48000, {0, 0, 0})},
        {"no channels", PcmBuffer::with_channels(0, 48000, {})},
        {"rate zero", PcmBuffer::with_channels(1, 0, {0})},
        {"byte rate past 32 bits", PcmBuffer::with_channels(2, 0x2000'0000, {0, 0})},
        {"nan", PcmBuffer::with_channels(1, 48000, {0, nan, 0})},
        {"infinity", PcmBuffer::with_channels(2, 48000, {0, -inf})},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const auto written = write_wav_f32(dir / "out.wav", c.buffer);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().message(), kRefusal) << c.name;
        EXPECT_TRUE(entries(dir.path()).empty()) << c.name;
    }
}

TEST(WavWriteTest, FailedExportKeepsTheEarlierFile) {
    ScratchDir dir;
    const auto path = dir / "keep.wav";
    ASSERT_TRUE(write_wav_f32(path, PcmBuffer::with_channels(1, 8000, {0.5f, -0.5f})));
    const auto before = codec_test::read_file(path);

    // Let the process write at most 4 KiB per file, so the second export fails midway.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = write_wav_f32(path, PcmBuffer::with_channels(1, 8000, std::vector<float>(100'000, 0.25f)));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), CodecError::Kind::EncodeError);
    EXPECT_EQ(codec_test::read_file(path), before);
    EXPECT_EQ(entries(dir.path()), std::vector<std::filesystem::path>{"keep.wav"});

    // A folder that does not exist fails before anything is written.
    const auto missing = write_wav_f32(dir / "no" / "such.wav", PcmBuffer::with_channels(1, 8000, {0.0f}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), CodecError::Kind::EncodeError);
    EXPECT_TRUE(missing.error().message().starts_with("encode failed: ")) << missing.error().message();
}

TEST(WavStreamTest, BlocksGiveTheSameFileAsOneBuffer) {
    ScratchDir dir;
    std::vector<float> samples;
    for (int i = 0; i < 2 * 2500; ++i) {
        samples.push_back(std::cos(0.003f * static_cast<float>(i)) * 0.5f);
    }
    auto writer = orrin::codec::WavF32StreamWriter::open(dir / "stream.wav", 48000);
    ASSERT_TRUE(writer);
    // Uneven blocks, an empty one among them.
    const std::size_t cuts[] = {0, 2048, 2048, 2050, 4000, samples.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        ASSERT_TRUE(writer->write(std::span(samples).subspan(cuts[i], cuts[i + 1] - cuts[i])));
    }
    // Nothing appears at the target before finish.
    EXPECT_FALSE(std::filesystem::exists(dir / "stream.wav"));
    EXPECT_EQ(writer->frames_written(), 2500u);
    ASSERT_TRUE(writer->finish());
    ASSERT_TRUE(write_wav_f32(dir / "whole.wav", PcmBuffer::with_channels(2, 48000, samples)));
    EXPECT_EQ(codec_test::read_file(dir / "stream.wav"), codec_test::read_file(dir / "whole.wav"));
}

TEST(WavStreamTest, RefusalsLeaveTheTargetUntouched) {
    ScratchDir dir;
    for (const std::uint32_t rate : {0u, 536'870'912u}) {
        const auto refused = orrin::codec::WavF32StreamWriter::open(dir / "x.wav", rate);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "invalid input: Float WAV requires a valid rate");
    }
    EXPECT_TRUE(orrin::codec::WavF32StreamWriter::open(dir / "x.wav", 536'870'911u));

    const std::vector<std::uint8_t> before = {'o', 'l', 'd'};
    {
        std::FILE* f = std::fopen((dir / "keep.wav").c_str(), "wb");
        std::fwrite(before.data(), 1, before.size(), f);
        std::fclose(f);
    }
    {
        auto writer = orrin::codec::WavF32StreamWriter::open(dir / "keep.wav", 44100);
        ASSERT_TRUE(writer);
        const std::vector<std::vector<float>> bad = {
            {0.0f, 1.0f, 0.5f}, {0.0f, std::numeric_limits<float>::quiet_NaN()},
            {std::numeric_limits<float>::infinity(), 0.0f}};
        for (const auto& block : bad) {
            const auto refused = writer->write(block);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().message(),
                      "invalid input: Float WAV block must be finite stereo within the RIFF size limit");
        }
        EXPECT_EQ(writer->frames_written(), 0u);
        // Dropped without finish: the temporary file goes, the old file stays.
    }
    EXPECT_EQ(codec_test::read_file(dir / "keep.wav"), before);
    EXPECT_EQ(entries(dir.path()), std::vector<std::filesystem::path>{"keep.wav"});
}

TEST(CodecErrorTest, Messages) {
    using orrin::codec::u128;
    const u128 huge = ~u128{0};
    struct Case {
        CodecError error;
        std::string message;
    };
    const Case cases[] = {
        {CodecError::io(std::make_error_code(std::errc::permission_denied)), "io error: Permission denied"},
        {CodecError::decode("No default track"), "decode failed: No default track"},
        {CodecError::encode("disk full"), "encode failed: disk full"},
        {CodecError::unsupported_channel_layout("7.1"), "unsupported channel layout: 7.1"},
        {CodecError::invalid_input("x"), "invalid input: x"},
        {CodecError::limit_exceeded("decoded frame count", huge, 0),
         "audio decoded frame count exceeds its limit (340282366920938463463374607431768211455 > 0)"},
        {CodecError::allocation_failed("decoded audio samples", u128{1} << 64),
         "audio allocation failed for decoded audio samples (18446744073709551616 bytes requested)"},
        {CodecError::backend_unavailable("none"), "backend unavailable: none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
    }
}

}  // namespace
