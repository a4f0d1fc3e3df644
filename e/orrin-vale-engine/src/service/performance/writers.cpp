/*
 * Puts project and audio data on disk by filling a temporary in the target's own folder and
 * renaming it over the target, so a failed write leaves the old target in place.
 * create_temp_beside opens the temporary, a callback fills it through the descriptor, and
 * persist_temp_file syncs and renames it. TempFile owns both descriptor and path throughout, and
 * its destructor does the cleanup on each early return. WAV output goes to the codec's writer
 * instead.
 */
#include "orrin/service/performance/writers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "orrin/base/files/temporary.hpp"
#include "orrin/codec/audio/wav.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::service {
namespace {

std::string at_path(int error, const std::filesystem::path& path) {
    return os_error_text(error) + " at path \"" + path.string() + "\"";
}

}  // namespace

std::string os_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Both owners would otherwise clean up the same file: the source gives up its descriptor (-1), and
// its path is cleared explicitly because a moved-from path has an unspecified value.
TempFile::TempFile(TempFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {
    other.path_.clear();
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

Result<TempFile, std::string> create_temp_beside(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    // A bare name such as "take.bin" has an empty parent path, so the current directory is used.
    if (folder.empty()) folder = ".";
    const std::string name = target.filename().string();
    files::remove_stale_temporaries_of(folder, name);
    auto created = files::TemporaryFile::create(folder, name, kTempNameAttempts);
    if (!created) return std::unexpected(at_path(created.error().os_error(), folder));
    std::filesystem::path path = created->path();
    return TempFile(created->release(), std::move(path));
}

// Takes ownership, so on failure the destructor of temp closes and unlinks the temporary.
Status<std::string> persist_temp_file(TempFile temp, const std::filesystem::path& target) {
    // The content must be on disk before the rename makes it the target.
    if (::fsync(temp.fd_) != 0) return std::unexpected(at_path(errno, temp.path_));
    if (::rename(temp.path_.c_str(), target.c_str()) != 0) return std::unexpected(at_path(errno, target));
    // The name now belongs to the target; an empty path keeps the destructor from unlinking, while
    // the descriptor is still closed.
    temp.path_.clear();
    return {};
}

Status<std::string> write_through_temp(const std::filesystem::path& target,
                                       const std::function<Status<std::string>(const TempFile&)>& fill) {
    ORRIN_ASSIGN_OR_RETURN(TempFile temp, create_temp_beside(target));
    // A failed fill returns here, before the rename, and the temporary is removed with temp.
    ORRIN_TRY(fill(temp));
    return persist_temp_file(std::move(temp), target);
}

Status<std::string> write_file_through_temp(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    return write_through_temp(target, [bytes](const TempFile& temp) -> Status<std::string> {
        std::span<const std::uint8_t> left = bytes;
        while (!left.empty()) {
            const ssize_t done = ::write(temp.fd(), left.data(), left.size());
            if (done < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(at_path(errno, temp.path()));
            }
            // A write may be short: with 10 bytes left and 4 written, the loop goes on with the
            // last 6. An interrupted call retries without advancing.
            left = left.subspan(static_cast<std::size_t>(done));
        }
        return {};
    });
}

Status<std::string> write_performance_project(const std::filesystem::path& target,
                                              const synth::PerformanceProject& project) {
    // Encoding comes first, so a project that cannot be encoded touches no file.
    ORRIN_ASSIGN_OR_RETURN(auto bytes, error_text(project.encode()));
    return write_file_through_temp(target, bytes);
}

Result<synth::PerformanceProject, std::string> read_performance_project(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceFile file, read_performance_file(path));
    return file.playback();
}

Status<std::string> write_wav_through_temp(const std::filesystem::path& target, const pcm::PcmBuffer& pcm,
                                           codec::LinkAtPath links) {
    // The codec's writer makes its own private temporary beside the target,
    // syncs it and renames it over the target only once complete.
    return error_text(codec::write_wav_f32(target, pcm, links));
}

}  // namespace orrin::service
