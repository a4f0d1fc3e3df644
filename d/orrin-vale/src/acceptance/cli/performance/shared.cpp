/*
 * Replays a stored performance folder and waits for the editor's background performance tasks. A
 * replay goes from cheap checks to costly ones: stored bytes against their recorded digests, then
 * a decode, render and re-encode against those same bytes, and last the replay record. The wait
 * functions run UI frames until the task ends or a deadline passes, then judge the outcome from
 * the editor's state.
 */
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "orrin/base/files/read.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

// Returns the number of frames rendered. An empty wav path means that no WAV is wanted.
Result<std::uint64_t, BoxedError> replay_stored_project(std::string_view project_bytes, std::string_view pcm,
                                                        std::string_view differs, const fs::path& wav) {
    const auto project_error = [](const synth::PerformanceProjectError& e) {
        return service::kind_error("Project", e.debug());
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject project,
                                synth::PerformanceProject::decode(std::span(
                                    reinterpret_cast<const std::uint8_t*>(project_bytes.data()), project_bytes.size())),
                                project_error);
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm rendered, service::replay_preview(project));
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> encoded, project.encode(), project_error);
    const std::string_view encoded_text(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    // The re-encoded project is compared as well as the audio, because a decode could lose
    // something that makes no difference to the sound.
    if (pcm_le_bytes(rendered.samples) != pcm || encoded_text != project_bytes) {
        return fail(BoxedError::text(std::string(differs)));
    }
    // The export follows the comparison, so a replay that differs leaves no new WAV behind.
    if (!wav.empty()) {
        ORRIN_TRY_WITH(service::export_artifact_wav(wav, project),
                       [](const std::string& e) { return service::kind_error("Io", e); });
    }
    return std::uint64_t{rendered.samples.size() / 2};
}

AcceptanceStatus check_stored_digests(std::string_view create_text, std::string_view project_bytes,
                                      std::string_view pcm, std::string_view hash_differs) {
    ORRIN_ASSIGN_OR_RETURN(const CreateRecord record, CreateRecord::parse(create_text));
    if (!record.digest_matches("pcm_sha256", pcm) || !record.digest_matches("project_sha256", project_bytes)) {
        return fail(BoxedError::text(std::string(hash_differs)));
    }
    return {};
}

AcceptanceStatus replay_performance_folder(const fs::path& dir, std::string_view hash_differs,
                                           std::string_view replay_differs, const fs::path& wav) {
    ORRIN_ASSIGN_OR_RETURN(const std::string summary, read_acceptance_file(dir / out::kCreateRecord, kCreateRecordCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(dir / out::kPerformanceProject, synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm,
                           read_acceptance_file(dir / out::kPerformancePcm, service::kMaxPerformanceFileBytes));
    // Digests come first so that a damaged file is reported as a hash difference, not as a
    // decoding error or a replay that differs.
    ORRIN_TRY(check_stored_digests(summary, project_bytes, pcm, hash_differs));
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t frames, replay_stored_project(project_bytes, pcm, replay_differs, wav));
    AcceptanceRecord replay;
    replay["exact_pcm"] = true;
    replay["exact_project_bytes"] = true;
    replay["frames"] = frames;
    replay["pcm_sha256"] = service::sha256_hex(pcm);
    return publish_record(dir / out::kReplayRecord, replay);
}

UiStatus wait_performance_task(AcceptanceUi& ui, std::string_view timed_out, std::chrono::milliseconds limit) {
    // A steady clock keeps a change of the system time from shortening or stretching the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A task that has already ended skips the loop and cannot time out. Otherwise a frame runs on
    // each pass, and the short sleep keeps the loop from spinning.
    while (service::performance_view(ui.state().performance).task_running) {
        if (std::chrono::steady_clock::now() > deadline) return fail(std::string(timed_out));
        ui.run_frame({});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ui.settle();
    // The end of the task does not prove success. If authoring is not open afterwards, the status
    // text the editor shows becomes the error.
    if (!service::performance_view(ui.state().performance).authoring_open) return fail(ui.state().status);
    return {};
}

UiStatus wait_performance_file_worker(AcceptanceUi& ui) {
    return wait_performance_task(ui, "Performance file worker timed out");
}

}  // namespace orrin::vale::app
