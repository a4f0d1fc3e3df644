/*
 * Reads a whole import file into a string, in chunks, with a size limit and a cancel flag looked
 * at before each chunk. An empty optional means the read was cancelled, while an error carries a
 * text naming the path; an empty file is a success with an empty string.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orrin/plugin/view/coordinator/import/preview.hpp"

namespace orrin::plugin::coordinator::import {

namespace {

std::string reader_failure(const std::string& path, std::string_view what) {
    return "Cannot import " + path + ": " + std::string(what);
}

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() { ::close(fd_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

}  // namespace

Result<std::optional<std::string>, std::string> read_import_file(const std::string& path,
                                                                 const std::atomic<bool>& cancel, std::size_t limit) {
    // Non-blocking so that opening a FIFO without a writer cannot hang the
    // worker; the type is checked on the opened file, so a link swapped in
    // between cannot slip past.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(reader_failure(path, std::strerror(errno)));
    // Made as soon as the descriptor is known to be valid, so that every return below closes it,
    // also the one on cancel.
    const FileCloser closer(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(reader_failure(path, std::strerror(errno)));
    if (!S_ISREG(info.st_mode)) return fail(reader_failure(path, "not a regular file"));
    // Refused before anything is reserved, which also bounds the reserve below; a file of exactly
    // limit bytes passes.
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return fail(reader_failure(path, "larger than " + std::to_string(limit) + " bytes"));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    constexpr std::size_t kChunk = 1 << 20;
    std::string chunk(kChunk, '\0');
    for (;;) {
        if (cancel.load(std::memory_order_acquire)) return std::optional<std::string>{};
        const ssize_t got = ::read(fd, chunk.data(), kChunk);
        if (got < 0) {
            // An interrupted read has taken no data, so the loop starts over and looks at the
            // cancel flag again.
            if (errno == EINTR) continue;
            return fail(reader_failure(path, std::strerror(errno)));
        }
        // A file cut short since fstat just ends here, with fewer bytes than were reserved.
        if (got == 0) break;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return fail(reader_failure(path, "larger than " + std::to_string(limit) + " bytes"));
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace orrin::plugin::coordinator::import
