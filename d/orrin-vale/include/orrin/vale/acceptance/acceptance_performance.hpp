// The acceptance sets that go through the performance and MIDI windows: a
// recorded performance with live graph changes through the background file
// work, the musical clock run with its literal reference, ragged MIDI packets
// through the production packet path, and curve edits in the automation
// editor. Each create writes an artifact folder; each replay checks one in a
// fresh process. The folders a replay reads are outside input.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/take/take.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace orrin::vale::app {

// ---- Shared by the four sets ----

// The replay of a stored project: decoded, rendered offline and re-encoded,
// its PCM bytes and its encoding must equal the stored ones, else `differs`;
// then exported as a WAV to `wav` unless it is empty. Gives the replayed frames.
Result<std::uint64_t, service::BoxedError> replay_stored_project(std::string_view project_bytes, std::string_view pcm,
                                                                 std::string_view differs,
                                                                 const std::filesystem::path& wav);

// Pumps the editor until its performance file task is idle: one frame without
// input and 1 ms per pass, `timed_out` once `limit` has passed. Idle, the UI is
// settled and a performance must be loaded, else the application's status.
// A replay's digest stage: "create.json" must be an object whose
// `pcm_sha256` and `project_sha256` name the two files, else `hash_differs`
// (or the JSON reader's text). Nothing is decoded or rendered.
AcceptanceStatus check_stored_digests(std::string_view create_text, std::string_view project_bytes,
                                      std::string_view pcm, std::string_view hash_differs);

// The replay of a folder holding "performance.bnproj" and "performance.f32le":
// both digests of "create.json" checked before any render (`hash_differs`),
// then `replay_stored_project`, then "replay.json" written and printed.
AcceptanceStatus replay_performance_folder(const std::filesystem::path& dir, std::string_view hash_differs,
                                           std::string_view replay_differs, const std::filesystem::path& wav);

UiStatus wait_performance_task(AcceptanceUi& ui, std::string_view timed_out,
                               std::chrono::milliseconds limit = std::chrono::seconds(30));
UiStatus wait_performance_file_worker(AcceptanceUi& ui);

// ---- Performance files ----

AcceptanceStatus performance_acceptance_create(std::string_view folder, std::string_view mode, std::uint32_t rate,
                                               std::string_view quality);
AcceptanceStatus performance_acceptance_replay(std::string_view folder);

// ---- Musical clock ----

// {"playing", "quarter_bits", "tempo_bits"}: the binary64 patterns as
// unsigned integers, null when absent.
void musical_clock_json(json::Writer& w, const synth::MusicalTimeRecord& time);
// {"frame", "order", "time"} for a MusicalTime entry; nothing for another.
bool musical_command_json(json::Writer& w, const synth::RecordedCommand& entry);

// The musical replay's digest stage: the three digests, and the PCM equal to
// its reference; else "Musical performance artifact hash differs".
AcceptanceStatus check_musical_digests(std::string_view create_text, std::string_view project_bytes,
                                       std::string_view pcm, std::string_view reference);

AcceptanceStatus musical_acceptance_create(std::string_view folder, std::uint32_t rate, std::string_view quality);
AcceptanceStatus musical_acceptance_replay(std::string_view folder);

// ---- Ragged MIDI packets ----

// One step of the MIDI script: its time in ms and the packets sent then.
struct MidiScriptStep {
    std::uint32_t time_ms = 0;
    std::vector<std::vector<std::uint8_t>> packets;
    friend bool operator==(const MidiScriptStep&, const MidiScriptStep&) = default;
};
// The channel script for "channel-6", the MPE script for any other mode.
std::vector<MidiScriptStep> midi_acceptance_script(std::string_view mode);
// The one packet sent at 500 ms.
std::vector<std::uint8_t> midi_disconnect_probe(std::string_view mode);
// floor(t x rate / 1000) in 64-bit arithmetic.
std::uint64_t midi_step_frame(std::uint64_t time_ms, std::uint32_t rate) noexcept;

AcceptanceStatus midi_acceptance_create(std::string_view folder, std::string_view mode, std::uint32_t rate,
                                        std::string_view quality);
AcceptanceStatus midi_acceptance_replay(std::string_view folder);

// ---- Automation curves ----

// Pumps the editor until its performance file task is idle, as
// `wait_performance_task` does, with "performance task timed out".
UiStatus wait_for_performance_task(AcceptanceUi& ui);
// The reference with its one derived change: after the third replacement
// marker, the first track-0 binary32 change of node 1's "fine" must be at
// frame 512 with exactly 71.0, and becomes -80.0; nothing else changes.
// "reference markers", "reference new-generation fine" or "reference command
// differs" otherwise.
Result<synth::PerformanceProject, service::BoxedError> derive_automation_reference(
    const synth::PerformanceProject& reference);
// Create: the reference folder's "authoring.bnauto" and "reference.bnproject"
// are read and the reference derived before the new folder is made; then the
// one curve edit, its history, a vertex drag, a lane removal and the
// background exports run through the editor's widgets.
AcceptanceStatus automation_acceptance_create(std::string_view folder, std::string_view reference_folder, bool small);
AcceptanceStatus automation_acceptance_replay(std::string_view folder);

// ---- The dispatcher's handlers ----

AcceptanceStatus performance_create_row(const AcceptanceArgs& call);
AcceptanceStatus performance_replay_row(const AcceptanceArgs& call);
AcceptanceStatus musical_create_row(const AcceptanceArgs& call);
AcceptanceStatus musical_replay_row(const AcceptanceArgs& call);
AcceptanceStatus midi_create_row(const AcceptanceArgs& call);
AcceptanceStatus midi_replay_row(const AcceptanceArgs& call);
AcceptanceStatus automation_create_row(const AcceptanceArgs& call);
AcceptanceStatus automation_replay_row(const AcceptanceArgs& call);

}  // namespace orrin::vale::app
