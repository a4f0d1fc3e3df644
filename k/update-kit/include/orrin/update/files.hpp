// Files of the update kit: temporary files created beside their target and
// renamed over it once verified.
#pragma once

#include <filesystem>

#include "orrin/base/error.hpp"
#include "orrin/update/error.hpp"

namespace orrin::update {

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
