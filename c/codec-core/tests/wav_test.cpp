/*
 * Checks float WAV export by both routes, write_wav_f32 for a whole buffer and WavF32StreamWriter
 * for blocks closed by finish(), along with the texts of CodecError. The file tests work in a
 * ScratchDir and mostly compare bytes with a hand-written header or with the other route's output;
 * listing the folder afterwards shows whether a temporary was left behind. Some tests change state
 * that belongs to the whole process (the file size limit, the SIGXFSZ handling, the umask) and put
 * it back, so they must not share a process with tests running at the same time.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "fixtures.hpp"
#include "orrin/base/files/temporary.hpp"
#include "orrin/codec/audio/decode.hpp"
#include "orrin/codec/audio/wav.hpp"
#include "orrin/testing/killed_writes.hpp"

namespace {

using codec_test::ScratchDir;
using orrin::codec::CodecError;
using orrin::codec::LinkAtPath;
using orrin::codec::write_wav_f32;
using orrin::pcm::PcmBuffer;
using orrin::pcm::PcmLayout;

const char* const kRefusal =
    "invalid input: Float WAV requires finite mono/stereo PCM at a valid rate within the RIFF size limit";

// The header that every float export carries, written out field by field.
std::vector<std::uint8_t> reference_header(std::uint16_t channels, std::uint32_t rate, std::uint32_t data_bytes) {
    codec_test::ByteWriter w;
    // The header takes 68 bytes: 12 for RIFF and WAVE, 48 for the fmt chunk and 8 to open the data
    // chunk. The RIFF size leaves out its own first 8 bytes, hence 60 plus the data.
    w.tag("RIFF").le32(60 + data_bytes).tag("WAVE");
    // The 40-byte fmt body is 16 bytes of basic fields, a 2-byte extension length and the 22 bytes
    // that length announces: 2 + 4 + 16. For stereo at 44100 the byte rate is 44100 * 2 * 4 =
    // 352800 and the frame size is 8.
    w.tag("fmt ").le32(40).le16(0xFFFE).le16(channels).le32(rate).le32(rate * channels * 4);
    w.le16(static_cast<std::uint16_t>(channels * 4)).le16(32).le16(22).le16(32).le32(channels == 1 ? 1 : 3);
    w.bytes({0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    w.tag("data").le32(data_bytes);
    return w.take();
}

std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    // directory_iterator also returns dot files, so a leftover temporary shows up here. Its order
    // is unspecified, which is why the names are sorted.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        out.push_back(entry.path().filename());
    }
    std::ranges::sort(out);
    return out;
}

// Lets the process write files only up to `bytes` while it lives; a write past
// that fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, so no write can kill the process in between.
    // Only the soft limit changes; the hard limit stays as it was, which lets the destructor raise
    // the soft one again without privileges. A constructor cannot hold ASSERT macros, so failures
    // are reported with EXPECT.
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// lstat reports on a link itself and does not follow it; the mask drops the file type and keeps
// the permission bits with set-uid, set-gid and sticky.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(WavWriteTest, PlanarStereoIsWrittenByteExact) {
    ScratchDir dir;
    // L0, L1, R0, R1; -0.0 must keep its sign bit.
    const PcmBuffer buffer = PcmBuffer::with_channels(2, 44100, {1.0f, -0.0f, -0.5f, 0.25f}, true);
    // The buffer is planar and the file interleaved, so this fails if the writer copies the
    // samples straight through.
    ASSERT_TRUE(write_wav_f32(dir / "out.wav", buffer));
    auto expected = reference_header(2, 44100, 16);
    const std::vector<std::uint8_t> frames = {
        0x00, 0x00, 0x80, 0x3F,  // L0 1.0
        0x00, 0x00, 0x00, 0xBF,  // R0 -0.5
        0x00, 0x00, 0x00, 0x80,  // L1 -0.0
        0x00, 0x00, 0x80, 0x3E,  // R1 0.25
    };
    expected.insert(expected.end(), frames.begin(), frames.end());
    // Bytes are compared because as floats -0.0 equals 0.0, and a lost sign bit would go unseen.
    EXPECT_EQ(codec_test::read_file(dir / "out.wav"), expected);
    EXPECT_EQ(entries(dir.path()), std::vector<std::filesystem::path>{"out.wav"});
}

TEST(WavWriteTest, EmptyMonoBufferGivesAnEmptyDataChunk) {
    ScratchDir dir;
    // No samples is valid input for a known channel count: the file is the 68-byte header with a
    // data size of zero.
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
    // Exact equality holds because the samples are stored as 32-bit floats with no scaling or
    // rounding.
    EXPECT_EQ(decoded->samples, samples);
    EXPECT_EQ(decoded->sample_rate, 96000u);
    // The file records two channels, not how the buffer described them, so the layout comes back
    // as Stereo.
    EXPECT_EQ(decoded->layout, PcmLayout::Stereo);
}

TEST(WavWriteTest, UnwritableBuffersAreRefusedWithoutAFile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        PcmBuffer buffer;
    };
    // Each row breaks one rule. The byte rate is rate * channels * 4, so 0x20000000 * 2 * 4 =
    // 0x100000000 is the smallest value that no longer fits in 32 bits.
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
    const auto written = [&] {
        // The second export needs 68 + 400,000 bytes. The limit lasts until the lambda returns, so
        // it covers the write and is gone before the checks below run.
        const FileSizeLimit limit(4096);
        return write_wav_f32(path, PcmBuffer::with_channels(1, 8000, std::vector<float>(100'000, 0.25f)));
    }();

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
    // The length isn't known at open, so the sizes in the header have to be right by the end of
    // finish(); equality with a whole-buffer export covers them too.
    ASSERT_TRUE(write_wav_f32(dir / "whole.wav", PcmBuffer::with_channels(2, 48000, samples)));
    EXPECT_EQ(codec_test::read_file(dir / "stream.wav"), codec_test::read_file(dir / "whole.wav"));
}

TEST(WavStreamTest, RefusalsLeaveTheTargetUntouched) {
    ScratchDir dir;
    // Stereo floats take 8 bytes a frame: 536,870,912 * 8 is exactly 2^32 and is refused, while
    // 536,870,911 * 8 = 4,294,967,288 still fits in 32 bits.
    for (const std::uint32_t rate : {0u, 536'870'912u}) {
        const auto refused = orrin::codec::WavF32StreamWriter::open(dir / "x.wav", rate);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "invalid input: Float WAV requires a valid rate");
    }
    // This writer is destroyed at the end of the statement without finish(), so x.wav must not be
    // in the listing that ends the test.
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
        // Half a frame, a NaN and an infinity. The same writer is given all three, and a refused
        // block must not count towards frames_written.
        const std::vector<std::vector<float>> bad = {{0.0f, 1.0f, 0.5f},
                                                     {0.0f, std::numeric_limits<float>::quiet_NaN()},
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

// One second of stereo at 48 kHz in blocks of 1024 frames; the file system
// refuses a block at every position in turn, at its start and in its middle.
// The caller goes on writing after the failure (the limit lifted again), as a
// careless caller would: finish() still fails, and an earlier file stays as it
// was, or no file appears where there was none.
TEST(WavStreamTest, AFailedBlockFailsFinishAndLeavesTheTarget) {
    constexpr std::size_t kFrames = 48000;
    constexpr std::size_t kBlockSamples = 2 * 1024;
    constexpr std::size_t kHeader = 68;
    std::vector<float> samples(2 * kFrames);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Left samples rise and right ones fall, and no two are alike, so a lost, repeated or
        // shifted block changes the file's bytes.
        samples[i] = static_cast<float>(i % 2 == 0 ? i : -static_cast<double>(i)) * 1e-6f;
    }
    // Rounded up: 96,000 samples in blocks of 2048 give 47 blocks, the last with 1792 samples.
    const std::size_t blocks = (samples.size() + kBlockSamples - 1) / kBlockSamples;
    const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

    // Writes the whole take and returns what finish() says. refused_at counts sample bytes from
    // the end of the header: with 12,294, block 12,294 / 8192 = 1 meets the limit, set at 68 +
    // 12,294 bytes. Checks in here use EXPECT because ASSERT needs a function that returns void.
    const auto stream = [&](const std::filesystem::path& path, std::optional<std::size_t> refused_at) {
        auto writer = orrin::codec::WavF32StreamWriter::open(path, 48000);
        EXPECT_TRUE(writer);
        bool refused = false;
        for (std::size_t b = 0; b < blocks; ++b) {
            const auto block = std::span(samples).subspan(b * kBlockSamples,
                                                          std::min(kBlockSamples, samples.size() - b * kBlockSamples));
            // Scoped to one pass of the loop, so the limit is lifted before the next block.
            std::optional<FileSizeLimit> limit;
            if (refused_at && b == *refused_at / (kBlockSamples * 4)) {
                limit.emplace(kHeader + *refused_at);
            }
            const auto written = writer->write(block);
            refused = refused || !written;
            // The failing block must report its own failure, and later ones must go on failing
            // although the file could grow again; otherwise they would follow a gap in the
            // samples.
            EXPECT_EQ(written.has_value(), !refused) << "block " << b;
        }
        return writer->finish();
    };

    for (const bool had_file : {true, false}) {
        ScratchDir dir;
        const auto path = dir / "take.wav";
        if (had_file) {
            codec_test::write_file(path, earlier);
        }
        for (std::size_t b = 0; b < blocks; ++b) {
            // Offset 0 refuses the block's very first byte. Offset 4102 lies about halfway through
            // its 8192 bytes and two bytes into a sample, so the file can end with a torn block
            // and a torn sample.
            for (const std::size_t within : {std::size_t{0}, kBlockSamples * 2 + 6}) {
                const std::size_t at = b * kBlockSamples * 4 + within;
                if (at >= samples.size() * 4) {
                    continue;
                }
                const auto finished = stream(path, at);
                ASSERT_FALSE(finished) << "refused at byte " << at;
                EXPECT_EQ(finished.error().kind(), CodecError::Kind::EncodeError);
                // This is the system's text for EFBIG, which shows that finish() passes on the
                // cause of the earlier failure.
                EXPECT_TRUE(finished.error().message().ends_with("File too large")) << finished.error().message();
                if (had_file) {
                    EXPECT_EQ(codec_test::read_file(path), earlier) << "refused at byte " << at;
                    EXPECT_EQ(entries(dir.path()), std::vector<std::filesystem::path>{"take.wav"});
                } else {
                    EXPECT_TRUE(entries(dir.path()).empty()) << "refused at byte " << at;
                }
            }
        }
        // Without a refusal the same writes replace the target.
        ASSERT_TRUE(stream(path, std::nullopt));
        ASSERT_TRUE(write_wav_f32(dir / "whole.wav", PcmBuffer::with_channels(2, 48000, samples)));
        EXPECT_EQ(codec_test::read_file(path), codec_test::read_file(dir / "whole.wav"));
    }
}

// A replaced file keeps its mode; a new one gets the file-creation mask's;
// the temporary is private while it is written.
TEST(WavWriteTest, ReplacingKeepsTheModeAndTheTemporaryIsPrivate) {
    ScratchDir dir;
    const PcmBuffer one = PcmBuffer::with_channels(1, 8000, {0.5f});
    // 0444 is the telling case: a user without privileges cannot open such a file for writing, yet
    // the export must succeed, which it can by replacing the file instead of rewriting it in
    // place.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}}) {
        const auto path = dir / "kept.wav";
        codec_test::write_file(path, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(write_wav_f32(path, one));
        EXPECT_EQ(mode_of(path), mode);
        std::filesystem::remove(path);
    }
    const mode_t saved_mask = ::umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        ::umask(mask);
        const auto path = dir / ("new" + std::to_string(mask) + ".wav");
        ASSERT_TRUE(write_wav_f32(path, one));
        // With mask 022 this is 0644, with 077 it is 0600.
        EXPECT_EQ(mode_of(path), 0666 & ~mask) << mask;
    }
    ::umask(saved_mask);

    auto writer = orrin::codec::WavF32StreamWriter::open(dir / "open.wav", 48000);
    ASSERT_TRUE(writer);
    // The temporary sits beside the target, under the target's name with a dot before and after
    // it. Counting the matches keeps the loop from passing when it finds none.
    std::size_t temporaries = 0;
    for (const auto& name : entries(dir.path())) {
        if (name.string().starts_with(".open.wav.")) {
            ++temporaries;
            EXPECT_EQ(mode_of(dir.path() / name), 0600u) << name;
        }
    }
    EXPECT_EQ(temporaries, 1u);
}

// A symbolic link at the target is written through: the file it names is
// replaced (or made), the link stays a link. A loop of links is refused.
TEST(WavWriteTest, SymbolicLinksAreWrittenThrough) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "store");
    const PcmBuffer one = PcmBuffer::with_channels(1, 8000, {0.5f});
    ASSERT_TRUE(write_wav_f32(dir / "expected.wav", one));
    const auto expected = codec_test::read_file(dir / "expected.wav");

    codec_test::write_file(dir / "store" / "real.wav", {'o', 'l', 'd'});
    ASSERT_EQ(::chmod((dir / "store" / "real.wav").c_str(), 0600), 0);
    // Relative targets are resolved from the link's own folder. chain.wav goes through link.wav to
    // store/real.wav, and dangling.wav names a file that does not exist yet.
    std::filesystem::create_symlink("store/real.wav", dir / "link.wav");
    std::filesystem::create_symlink("link.wav", dir / "chain.wav");
    std::filesystem::create_symlink("store/absent.wav", dir / "dangling.wav");
    for (const char* name : {"link.wav", "chain.wav"}) {
        ASSERT_TRUE(write_wav_f32(dir / name, one)) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(codec_test::read_file(dir / "store" / "real.wav"), expected) << name;
        EXPECT_EQ(mode_of(dir / "store" / "real.wav"), 0600u) << name;
    }
    auto streamed = orrin::codec::WavF32StreamWriter::open(dir / "dangling.wav", 8000);
    ASSERT_TRUE(streamed);
    // Finishing without a block still makes a file, at the place the link names.
    ASSERT_TRUE(streamed->finish());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.wav"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "store" / "absent.wav"));

    std::filesystem::create_symlink("loop-b.wav", dir / "loop-a.wav");
    std::filesystem::create_symlink("loop-a.wav", dir / "loop-b.wav");
    const auto looped = write_wav_f32(dir / "loop-a.wav", one);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().message(),
              "encode failed: cannot write '" + (dir / "loop-a.wav").string() + "': Too many levels of symbolic links");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "loop-a.wav"));
    EXPECT_EQ(entries(dir.path() / "store"), (std::vector<std::filesystem::path>{"absent.wav", "real.wav"}));
}

// Asked to replace links, both writers put the new file at the name itself:
// the link goes, the file it named (or would have made) is left alone, and a
// new file gets a new file's mode, not the named file's.
TEST(WavWriteTest, ReplacingLinksLeavesWhatTheyNameAlone) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "outside");
    const PcmBuffer one = PcmBuffer::with_channels(1, 8000, {0.5f});
    ASSERT_TRUE(write_wav_f32(dir / "expected.wav", one));
    const auto expected = codec_test::read_file(dir / "expected.wav");
    codec_test::write_file(dir / "outside" / "real.wav", {'o', 'l', 'd'});
    ASSERT_EQ(::chmod((dir / "outside" / "real.wav").c_str(), 0600), 0);
    std::filesystem::create_symlink("outside/real.wav", dir / "link.wav");
    std::filesystem::create_symlink("outside/absent.wav", dir / "dangling.wav");
    std::filesystem::create_symlink("loop.wav", dir / "loop.wav");
    // A fixed umask makes a new file's mode predictable: 0666 & ~022 = 0644, which differs from
    // the 0600 of the file that link.wav names.
    const mode_t saved_mask = ::umask(022);
    // loop.wav names itself and cannot be resolved, but replacing needs only the name, so it works
    // like the others.
    for (const char* name : {"link.wav", "dangling.wav", "loop.wav"}) {
        ASSERT_TRUE(write_wav_f32(dir / name, one, LinkAtPath::Replace)) << name;
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(codec_test::read_file(dir / name), expected) << name;
        EXPECT_EQ(mode_of(dir / name), 0644u) << name;
    }
    std::filesystem::create_symlink("outside/real.wav", dir / "streamed.wav");
    auto streamed = orrin::codec::WavF32StreamWriter::open(dir / "streamed.wav", 8000, LinkAtPath::Replace);
    ASSERT_TRUE(streamed);
    ASSERT_TRUE(streamed->finish());
    ::umask(saved_mask);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "streamed.wav"));
    EXPECT_EQ(codec_test::read_file(dir / "outside" / "real.wav"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(mode_of(dir / "outside" / "real.wav"), 0600u);
    // absent.wav must not appear: replacing dangling.wav does not create the file it named.
    EXPECT_EQ(entries(dir.path() / "outside"), std::vector<std::filesystem::path>{"real.wav"});
}

// A write killed midway leaves its temporary; the next write of the same
// target removes it, and only it: other targets' temporaries, names of another
// shape and the temporary of a write still running stay.
TEST(WavWriteTest, TheNextWriteRemovesTemporariesOfAKilledWrite) {
    ScratchDir dir;
    const auto path = dir / "take.wav";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGKILL cannot be caught, so no destructor runs in the child and the temporary stays on
    // disk. The child must also never return into the test runner, or the remaining tests would
    // run twice.
    if (child == 0) {
        auto writer = orrin::codec::WavF32StreamWriter::open(path, 48000);
        if (writer) {
            const std::vector<float> block(4096, 0.25f);
            (void)writer->write(block);
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto left = entries(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].string().starts_with(".take.wav.")) << left[0];

    const std::filesystem::path killed = left[0];

    // Near misses, one difference each: another target, an extra suffix, a shorter middle part and
    // no leading dot.
    std::vector<std::filesystem::path> kept = {".other.wav.AbC123.tmp", ".take.wav.AbC123.tmp.part",
                                               ".take.wav.AbC.tmp", "take.wav.AbC123.tmp"};
    for (const auto& name : kept) codec_test::write_file(dir.path() / name, {'x'});
    // Left out of kept, so the next write is expected to remove this form too.
    codec_test::write_file(dir / ".take.wav.0123abcd.tmp", {'x'});  // an earlier build's name
    auto running = orrin::codec::WavF32StreamWriter::open(path, 48000);
    ASSERT_TRUE(running);
    // The running write's name is not known in advance, so it is found as the entry with the
    // killed name's length and prefix. The size check below makes sure there is exactly one: 4 + 1
    // = 5.
    for (const auto& name : entries(dir.path())) {
        if (name.string().size() == killed.string().size() && name != killed &&
            name.string().starts_with(".take.wav.")) {
            kept.push_back(name);  // the running write's
        }
    }
    ASSERT_EQ(kept.size(), 5u);

    ASSERT_TRUE(write_wav_f32(path, PcmBuffer::with_channels(2, 48000, {0.5f, 0.5f})));
    kept.push_back("take.wav");
    std::ranges::sort(kept);
    EXPECT_EQ(entries(dir.path()), kept);
    ASSERT_TRUE(running->finish());
    // The running write got no blocks, so its 68-byte header replaces the 76-byte export made
    // meanwhile: the last to finish wins.
    EXPECT_EQ(codec_test::read_file(path).size(), 68u);
}

// Killed at random moments, exports of one file leave nothing a listing shows
// but the file itself, and the next export leaves no temporary of it.
TEST(WavWriteTest, KilledExportsLeaveOnlyTheTargetOnceTheNextOneRan) {
    ScratchDir dir;
    const auto path = dir / "take.wav";
    const PcmBuffer second = PcmBuffer::with_channels(2, 48000, std::vector<float>(96000, 0.25f));
    const auto temporaries = [&] {
        return orrin::testing::names_in(
            dir.path(), [](const std::string& name) { return orrin::files::temporary_target(name).has_value(); });
    };
    int left = 0;
    // The first callback is the write to be killed. The second looks at what a kill left, then
    // exports again and expects the temporaries to be gone.
    orrin::testing::kill_writes_at_random(
        50, 11, std::chrono::milliseconds(6), [&] { return write_wav_f32(path, second).has_value(); },
        [&](int kill) {
            const auto shown = orrin::testing::visible_names(dir.path());
            EXPECT_TRUE(shown.empty() || shown == std::vector<std::string>{"take.wav"}) << "kill " << kill;
            left += temporaries().empty() ? 0 : 1;
            ASSERT_TRUE(write_wav_f32(path, second)) << "kill " << kill;
            EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "kill " << kill;
        });
    // Without a leftover in at least one round, the checks above would have proved nothing about
    // removing temporaries.
    EXPECT_GT(left, 0) << "no kill met a write in progress";
}

TEST(CodecErrorTest, Messages) {
    using orrin::codec::u128;
    // All ones is 2^128 - 1, and the 1 << 64 below is one more than the largest 64-bit number, so
    // a message that cut its numbers to 64 bits would fail here.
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
