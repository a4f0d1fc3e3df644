/*
 * Steps for replacing a file whole: create_temporary makes a file beside the target, write_all
 * fills it, sync_fd flushes a descriptor and persist renames the file over the target. Each step
 * reports failure as an UpdateError, and the caller keeps the order.
 */
#include "orrin/update/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace orrin::update {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

Result<files::TemporaryFile, UpdateError> create_temporary(const std::filesystem::path& folder,
                                                           std::string_view target) {
    files::remove_stale_temporaries_of(folder, target);
    auto created = files::TemporaryFile::create(folder, target);
    if (created) return std::move(*created);
    if (created.error().kind() == files::TemporaryError::Kind::NamesExhausted) {
        return fail(
            UpdateError::os_text(std::string(text::kTooManyTemporary) + " at path \"" + folder.string() + "\""));
    }
    return fail(UpdateError::os(created.error().os_error(), folder.string()));
}

Status<UpdateError> write_all(const files::TemporaryFile& file, const char* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from the first unwritten
        // byte; a signal before any byte just repeats the call.
        const ssize_t n = write(file.fd(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(UpdateError::os(errno, file.path().string()));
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

// Does not flush: a caller that needs the contents on disk before the name changes calls sync_fd
// first.
Status<UpdateError> persist(files::TemporaryFile& file, const std::filesystem::path& target) {
    if (std::rename(file.path().c_str(), target.c_str()) != 0) {
        return fail(UpdateError::os_text(std::string(text::kPersistPrefix) + UpdateError::os(errno).message()));
    }
    // Only after the rename, when the temporary name no longer exists.
    file.committed();
    return {};
}

}  // namespace orrin::update
