// Renders a performance project offline into a stereo 32-bit float WAV file
// at the project's rate, through the same replay as live playback. Memory
// stays two blocks of 1024 frames whatever the take's length, and the target
// is either untouched or complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/codec/audio/error.hpp"
#include "orrin/codec/audio/wav.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::synth {

// The longest take a stereo float WAV can hold.
inline constexpr std::uint64_t kMaxExportFrames = 536'870'895;
inline constexpr std::uint64_t kExportBlockFrames = 1024;

class PerformanceExportError {
public:
    enum class Kind : std::uint8_t { TooLong = 0, Project = 1, Recording = 2, Codec = 3, Stream = 4 };

    static PerformanceExportError too_long() { return PerformanceExportError(std::monostate{}); }
    PerformanceExportError(PerformanceProjectError error) : payload_(std::move(error)) {}
    PerformanceExportError(RecordingError error) : payload_(error) {}
    PerformanceExportError(codec::CodecError error) : payload_(std::move(error)) {}
    // The project does not belong to the engine stream it was exported for.
    PerformanceExportError(SynthesisStorageError error) : payload_(error) {}

    Kind kind() const noexcept { return static_cast<Kind>(payload_.index()); }
    // The wrapped error's own text.
    std::string message() const;

    friend bool operator==(const PerformanceExportError&, const PerformanceExportError&) = default;

private:
    explicit PerformanceExportError(std::monostate) {}
    std::variant<std::monostate, PerformanceProjectError, RecordingError, codec::CodecError, SynthesisStorageError>
        payload_;
};

// With an engine `stream` the project must belong to it before anything else
// is checked; without one no stream is compared. A symbolic link at the target
// is handled as `links` says.
Status<PerformanceExportError> export_performance_wav(const std::filesystem::path& target,
                                                      const PerformanceProject& project,
                                                      const ReplayServices& services = {},
                                                      StreamIdentity stream = kNoStream,
                                                      codec::LinkAtPath links = codec::LinkAtPath::Follow);

}  // namespace orrin::synth
