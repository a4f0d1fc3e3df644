// Test fixtures built by the tests themselves: a scratch folder, hand-built WAV
// and AIFF bytes, and files encoded with the ffmpeg command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace codec_test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

class ByteWriter {
public:
    ByteWriter& tag(const char (&text)[5]);
    ByteWriter& le16(std::uint16_t v);
    ByteWriter& le32(std::uint32_t v);
    ByteWriter& be16(std::uint16_t v);
    ByteWriter& be32(std::uint32_t v);
    ByteWriter& bytes(const std::vector<std::uint8_t>& more);
    std::vector<std::uint8_t> take() { return std::move(out_); }
    std::size_t size() const { return out_.size(); }

private:
    std::vector<std::uint8_t> out_;
};

// A canonical WAV file: format tag 1 (integer PCM) or 3 (float), sample bytes as given.
// `declared_data` overrides the data chunk size when non-negative.
std::vector<std::uint8_t> wav_bytes(std::uint16_t format_tag, std::uint16_t channels, std::uint32_t rate,
                                    std::uint16_t bits, const std::vector<std::uint8_t>& data,
                                    std::int64_t declared_data = -1);

// 16-bit big-endian AIFF from interleaved samples; `sound_first` puts SSND before COMM.
std::vector<std::uint8_t> aiff_bytes(std::uint16_t channels, std::uint32_t rate,
                                     const std::vector<std::int16_t>& samples, bool sound_first = false);

// The signal the encoded fixtures carry: a stereo pair of sines, 16-bit.
std::vector<std::int16_t> test_signal(std::size_t frames, std::uint32_t rate);

// True when the ffmpeg command is present and offers the encoder.
bool ffmpeg_has_encoder(const std::string& encoder);

// Encodes raw signed 16-bit interleaved samples with ffmpeg; returns false on failure.
bool ffmpeg_encode(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                   const std::vector<std::string>& codec_args, const std::filesystem::path& out);

}  // namespace codec_test
