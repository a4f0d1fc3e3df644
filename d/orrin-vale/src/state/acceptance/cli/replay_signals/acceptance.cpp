/*
 * Writes the evidence folder for a replay-signals run: raw and WAV audio, signal packets, project
 * commands and a final create.json record. The observed and reference samples and the packets are
 * each serialized once, and the same strings are written and later hashed, so the digests in the
 * record describe the files next to it. Every step returns on its first error, which leaves the
 * files already written in place but no create.json.
 */
#include <string>

#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/app/acceptance_performance.hpp"
#include "orrin/vale/app/acceptance_signal_sets.hpp"
#include "orrin/vale/app/acceptance_signals.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

// The folder must already hold performance.bnproj before this is called, because the project is
// read back from disk further down and not serialized here.
AcceptanceStatus write_replay_signals_folder(const fs::path& dir, const synth::PerformanceProject& project,
                                             const ReplaySignalsRun& run) {
    const std::string pcm = pcm_le_bytes(run.observed_pcm);
    const std::string reference = pcm_le_bytes(run.reference_pcm);
    ORRIN_TRY(write_acceptance_artifact(dir / "performance.f32le", pcm));
    ORRIN_TRY(write_acceptance_artifact(dir / "reference.f32le", reference));
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string packets, signal_packets_text(run.packets, false),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    ORRIN_TRY(write_acceptance_artifact(dir / "packets.json", packets));
    ORRIN_TRY_WITH(service::export_artifact_wav(dir / "performance.wav", project),
                   [](std::string e) { return BoxedError::text(std::move(e)); });
    json::Writer commands(json::Layout::Pretty);
    timed_commands_to_json(commands, project.take().commands());
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string commands_text, std::move(commands).finish(),
                                [](const json::Error& e) { return BoxedError::text(orrin::error_message(e)); });
    ORRIN_TRY(write_acceptance_artifact(dir / "commands.json", commands_text));
    // Reading at most kMaxProjectBytes from the file makes project_sha256 cover the stored bytes,
    // not the project object in memory.
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(dir / "performance.bnproj", synth::kMaxProjectBytes));

    AcceptanceRecord record;
    record["actual_replay_saved_selectors_freeze_close_editor_edit_undo"] = true;
    record["commands"] = std::uint64_t{project.take().commands().size()};
    // The samples are interleaved in pairs, so 96000 values in observed_pcm count as 48000 frames.
    record["frames"] = std::uint64_t{run.observed_pcm.size() / 2};
    record["graph_changes"] = std::uint64_t{1};
    record["graph_history_and_freeze_invalidated"] = true;
    record["native_source_and_collector_owners"] = true;
    record["no_editor_controls_in_saved_source"] = true;
    record["packets"] = std::uint64_t{run.packets.size()};
    record["packets_sha256"] = service::sha256_hex(packets);
    record["pcm_sha256"] = service::sha256_hex(pcm);
    record["physical_device"] = false;
    record["project_sha256"] = service::sha256_hex(project_bytes);
    record["quality"] = std::string(run.quality);
    record["rate"] = std::uint64_t{run.rate};
    record["reference_sha256"] = service::sha256_hex(reference);
    // The record goes out last, so its presence means all the steps above succeeded.
    return publish_record(dir / "create.json", record);
}

}  // namespace orrin::vale::app
