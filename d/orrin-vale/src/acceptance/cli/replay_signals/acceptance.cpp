/*
 * Records evidence that a saved performance can be replayed and observed without changing its
 * sound. A fixture project is saved to a new folder and reopened from there, then the signals
 * interface is driven through watching, freezing, editing, track choice, a graph replacement and
 * undo. Each step reads session or interface state left by the one before, so their order matters.
 * Only when the observed output equals the unobserved reference byte for byte are the logs, audio
 * and final record written beside the project.
 */
#include <bit>
#include <chrono>
#include <string>
#include <thread>

#include "orrin/base/assert.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"
#include "orrin/vale/acceptance/acceptance_signals.hpp"
#include "orrin/vale/acceptance/saved_replay_observer.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

// Expects the folder and its project file to exist already, since the project is read back below.
// The record is published last, so its presence means every earlier artifact write here succeeded.
AcceptanceStatus write_replay_signals_folder(const fs::path& dir, const synth::PerformanceProject& project,
                                             const ReplaySignalsRun& run) {
    const std::string pcm = pcm_le_bytes(run.observed_pcm);
    const std::string reference = pcm_le_bytes(run.reference_pcm);
    ORRIN_TRY(write_acceptance_artifact(dir / out::kPerformancePcm, pcm));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kReferencePcm, reference));
    // This text is both written and hashed later, so the recorded digest matches the packet log
    // handed to the writer.
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string packets, signal_packets_text(run.packets, false),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    ORRIN_TRY(write_acceptance_artifact(dir / out::kPacketLog, packets));
    ORRIN_TRY_WITH(service::export_artifact_wav(dir / out::kPerformanceWav, project),
                   [](std::string e) { return BoxedError::text(std::move(e)); });
    json::Writer commands(json::Layout::Pretty);
    timed_commands_to_json(commands, project.take().commands());
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string commands_text, std::move(commands).finish(),
                                [](const json::Error& e) { return BoxedError::text(orrin::error_message(e)); });
    ORRIN_TRY(write_acceptance_artifact(dir / out::kCommandLog, commands_text));
    // The project digest is taken from the file on disk, not from a fresh serialisation of the
    // object in memory, so it describes the bytes that were actually replayed.
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(dir / out::kPerformanceProject, synth::kMaxProjectBytes));

    AcceptanceRecord record;
    // The boolean entries and the graph change count are constants, not measurements made here.
    // They are true only of a run that has passed the driven steps, so call this after those.
    record["actual_replay_saved_selectors_freeze_close_editor_edit_undo"] = true;
    record["commands"] = std::uint64_t{project.take().commands().size()};
    // The samples are stereo, two floats to a frame: 4096 floats make 2048 frames.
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
    return publish_record(dir / out::kCreateRecord, record);
}

namespace {

// Some of these texts serve several checks within one step; a reported message names the step, not
// the exact condition that failed.
constexpr std::string_view kNoSavedParameterSample = "No saved parameter sample";
constexpr std::string_view kBaseFollowedEditor = "Saved parameter base followed editor instead of take";
constexpr std::string_view kFreezeMissedSource = "Freeze missed saved source";
constexpr std::string_view kFreezeInterrupted = "Saved freeze interrupted source capture";
constexpr std::string_view kEditorLeaked = "Editor controls leaked into saved source";
constexpr std::string_view kTrackSelectorMissed = "Saved track selector missed request";
constexpr std::string_view kInitialGraphDiffers = "Initial saved graph identity differs";
constexpr std::string_view kBoundaryMixed = "Saved graph boundary mixed history or frozen identity";
constexpr std::string_view kAuthoringChanged = "Saved observation changed authoring history";
constexpr std::string_view kObservedOutputDiffers = "Observed saved output differs from unobserved reference";

BoxedError replay_signal_text(std::string text) { return BoxedError::text(std::move(text)); }

// Gives the authoring patch as text, so that two moments of the edit history can be compared by
// plain string equality.
Result<std::string, BoxedError> current_patch_json(AcceptanceUi& ui) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text,
                                synth::validated_patch_to_json(ui.state().edit.current().patch()->document),
                                [](const auto& e) { return BoxedError::text(orrin::error_message(e)); });
    return text;
}

// The latest packet of the session's observation as the evidence record,
// or the step's text when there is none.
Result<service::PrecisePacket, BoxedError> latest_saved_packet(const service::SessionObservation& observation,
                                                               std::string_view missing) {
    if (!observation.packet) return fail(acceptance_error(missing));
    // Without a compiled graph the conversion gets a null patch. Otherwise the pointer refers into
    // the observation, which must outlive it.
    const synth::Patch* patch = observation.compiled ? &(*observation.compiled)->document : nullptr;
    return service::precise_packet(*observation.packet, observation.generation, patch);
}

// Returns null when the packet carries something other than a sample, so callers test packet_error
// before dereferencing. The pointer refers into the packet and must not outlast it.
const service::PreciseSample* packet_sample(const service::PrecisePacket& packet) {
    return std::get_if<service::PreciseSample>(&packet.content);
}

AcceptanceStatus packet_error(const service::PrecisePacket& packet) {
    if (const auto* error = std::get_if<service::ObservationError>(&packet.content)) {
        return fail(acceptance_error(error->message()));
    }
    return {};
}

// The index must lie within the sample's values; the check covers only an empty slot. The returned
// reference lives as long as the sample.
const service::PreciseProbeValue& packet_value(const service::PreciseSample& sample, std::size_t index) {
    orrin::check(sample.values[index].has_value(), "a sampled packet carries the value its step reads");
    return *sample.values[index];
}

// Compares bit patterns, not numbers, so there is no tolerance: 17.25 matches only the 32-bit
// pattern 0x418A0000. A base of another width never matches, even if numerically equal.
bool base_is_binary32(const service::PreciseProbeValue& value, float expected) {
    return value.base.width == service::ValueBits::Width::Bits32 &&
           value.base.bits == std::bit_cast<std::uint32_t>(expected);
}

// This is a reference to live interface state, which later clicks and settling can change; copy it
// to keep a moment.
const std::optional<views::SignalsObservation>& frozen_view(AcceptanceUi& ui) {
    return ui.state().panels.live_signals.frozen;
}

// Steps 6-14 on the opened replay.
AcceptanceStatus drive_saved_signals(AcceptanceUi& ui, SavedReplayObserver& observer, std::uint32_t rate) {
    const ReplayFixtureFrames frames = replay_fixture_frames(rate);
    const auto step = [](UiStatus status) { return acceptance_step(std::move(status)); };
    const auto observe = [&] { return ui.state().session().observe(); };
    // Taken before any edit, as the text that undo has to restore in step 14.
    ORRIN_ASSIGN_OR_RETURN(const std::string remembered, current_patch_json(ui));
    ORRIN_TRY(acceptance_step(observer.advance(2048)));

    // 8. The watched parameter follows the take.
    ui.settle();
    ORRIN_TRY(step(ui.click_element("signals-parameters")));
    ORRIN_TRY(step(ui.click_element("signals-watch:1:fine")));
    ORRIN_TRY(acceptance_step(observer.advance(frames.standard_advance)));
    // Advancing alone does not guarantee that a packet for the new selection has arrived. Waiting
    // for one before reading the session keeps the check from judging an older packet.
    ORRIN_TRY_WITH(observer.await_selection_packet(), replay_signal_text);
    ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket watched,
                           latest_saved_packet(observe(), kNoSavedParameterSample));
    ORRIN_TRY(packet_error(watched));
    // The packet may fall on either side of the take's parameter change, so the expected value
    // follows its frame: one frame before the change it is 17.25, and from the change onward 31.5.
    const float take_fine = watched.frame < frames.parameter_change ? 17.25f : 31.5f;
    if (!base_is_binary32(packet_value(*packet_sample(watched), 0), take_fine)) {
        return fail(acceptance_error(kBaseFollowedEditor));
    }

    // 9. Freezing keeps the display while the source goes on.
    ORRIN_TRY(step(ui.click_element("signals-freeze")));
    if (!frozen_view(ui)) return fail(acceptance_error(kFreezeMissedSource));
    // Held by value: the comparison after the source moves on would otherwise compare the live
    // view with itself.
    const views::SignalsObservation frozen = *frozen_view(ui);
    ORRIN_TRY(acceptance_step(observer.advance(frames.standard_advance)));
    ui.settle();
    // A newer packet is recognised by its position. With no packet, or no frame in the frozen
    // view, this is false and the wait below ends at once.
    const auto shows_frozen = [&](const service::SessionObservation& o) {
        return o.packet && frozen.frame && o.packet->record.position == frozen.frame->position;
    };
    // The source's packets reach the session from its render worker, which a
    // loaded machine can hold back: pumps (which read no frames) give the next
    // one a bounded time to arrive.
    service::SessionObservation after_freeze = observe();
    // A steady clock keeps the five-second limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shows_frozen(after_freeze) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ORRIN_TRY(acceptance_step(observer.pump()));
        ui.settle();
        after_freeze = observe();
    }
    const bool latest_is_frozen = shows_frozen(after_freeze);
    // Both halves are needed: the display must still equal the copy, and the session's latest
    // packet must have moved past it. A wait that ran out leaves latest_is_frozen true and fails
    // here.
    if (!frozen_view(ui) || *frozen_view(ui) != frozen || latest_is_frozen) {
        return fail(acceptance_error(kFreezeInterrupted));
    }

    // 10. The editor's edit stays out of the saved source.
    ORRIN_TRY(step(ui.click_element("signals-freeze")));
    ORRIN_TRY(step(ui.click_element("signals-close")));
    ORRIN_TRY(step(ui.open_graph_node(1)));
    // The filter is set directly in panel state, then settled, before text is submitted to the
    // matching parameter row.
    ui.state().panels.sound_view.graph.parameter_filter = "fine";
    ui.settle();
    ORRIN_TRY(step(ui.submit_text("parameter:1:fine", "-321.5")));
    ORRIN_TRY(step(ui.click_element("menu-view")));
    ORRIN_TRY(step(ui.click_element("signals-open")));
    ORRIN_TRY(acceptance_step(observer.advance(frames.standard_advance)));
    // Here the awaited packet itself is examined, not the session's latest one.
    ORRIN_ASSIGN_OR_RETURN_WITH(const service::PrecisePacket edited, observer.await_selection_packet(),
                                replay_signal_text);
    ui.settle();
    ORRIN_TRY(packet_error(edited));
    // The edited value -321.5 differs from both values of the take, 17.25 and 31.5, so finding it
    // in a packet can only mean the editor reached the saved source.
    if (base_is_binary32(packet_value(*packet_sample(edited), 0), -321.5f)) {
        return fail(acceptance_error(kEditorLeaked));
    }

    // 11. The track selector.
    ORRIN_TRY(step(ui.click_element("signals-track")));
    ORRIN_TRY(step(ui.click_element("signals-track:1")));
    ORRIN_TRY(acceptance_step(observer.advance(512)));
    ORRIN_TRY_WITH(observer.await_selection_packet(), replay_signal_text);
    ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket tracked, latest_saved_packet(observe(), kTrackSelectorMissed));
    // The packet's own track is tested, not the selector's state, which shows that the choice
    // reached the observation.
    if (tracked.track != 1) return fail(acceptance_error(kTrackSelectorMissed));

    // 12. The performance node's outputs before the replacement.
    ORRIN_TRY(step(ui.click_element("signals-module")));
    ORRIN_TRY(step(ui.click_element("signals-node:9")));
    ORRIN_TRY(step(ui.click_element("signals-outputs")));
    ORRIN_TRY(acceptance_step(observer.advance(512)));
    ORRIN_TRY_WITH(observer.await_selection_packet(), replay_signal_text);
    ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket initial, latest_saved_packet(observe(), kInitialGraphDiffers));
    // Generation 0 is the graph before its replacement. Together with the value 67.0 below it
    // fixes the starting point against which step 13 expects generation 1 and 71.0.
    if (initial.generation != 0) return fail(acceptance_error(kInitialGraphDiffers));
    ORRIN_TRY(packet_error(initial));
    if (packet_value(*packet_sample(initial), 1).current != 67.0) return fail(acceptance_error(kInitialGraphDiffers));

    // 13. Past the replacement: the new generation only, the freeze dropped.
    ORRIN_TRY(step(ui.click_element("signals-freeze")));
    const std::optional<HeldSource> held = held_source(observe());
    orrin::check(held.has_value(), "a replaying observation holds its saved source");
    const std::uint64_t target = frames.post_boundary_target;
    // The advance covers just the distance still to go: with a target of 10000 and 9000 frames
    // submitted it is 1000. If the source is already at or past the target it is 0, since the
    // unsigned subtraction would wrap to a huge count.
    ORRIN_TRY(acceptance_step(observer.advance(target > held->submitted_frame ? target - held->submitted_frame : 0)));
    ui.settle();
    // One snapshot serves both the latest packet and the history, so the two are judged at the
    // same moment.
    const service::SessionObservation boundary = observe();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket replaced, latest_saved_packet(boundary, kBoundaryMixed));
    if (replaced.generation != 1) return fail(acceptance_error(kBoundaryMixed));
    ORRIN_TRY(packet_error(replaced));
    bool history_new = true;
    if (boundary.history) {
        for (const service::ObservationPacket& p : *boundary.history) {
            // A packet without its own generation takes that of the observation. One older packet
            // makes the flag false for good, while an absent or empty history passes.
            history_new = history_new && p.record.generation.value_or(boundary.generation) == 1;
        }
    }
    if (packet_value(*packet_sample(replaced), 1).current != 71.0 || frozen_view(ui) || !history_new) {
        return fail(acceptance_error(kBoundaryMixed));
    }

    // 14. Undo leaves the authoring history as it was.
    ORRIN_TRY(step(ui.click_element("signals-close")));
    ORRIN_TRY(step(ui.click_element("menu-edit")));
    ORRIN_TRY(step(ui.click_element("undo")));
    ORRIN_ASSIGN_OR_RETURN(const std::string after, current_patch_json(ui));
    if (after != remembered) return fail(acceptance_error(kAuthoringChanged));
    return {};
}

}  // namespace

// Runs the whole scenario and returns the first failure. After the folder is made, a failure
// leaves it and whatever was written in place, and a repeat with the same path is then refused
// because the folder exists.
AcceptanceStatus replay_signals_acceptance_create(std::string_view folder, std::uint32_t rate,
                                                  std::string_view quality) {
    // The quality name and the project are settled before the folder is made, so a bad name leaves
    // nothing on disk.
    const std::optional<synth::RenderQuality> code = signal_set_quality(quality);
    if (!code) return fail(acceptance_error(kInvalidQuality));
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject project, build_replay_fixture_project(rate, *code),
                                replay_signal_text);
    const fs::path dir(folder);
    ORRIN_TRY(make_acceptance_folder(dir));
    const fs::path project_path = dir / out::kPerformanceProject;
    ORRIN_TRY_WITH(service::write_artifact_project(project_path, project), replay_signal_text);

    // Replay opens the saved file, not the project object in memory, so the saved form is what
    // gets tested.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto opened, SavedReplayObserver::open(project_path.string()), replay_signal_text);
    AcceptanceUi& ui = opened.first;
    ORRIN_TRY(drive_saved_signals(ui, opened.second, rate));
    // Finishing consumes the observer, so all driving must be done by now. The interface reference
    // points into opened, which stays alive to the end of the function.
    ORRIN_ASSIGN_OR_RETURN_WITH(const ObservedReplayRun run, std::move(opened.second).finish(), replay_signal_text);
    // Comparing bytes demands equal length and identical bits in each sample, so even a rounding
    // difference fails.
    if (pcm_le_bytes(run.observed_pcm) != pcm_le_bytes(run.reference_pcm)) {
        return fail(acceptance_error(kObservedOutputDiffers));
    }
    return write_replay_signals_folder(
        dir, project, ReplaySignalsRun{rate, quality, run.observed_pcm, run.reference_pcm, run.packets});
}

// Takes the folder from argument 1 and the quality from argument 3, so the call needs at least
// four arguments. The rate arrives already as a number.
AcceptanceStatus replay_signals_create_row(const AcceptanceArgs& call) {
    return replay_signals_acceptance_create(call.args[1], call.rate, call.args[3]);
}

}  // namespace orrin::vale::app
