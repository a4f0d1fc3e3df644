// Arbitrary bytes written to a file and decoded by path: the name's extension
// hints the probe, and anything but a regular file is refused. A regular file
// decodes exactly as the same bytes in memory with the same hint.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "orrin/codec/audio/decode.hpp"
#include "within_limits.hpp"

namespace fs = std::filesystem;
using namespace orrin::codec;

namespace {

struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string name = (fs::temp_directory_path() / "orrin-decode-file-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

constexpr const char* kHints[] = {"wav", "aiff", "flac", "mp3", "ogg", "m4a", "mka", "caf", "", "WAV", "txt"};
constexpr std::size_t kHintCount = sizeof(kHints) / sizeof(kHints[0]);

// Samples compared by bits: a float file may hold NaNs.
bool same(const std::expected<orrin::pcm::PcmBuffer, CodecError>& a,
          const std::expected<orrin::pcm::PcmBuffer, CodecError>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return a.error() == b.error();
    return a->layout == b->layout && a->channel_count == b->channel_count && a->sample_rate == b->sample_rate &&
           a->planar == b->planar && a->samples.size() == b->samples.size() &&
           (a->samples.empty() ||
            std::memcmp(a->samples.data(), b->samples.data(), a->samples.size() * sizeof(float)) == 0);
}

}  // namespace

// Input: one mode byte (low nibble: hint, or a raw extension of the next byte's
// length taken from the input; bits 4-5: regular file, folder, FIFO, symbolic
// link; bit 6: long-import limits), then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir scratch;
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::span<const std::uint8_t> rest(data + 1, size - 1);

    std::string extension;
    if ((mode & 0x0F) < kHintCount) {
        extension = kHints[mode & 0x0F];
    } else if (!rest.empty()) {
        const std::size_t n = std::min<std::size_t>(rest[0] % 33, rest.size() - 1);
        for (std::size_t i = 1; i <= n; ++i) {
            const char c = static_cast<char>(rest[i]);
            extension.push_back(c == '/' || c == '\0' ? '_' : c);
        }
        rest = rest.subspan(n + 1);
    }
    const DecodeLimits limits = (mode & 0x40) != 0 ? DecodeLimits::long_import() : DecodeLimits::short_import();
    const fs::path path = scratch.path / ("input." + extension);
    const fs::path target = scratch.path / "target";

    const int kind = (mode >> 4) & 3;
    bool regular = true;
    if (kind == 1) {
        regular = false;
        if (::mkdir(path.c_str(), 0700) != 0) std::abort();
    } else if (kind == 2) {
        regular = false;
        if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
    } else {
        const fs::path& file = kind == 3 ? target : path;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
        if (!out.flush()) std::abort();
        if (kind == 3) fs::create_symlink(target, path);
    }

    const auto decoded = decode_audio_file(path, limits);
    if (regular) {
        // The same reading of the extension as a caller holding the bytes would make.
        std::string hint = path.extension().string();
        if (!hint.empty()) hint.erase(0, 1);
        if (!same(decoded, decode_audio_bytes(rest, limits, hint))) std::abort();
        if (decoded && !orrin::codec::fuzz::within_limits(*decoded, limits)) std::abort();
    } else if (decoded || decoded.error().kind() != CodecError::Kind::InvalidInput) {
        std::abort();
    }
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(target, ignored);
    return 0;
}
