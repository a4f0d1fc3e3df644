/*
 * Drives an automation curve editor through its own widgets and checks, byte for byte, that its
 * edits, history, saves and exports match a result worked out without the editor. The create run
 * derives a corrected project from a reference, writes it with its PCM, makes the same edit in the
 * UI and compares the two, then tries undo, redo, a drag and a lane removal. The replay run needs
 * the files that create leaves in the folder: it loads the saved curves into a new UI state,
 * renders them again and compares curves, project and PCM. Both runs stop at the first failure and
 * publish their record last.
 */
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "orrin/vale/state/performance.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

constexpr std::string_view kCurveTaskTimedOut = "performance task timed out";
constexpr std::string_view kCurvesReplayDiffers = "fresh process changed curves or PCM";
constexpr std::uint8_t kFineParameterByte = 2;
constexpr std::uint32_t kFineNode = 1;
// Serves twice: the reference command has to sit at exactly this frame, and after the drag the
// first point has to lie beyond it.
constexpr std::uint64_t kFineFrame = 512;
// Zero-based, so index 2 is the third entry and the binding must hold at least three.
constexpr std::size_t kThirdMarker = 2;

using CurveBytes = std::vector<std::uint8_t>;

// Views the bytes of the text without copying them, so the string must outlive the span.
std::span<const std::uint8_t> curve_input_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
std::string_view curve_text(const CurveBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

BoxedError curve_project_error(const synth::PerformanceProjectError& e) { return BoxedError::text(e.message()); }
BoxedError automation_error(const synth::AutomationError& e) { return BoxedError::text(e.message()); }

// The service calls return text when they refuse a request and nothing when they accept it; this
// turns that into a status. Acceptance only means that the request was taken, which is why callers
// follow it with wait_task before they look at the result.
AcceptanceStatus curve_task_refusal(std::optional<std::string> text) {
    if (text) return fail(BoxedError::text(std::move(*text)));
    return {};
}

AcceptanceStatus wait_task(AcceptanceUi& ui) { return acceptance_step(wait_for_performance_task(ui)); }

// The fine change of node 1 on track 0 that `entry` carries, if any.
synth::modular_update::Parameter* fine_change(synth::RecordedCommand& entry) {
    // Each get_if gives null when the variant holds another alternative, so a command of any other
    // kind falls out early. The pointer returned at the end aims into `entry` itself, and writing
    // through it edits the command in place.
    auto* params = std::get_if<synth::command::Params>(&entry.command);
    if (params == nullptr || params->track != 0) return nullptr;
    auto* modular = std::get_if<synth::ModularUpdate>(&params->params);
    if (modular == nullptr) return nullptr;
    auto* change = std::get_if<synth::modular_update::Parameter>(modular);
    if (change == nullptr || change->key.node != kFineNode || change->key.parameter.code_byte() != kFineParameterByte)
        return nullptr;
    return change;
}

// The editor's automation and its compiled project, when a performance with
// curves is open.
const synth::AutomationDocument* editable_curves(AcceptanceUi& ui) {
    // Null means that no performance is open, and callers report that as an error. They call this
    // again after each edit or history step instead of keeping an earlier pointer.
    const service::PerformanceView view = service::performance_view(ui.state().performance);
    if (!view.head) return nullptr;
    return &(*view.head)->automation.get();
}

Result<CurveBytes, BoxedError> encoded_curve_project(const synth::PerformanceProject& project) {
    ORRIN_ASSIGN_OR_RETURN_WITH(CurveBytes bytes, project.encode(), curve_project_error);
    return bytes;
}

// Encodes the document anew from its project, lanes and quantum, so that documents can be compared
// as bytes with each other and with files on disk.
Result<CurveBytes, BoxedError> encoded_curves(const synth::AutomationDocument& document) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        CurveBytes bytes, synth::AutomationDocument::encode(document.project(), document.lanes(), document.quantum()),
        automation_error);
    return bytes;
}

bool curves_unsaved(AcceptanceUi& ui) { return service::performance_view(ui.state().performance).has_unsaved_changes; }

std::uint64_t pid_now() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace

UiStatus wait_for_performance_task(AcceptanceUi& ui) { return wait_performance_task(ui, kCurveTaskTimedOut); }

// Builds the expected result at command level, without the editor: finds the first matching fine
// change at or after the third marker, checks that it is the known one, changes its value and
// binds the take again. The reference itself is left as it was.
Result<synth::PerformanceProject, BoxedError> derive_automation_reference(const synth::PerformanceProject& reference) {
    const synth::ReplacementBinding* markers = reference.replacements();
    if (markers == nullptr || markers->entries.size() <= kThirdMarker)
        return fail(acceptance_error("reference markers"));
    const std::uint64_t from = markers->entries[kThirdMarker].command_index;
    // A copy, since the search hands out a writable pointer into it. The vector must not grow or
    // shrink while `found` is in use.
    std::vector<synth::RecordedCommand> commands(reference.take().commands().begin(),
                                                 reference.take().commands().end());
    synth::modular_update::Parameter* found = nullptr;
    std::size_t at = 0;
    // `at` keeps the index of the match because `i` is stepped once more before the loop condition
    // ends the search: a match at 7 leaves `at` at 7 and `i` at 8. If `from` lies past the end the
    // body never runs and `found` stays null.
    for (std::size_t i = from; i < commands.size() && found == nullptr; ++i) {
        found = fine_change(commands[i]);
        at = i;
    }
    if (found == nullptr) return fail(acceptance_error("reference new-generation fine"));
    // Exactly the binary32 71.0: no tolerance.
    if (commands[at].frame != kFineFrame ||
        std::bit_cast<std::uint32_t>(found->value) != std::bit_cast<std::uint32_t>(71.0f))
        return fail(acceptance_error("reference command differs"));
    // The same value that the create run types into the editor as "-80"; the two have to change
    // together or the byte comparison fails.
    found->value = -80.0f;
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Take take, synth::Take::validate(reference.take().metadata(), commands),
                                [](synth::RecordingError e) { return BoxedError::text(synth::message(e)); });
    // A bound take carries its replacement recording's stamp; a decoded one
    // has it only in the binding.
    const auto& stamp = reference.take().replacement_stamp();
    take.set_replacement_stamp(stamp ? *stamp : synth::ReplacementStamp{markers->recording, markers->count});
    // The markers can be passed on unchanged because only a value was edited: no command was added
    // or removed, so each command_index still points at the same command.
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::PerformanceProject corrected,
                                synth::PerformanceProject::with_binding(reference.scene(), take, *markers),
                                curve_project_error);
    return corrected;
}

// Expects authoring.bnauto and reference.bnproject in the reference folder. A failure part way
// leaves the artifacts written so far in `folder`, but no create record, since that is published
// only after the last check.
AcceptanceStatus automation_acceptance_create(std::string_view folder, std::string_view reference_folder, bool small) {
    const fs::path refs(reference_folder);
    // 1-6: the reference is derived before anything is written.
    ORRIN_ASSIGN_OR_RETURN(const std::string authoring_text,
                           read_acceptance_file(refs / "authoring.bnauto", synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::AutomationDocument authoring,
                                synth::AutomationDocument::decode(curve_input_bytes(authoring_text)), automation_error);
    ORRIN_ASSIGN_OR_RETURN(const std::string reference_text,
                           read_acceptance_file(refs / "reference.bnproject", synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject reference,
                                synth::PerformanceProject::decode(curve_input_bytes(reference_text)),
                                curve_project_error);
    ORRIN_ASSIGN_OR_RETURN(const synth::PerformanceProject corrected, derive_automation_reference(reference));
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm pcm, service::replay_preview(corrected));
    const std::string pcm_bytes = pcm_le_bytes(pcm.samples);
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes corrected_bytes, encoded_curve_project(corrected));

    // 7-8.
    const fs::path dir(folder);
    ORRIN_TRY(make_acceptance_folder(dir));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kReferenceProject, curve_text(corrected_bytes)));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kReferencePcm, pcm_bytes));

    // 9-16: the one edit through the editor's widgets.
    AcceptanceUi ui = AcceptanceUi::create();
    if (small) ui.set_screen({1000.0f, 650.0f});
    ORRIN_TRY(curve_task_refusal(open_performance_file(ui.state(), (refs / "authoring.bnauto").string())));
    ORRIN_TRY(wait_task(ui));
    for (const char* id : {"menu-perform", "performances-open", "performance-automation"})
        ORRIN_TRY(acceptance_step(ui.click_element(id)));
    // The submitted value is still a draft until automation-apply is clicked. The save attempted
    // in between has to be refused.
    ORRIN_TRY(acceptance_step(ui.submit_text("automation-value", "-80")));
    const fs::path unapplied = dir / out::kUnappliedCurves;
    // With the path known to be absent beforehand, a file found there afterwards must come from
    // the refused save.
    ORRIN_TRY(require_absent(unapplied));
    const bool accepted = !save_performance_file(ui.state(), unapplied.string());
    // No refusal text means that the save was taken, so its task is waited for before the run
    // fails.
    if (accepted) ORRIN_TRY(wait_task(ui));
    // symlink_status does not follow links, so even a dangling link at this path counts as
    // something written.
    if (accepted || fs::exists(fs::symlink_status(unapplied))) {
        return fail(acceptance_error("unapplied draft was saved"));
    }
    ORRIN_TRY(acceptance_step(ui.click_element("automation-apply")));
    ORRIN_TRY(wait_task(ui));
    const synth::AutomationDocument* applied = editable_curves(ui);
    if (applied == nullptr) return fail(acceptance_error("authoring unavailable"));
    // Two independent routes must meet here: the project baked from the UI edit and the one
    // derived by changing a command. The baseline is compared as well, to show that the edit went
    // into the curves and left the underlying project alone.
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes compiled_bytes, encoded_curve_project(applied->baked()));
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes baseline_bytes, encoded_curve_project(applied->project()));
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes reference_baseline, encoded_curve_project(authoring.project()));
    if (compiled_bytes != corrected_bytes || baseline_bytes != reference_baseline) {
        return fail(acceptance_error("UI curve changed the wrong command/generation or baseline"));
    }
    const fs::path saved_path = dir / out::kSavedCurves;
    ORRIN_TRY(curve_task_refusal(save_performance_file(ui.state(), saved_path.string())));
    ORRIN_TRY(wait_task(ui));
    // These bytes, read back from disk, are the savepoint that the later drag and history checks
    // compare against.
    ORRIN_ASSIGN_OR_RETURN(const std::string saved, read_acceptance_file(saved_path, synth::kMaxProjectBytes));

    // 17-18: undo returns to the reference curves, redo to the savepoint.
    ORRIN_TRY(acceptance_step(ui.click_element("automation-undo")));
    const synth::AutomationDocument* undone = editable_curves(ui);
    if (undone == nullptr) return fail(acceptance_error("undo unavailable"));
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes undone_bytes, encoded_curves(*undone));
    // Undoing past the save must mark the document unsaved and also give back the reference file's
    // exact bytes. The reference therefore has to be stored just as the encoder writes it; an
    // equivalent file with other bytes would fail.
    if (!curves_unsaved(ui) || curve_text(undone_bytes) != authoring_text) {
        return fail(acceptance_error("undo lost original curves/savepoint"));
    }
    ORRIN_TRY(acceptance_step(ui.click_element("automation-redo")));
    if (curves_unsaved(ui)) return fail(acceptance_error("redo did not return to saved curves"));

    // 19-22: a real drag on the first vertex.
    ORRIN_ASSIGN_OR_RETURN_WITH(const AcceptanceElement vertex, ui.find_element("automation-point:0"),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    // The drag starts from the middle of the drawn vertex, for example x = 104 for a rectangle
    // from 100 to 108. That point must also lie inside the hit rectangle, edges included, or the
    // vertex counts as clipped.
    const ulvar::gui::Pos2 centre{(vertex.rect.min.x + vertex.rect.max.x) * 0.5f,
                                  (vertex.rect.min.y + vertex.rect.max.y) * 0.5f};
    if (centre.x < vertex.hit.min.x || centre.x > vertex.hit.max.x || centre.y < vertex.hit.min.y ||
        centre.y > vertex.hit.max.y) {
        return fail(acceptance_error("curve vertex is clipped"));
    }
    ORRIN_TRY(acceptance_step(ui.drag(centre, {centre.x + 30.0f, centre.y - 10.0f})));
    ORRIN_TRY(acceptance_step(ui.click_element("automation-apply")));
    ORRIN_TRY(wait_task(ui));
    const synth::AutomationDocument* dragged = editable_curves(ui);
    if (dragged == nullptr) return fail(acceptance_error("drag unavailable"));
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes dragged_bytes, encoded_curves(*dragged));
    // The emptiness tests come first so that indexing the first lane and point is valid. A first
    // point still at frame 512 fails; 513 is the lowest that passes.
    const bool moved = !dragged->lanes().empty() && !dragged->lanes()[0].points.empty() &&
                       dragged->lanes()[0].points[0].frame >= kFineFrame + 1;
    if (!moved || curve_text(dragged_bytes) == saved) {
        return fail(acceptance_error("actual curve drag did not alter point"));
    }
    // Undo drops the drag, redo brings it back and the last undo drops it again, so the lane
    // removal starts from the saved curves. The byte comparison after the removal is undone covers
    // this sequence too.
    for (const char* id : {"automation-undo", "automation-redo", "automation-undo"})
        ORRIN_TRY(acceptance_step(ui.click_element(id)));

    // 23-24: lane removal and its undo.
    ORRIN_TRY(acceptance_step(ui.click_element("automation-remove")));
    ORRIN_TRY(wait_task(ui));
    const synth::AutomationDocument* removed = editable_curves(ui);
    if (removed == nullptr) return fail(acceptance_error("remove unavailable"));
    // Adding one on the left avoids unsigned wraparound if the authoring had no lanes. With three
    // lanes in the authoring, two must remain.
    if (removed->lanes().size() + 1 != authoring.lanes().size()) return fail(acceptance_error("lane removal failed"));
    ORRIN_TRY(acceptance_step(ui.click_element("automation-undo")));
    const synth::AutomationDocument* restored = editable_curves(ui);
    if (restored == nullptr) return fail(acceptance_error("restore unavailable"));
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes restored_bytes, encoded_curves(*restored));
    // Back at the savepoint, the document must both report no unsaved changes and encode to the
    // saved bytes.
    if (curves_unsaved(ui) || curve_text(restored_bytes) != saved) {
        return fail(acceptance_error("history did not restore exact saved authoring bytes"));
    }
    const std::uint64_t lanes = restored->lanes().size();

    // 25-27: background export keeps the project and the file binding.
    ORRIN_TRY(curve_task_refusal(render_performance_wav(ui.state(), (dir / out::kPerformanceWav).string())));
    ORRIN_TRY(wait_task(ui));
    const fs::path compiled_path = dir / out::kCompiledProject;
    ORRIN_TRY(curve_task_refusal(export_compiled_performance(ui.state(), compiled_path.string())));
    ORRIN_TRY(wait_task(ui));
    ORRIN_ASSIGN_OR_RETURN(const std::string compiled, read_acceptance_file(compiled_path, synth::kMaxProjectBytes));
    // Exporting the compiled project must not rebind the open performance: its file path still has
    // to be the saved curves, not the exported file.
    const service::PerformanceView view = service::performance_view(ui.state().performance);
    if (compiled != curve_text(corrected_bytes) || view.file_path != saved_path.string()) {
        return fail(acceptance_error("compiled export changed project or authoring file binding"));
    }

    AcceptanceRecord record;
    // The flags for exactness and history can be literals because a mismatch in those checks has
    // already returned.
    record["actual_curve_widgets"] = true;
    record["authoring_sha256"] = service::sha256_hex(saved);
    record["background_compile_load_save_export"] = true;
    record["baseline_bytes_exact"] = true;
    record["changes"] = std::uint64_t{3};
    record["commands"] = std::uint64_t{corrected.take().commands().size()};
    record["drag_and_lane_removal_history"] = true;
    // Two samples make one frame, so 1024 samples count as 512 frames.
    record["frames"] = std::uint64_t{pcm.samples.size() / 2};
    record["independent_command_bytes_exact"] = true;
    record["lanes"] = lanes;
    record["minimum_size"] = small;
    record["pcm_sha256"] = service::sha256_hex(pcm_bytes);
    record["physical_device"] = false;
    // The replay record carries a pid as well, so the two records show whether the runs were
    // separate processes.
    record["pid"] = pid_now();
    record["project_sha256"] = service::sha256_hex(curve_text(corrected_bytes));
    record["sample_rate"] = std::uint64_t{corrected.take().metadata().sample_rate};
    record["tracks"] = std::uint64_t{corrected.scene().description.tracks.size()};
    return publish_record(dir / out::kCreateRecord, record);
}

// Works only on a folder that a create run has filled, as the curves, PCM and project it reads are
// that run's output.
AcceptanceStatus automation_acceptance_replay(std::string_view folder) {
    const fs::path dir(folder);
    const fs::path curves_path = dir / out::kSavedCurves;
    // Read first, so that a file that cannot be read is named as the folder's.
    ORRIN_ASSIGN_OR_RETURN(const std::string curves, read_acceptance_file(curves_path, synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm,
                           read_acceptance_file(dir / out::kReferencePcm, service::kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string project,
                           read_acceptance_file(dir / out::kReferenceProject, synth::kMaxProjectBytes));
    AcceptanceUi ui = AcceptanceUi::attach_context(app_state_default());
    ORRIN_TRY(curve_task_refusal(open_performance_file(ui.state(), curves_path.string())));
    ORRIN_TRY(wait_task(ui));
    const synth::AutomationDocument* loaded = editable_curves(ui);
    if (loaded == nullptr) return fail(acceptance_error("loaded authoring unavailable"));
    // Renders from the project baked out of the loaded curves, not from the stored project, so the
    // PCM comparison tests loading, baking and rendering together.
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm rendered, service::replay_preview(loaded->baked()));
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes loaded_curves, encoded_curves(*loaded));
    ORRIN_ASSIGN_OR_RETURN(const CurveBytes loaded_project, encoded_curve_project(loaded->baked()));
    if (pcm_le_bytes(rendered.samples) != pcm || curve_text(loaded_curves) != curves ||
        curve_text(loaded_project) != project) {
        return fail(acceptance_error(kCurvesReplayDiffers));
    }
    // Reached only once curves, project and PCM have all matched, so a failed replay writes
    // neither of these files.
    ORRIN_TRY(curve_task_refusal(save_performance_file(ui.state(), (dir / out::kReencodedCurves).string())));
    ORRIN_TRY(wait_task(ui));
    ORRIN_TRY(curve_task_refusal(render_performance_wav(ui.state(), (dir / out::kReplayedWav).string())));
    ORRIN_TRY(wait_task(ui));

    AcceptanceRecord record;
    record["exact_authoring_bytes"] = true;
    record["exact_pcm"] = true;
    record["exact_project_bytes"] = true;
    record["frames"] = std::uint64_t{rendered.samples.size() / 2};
    record["pid"] = pid_now();
    return publish_record(dir / out::kReplayRecord, record);
}

// Needs at least three entries in call.args: the output folder is at index 1 and the reference
// folder at index 2.
AcceptanceStatus automation_create_row(const AcceptanceArgs& call) {
    return automation_acceptance_create(call.args[1], call.args[2], call.small);
}

// Needs at least two entries in call.args, and reads the folder from index 1. The small flag has
// no effect here.
AcceptanceStatus automation_replay_row(const AcceptanceArgs& call) {
    return automation_acceptance_replay(call.args[1]);
}

}  // namespace orrin::vale::app
