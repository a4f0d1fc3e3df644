/*
 * Writes sample data and performance projects out as artifact files and reads artifacts back under
 * a byte limit. Raw bytes and encoded projects share one route through a temporary file, while WAV
 * output goes to the performance exporter. Operating system errors met while writing or reading
 * are turned into text that carries a path.
 */
#include "orrin/service/performance/artifact_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>

#include "orrin/codec/files/mode.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::service {

// Each sample becomes four bytes, lowest first, whatever the byte order of the host, because the
// shifts work on the value and not on memory. 1.0f has the bits 0x3f800000 and comes out as 00 00
// 80 3f.
std::string pcm_le_bytes(std::span<const float> samples) {
    // Filled in place: a reserve and one append per byte cost several times as much.
    std::string out(samples.size() * 4, '\0');
    char* at = out.data();
    for (const float s : samples) {
        const auto bits = std::bit_cast<std::uint32_t>(s);
        for (int i = 0; i < 4; ++i) *at++ = static_cast<char>((bits >> (8 * i)) & 0xffu);
    }
    return out;
}

Status<std::string> write_artifact_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    // The path in a failure text is that of the temporary, not of the target.
    return write_through_temp(target, [bytes](const TempFile& temp) -> Status<std::string> {
        const auto failed = [&](int error) {
            return std::unexpected(os_error_text(error) + " at path \"" + temp.path().string() + "\"");
        };
        // One write may take fewer bytes than offered, so the loop goes on with the rest. An empty
        // span skips it and gives an empty file.
        for (std::span<const std::uint8_t> left = bytes; !left.empty();) {
            const ssize_t done = ::write(temp.fd(), left.data(), left.size());
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) return failed(errno);
            left = left.subspan(static_cast<std::size_t>(done));
        }
        // The temporary is private while written; the artifact is an ordinary new file.
        if (::fchmod(temp.fd(), codec::new_file_mode()) != 0) return failed(errno);
        return {};
    });
}

Status<std::string> write_artifact_project(const std::filesystem::path& target,
                                           const synth::PerformanceProject& project) {
    // Encoding comes first, so a project that can't be encoded never touches the target.
    ORRIN_ASSIGN_OR_RETURN(const auto bytes, error_text(project.encode()));
    return write_artifact_file(target, bytes);
}

Status<std::string> export_artifact_wav(const std::filesystem::path& target, const synth::PerformanceProject& project) {
    return export_performance_wav(target, project, {}, codec::LinkAtPath::Replace);
}

// The limit only shows for an oversized file: 1024 gives "Larger than its 1024-byte limit at path
// ...".
std::string artifact_read_text(const std::filesystem::path& path, const files::LimitedReadError& error,
                               std::size_t limit) {
    std::string reason;
    switch (error.kind) {
        case files::LimitedReadError::Kind::Os: reason = os_error_text(error.os_error); break;
        case files::LimitedReadError::Kind::NotRegular: reason = "Not a regular file"; break;
        case files::LimitedReadError::Kind::TooLarge:
            reason = "Larger than its " + std::to_string(limit) + "-byte limit";
            break;
    }
    return reason + " at path \"" + path.string() + "\"";
}

Result<std::string, BoxedError> read_artifact_file(const std::filesystem::path& path, std::size_t limit) {
    // Oversized and non-regular files are also of kind "Io"; only the text tells them apart.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        std::string bytes, files::read_limited(path, limit),
        [&](const files::LimitedReadError& e) { return kind_error("Io", artifact_read_text(path, e, limit)); });
    return bytes;
}

}  // namespace orrin::service
