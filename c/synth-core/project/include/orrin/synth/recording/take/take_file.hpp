// The take file embedded in performance projects: magic "BNREC" 00 0D 0A, a
// 52-byte header (version, rate, frames, next sequence, gap flags, command
// count), then per command its frame, its sequence and the command's byte
// form. No digest of its own (the project's covers it); a decoded take is
// closed and carries no replacement stamp. The version is always the lowest
// that holds every command, and the reader insists on exactly that.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/recording/take/take.hpp"

namespace orrin::synth::performance_file {

inline constexpr std::size_t kHeaderBytes = 52;
// Frame, sequence and a one-byte command.
inline constexpr std::size_t kMinCommandBytes = 17;

// 1 plain; 2 musical time; 3 a macro id of 256 or more; 4 a global control or
// a whole global-control state; 5 a binary64 parameter; 6 a binary64 macro.
std::uint32_t command_version(const EngineCommand& command) noexcept;
std::uint32_t take_version(std::span<const RecordedCommand> commands) noexcept;

Result<std::vector<std::uint8_t>, RecordingError> encode(const Take& take);
Result<Take, RecordingError> decode(std::span<const std::uint8_t> bytes);

}  // namespace orrin::synth::performance_file
