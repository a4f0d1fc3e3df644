/*
 * Reads a whole regular file into a string or a byte vector, holding it to `limit` twice: by the
 * size fstat reports and by the bytes that really arrive.
 */
#include "orrin/base/files/read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orrin::files {

template <class Bytes>
Result<Bytes, LimitedReadError> read_limited_as(const std::filesystem::path& path, std::size_t limit) {
    using Kind = LimitedReadError::Kind;
    const auto os = [](int error) { return std::unexpected(LimitedReadError{Kind::Os, error}); };
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
    // S_ISREG test then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return os(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return os(errno);
    if (!S_ISREG(info.st_mode)) return std::unexpected(LimitedReadError{Kind::NotRegular, 0});
    if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected(LimitedReadError{Kind::TooLarge, 0});
    // Room for one byte past the limit shows a file that grew after fstat.
    Bytes bytes(static_cast<std::size_t>(info.st_size) + 1, 0);
    std::size_t filled = 0;
    while (filled <= limit) {
        // With limit 100 and 40 bytes reported, a growing file takes the buffer through 41, 82 and
        // 101 bytes. The read is thus never asked for zero bytes, and a result of 0 means the end
        // of the file.
        if (filled == bytes.size()) bytes.resize(std::min<std::size_t>(2 * bytes.size(), limit + 1));
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > limit) return std::unexpected(LimitedReadError{Kind::TooLarge, 0});
    bytes.resize(filled);
    return bytes;
}

template Result<std::string, LimitedReadError> read_limited_as(const std::filesystem::path&, std::size_t);
template Result<std::vector<std::uint8_t>, LimitedReadError> read_limited_as(const std::filesystem::path&, std::size_t);

}  // namespace orrin::files
