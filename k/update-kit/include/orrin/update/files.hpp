// Files of the update kit. Its writers fill temporaries of base's one hidden
// form (".<target>.<6 letters or digits>.tmp", locked while they live) beside
// their target and rename them over it once verified; each write first removes
// the temporaries of its target that a killed write left.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/base/files/temporary.hpp"
#include "orrin/update/error.hpp"

namespace orrin::update {

// An open file descriptor, closed when dropped (which releases its flock).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Removes what killed writes of `target` left in `folder`, then creates a new
// temporary of it there (mode 0600, at most 65,536 names tried). Failures:
// the OS text with " at path " and the folder, or "too many temporary files
// exist" with the same.
Result<files::TemporaryFile, UpdateError> create_temporary(const std::filesystem::path& folder,
                                                           std::string_view target);

// Writes all of `data`; the OS text with " at path " and the path on failure.
Status<UpdateError> write_all(const files::TemporaryFile& file, const char* data, std::size_t size);

// Renames the temporary over `target` (still locked, so no sweep takes it
// first); "failed to persist temporary file: " and the OS text on failure,
// when it is removed with the temporary.
Status<UpdateError> persist(files::TemporaryFile& file, const std::filesystem::path& target);

// fsync retried while interrupted; the OS text on failure.
Status<UpdateError> sync_fd(int fd);

}  // namespace orrin::update
