// Files of the update kit: temporary files created beside their target and
// renamed over it once verified.
#pragma once

#include <filesystem>

#include "orrin/base/error.hpp"
#include "orrin/update/error.hpp"

namespace orrin::update {

// An open file descriptor, closed when dropped (which releases its flock).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// ".tmp" and six random ASCII letters and digits, created exclusively with
// mode 0600 (at most 65,536 names tried); removed when dropped unless persisted.
class TemporaryFile {
public:
    static Result<TemporaryFile, UpdateError> create(const std::filesystem::path& folder);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile();

    int fd() const noexcept { return fd_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    // Writes all of `data`; the OS text with " at path " and the path on failure.
    Status<UpdateError> write_all(const char* data, std::size_t size);
    // Flushes the file to the disk, retried while interrupted by a signal.
    Status<UpdateError> sync();
    // Renames the file over `target`; the file then is no longer removed.
    Status<UpdateError> persist(const std::filesystem::path& target);

private:
    TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
    bool persisted_ = false;
};

// fsync retried while interrupted; the OS text on failure.
Status<UpdateError> sync_fd(int fd);

}  // namespace orrin::update
