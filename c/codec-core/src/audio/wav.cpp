#include "orrin/codec/audio/wav.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/assert.hpp"

namespace orrin::codec {
namespace {

// Keeps the data chunk (and with it the RIFF size) below 2^32 bytes.
constexpr std::uint64_t kSampleCountBound = 1'073'741'792;
constexpr std::size_t kHeaderBytes = 68;

constexpr std::array<std::uint8_t, 16> kIeeeFloatSubFormat = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool writable(const pcm::PcmBuffer& buffer) {
    const std::uint64_t channels = buffer.channels();
    if (channels != 1 && channels != 2) {
        return false;
    }
    if (buffer.sample_rate == 0 || std::uint64_t{buffer.sample_rate} * channels * 4 > 0xFFFF'FFFFu) {
        return false;
    }
    const std::uint64_t count = buffer.samples.size();
    if (count % channels != 0 || count >= kSampleCountBound) {
        return false;
    }
    for (const float sample : buffer.samples) {
        if (!std::isfinite(sample)) {
            return false;
        }
    }
    return true;
}

class Bytes {
public:
    void u16(std::uint16_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // Byte by byte: g++ 12 under ThreadSanitizer misreads a range insert here
    // as an overflow.
    void tag(const char (&text)[5]) {
        for (std::size_t i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(text[i]));
    }
    void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    const std::vector<std::uint8_t>& bytes() const { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

std::vector<std::uint8_t> header(std::uint16_t channels, std::uint32_t rate, std::uint32_t data_bytes) {
    Bytes b;
    b.tag("RIFF");
    b.u32(static_cast<std::uint32_t>(kHeaderBytes - 8 + data_bytes));
    b.tag("WAVE");
    b.tag("fmt ");
    b.u32(40);
    b.u16(0xFFFE);
    b.u16(channels);
    b.u32(rate);
    b.u32(rate * channels * 4);
    b.u16(static_cast<std::uint16_t>(channels * 4));
    b.u16(32);
    b.u16(22);
    b.u16(32);
    b.u32(channels == 1 ? 0x1 : 0x3);
    b.raw(kIeeeFloatSubFormat);
    b.tag("data");
    b.u32(data_bytes);
    return b.bytes();
}

std::string os_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::unexpected<CodecError> write_error(const std::filesystem::path& path, int error) {
    return std::unexpected(CodecError::encode(fmt::format("cannot write '{}': {}", path.string(), os_text(error))));
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// A temporary file beside the target, created exclusively.
struct TempFile {
    int fd = -1;
    std::filesystem::path path;
    bool keep = false;

    ~TempFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!keep && !path.empty()) {
            ::unlink(path.c_str());
        }
    }
};

std::expected<void, CodecError> create_temp(const std::filesystem::path& target, TempFile& temp) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::random_device entropy;
    int error = 0;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::filesystem::path candidate =
            folder / fmt::format(".{}.{:08x}.tmp", target.filename().string(), entropy());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            temp.fd = fd;
            temp.path = candidate;
            return {};
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
    }
    return std::unexpected(CodecError::encode(
        fmt::format("cannot create a temporary file in '{}': {}", folder.string(), os_text(error))));
}

// Little-endian float samples, written through a bounded block.
std::expected<void, CodecError> write_samples(const TempFile& temp, std::span<const float> samples) {
    std::array<std::uint8_t, 64 * 1024> block{};
    std::size_t used = 0;
    int error = 0;
    for (const float sample : samples) {
        auto bits = std::bit_cast<std::uint32_t>(sample);
        if constexpr (std::endian::native == std::endian::big) {
            bits = std::byteswap(bits);
        }
        std::memcpy(block.data() + used, &bits, 4);
        used += 4;
        if (used == block.size()) {
            if (!write_all(temp.fd, block.data(), used, error)) {
                return write_error(temp.path, error);
            }
            used = 0;
        }
    }
    if (!write_all(temp.fd, block.data(), used, error)) {
        return write_error(temp.path, error);
    }
    return {};
}

// Makes the complete temporary file the file at `target`.
std::expected<void, CodecError> commit(TempFile& temp, const std::filesystem::path& target) {
    // The data must be on disk before the rename makes it the file at `target`.
    if (::fsync(temp.fd) != 0) {
        return write_error(temp.path, errno);
    }
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) {
        return write_error(temp.path, errno);
    }
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
        return std::unexpected(
            CodecError::encode(fmt::format("cannot replace '{}': {}", target.string(), os_text(errno))));
    }
    temp.keep = true;
    return {};
}

}  // namespace

std::expected<void, CodecError> write_wav_f32(const std::filesystem::path& path, const pcm::PcmBuffer& buffer) {
    if (!writable(buffer)) {
        return std::unexpected(CodecError::invalid_input(
            "Float WAV requires finite mono/stereo PCM at a valid rate within the RIFF size limit"));
    }
    pcm::PcmBuffer interleaved_copy;
    const pcm::PcmBuffer* source = &buffer;
    if (buffer.planar) {
        interleaved_copy = buffer.to_interleaved();
        source = &interleaved_copy;
    }
    const auto channels = static_cast<std::uint16_t>(source->channels());
    const auto data_bytes = static_cast<std::uint32_t>(source->samples.size() * 4);

    TempFile temp;
    ORRIN_TRY(create_temp(path, temp));
    int error = 0;
    const std::vector<std::uint8_t> head = header(channels, source->sample_rate, data_bytes);
    if (!write_all(temp.fd, head.data(), head.size(), error)) {
        return write_error(temp.path, error);
    }
    ORRIN_TRY(write_samples(temp, source->samples));
    return commit(temp, path);
}

struct WavF32StreamWriter::State {
    std::filesystem::path target;
    std::uint32_t rate = 0;
    std::uint64_t samples = 0;
    bool spent = false;
    TempFile temp;
};

WavF32StreamWriter::WavF32StreamWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
WavF32StreamWriter::WavF32StreamWriter(WavF32StreamWriter&&) noexcept = default;
WavF32StreamWriter& WavF32StreamWriter::operator=(WavF32StreamWriter&&) noexcept = default;
WavF32StreamWriter::~WavF32StreamWriter() = default;

std::expected<WavF32StreamWriter, CodecError> WavF32StreamWriter::open(const std::filesystem::path& path,
                                                                       std::uint32_t sample_rate) {
    if (sample_rate == 0 || std::uint64_t{sample_rate} * 8 > 0xFFFF'FFFFu) {
        return std::unexpected(CodecError::invalid_input("Float WAV requires a valid rate"));
    }
    auto state = std::make_unique<State>();
    state->target = path;
    state->rate = sample_rate;
    ORRIN_TRY(create_temp(path, state->temp));
    // Sizes stay zero until finish(); a reader of a half-written file sees no data.
    const std::vector<std::uint8_t> head = header(2, sample_rate, 0);
    int error = 0;
    if (!write_all(state->temp.fd, head.data(), head.size(), error)) {
        return write_error(state->temp.path, error);
    }
    return WavF32StreamWriter(std::move(state));
}

std::uint64_t WavF32StreamWriter::frames_written() const noexcept { return state_ ? state_->samples / 2 : 0; }

std::expected<void, CodecError> WavF32StreamWriter::write(std::span<const float> interleaved) {
    State& s = *state_;
    check(!s.spent, "float WAV stream written after finish");
    bool valid = interleaved.size() % 2 == 0 && s.samples + interleaved.size() < kSampleCountBound;
    for (std::size_t i = 0; valid && i < interleaved.size(); ++i) {
        valid = std::isfinite(interleaved[i]);
    }
    if (!valid) {
        return std::unexpected(
            CodecError::invalid_input("Float WAV block must be finite stereo within the RIFF size limit"));
    }
    ORRIN_TRY(write_samples(s.temp, interleaved));
    s.samples += interleaved.size();
    return {};
}

std::expected<void, CodecError> WavF32StreamWriter::finish() {
    State& s = *state_;
    check(!s.spent, "float WAV stream finished twice");
    s.spent = true;
    const auto data_bytes = static_cast<std::uint32_t>(s.samples * 4);
    const std::vector<std::uint8_t> head = header(2, s.rate, data_bytes);
    std::size_t done = 0;
    while (done < head.size()) {
        const ssize_t n = ::pwrite(s.temp.fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return write_error(s.temp.path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return commit(s.temp, s.target);
}

}  // namespace orrin::codec
