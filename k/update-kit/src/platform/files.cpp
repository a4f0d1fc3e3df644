#include "orrin/update/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace orrin::update {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

Result<TemporaryFile, UpdateError> TemporaryFile::create(const std::filesystem::path& folder) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    for (std::uint32_t attempt = 0; attempt < 65'536; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i) name.push_back(kChars[pick(random)]);
        std::filesystem::path path = folder / name;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return TemporaryFile(fd, std::move(path));
        if (errno != EEXIST) return fail(UpdateError::os(errno, path.string()));
    }
    return fail(UpdateError::os_text(std::string(text::kTooManyTemporary) + " at path \"" + folder.string() + "\""));
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), persisted_(other.persisted_) {
    other.fd_ = -1;
    other.persisted_ = true;
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!persisted_) unlink(path_.c_str());
}

Status<UpdateError> TemporaryFile::write_all(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(UpdateError::os(errno, path_.string()));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Status<UpdateError> sync_fd(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR) return fail(UpdateError::os(errno));
    }
    return {};
}

Status<UpdateError> TemporaryFile::sync() { return sync_fd(fd_); }

Status<UpdateError> TemporaryFile::persist(const std::filesystem::path& target) {
    if (rename(path_.c_str(), target.c_str()) != 0) {
        return fail(UpdateError::os_text(std::string(text::kPersistPrefix) + UpdateError::os(errno).message()));
    }
    persisted_ = true;
    return {};
}

}  // namespace orrin::update
