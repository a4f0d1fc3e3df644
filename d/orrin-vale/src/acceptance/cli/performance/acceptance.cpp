/*
 * Runs the create and replay sides of a performance check that is started from command-line rows.
 * Create renders a fixture scene, stores its project and PCM, takes the project through the
 * editor's background load, WAV export and save, and publishes a record of digests once those
 * steps have passed. Replay hands the folder to the shared replay code with this check's own
 * messages. Create has to run first on a folder, because replay reads the record, project and PCM
 * it leaves there.
 */
#include <array>
#include <filesystem>
#include <string>

#include "orrin/service/cli/output.hpp"
#include "orrin/service/fixture/scene.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "orrin/vale/state/performance.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

// Replay reports this when stored bytes no longer match their recorded digests. The next message
// is for stored bytes that match the record but differ from a new render or encoding.
constexpr std::string_view kPerformanceHashDiffers = "Performance artifact hash differs";
constexpr std::string_view kPerformanceReplayDiffers = "Fresh-process performance replay differs";
constexpr std::string_view kSaveChangedProject = "Background save changed project bytes or lost savepoint";
constexpr std::array kPerformanceControls = {"performance-record", "performance-open", "performance-save",
                                             "performance-replay", "performance-export"};

BoxedError performance_ui_error(std::string text) { return BoxedError::text(std::move(text)); }

// The editor calls used here return a reason when they refuse and nothing when they accept. This
// turns that into a status that ORRIN_TRY can pass on.
AcceptanceStatus performance_refusal(std::optional<std::string> refusal) {
    if (refusal) return fail(BoxedError::text(std::move(*refusal)));
    return {};
}

}  // namespace

AcceptanceStatus performance_acceptance_create(std::string_view folder, std::string_view mode, std::uint32_t rate,
                                               std::string_view quality) {
    // Both words are checked before the fixture runs and before the folder is made, so a mistyped
    // argument leaves nothing on disk. It also means that below, a mode other than mpe can only be
    // single.
    if (mode != "single" && mode != "mpe") return fail(BoxedError::text("expected single or mpe"));
    const std::optional<std::uint8_t> code = service::timed_acceptance_quality(quality);
    if (!code) return fail(BoxedError::text("invalid quality"));
    const auto fixture_mode = mode == "mpe" ? service::FixtureMode::Mpe : service::FixtureMode::Single;
    ORRIN_ASSIGN_OR_RETURN_WITH(const service::SceneFixtureResult result,
                                service::run_scene_fixture(rate, *code, fixture_mode),
                                [](const service::FixtureError& e) { return BoxedError::text(e.message()); });

    const fs::path dir(folder);
    ORRIN_TRY(make_acceptance_folder(dir));
    const fs::path project_path = dir / out::kPerformanceProject;
    ORRIN_TRY_WITH(service::write_artifact_project(project_path, result.project),
                   [](const std::string& e) { return service::kind_error("Io", e); });
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm_sha256, write_performance_pcm(dir / out::kPerformancePcm, result.pcm));

    AcceptanceUi ui = AcceptanceUi::create();
    // Acceptance of the open is not yet a loaded project. The wait runs frames until the worker
    // has ended, so the clicks below act on the finished load.
    ORRIN_TRY(performance_refusal(open_performance_file(ui.state(), project_path.string())));
    ORRIN_TRY_WITH(wait_performance_file_worker(ui), performance_ui_error);
    ORRIN_TRY_WITH(ui.click_element("menu-perform"), performance_ui_error);
    ORRIN_TRY_WITH(ui.click_element("performances-open"), performance_ui_error);
    // This proves that the controls are present but does not click them. The export and save below
    // go through the state functions instead.
    for (const char* id : kPerformanceControls) ORRIN_TRY_WITH(ui.find_element(id), performance_ui_error);

    // The application's WAV export is its background render of the performance.
    const fs::path wav_path = dir / out::kPerformanceWav;
    ORRIN_TRY(performance_refusal(render_performance_wav(ui.state(), wav_path.string())));
    ORRIN_TRY_WITH(wait_performance_file_worker(ui), performance_ui_error);
    // symlink_status does not follow links, so a link at the WAV path is refused. A missing file
    // or a failed query also gives a type that is not regular, which is why ec is not read.
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(wav_path, ec))) {
        return fail(BoxedError::text("Background export did not produce WAV"));
    }
    const fs::path saved_path = dir / out::kSavedAgain;
    ORRIN_TRY(performance_refusal(save_performance_file(ui.state(), saved_path.string())));
    ORRIN_TRY_WITH(wait_performance_file_worker(ui), performance_ui_error);

    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(project_path, synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string saved_bytes, read_acceptance_file(saved_path, synth::kMaxProjectBytes));
    // Both halves are needed: equal bytes show that the save lost nothing, and the cleared flag
    // shows that the editor took the save as its new savepoint.
    if (project_bytes != saved_bytes || service::performance_view(ui.state().performance).has_unsaved_changes) {
        return fail(BoxedError::text(std::string(kSaveChangedProject)));
    }

    AcceptanceRecord record;
    // The flags are literals that rest on the early returns above. A step added to the run must
    // return on failure too, or the record would claim more than was shown.
    record["actual_performance_widgets"] = true;
    record["background_load_save_export"] = true;
    record["commands"] = std::uint64_t{result.project.take().commands().size()};
    // Two samples make one frame, so 96,000 samples count as 48,000 frames.
    record["frames"] = std::uint64_t{result.pcm.size() / 2};
    record["graph_changes"] = std::uint64_t{service::kSceneFixtureSteps};
    record["mode"] = std::string(mode);
    record["pcm_sha256"] = pcm_sha256;
    record["physical_device"] = false;
    record["production_controller_collector"] = true;
    record["project_sha256"] = service::sha256_hex(project_bytes);
    record["quality"] = std::string(quality);
    record["rate"] = std::uint64_t{rate};
    return publish_record(dir / out::kCreateRecord, record);
}

AcceptanceStatus performance_acceptance_replay(std::string_view folder) {
    // Giving a WAV path makes the shared replay export one as well, after its comparisons have
    // passed.
    return replay_performance_folder(folder, kPerformanceHashDiffers, kPerformanceReplayDiffers,
                                     fs::path(folder) / out::kReplayedWav);
}

AcceptanceStatus performance_create_row(const AcceptanceArgs& call) {
    // Argument 3 is passed over, since the rate is taken as a number from call.rate.
    return performance_acceptance_create(call.args[1], call.args[2], call.rate, call.args[4]);
}

AcceptanceStatus performance_replay_row(const AcceptanceArgs& call) {
    return performance_acceptance_replay(call.args[1]);
}

}  // namespace orrin::vale::app
