/*
 * Stores evidence as new files and reads JSON files back under a size limit. JSON goes through
 * write_json_artifact, which renders the text and hands its bytes to write_byte_artifact; that
 * creates the file, writes it and returns the digest for the caller to record. The digest is taken
 * from the bytes in memory, not from a second read of the file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "orrin/base/files/read.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/vale/acceptance/precise_observation.hpp"

namespace orrin::vale::app {

namespace {

constexpr std::size_t kEvidenceReadLimit = 16 * 1024 * 1024;

std::string artifact_os_message(int error) { return std::error_code(error, std::system_category()).message(); }

// Closes on every path; a failed close reports like a failed write.
class NewArtifactFile {
public:
    explicit NewArtifactFile(int fd) noexcept : fd_(fd) {}
    NewArtifactFile(const NewArtifactFile&) = delete;
    NewArtifactFile& operator=(const NewArtifactFile&) = delete;
    ~NewArtifactFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the span shrinks to the last
    // 6 and the loop goes on. An interrupted call is repeated with the same span. Usable once,
    // because success gives up the descriptor.
    Status<std::string> write_all(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(artifact_os_message(errno));
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        // Cleared before the close, so the destructor cannot close the same number again, even
        // when this close fails.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) return fail(artifact_os_message(errno));
        return {};
    }

private:
    // Owned descriptor; -1 means already closed.
    int fd_;
};

}  // namespace

Result<std::string, std::string> write_byte_artifact(const std::filesystem::path& folder, std::string_view name,
                                                     std::span<const std::uint8_t> bytes) {
    const std::filesystem::path path = folder / std::filesystem::path(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Made new: a name already there, a planted link too, is refused.
    if (fd < 0) return fail(artifact_os_message(errno) + " at path \"" + path.string() + "\"");
    NewArtifactFile file(fd);
    // An error here returns before a digest exists, so no caller can record one for a file that
    // was not fully written.
    ORRIN_TRY(file.write_all(bytes));
    return evidence_digest(bytes);
}

Result<std::string, std::string> write_json_artifact(const std::filesystem::path& folder, std::string_view name,
                                                     const EvidenceJson& value) {
    ORRIN_ASSIGN_OR_RETURN(const std::string text, evidence_json_text(value));
    return write_byte_artifact(folder, name,
                               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<json::Document, std::string> read_json_file(const std::filesystem::path& path) {
    auto bytes = files::read_limited(path, kEvidenceReadLimit);
    if (!bytes) return fail(service::artifact_read_text(path, bytes.error(), kEvidenceReadLimit));
    auto document = json::Document::parse(*bytes);
    if (!document) return fail(document.error().message());
    return std::move(*document);
}

}  // namespace orrin::vale::app
