// The MIDI-timed acceptance pair of the command line: create an artifact folder
// from the timed-input oracle, and replay one in a fresh process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/synth/recording/take/take.hpp"

namespace orrin::service {

// "X1", "X2" and "X4" (exactly) as the quality codes 0, 1 and 2.
std::optional<std::uint8_t> timed_acceptance_quality(std::string_view text) noexcept;

Result<void, BoxedError> midi_timed_acceptance_create(std::string_view folder, std::uint32_t rate,
                                                      std::string_view quality);
Result<void, BoxedError> midi_timed_acceptance_replay(std::string_view folder);

// The digests of an artifact folder's other files that its "create.json"
// must name, and whether the PCM equals the reference.
struct TimedArtifactDigests {
    std::string project_sha256;
    std::string pcm_sha256;
    std::string reference_sha256;
    bool pcm_is_reference = false;
};
TimedArtifactDigests timed_artifact_digests(std::string_view project, std::string_view pcm, std::string_view reference);
// The replay's reader of "create.json": the text must be a JSON object naming
// the three digests, of a folder whose PCM is its reference; else
// "Timed input artifact hash/reference differs" (or the JSON reader's text).
// Everything the replay does after it depends on the folder's other files
// alone.
Status<BoxedError> check_midi_timed_create_record(std::string_view text, const TimedArtifactDigests& digests);

// The record `fill` writes (keys in byte order): pretty to `path` through the
// folder's temporary, then compact with a line feed on standard output.
Result<void, BoxedError> publish_json_record(const std::filesystem::path& path,
                                             const std::function<void(json::Writer&)>& fill);

// {"command": debug text, "frame", "order": sequence} per command, appended
// to the array the writer has open, in take order.
void write_command_entries(json::Writer& w, std::span<const synth::RecordedCommand> commands);

}  // namespace orrin::service
