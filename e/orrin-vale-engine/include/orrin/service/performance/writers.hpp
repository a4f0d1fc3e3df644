// Files the engine service writes are never left half-written: the content
// goes to a new private temporary file beside the target (".<target>.", six
// random letters or digits and ".tmp", created exclusively with mode 0600 and
// locked while it lives), is forced to disk and then renamed over the target.
// A failure leaves the target as it was and removes the temporary file; the
// temporaries of the target that a killed write left go when the next write
// of it starts. Failures are texts for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/codec/audio/wav.hpp"
#include "orrin/pcm/layout/conversion.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::service {

// The operating system's text for an errno value.
std::string os_error_text(int error);

// Attempts at a free temporary name before giving up.
inline constexpr std::uint32_t kTempNameAttempts = 65'536;

// An open temporary file; removed when dropped unless it was persisted.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();

    int fd() const noexcept { return fd_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    friend Status<std::string> persist_temp_file(TempFile temp, const std::filesystem::path& target);
    int fd_;
    std::filesystem::path path_;
};

// In the target's folder, or in "." for a target without one.
Result<TempFile, std::string> create_temp_beside(const std::filesystem::path& target);
// Forces the file to disk, then renames it over the target.
Status<std::string> persist_temp_file(TempFile temp, const std::filesystem::path& target);

// Writes through a temporary file: `fill` writes the content to the open
// file; its failure text is returned and nothing replaces the target.
Status<std::string> write_through_temp(const std::filesystem::path& target,
                                       const std::function<Status<std::string>(const TempFile&)>& fill);
// The OS error text, " at path " and the quoted temporary path on a failed write.
Status<std::string> write_file_through_temp(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// An encoding failure writes nothing.
Status<std::string> write_performance_project(const std::filesystem::path& target,
                                              const synth::PerformanceProject& project);
// The playable project of a performance file of any kind, read with the
// performance file limit.
Result<synth::PerformanceProject, std::string> read_performance_project(const std::filesystem::path& path);
// A 32-bit float WAV of the buffer, replacing the target only when complete;
// a symbolic link at the target is handled as `links` says.
Status<std::string> write_wav_through_temp(const std::filesystem::path& target, const pcm::PcmBuffer& pcm,
                                           codec::LinkAtPath links = codec::LinkAtPath::Follow);

}  // namespace orrin::service
