/*
 * Writes mono or stereo 32-bit float WAV files, either in one call from a whole buffer or block by
 * block through a stream writer. Both routes check the input, write a header and samples to a
 * temporary file beside the target, and rename it over the target as the last step, so a failure
 * before that leaves the target's content as it was. The one-call route knows its sizes up front,
 * while the stream writes a header with zero sizes and overwrites it in finish(). A temporary that
 * is never committed is removed when its owner is destroyed.
 */
#include "orrin/codec/audio/wav.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/files/temporary.hpp"
#include "orrin/codec/files/mode.hpp"

namespace orrin::codec {
namespace {

// Keeps the data chunk (and with it the RIFF size) below 2^32 bytes.
constexpr std::uint64_t kSampleCountBound = 1'073'741'792;
// Twelve bytes of RIFF/WAVE preamble, 8 + 40 for the format chunk and 8 for the data chunk's tag
// and size. Must match what header() emits, since the RIFF size is computed from it.
constexpr std::size_t kHeaderBytes = 68;

constexpr std::array<std::uint8_t, 16> kIeeeFloatSubFormat = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Guards the 32-bit casts made later. The product rate * channels * 4 must fit the header's
// byte-rate field, so stereo stops at 536,870,911 Hz, and the sample count must form whole frames
// below the bound. Zero samples pass this count check.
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

// Builds little-endian output by shifting, so the result does not depend on the host's byte order:
// u16(0x1234) appends 0x34, then 0x12.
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
        // The array type has five elements because a four-letter literal carries a terminating
        // zero, which must not reach the file.
        for (std::size_t i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(text[i]));
    }
    void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    const std::vector<std::uint8_t>& bytes() const { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

// The returned block is the same length for any arguments, which lets finish() overwrite the first
// header in place. The caller must already have bounded the rate and data size, as the 32-bit sums
// here would wrap silently.
std::vector<std::uint8_t> header(std::uint16_t channels, std::uint32_t rate, std::uint32_t data_bytes) {
    Bytes b;
    b.tag("RIFF");
    // The RIFF size leaves out its own tag and size field, hence the 8 subtracted: 3,840 data
    // bytes give 3,900.
    b.u32(static_cast<std::uint32_t>(kHeaderBytes - 8 + data_bytes));
    b.tag("WAVE");
    b.tag("fmt ");
    // Byte length of the fields from here up to the "data" tag; adding or removing one means
    // changing this and kHeaderBytes.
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

// Loops because write() may accept fewer bytes than asked, and retries when a signal interrupts
// it. On failure some bytes may already be in the file; error is set only then. A size of zero
// succeeds without a system call.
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

// The file a write of `path` replaces: a symbolic link is followed to the file
// it names (which need not exist yet), so the link stays a link.
std::expected<std::filesystem::path, CodecError> resolve_target(const std::filesystem::path& path) {
    constexpr int kMaxLinks = 40;  // the kernel's own limit on a path's links
    std::filesystem::path at = path;
    // Up to 40 links are followed; finding another link after that ends in ELOOP, which also stops
    // links that form a cycle. Errors name the path the caller gave, not the hop that failed.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno == ENOENT) return at;
            return write_error(path, errno);
        }
        if (!S_ISLNK(info.st_mode)) return at;
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(at, error);
        if (error) return write_error(path, error.value());
        // A relative link counts from the folder holding it: /a/link pointing to b/x.wav becomes
        // /a/b/x.wav.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return write_error(path, ELOOP);
}

// A private temporary file beside the target, locked while it lives, and
// renamed onto the target once complete.
struct TempFile {
    int fd = -1;
    std::filesystem::path path;
    std::filesystem::path target;
    // Given to the temporary before it replaces the target.
    mode_t mode = 0600;

    ~TempFile() { discard(); }

    // Can be called repeatedly, and after commit(), because each half clears its own field once
    // done. Pass a TempFile by reference: a copy's destructor would close the descriptor and
    // unlink the path a second time.
    void discard() noexcept {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (!path.empty()) {
            ::unlink(path.c_str());
            path.clear();
        }
    }
};

std::expected<void, CodecError> create_temp(const std::filesystem::path& requested, LinkAtPath links, TempFile& temp) {
    struct stat existing {};
    bool kept = false;
    if (links == LinkAtPath::Follow) {
        ORRIN_ASSIGN_OR_RETURN(temp.target, resolve_target(requested));
        kept = ::stat(temp.target.c_str(), &existing) == 0;
    } else {
        // The name itself is replaced; only a regular file there hands on its mode.
        temp.target = requested;
        kept = ::lstat(temp.target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    }
    // The mask drops the file-type bits of st_mode, so 0100644 becomes 0644.
    temp.mode = kept ? existing.st_mode & 07777 : new_file_mode();

    std::filesystem::path folder = temp.target.parent_path();
    // A bare name such as "out.wav" has an empty parent path. The temporary must share the
    // target's folder, as rename() cannot move a file across file systems.
    if (folder.empty()) {
        folder = ".";
    }
    const std::string name = temp.target.filename().string();
    files::remove_stale_temporaries_of(folder, name);
    auto created = files::TemporaryFile::create(folder, name);
    if (!created) {
        return std::unexpected(CodecError::encode(
            fmt::format("cannot create a temporary file in '{}': {}", folder.string(), created.error().message())));
    }
    // From here temp owns the descriptor and the name, and its destructor cleans up both.
    temp.path = created->path();
    temp.fd = created->release();
    return {};
}

// Little-endian float samples, written through a bounded block.
std::expected<void, CodecError> write_samples(const TempFile& temp, std::span<const float> samples) {
    std::array<std::uint8_t, 64 * 1024> block{};
    std::size_t used = 0;
    int error = 0;
    for (const float sample : samples) {
        auto bits = orrin::bit_cast<std::uint32_t>(sample);
        if constexpr (std::endian::native == std::endian::big) {
            bits = std::byteswap(bits);
        }
        std::memcpy(block.data() + used, &bits, 4);
        used += 4;
        // The block size is a multiple of 4, so used reaches it exactly, after 16,384 samples.
        if (used == block.size()) {
            if (!write_all(temp.fd, block.data(), used, error)) {
                return write_error(temp.path, error);
            }
            used = 0;
        }
    }
    // Flushes the remainder, so no samples are held back between calls and the stream writer can
    // call this once per block.
    if (!write_all(temp.fd, block.data(), used, error)) {
        return write_error(temp.path, error);
    }
    return {};
}

// Makes the complete temporary file the file at its target, with the
// target's mode (or a new file's).
std::expected<void, CodecError> commit(TempFile& temp) {
    // Set before the rename, so the file never shows up at the target with the temporary's own
    // mode.
    if (::fchmod(temp.fd, temp.mode) != 0) {
        return write_error(temp.path, errno);
    }
    // The data must be on disk before the rename makes it the file at the target.
    if (::fsync(temp.fd) != 0) {
        return write_error(temp.path, errno);
    }
    // Renamed while still open and locked, so no cleaner can take it first.
    if (::rename(temp.path.c_str(), temp.target.c_str()) != 0) {
        return std::unexpected(
            CodecError::encode(fmt::format("cannot replace '{}': {}", temp.target.string(), os_text(errno))));
    }
    // The old name no longer belongs to this object; clearing it and resetting fd leaves the
    // destructor nothing to unlink or close.
    temp.path.clear();
    ::close(std::exchange(temp.fd, -1));
    return {};
}

}  // namespace

std::expected<void, CodecError> write_wav_f32(const std::filesystem::path& path, const pcm::PcmBuffer& buffer,
                                              LinkAtPath links) {
    // Checked before anything touches the disk, so rejected input creates no temporary file.
    if (!writable(buffer)) {
        return std::unexpected(CodecError::invalid_input(
            "Float WAV requires finite mono/stereo PCM at a valid rate within the RIFF size limit"));
    }
    // Declared outside the branch because source may point at it until the samples are written.
    pcm::PcmBuffer interleaved_copy;
    const pcm::PcmBuffer* source = &buffer;
    if (buffer.planar) {
        interleaved_copy = buffer.to_interleaved();
        source = &interleaved_copy;
    }
    const auto channels = static_cast<std::uint16_t>(source->channels());
    const auto data_bytes = static_cast<std::uint32_t>(source->samples.size() * 4);

    // Each early return below destroys temp, which removes the partial file.
    TempFile temp;
    ORRIN_TRY(create_temp(path, links, temp));
    int error = 0;
    const std::vector<std::uint8_t> head = header(channels, source->sample_rate, data_bytes);
    if (!write_all(temp.fd, head.data(), head.size(), error)) {
        return write_error(temp.path, error);
    }
    ORRIN_TRY(write_samples(temp, source->samples));
    return commit(temp);
}

// The samples field counts single values, not frames, and rate is kept so finish() can rebuild the
// header. Destroying a State whose file was not committed discards the temporary.
struct WavF32StreamWriter::State {
    std::uint32_t rate = 0;
    std::uint64_t samples = 0;
    bool spent = false;
    // The first failed write: the temporary no longer matches the samples
    // given, so the file must never replace the target.
    std::optional<CodecError> failed;
    TempFile temp;
};

WavF32StreamWriter::WavF32StreamWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
WavF32StreamWriter::WavF32StreamWriter(WavF32StreamWriter&&) noexcept = default;
// Assigning over a writer that is still unfinished destroys its State, and its temporary file with
// it.
WavF32StreamWriter& WavF32StreamWriter::operator=(WavF32StreamWriter&&) noexcept = default;
// Defaulted here because destroying the State needs its full definition. A writer dropped without
// finish() leaves the target untouched.
WavF32StreamWriter::~WavF32StreamWriter() = default;

std::expected<WavF32StreamWriter, CodecError> WavF32StreamWriter::open(const std::filesystem::path& path,
                                                                       std::uint32_t sample_rate, LinkAtPath links) {
    // Eight bytes per stereo frame must fit the header's 32-bit byte rate.
    if (sample_rate == 0 || std::uint64_t{sample_rate} * 8 > 0xFFFF'FFFFu) {
        return std::unexpected(CodecError::invalid_input("Float WAV requires a valid rate"));
    }
    auto state = std::make_unique<State>();
    state->rate = sample_rate;
    ORRIN_TRY(create_temp(path, links, state->temp));
    // Sizes stay zero until finish(); a reader of a half-written file sees no data.
    const std::vector<std::uint8_t> head = header(2, sample_rate, 0);
    int error = 0;
    if (!write_all(state->temp.fd, head.data(), head.size(), error)) {
        return write_error(state->temp.path, error);
    }
    return WavF32StreamWriter(std::move(state));
}

// Counts frames from successful write() calls only, and gives 0 for a moved-from writer, whose
// state_ is null. write() and finish() dereference state_ directly, so they need a writer that
// still holds one.
std::uint64_t WavF32StreamWriter::frames_written() const noexcept { return state_ ? state_->samples / 2 : 0; }

std::expected<void, CodecError> WavF32StreamWriter::write(std::span<const float> interleaved) {
    State& s = *state_;
    check(!s.spent, "float WAV stream written after finish");
    if (s.failed) {
        return std::unexpected(*s.failed);
    }
    // The whole block is checked before any of it is written. A rejected block, such as one with
    // three samples or a NaN, changes neither the file nor the count, and the caller may go on
    // with a valid one. An empty block is accepted.
    bool valid = interleaved.size() % 2 == 0 && s.samples + interleaved.size() < kSampleCountBound;
    for (std::size_t i = 0; valid && i < interleaved.size(); ++i) {
        valid = std::isfinite(interleaved[i]);
    }
    if (!valid) {
        return std::unexpected(
            CodecError::invalid_input("Float WAV block must be finite stereo within the RIFF size limit"));
    }
    if (auto written = write_samples(s.temp, interleaved); !written) {
        s.failed = written.error();
        return written;
    }
    s.samples += interleaved.size();
    return {};
}

std::expected<void, CodecError> WavF32StreamWriter::finish() {
    State& s = *state_;
    check(!s.spent, "float WAV stream finished twice");
    // Set before the work starts, so a finish() that fails also uses up the writer and cannot be
    // retried.
    s.spent = true;
    auto done = [&]() -> std::expected<void, CodecError> {
        if (s.failed) {
            return std::unexpected(*s.failed);
        }
        const auto data_bytes = static_cast<std::uint32_t>(s.samples * 4);
        const std::vector<std::uint8_t> head = header(2, s.rate, data_bytes);
        std::size_t written = 0;
        // Overwrites the zero-size header from offset 0, leaving the samples after it alone. For
        // 480 frames, 960 samples give a data size of 3,840 bytes.
        while (written < head.size()) {
            const ssize_t n =
                ::pwrite(s.temp.fd, head.data() + written, head.size() - written, static_cast<off_t>(written));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return write_error(s.temp.path, errno);
            }
            written += static_cast<std::size_t>(n);
        }
        return commit(s.temp);
    }();
    // Removes the temporary right away, without waiting for the writer to be destroyed.
    if (!done) {
        s.temp.discard();
    }
    return done;
}

}  // namespace orrin::codec
