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
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/base/files/read.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::service {

// The names every area's writers share (the application lists each area's
// outputs beside its own names).
namespace artifact_names {
inline constexpr std::string_view kCreateRecord = "create.json";
inline constexpr std::string_view kReplayRecord = "replay.json";
inline constexpr std::string_view kPerformanceProject = "performance.bnproj";
inline constexpr std::string_view kPerformancePcm = "performance.f32le";
inline constexpr std::string_view kPerformanceWav = "performance.wav";
inline constexpr std::string_view kReferencePcm = "reference.f32le";
inline constexpr std::string_view kReplayedWav = "replayed.wav";
inline constexpr std::string_view kCommandLog = "commands.json";
inline constexpr std::string_view kMappingLog = "mapping.json";
}  // namespace artifact_names

// Interleaved binary32 samples as the little-endian bytes of a .f32le file,
// whatever the machine's order.
std::string pcm_le_bytes(std::span<const float> samples);

// The bytes as a complete file of a new file's mode (0666 before the
// process's mask); a failure leaves the name as it was.
Status<std::string> write_artifact_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
// The project encoded as `write_performance_project` does; an encoding
// failure writes nothing.
Status<std::string> write_artifact_project(const std::filesystem::path& target,
                                           const synth::PerformanceProject& project);
// The project rendered as a stereo 32-bit float WAV, as `export_performance_wav`.
Status<std::string> export_artifact_wav(const std::filesystem::path& target, const synth::PerformanceProject& project);

// Why a capped read of a folder's file failed, naming it: the system's text,
// "Not a regular file" or "Larger than its <limit>-byte limit", then
// " at path " and the quoted path.
std::string artifact_read_text(const std::filesystem::path& path, const files::LimitedReadError& error,
                               std::size_t limit);
// The whole regular file of at most `limit` bytes (never waiting on a FIFO);
// a failure is an "Io" error of that text.
Result<std::string, BoxedError> read_artifact_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace orrin::service
