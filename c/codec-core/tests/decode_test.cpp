/*
 * Exercises the two decode entry points, one taking bytes and one taking a path, with WAV and AIFF
 * data built in memory and with streams that ffmpeg encodes at run time. Good input is compared
 * with the source samples scaled to floats: exactly where the format loses nothing, and by an
 * aligned relative error where it does. Input that must be refused is checked by error message or
 * kind, so rewording a decoder error breaks tests here. Tests that need an encoder ffmpeg lacks
 * are skipped rather than failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "orrin/codec/audio/decode.hpp"
#include "orrin/testing/build_path.hpp"

namespace {

using codec_test::ScratchDir;
using orrin::codec::CodecError;
using orrin::codec::decode_audio_bytes;
using orrin::codec::decode_audio_file;
using orrin::codec::DecodeLimits;
using orrin::pcm::PcmLayout;

// Writes the low byte first, as WAV expects: -2 is 0xFFFE and becomes FE FF. The cast to unsigned
// before the shift keeps the sign bit from being smeared into the high byte.
std::vector<std::uint8_t> le_samples16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (const std::int16_t s : samples) {
        out.push_back(static_cast<std::uint8_t>(s));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return out;
}

// Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0. The divisor is a power of
// two, so every 16-bit value has an exact float result and tests can compare with plain equality.
std::vector<float> as_float(const std::vector<std::int16_t>& samples) {
    std::vector<float> out;
    for (const std::int16_t s : samples) {
        out.push_back(static_cast<float>(s) / 32768.0f);
    }
    return out;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
std::optional<long> status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // Including the colon stops a field name from matching a longer one that starts the same
        // way. std::stol skips the padding before the number and stops at the unit after it.
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return std::nullopt;
}

// The limit tests below show what the values from the second on bound: channels, seconds, frames,
// samples, then the lowest and highest sample rate. These are roomy enough that tests using them
// meet no limit.
DecodeLimits wide_limits() { return {1u << 26, 8, 600, 1u << 24, 1u << 25, 1000, 400'000}; }

// Checks the scaling of each sample format at its edges. Unsigned 8-bit data is centred on 0x80,
// so 0xFF gives 127/128. In the 24-bit row, the bytes 00 00 C0 are little-endian 0xC00000, or
// -4194304, which divided by 8388608 is -0.5.
TEST(DecodeTest, HandBuiltWavSampleFormats) {
    struct Case {
        const char* name;
        std::uint16_t tag, channels, bits;
        std::vector<std::uint8_t> data;
        std::vector<float> expected;
    };
    const float f = 0.375f;
    // Copying the object representation gives the host's byte order, which matches WAV on a
    // little-endian machine.
    std::vector<std::uint8_t> f32(4);
    std::memcpy(f32.data(), &f, 4);
    const double d = -0.25;
    std::vector<std::uint8_t> f64(8);
    std::memcpy(f64.data(), &d, 8);
    // clang-format off
    const Case cases[] = {
        {"u8 mono", 1, 1, 8, {0x80, 0x00, 0xFF}, {0.0f, -1.0f, 127.0f / 128.0f}},
        {"s16 stereo", 1, 2, 16, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0x00}, {-1.0f, 32767.0f / 32768.0f, 0.5f, 0.0f}},
        {"s24 mono", 1, 1, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xC0}, {-1.0f, 8388607.0f / 8388608.0f, -0.5f}},
        {"s32 mono", 1, 1, 32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
        {"f32 mono", 3, 1, 32, f32, {0.375f}},
        {"f64 mono", 3, 1, 64, f64, {-0.25f}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto bytes = codec_test::wav_bytes(c.tag, c.channels, 22050, c.bits, c.data);
        const auto decoded = decode_audio_bytes(bytes, wide_limits(), "wav");
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message();
        EXPECT_EQ(decoded->samples, c.expected) << c.name;
        EXPECT_EQ(decoded->sample_rate, 22050u) << c.name;
        EXPECT_EQ(decoded->channels(), c.channels) << c.name;
        EXPECT_FALSE(decoded->planar);
    }
}

// Comparing the two results with each other would miss an error common to both paths, so the file
// result is also checked against the source signal.
TEST(DecodeTest, FileAndMemoryEntriesAgree) {
    ScratchDir dir;
    const auto signal = codec_test::test_signal(1000, 48000);
    const auto bytes = codec_test::wav_bytes(1, 2, 48000, 16, le_samples16(signal));
    codec_test::write_file(dir / "a.wav", bytes);
    const auto from_file = decode_audio_file(dir / "a.wav", DecodeLimits::short_import());
    const auto from_memory = decode_audio_bytes(bytes, DecodeLimits::short_import());
    ASSERT_TRUE(from_file) << from_file.error().message();
    ASSERT_TRUE(from_memory) << from_memory.error().message();
    EXPECT_EQ(from_file->samples, as_float(signal));
    EXPECT_EQ(*from_file, *from_memory);
    EXPECT_EQ(from_file->layout, PcmLayout::Stereo);
}

TEST(DecodeTest, AiffKeepsItsFinalFrames) {
    // Distinct final frames show that the sound data is read to its very end.
    std::vector<std::int16_t> samples = codec_test::test_signal(300, 44100);
    // Six values make three stereo frames. They include both 16-bit extremes, so clipping or a
    // wrong scale at the end of the data would show as well as a lost frame.
    samples.insert(samples.end(), {1111, -2222, 3333, -4444, 32767, -32768});
    const auto decoded = decode_audio_bytes(codec_test::aiff_bytes(2, 44100, samples), wide_limits(), "aiff");
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->samples, as_float(samples));
    EXPECT_EQ(decoded->sample_rate, 44100u);
}

// Starts from one good file and breaks its chunk structure in different ways. Every case must give
// the same message, so the loop index is what identifies a failing one.
TEST(DecodeTest, MalformedAiffChunksAreRefused) {
    const std::vector<std::int16_t> samples = {1, 2, 3, 4};
    const auto good = codec_test::aiff_bytes(1, 8000, samples);
    auto truncated = good;
    // One byte is dropped while the sizes in the headers stay as they were, so the sound chunk now
    // promises more than the buffer holds.
    truncated.resize(truncated.size() - 1);
    auto crossing = good;        // the last chunk claims more than the FORM holds
    // The offset is 12 bytes of FORM header, 26 bytes of COMM chunk and 7 bytes into SSND: 4 for
    // its tag and 3 to reach the last byte of the big-endian size, 45 in all.
    crossing[12 + 26 + 7] += 2;  // low byte of the SSND size, after FORM and COMM
    // The FORM size of 30 covers the 4-byte AIFF tag and the 26-byte COMM chunk, so the outer size
    // agrees with the contents and what is lacking is the SSND chunk.
    auto no_sound = codec_test::ByteWriter().tag("FORM").be32(4 + 26).tag("AIFF").take();
    {
        auto comm = codec_test::aiff_bytes(1, 8000, {});
        no_sound.insert(no_sound.end(), comm.begin() + 12, comm.begin() + 12 + 26);
    }
    const std::vector<std::uint8_t> cases[] = {codec_test::aiff_bytes(1, 8000, samples, true), truncated, crossing,
                                               no_sound};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto decoded = decode_audio_bytes(cases[i], wide_limits(), "aiff");
        ASSERT_FALSE(decoded) << "case " << i;
        EXPECT_EQ(decoded.error().message(), "decode failed: invalid or truncated AIFF chunk");
    }
}

// One row of the encoder table. The encoder name decides whether the row can run, and args and
// file go to ffmpeg. The three flac rows share their args, so the file extension alone selects the
// container.
struct EncodedCase {
    const char* name;
    const char* encoder;
    std::vector<std::string> args;
    const char* file;
    bool lossless;
};

// Root-mean-square error of a stereo decode against the reference, relative to
// the reference level, at the delay that lines the two up best (lossy encoders
// add or trim priming frames).
double aligned_error(const std::vector<float>& decoded, const std::vector<float>& reference) {
    const long frames = static_cast<long>(std::min(decoded.size(), reference.size()) / 2);
    // Compares reference frames lo to hi with decoded frames shifted by lag; a positive lag means
    // that the decoded signal comes late. Dividing by the reference energy makes the result
    // independent of loudness.
    const auto error_at = [&](long lag, long lo, long hi) {
        double err = 0;
        double level = 0;
        for (long i = lo; i < hi; ++i) {
            const long j = i + lag;
            // A lag that runs off either end scores 1e9, which can never beat the starting best,
            // so such lags are dropped without a separate range check.
            if (j < 0 || j >= frames) {
                return 1e9;
            }
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const double want = reference[static_cast<std::size_t>(i) * 2 + ch];
                const double diff = decoded[static_cast<std::size_t>(j) * 2 + ch] - want;
                err += diff * diff;
                level += want * want;
            }
        }
        return std::sqrt(err / level);
    };
    const long middle = frames / 2;
    long best_lag = 0;
    double best = 1e9;
    // Trying 6001 lags over the whole signal would be slow, so the search scores only 1024 frames
    // from the middle, where encoder edge effects are absent.
    for (long lag = -3000; lag <= 3000; ++lag) {
        if (const double e = error_at(lag, middle, middle + 1024); e < best) {
            best = e;
            best_lag = lag;
        }
    }
    // The final score covers the middle half at the chosen lag. For 22050 frames that is 5512 to
    // 16538, which leaves room for a shift of 3000 either way.
    return error_at(best_lag, frames / 4, frames - frames / 4);
}

// Encodes the same half second of stereo in every format ffmpeg can produce here. Lossless rows
// must return the exact samples, while lossy rows may differ in length and level within set
// bounds.
TEST(DecodeTest, EncodedFormatsDecodeToTheSignal) {
    const EncodedCase cases[] = {
        {"flac", "flac", {"-c:a", "flac"}, "a.flac", true},
        {"flac in matroska", "flac", {"-c:a", "flac"}, "a.mka", true},
        {"flac in ogg", "flac", {"-c:a", "flac"}, "a.oga", true},
        {"alac in mp4", "alac", {"-c:a", "alac"}, "a.m4a", true},
        {"alac in caf", "alac", {"-c:a", "alac"}, "a.caf", true},
        {"big-endian pcm in aiff", "pcm_s16be", {"-c:a", "pcm_s16be"}, "a.aiff", true},
        {"aac in mp4", "aac", {"-c:a", "aac", "-b:a", "192k"}, "a.m4a", false},
        {"aac in adts", "aac", {"-c:a", "aac", "-b:a", "192k"}, "a.aac", false},
        {"mp3", "libmp3lame", {"-c:a", "libmp3lame", "-b:a", "192k"}, "a.mp3", false},
        {"vorbis in ogg", "libvorbis", {"-c:a", "libvorbis", "-q:a", "6"}, "a.ogg", false},
        {"ms adpcm in riff", "adpcm_ms", {"-c:a", "adpcm_ms"}, "a.wav", false},
        {"ima adpcm in riff", "adpcm_ima_wav", {"-c:a", "adpcm_ima_wav"}, "a.wav", false},
    };
    constexpr std::size_t kFrames = 22050;
    const auto signal = codec_test::test_signal(kFrames, 44100);
    const std::vector<float> reference = as_float(signal);
    int skipped = 0;
    for (const EncodedCase& c : cases) {
        if (!codec_test::ffmpeg_has_encoder(c.encoder)) {
            ++skipped;
            continue;
        }
        // A new directory for each row, because file names such as a.m4a and a.wav occur in more
        // than one.
        ScratchDir dir;
        ASSERT_TRUE(codec_test::ffmpeg_encode(signal, 2, 44100, c.args, dir / c.file)) << c.name;
        const auto decoded = decode_audio_file(dir / c.file, DecodeLimits::long_import());
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message();
        EXPECT_EQ(decoded->sample_rate, 44100u) << c.name;
        // This must stop the test on failure: the frame count and aligned_error below both assume
        // two interleaved channels.
        ASSERT_EQ(decoded->layout, PcmLayout::Stereo) << c.name;
        if (c.lossless) {
            EXPECT_EQ(decoded->samples, reference) << c.name;
        } else {
            const std::size_t frames = decoded->samples.size() / 2;
            // Lossy codecs work in whole blocks and add priming or padding, so the length may lie
            // anywhere from 20002 to 26146 frames.
            EXPECT_GE(frames, kFrames - 2048) << c.name;
            EXPECT_LE(frames, kFrames + 4096) << c.name;
            EXPECT_LT(aligned_error(decoded->samples, reference), 0.05) << c.name;
        }
    }
    // Reported after the loop so that one absent encoder does not keep the remaining formats from
    // being checked.
    if (skipped > 0) {
        GTEST_SKIP() << skipped << " format(s) skipped: ffmpeg lacks their encoder";
    }
}

TEST(DecodeTest, StreamThatChangesRateIsRefused) {
    // Two chained Ogg streams at different rates.
    if (!codec_test::ffmpeg_has_encoder("libvorbis")) {
        GTEST_SKIP() << "ffmpeg lacks the libvorbis encoder";
    }
    ScratchDir dir;
    ASSERT_TRUE(codec_test::ffmpeg_encode(codec_test::test_signal(8000, 44100), 2, 44100, {"-c:a", "libvorbis"},
                                          dir / "a.ogg"));
    ASSERT_TRUE(codec_test::ffmpeg_encode(codec_test::test_signal(8000, 22050), 2, 22050, {"-c:a", "libvorbis"},
                                          dir / "b.ogg"));
    auto bytes = codec_test::read_file(dir / "a.ogg");
    const auto second = codec_test::read_file(dir / "b.ogg");
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Each stream is valid by itself and the first one announces 44100 Hz, so the mismatch appears
    // only once decoding reaches the 22050 Hz part.
    const auto decoded = decode_audio_bytes(bytes, DecodeLimits::long_import(), "ogg");
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(),
              "decode failed: decoded stream changed sample rate or channel count between packets");
}

// The source is mono at 8000 Hz, yet the result is stereo at 44100 Hz: with no samples, a fixed
// default layout and rate replace those in the header.
TEST(DecodeTest, EmptyStreamGivesEmptyStereoAt44100) {
    const auto decoded = decode_audio_bytes(codec_test::wav_bytes(1, 1, 8000, 16, {}), wide_limits(), "wav");
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_TRUE(decoded->samples.empty());
    EXPECT_EQ(decoded->layout, PcmLayout::Stereo);
    EXPECT_EQ(decoded->sample_rate, 44100u);
}

// The input is empty as well, so getting the message about limits shows that they are checked
// before the bytes are looked at.
TEST(DecodeTest, InvalidLimitsAreRefused) {
    DecodeLimits zero_frames = DecodeLimits::short_import();
    zero_frames.max_frames = 0;
    DecodeLimits reversed = DecodeLimits::short_import();
    reversed.min_sample_rate = 48000;
    reversed.max_sample_rate = 44100;
    DecodeLimits zero_rate = DecodeLimits::short_import();
    zero_rate.min_sample_rate = 0;
    for (const DecodeLimits& limits : {zero_frames, reversed, zero_rate, DecodeLimits{}}) {
        const auto decoded = decode_audio_bytes({}, limits);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message(),
                  "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range");
    }
}

// The rows are sized so that the intended limit is the one reported. One second at 8000 Hz allows
// 8000 frames, so 8001 fails on duration; 600 stereo frames are under the 1000-frame limit but
// make 1200 samples. The reported 456000 is the whole declared length, not a running count that
// has just passed 65536.
TEST(DecodeTest, DeclaredParametersAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        DecodeLimits limits;
        std::string message;
    };
    // 9.5 s of stereo at 48000 Hz, declared by the data chunk.
    const std::vector<std::uint8_t> long_data(456'000 * 4, 0);
    // clang-format off
    const Case cases[] = {
        {"declared length", codec_test::wav_bytes(1, 2, 48000, 16, long_data), DecodeLimits::short_import(),
         "audio decoded frame count exceeds its limit (456000 > 65536)"},
        {"three channels", codec_test::wav_bytes(1, 3, 48000, 16, std::vector<std::uint8_t>(6)),
         DecodeLimits::short_import(), "audio decoded channel count exceeds its limit (3 > 2)"},
        {"rate below range", codec_test::wav_bytes(1, 1, 4000, 16, std::vector<std::uint8_t>(2)),
         DecodeLimits::short_import(), "invalid input: decoded sample rate 4000 Hz is outside 8000..=384000 Hz"},
        {"duration", codec_test::wav_bytes(1, 1, 8000, 16, std::vector<std::uint8_t>(8001 * 2)),
         {1u << 24, 2, 1, 1u << 20, 1u << 20, 8000, 384000},
         "audio decoded duration frame count exceeds its limit (8001 > 8000)"},
        {"declared samples", codec_test::wav_bytes(1, 2, 8000, 16, std::vector<std::uint8_t>(600 * 4)),
         {1u << 24, 2, 10, 1000, 1000, 8000, 384000}, "audio decoded sample count exceeds its limit (1200 > 1000)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto decoded = decode_audio_bytes(c.bytes, c.limits, "wav");
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().message(), c.message) << c.name;
    }
}

TEST(DecodeTest, RunningTotalsAreCheckedWhenNothingIsDeclared) {
    // A raw AAC stream declares no length: the decoded frames themselves are counted,
    // and decoding stops at the first packet that crosses the limit.
    if (!codec_test::ffmpeg_has_encoder("aac")) {
        GTEST_SKIP() << "ffmpeg lacks the aac encoder";
    }
    ScratchDir dir;
    // 16000 frames at 8000 Hz last two seconds, within the ten allowed, and their samples fit the
    // sample limit too. The 4000-frame limit is therefore the one that must trip.
    const auto signal = codec_test::test_signal(16000, 8000);
    ASSERT_TRUE(codec_test::ffmpeg_encode(signal, 2, 8000, {"-c:a", "aac"}, dir / "a.aac"));
    const DecodeLimits limits{1u << 24, 2, 10, 4000, 1u << 20, 8000, 384000};
    const auto decoded = decode_audio_file(dir / "a.aac", limits);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind(), CodecError::Kind::LimitExceeded);
    EXPECT_EQ(decoded.error().text(), "decoded frame count");
    EXPECT_EQ(decoded.error().maximum(), 4000u);
    EXPECT_GT(decoded.error().actual(), 4000u);
    // An AAC packet at this setting decodes to 1024 frames, so stopping at the first packet over
    // the limit overshoots by at most one packet; four full packets, for instance, give 4096.
    EXPECT_LE(decoded.error().actual(), 4000u + 1024u);

    // The same stream passes when the limits hold all of it.
    const auto whole = decode_audio_file(dir / "a.aac", {1u << 24, 2, 10, 20000, 40000, 8000, 384000});
    ASSERT_TRUE(whole) << whole.error().message();
    // A lower bound only, since the encoder adds priming and padding. The limit of 20000 frames
    // leaves space for those.
    EXPECT_GE(whole->samples.size(), 2u * 16000u);
}

// Covers a directory, a FIFO and a path that does not exist. The first two share the message about
// regular files, while the last must keep the system's own error code so that callers can tell
// them apart.
TEST(DecodeTest, OnlyRegularFilesAreRead) {
    ScratchDir dir;
    const auto path_refusal = [](const std::filesystem::path& p) {
        return "invalid input: audio source '" + p.string() + "' is not a regular file";
    };
    const auto folder = decode_audio_file(dir.path(), DecodeLimits::short_import());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), path_refusal(dir.path()));

    // A FIFO without a writer would block a plain open forever.
    const auto fifo = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto piped = decode_audio_file(fifo, DecodeLimits::short_import());
    // Catches a refusal that comes only after some wait. An open that blocked for good would hang
    // the test on the call above instead.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_FALSE(piped);
    EXPECT_EQ(piped.error().message(), path_refusal(fifo));

    const auto missing = decode_audio_file(dir / "missing.wav", DecodeLimits::short_import());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), CodecError::Kind::IoError);
    EXPECT_EQ(missing.error().io_error(), std::errc::no_such_file_or_directory);
}

TEST(DecodeTest, OversizedFileIsRefusedBeforeReading) {
    ScratchDir dir;
    const auto path = dir / "big.wav";
    codec_test::write_file(path, {});
    // One byte more than the 16 MiB limit. The contents read as zeros, which no format check would
    // accept, so a message about size rather than about probing shows that the length was tested
    // first.
    std::filesystem::resize_file(path, 16'777'217);  // sparse: nothing is written
    const auto decoded = decode_audio_file(path, DecodeLimits::short_import());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), "audio encoded byte count exceeds its limit (16777217 > 16777216)");
}

TEST(DecodeTest, UnrecognisedOrForeignInputIsRefused) {
    ScratchDir dir;
    // A valid audio file, and documents that would make a permissive decoder open it.
    codec_test::write_file(dir / "target.wav", codec_test::wav_bytes(1, 1, 8000, 16, std::vector<std::uint8_t>(64)));
    // The target exists and is valid audio, so a decoder that followed the reference would succeed
    // and fail the test. With a missing target, a refusal would prove nothing.
    const std::string target = (dir / "target.wav").string();
    const std::string concat = "ffconcat version 1.0\nfile '" + target + "'\n";
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" + target + "\n#EXT-X-ENDLIST\n";
    struct Case {
        std::string name;
        std::string text;
    };
    // The text files name another file to open; the last entry is 4096 equal bytes that resemble
    // no format.
    const Case cases[] = {{"list.ffconcat", concat}, {"list.m3u8", playlist}, {"noise.bin", std::string(4096, '\x5a')}};
    for (const Case& c : cases) {
        codec_test::write_file(dir / c.name, std::vector<std::uint8_t>(c.text.begin(), c.text.end()));
        const auto decoded = decode_audio_file(dir / c.name, DecodeLimits::short_import());
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().kind(), CodecError::Kind::DecodeError) << c.name;
        EXPECT_TRUE(decoded.error().message().starts_with("decode failed: Probe failed: "))
            << decoded.error().message();
    }
}

TEST(DecodeTest, DamagedCopiesNeverExceedTheLimits) {
    // Truncations and byte flips of a real stream must end in a result or an error, never a crash.
    const auto signal = codec_test::test_signal(2000, 44100);
    const std::vector<std::vector<std::uint8_t>> sources = {
        codec_test::wav_bytes(1, 2, 44100, 16, le_samples16(signal)),
        codec_test::aiff_bytes(2, 44100, signal),
    };
    // The source holds 2000 stereo frames, or 4000 samples, so an intact copy fits these limits
    // and only a misread length could pass them.
    const DecodeLimits limits{1u << 20, 2, 1, 4096, 8192, 8000, 48000};
    for (const auto& source : sources) {
        // The first round passes an empty buffer and later rounds keep seven bytes more each time,
        // so cuts fall inside headers as well as inside sample data.
        for (std::size_t cut = 0; cut < source.size(); cut += 7) {
            std::vector<std::uint8_t> bytes(source.begin(), source.begin() + static_cast<long>(cut));
            if (cut > 0) {
                bytes[cut * 31 % cut] ^= static_cast<std::uint8_t>(cut);
            }
            const auto decoded = decode_audio_bytes(bytes, limits);
            // Either outcome is accepted, because a shortened stream may still decode in part;
            // only the size of a successful result is bounded.
            if (decoded) {
                EXPECT_LE(decoded->samples.size(), limits.max_samples);
            }
        }
    }
}

// A 316-byte WAV whose INFO list declares a 1.8 GB value: the library used to
// allocate and zero it while probing. Peak memory must stay near a normal
// import: the library's allocations are capped at 32 MiB each.
TEST(DecodeTest, HostileChunkSizeIsRefusedWithinBoundedMemory) {
    constexpr long kBoundKib = 64 * 1024;
    const std::filesystem::path hostile =
        std::filesystem::path(orrin::testing::build_path(ORRIN_CODEC_TEST_DATA)) / "huge-probe-allocation.wav";
    // Writing 5 resets the peak resident size to the current one.
    if (!std::ofstream("/proc/self/clear_refs").write("5", 1)) GTEST_SKIP() << "cannot reset the peak resident size";
    // The current size serves as the baseline because the reset has just brought the peak down to
    // it. Without that reset, memory used by earlier tests in this process could hide the growth.
    const std::optional<long> before = status_kib("VmRSS");
    ASSERT_TRUE(before);
    // Both presets run against one baseline, so the single peak read afterwards covers whichever
    // of them used more.
    for (const DecodeLimits& limits : {DecodeLimits::short_import(), DecodeLimits::long_import()}) {
        const auto decoded = decode_audio_file(hostile, limits);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message(), "decode failed: Probe failed: Invalid data found when processing input");
    }
    const std::optional<long> peak = status_kib("VmHWM");
    ASSERT_TRUE(peak);
    // Touching all of the declared 1.8 GB would add about 1.7 million KiB, far above the bound of
    // 65536, so ordinary allocator noise cannot decide the outcome.
    EXPECT_LT(*peak - *before, kBoundKib) << "peak resident growth in KiB";
}

}  // namespace
