#include "orrin/service/performance/writers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::service {
namespace {

std::string at_path(int error, const std::filesystem::path& path) {
    return os_error_text(error) + " at path \"" + path.string() + "\"";
}

std::string random_suffix() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string suffix(6, '0');
    for (char& c : suffix) c = kAlphabet[pick(generator)];
    return suffix;
}

}  // namespace

std::string os_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

TempFile::TempFile(TempFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {
    other.path_.clear();
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

Result<TempFile, std::string> create_temp_beside(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    for (std::uint32_t attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::filesystem::path candidate = folder / (".tmp" + random_suffix());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return TempFile(fd, std::move(candidate));
        if (errno != EEXIST) return std::unexpected(at_path(errno, folder));
    }
    return std::unexpected(at_path(EEXIST, folder));
}

Status<std::string> persist_temp_file(TempFile temp, const std::filesystem::path& target) {
    // The content must be on disk before the rename makes it the target.
    if (::fsync(temp.fd_) != 0) return std::unexpected(at_path(errno, temp.path_));
    if (::rename(temp.path_.c_str(), target.c_str()) != 0) return std::unexpected(at_path(errno, target));
    temp.path_.clear();
    return {};
}

Status<std::string> write_through_temp(const std::filesystem::path& target,
                                       const std::function<Status<std::string>(const TempFile&)>& fill) {
    ORRIN_ASSIGN_OR_RETURN(TempFile temp, create_temp_beside(target));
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
            left = left.subspan(static_cast<std::size_t>(done));
        }
        return {};
    });
}

Status<std::string> write_performance_project(const std::filesystem::path& target,
                                              const synth::PerformanceProject& project) {
    ORRIN_ASSIGN_OR_RETURN(auto bytes, error_text(project.encode()));
    return write_file_through_temp(target, bytes);
}

Result<synth::PerformanceProject, std::string> read_performance_project(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN(PerformanceFile file, read_performance_file(path));
    return file.playback();
}

Status<std::string> write_wav_through_temp(const std::filesystem::path& target, const pcm::PcmBuffer& pcm) {
    // The codec's writer makes its own private temporary beside the target,
    // syncs it and renames it over the target only once complete.
    return error_text(codec::write_wav_f32(target, pcm));
}

}  // namespace orrin::service
