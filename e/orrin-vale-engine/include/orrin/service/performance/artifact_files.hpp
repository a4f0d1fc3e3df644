// The files the command line writes into an acceptance artifact folder. Such a
// folder is outside input (shared, downloaded, unpacked), so every write goes
// to a temporary file in the folder that is renamed over the name: a symbolic
// link planted there is replaced, never followed, and nothing outside the
// folder changes. A user's own export (`export_performance_wav`) still writes
// through a link they made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::service {

// The bytes as a complete file of a new file's mode (0666 before the
// process's mask); a failure leaves the name as it was.
Status<std::string> write_artifact_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
// The project encoded as `write_performance_project` does; an encoding
// failure writes nothing.
Status<std::string> write_artifact_project(const std::filesystem::path& target,
                                           const synth::PerformanceProject& project);
// The project rendered as a stereo 32-bit float WAV, as `export_performance_wav`.
Status<std::string> export_artifact_wav(const std::filesystem::path& target, const synth::PerformanceProject& project);

}  // namespace orrin::service
