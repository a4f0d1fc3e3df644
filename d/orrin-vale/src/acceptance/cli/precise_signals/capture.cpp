/*
 * Drives one precise-signals case through the UI and an ObservationCollector, then writes its
 * evidence. capture_precise_case runs a fixed script of clicks, note commands and renders, and
 * after each step compares the session's observation with what that step must leave behind. The
 * small precise_ helpers turn raw observations into packets and samples, while the two check_
 * functions each cover one stage of the script. Rendered frames and UI state carry over from stage
 * to stage, so the stages depend on their order. Any failed check ends the run with a text error,
 * and files are written only once the live, reference and replayed audio agree.
 */
#include <algorithm>
#include <cstring>

#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/observation_collector.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"
#include "orrin/vale/acceptance/precise_probes.hpp"
#include "orrin/vale/state/design_commit.hpp"

namespace orrin::vale::app {

namespace {

constexpr std::string_view kNoFirstPacket = "No first precise packet";
constexpr std::string_view kFirstMissedZero = "First precise sample missed source frame zero";
constexpr std::string_view kFreezeMissed = "Freeze missed precise display";
constexpr std::string_view kFreezeStopped = "Precise Freeze stopped collection or changed frozen sample";
constexpr std::string_view kNoReopened = "No reopened existing-source sample";
constexpr std::string_view kReopenedNotNote1 = "Reopened Watch did not first sample the existing Note1 source";
constexpr std::string_view kPreciseNoReplacement = "No precise replacement sample";
constexpr std::string_view kBoundaryRetained = "Precise generation boundary retained old history/frozen identity";
constexpr std::string_view kNoHeld = "No held new-generation sample";
constexpr std::string_view kPrecisePcmDiffers = "Precise observed/reference/persisted replay PCM differs or is silent";

std::string capture_text(std::string_view text) { return std::string(text); }

// Borrows the text's storage rather than copying it, so the string behind the view has to outlive
// the returned span.
std::span<const std::uint8_t> capture_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Gives nullopt when nothing has been sampled yet. The patch pointer is null until a design has
// been compiled and otherwise points into the observation's compiled design, so it is used only
// within this call.
std::optional<service::PrecisePacket> precise_latest_packet(const service::SessionObservation& observation) {
    if (!observation.packet) return std::nullopt;
    const synth::Patch* patch = observation.compiled ? &(*observation.compiled)->document : nullptr;
    return service::precise_packet(*observation.packet, observation.generation, patch);
}

// Keeps the order of the history and converts every entry with the observation's own generation
// and compiled patch, as precise_latest_packet does. A missing history and an empty one both give
// an empty vector.
std::vector<service::PrecisePacket> precise_history_packets(const service::SessionObservation& observation) {
    std::vector<service::PrecisePacket> out;
    if (!observation.history) return out;
    const synth::Patch* patch = observation.compiled ? &(*observation.compiled)->document : nullptr;
    for (const service::ObservationPacket& packet : *observation.history) {
        out.push_back(service::precise_packet(packet, observation.generation, patch));
    }
    return out;
}

// An ObservationError in the packet becomes the failure text. Content that is neither an error nor
// a precise sample fails with a fixed message, so callers may read the sample's fields without
// further checks.
Result<service::PreciseSample, std::string> precise_packet_sample(const service::PrecisePacket& packet) {
    if (const auto* error = std::get_if<service::ObservationError>(&packet.content)) return fail(error->message());
    const auto* sample = std::get_if<service::PreciseSample>(&packet.content);
    if (sample == nullptr) return fail(capture_text("Missing precise parameter sample"));
    return *sample;
}

// False means the design was touched; a failure means only that the patch could not be serialised.
// Matching text is not enough: the revision must equal the baseline, the edit must sit at its
// savepoint, and no undo entry may exist. It therefore cannot be used after the quality edit later
// in the script.
Result<bool, std::string> precise_authoring_unchanged(const AppState& state, const PreciseAuthoring& baseline) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string text,
                                synth::validated_patch_to_json(state.edit.current().patch()->document), error_message);
    return text == baseline.initial_text && state.edit.revision() == baseline.revision &&
           state.edit.is_at_savepoint() && !state.edit.undo_entry().has_value();
}

// Takes an absolute frame position, unlike render, which takes a count. From position 2049 a
// target of 3000 renders 951 frames. The comparison guards the unsigned subtraction: from 2049 a
// target of 2000 renders 0 instead of wrapping to a huge count.
Status<std::string> precise_advance_to(ObservationCollector& collector, std::uint64_t frame) {
    return collector.render(frame > collector.frames() ? frame - collector.frames() : 0);
}

// Expects to be entered with the display already frozen, so the first click below is the second on
// the same control. It then closes the Watch and requires the session to be off, with no packet
// and no history, and the authored design to match the baseline.
Status<std::string> check_watch_freeze_close(AcceptanceUi& ui, ObservationCollector& collector,
                                             const PreciseAuthoring& baseline, std::vector<EvidenceJson>& phases) {
    ORRIN_TRY(ui.click_element("signals-freeze"));
    ORRIN_TRY(ui.click_element("signals-close"));
    // A zero-length render takes the collector through a pass after the clicks and before the
    // observation is read, without asking for new frames, so the frame position used by later
    // stages does not move.
    ORRIN_TRY(collector.render(0));
    const service::SessionObservation observation = collector.observation();
    const bool empty_history = !observation.history || observation.history->empty();
    if (!(observation.state == service::ObservationState(service::ObservationState::Kind::Off)) || observation.packet ||
        !empty_history) {
        return fail(capture_text("Precise Close retained observation/history"));
    }
    // Recorded without galleys, because the Watch has just been closed and has no painted values
    // to describe.
    ORRIN_ASSIGN_OR_RETURN(EvidenceJson closed, precise_phase_record("closed", observation, {}));
    phases.push_back(std::move(closed));
    ORRIN_ASSIGN_OR_RETURN(const bool unchanged, precise_authoring_unchanged(ui.state(), baseline));
    if (!unchanged) return fail(capture_text("Watch/Freeze/Close changed the authored design or undo history"));
    return {};
}

// Starts Note2 while the Watch opened on Note1 stays open, and requires the observation to move to
// the new note by itself. The previous observation and packet must come from that same open Watch,
// since its identifiers, selection and frame are compared with the new ones.
Status<std::string> check_open_watch_activation(AcceptanceUi& ui, ObservationCollector& collector,
                                                std::uint8_t case_index, const PreciseAuthoring& baseline,
                                                std::vector<EvidenceJson>& phases,
                                                const service::SessionObservation& previous_observation,
                                                const service::PrecisePacket& previous_packet) {
    ORRIN_TRY(precise_advance_to(collector, kPreciseActivationFrame));
    ORRIN_TRY(collector.submit_commands(std::vector{precise_note_start(2)}));
    ORRIN_TRY(collector.render(1024));
    ui.settle();
    const service::SessionObservation observation = collector.observation();
    const std::optional<service::PrecisePacket> latest = precise_latest_packet(observation);
    if (!latest) return fail(capture_text("No new-activation sample"));
    ORRIN_TRY(describe_precise_sample_gap(case_index, *latest));
    ORRIN_ASSIGN_OR_RETURN(const NoteIdentity before, observed_note_identity(previous_packet));
    ORRIN_ASSIGN_OR_RETURN(const NoteIdentity after, observed_note_identity(*latest));
    constexpr std::string_view kPreciseWatchRetained =
        "An open unchanged Watch retained history from its previous voice source";
    if (before == after) return fail(capture_text(kPreciseWatchRetained));
    // Starts false for a missing or empty history, and the loop can only turn true into false. The
    // result is therefore true only if there is at least one packet and every packet belongs to
    // the new note.
    bool history_same = observation.history && !observation.history->empty();
    if (observation.history) {
        const synth::Patch* patch = observation.compiled ? &(*observation.compiled)->document : nullptr;
        for (const service::ObservationPacket& packet : *observation.history) {
            const auto identity =
                observed_note_identity(service::precise_packet(packet, observation.generation, patch));
            // A packet whose identity cannot be read counts as a mismatch here rather than ending
            // the check with its own error.
            history_same = history_same && identity && *identity == after;
        }
    }
    // Unchanged observation id, request id and selection show that the same Watch is still in
    // place, while note 2 and a strictly later frame show that its source moved on. The display
    // must also not be frozen, or the galleys described below would not belong to this
    // observation.
    const bool moved = after.note_id == 2 && observation.observation_id == previous_observation.observation_id &&
                       observation.request_id == previous_observation.request_id &&
                       observation.selection == previous_observation.selection &&
                       latest->frame > previous_packet.frame && history_same &&
                       !ui.state().panels.live_signals.frozen.has_value();
    if (!moved) return fail(capture_text(kPreciseWatchRetained));
    ORRIN_ASSIGN_OR_RETURN(const bool unchanged, precise_authoring_unchanged(ui.state(), baseline));
    if (!unchanged) return fail(capture_text("Open-Watch activation transition changed authoring/history"));
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> galleys, describe_precise_observation(case_index, ui));
    ORRIN_ASSIGN_OR_RETURN(EvidenceJson record, precise_phase_record("new_activation", observation, galleys));
    phases.push_back(std::move(record));
    return {};
}

namespace {

// Holds references to the UI and collector, so it must not outlive the pair that owns them. Phases
// are kept in the order they are added, also by the check_ functions that receive the vector
// directly, and that order reaches the galley document.
struct PreciseCaptureRun {
    AcceptanceUi& ui;
    ObservationCollector& collector;
    std::uint8_t case_index;
    std::vector<EvidenceJson> phases;

    Status<std::string> add(std::string_view name, const service::SessionObservation& observation,
                            std::span<const PaintedGalley> galleys) {
        ORRIN_ASSIGN_OR_RETURN(EvidenceJson record, precise_phase_record(name, observation, galleys));
        phases.push_back(std::move(record));
        return {};
    }
    // The latest packet once it is present and holds the case to the bit.
    Result<service::PrecisePacket, std::string> checked_latest(const service::SessionObservation& observation,
                                                               std::string_view missing) const {
        const std::optional<service::PrecisePacket> latest = precise_latest_packet(observation);
        if (!latest) return fail(capture_text(missing));
        ORRIN_TRY(describe_precise_sample_gap(case_index, *latest));
        return *latest;
    }
};

// Compares bit patterns, not values: 0.0f and -0.0f differ, while identical NaN bits match. The
// empty test keeps memcmp from being called with the null pointers an empty span may hold.
bool capture_pcm_equal(std::span<const float> a, std::span<const float> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

}  // namespace

// Returns the same summary it writes as the last artifact. Every behavioural check comes before
// the first write, so a failed check leaves no files from this run; a failing write can still
// leave earlier ones in the folder.
Result<EvidenceJson, std::string> capture_precise_case(const std::filesystem::path& case_folder,
                                                       std::uint8_t case_index) {
    // 1-2
    const synth::Patch design = precise_fixture_design(case_index);
    ORRIN_ASSIGN_OR_RETURN(auto made, ObservationCollector::create(design, kPreciseRate));
    // Both names refer to parts of made, which therefore has to stay alive for the whole function.
    auto& [ui, collector] = made;
    ui.set_screen({kPreciseScreenWidth, kPreciseScreenHeight});
    ui.settle();
    // The baseline is taken after the UI has settled and before the first click, so later
    // comparisons measure only what the script itself does.
    PreciseAuthoring baseline;
    ORRIN_ASSIGN_OR_RETURN_WITH(baseline.initial_text,
                                synth::validated_patch_to_json(ui.state().edit.current().patch()->document),
                                error_message);
    baseline.revision = ui.state().edit.revision();
    PreciseCaptureRun run{ui, collector, case_index, {}};

    // 3-4: the Watch, Note1 and its first packet with the painted value and hover.
    ORRIN_TRY(open_precise_watch(case_index, ui));
    ORRIN_TRY(collector.submit_commands(std::vector{precise_note_start(1)}));
    // The Watch is already open when Note1 starts, and a single frame is rendered, so the only
    // position a sample can have is 0. The frame check below relies on this.
    ORRIN_TRY(collector.render(1));
    ui.settle();
    const service::SessionObservation first_observation = collector.observation();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket first, run.checked_latest(first_observation, kNoFirstPacket));
    if (first.frame != 0) return fail(capture_text(kFirstMissedZero));
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> first_galleys,
                           describe_precise_observation(case_index, ui));
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> hover_galleys,
                           check_full_precision_hover(case_index, ui, first_galleys));
    ORRIN_TRY(run.add("first", first_observation, first_galleys));
    // The hover check drives only the UI and renders no audio, so both phases share one
    // observation and differ just in their painted galleys.
    ORRIN_TRY(run.add("hover", first_observation, hover_galleys));

    // 5-6: Freeze keeps the display while collection goes on.
    ORRIN_TRY(ui.click_element("signals-freeze"));
    // A reference into live UI state, read again after later clicks and as late as the generation
    // check. The copy below is what preserves the values as they were at the moment of freezing.
    const auto& signals = ui.state().panels.live_signals;
    if (!signals.frozen) return fail(capture_text(kFreezeMissed));
    const views::SignalsObservation frozen_copy = *signals.frozen;
    const service::SessionObservation frozen_observation = collector.observation();
    ORRIN_TRY(collector.render(1024));
    ui.settle();
    const service::SessionObservation collected = collector.observation();
    const std::optional<service::PrecisePacket> collected_packet = precise_latest_packet(collected);
    const bool frozen_kept = signals.frozen && signals.frozen->frame == frozen_copy.frame;
    // A frozen display without a frame accepts any collected packet. Otherwise the positions must
    // differ: frozen at position 0, the latest packet after 1024 more frames has to report
    // something other than 0.
    const bool still_collecting =
        collected_packet && (!frozen_copy.frame || collected_packet->frame != frozen_copy.frame->position);
    if (!frozen_kept || !still_collecting) return fail(capture_text(kFreezeStopped));
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> frozen_galleys,
                           describe_precise_observation(case_index, ui));
    // Pairs the observation taken before the extra render with galleys painted after it, which is
    // how the evidence shows that the display held still. The newer observation goes in without
    // galleys, as it is not what the screen shows.
    ORRIN_TRY(run.add("frozen", frozen_observation, frozen_galleys));
    ORRIN_TRY(run.add("collected_while_frozen", collected, {}));

    // 7-8: Close, then reopen on the held Note1.
    ORRIN_TRY(check_watch_freeze_close(ui, collector, baseline, run.phases));
    ORRIN_TRY(ui.click_element("menu-view"));
    ORRIN_TRY(ui.click_element("signals-open"));
    ORRIN_TRY(collector.render(1024));
    ui.settle();
    const service::SessionObservation reopened = collector.observation();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket reopened_packet, run.checked_latest(reopened, kNoReopened));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample reopened_sample, precise_packet_sample(reopened_packet));
    // No release has been submitted so far, so Note1 is still held and the reopened Watch has to
    // find it without a new note start.
    if (reopened_sample.note_id != std::optional<std::uint64_t>{1}) return fail(capture_text(kReopenedNotNote1));
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> reopened_galleys,
                           describe_precise_observation(case_index, ui));
    ORRIN_TRY(run.add("reopened_existing_source", reopened, reopened_galleys));

    // 9: Note2 under the open Watch.
    ORRIN_TRY(check_open_watch_activation(ui, collector, case_index, baseline, run.phases, reopened, reopened_packet));

    // 10-12: the generation boundary releases Freeze; Note3 on the new design.
    ORRIN_TRY(precise_advance_to(collector, kPreciseGenerationFrame));
    ui.settle();
    // Freezes again so that the generation change has something to release; signals.frozen must be
    // empty by the check further down.
    ORRIN_TRY(ui.click_element("signals-freeze"));
    ORRIN_TRY_WITH(
        apply_design_transaction(ui.state(), kPreciseBoundaryLabel,
                                 {sound_design::SoundEdit{sound_design::edits::SetQuality{synth::RenderQuality::X2}}}),
        error_message<service::BoxedError>);
    // The committed design reaches the running session as the editor's own commits do.
    publish_if_live(ui.state());
    ui.settle();
    // The order matters: the design is published, the UI settles and the collector makes a
    // zero-length pass before Note3 is submitted, so the note comes after the new design has been
    // handed over.
    ORRIN_TRY(collector.render(0));
    ui.settle();
    ORRIN_TRY(collector.submit_commands(std::vector{precise_note_start(3)}));
    ORRIN_TRY(collector.render(1024));
    ui.settle();
    const service::SessionObservation generation = collector.observation();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket changed, run.checked_latest(generation, kPreciseNoReplacement));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample changed_sample, precise_packet_sample(changed));
    const std::vector<service::PrecisePacket> generation_history = precise_history_packets(generation);
    // True for an empty history as well, since that retains nothing from the old generation.
    const bool history_new = std::all_of(generation_history.begin(), generation_history.end(),
                                         [](const service::PrecisePacket& packet) { return packet.generation == 1; });
    // One published edit means generation 1, and the X2 setting is expected to appear in the
    // sample as quality 1. Note 3 shows that the sample comes from the note started after the
    // change.
    if (changed.generation != 1 || changed_sample.quality != 1 ||
        changed_sample.note_id != std::optional<std::uint64_t>{3} || !history_new || signals.frozen) {
        return fail(capture_text(kBoundaryRetained));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> generation_galleys,
                           describe_precise_observation(case_index, ui));
    ORRIN_TRY(run.add("new_generation", generation, generation_galleys));

    // 13: the quality transaction is all that was authored.
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string final_text,
                                synth::validated_patch_to_json(ui.state().edit.current().patch()->document),
                                error_message);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string expected_final,
                                synth::validated_patch_to_json(precise_final_design(case_index)), error_message);
    // The expected text is built independently from the case's final design, so an additional or
    // different edit shows up as a text difference, and the baseline revision lets the revision
    // step be judged too.
    ORRIN_TRY(check_authored_once(final_text, expected_final, ui.state().edit.revision(), baseline.revision));

    // 14: Note3 held through the saved sampling window.
    ORRIN_TRY(precise_advance_to(collector, kPreciseStopFrame));
    ui.settle();
    const service::SessionObservation held_observation = collector.observation();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket held, run.checked_latest(held_observation, kNoHeld));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample held_sample, precise_packet_sample(held));
    ORRIN_ASSIGN_OR_RETURN(const NoteIdentity held_identity, observed_note_identity(held));
    ORRIN_ASSIGN_OR_RETURN(const NoteIdentity changed_identity, observed_note_identity(changed));
    // The last packet must fall in the sampling window, belong to the very note seen just after
    // the generation change, and not be releasing. This has to run before the release commands are
    // submitted below.
    if (!precise_held_in_window(held.frame) || held_identity != changed_identity || held_sample.releasing) {
        return fail(capture_text(kPreciseHeldWindow));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::vector<PaintedGalley> held_galleys, describe_precise_observation(case_index, ui));
    ORRIN_TRY(run.add("held_new_generation", held_observation, held_galleys));

    // 15-17: the stop, the collected performance and its offline render.
    ORRIN_TRY(ui.click_element("signals-close"));
    ORRIN_TRY(collector.submit_commands(precise_release_commands()));
    ORRIN_TRY(precise_advance_to(collector, kPreciseFrames));
    // Consumes the collector, so nothing after this line may render or observe through it or
    // through run.collector.
    ORRIN_ASSIGN_OR_RETURN(CollectedPerformance performance, std::move(collector).finish());
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> project_bytes, performance.project.encode(),
                                error_message<synth::PerformanceProjectError>);
    // The replay uses the project decoded from its bytes, not the one in memory, so the audio
    // comparison covers what is persisted. Encoding it again must reproduce the same bytes.
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject decoded,
                                synth::PerformanceProject::decode(project_bytes),
                                error_message<synth::PerformanceProjectError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> again, decoded.encode(),
                                error_message<synth::PerformanceProjectError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(const service::PreviewPcm offline, service::replay_preview(decoded),
                                error_message<service::BoxedError>);
    const std::span<const float> observed = performance.observed_pcm;
    // Two floats are expected per frame. The offline render may run longer, and only its leading
    // part is compared; the size test has to come before first(), which requires that many
    // samples. The last term rejects silence, for which both 0.0f and -0.0f count.
    const bool pcm_holds = observed.size() == kPreciseFrames * 2 && again == project_bytes &&
                           capture_pcm_equal(observed, performance.reference_pcm) &&
                           offline.samples.size() >= observed.size() &&
                           capture_pcm_equal(std::span(offline.samples).first(observed.size()), observed) &&
                           std::any_of(observed.begin(), observed.end(), [](float s) { return !(s == 0.0f); });
    if (!pcm_holds) return fail(capture_text(kPrecisePcmDiffers));

    // 18-19: the artifacts in table order, then the summary.
    EvidenceJson::Object artifacts;
    const std::string observed_bytes = pcm_le_bytes(observed);
    const std::string reference_bytes = pcm_le_bytes(performance.reference_pcm);
    // These spans borrow from the strings and vector above, which is why the PCM bytes are kept in
    // named locals until the files are written.
    const std::array<std::span<const std::uint8_t>, 5> files{
        std::span<const std::uint8_t>(project_bytes), capture_bytes(observed_bytes), capture_bytes(reference_bytes),
        capture_bytes(baseline.initial_text), capture_bytes(final_text)};
    // Position links content to file name: entries 0 to 4 are the project, observed PCM, reference
    // PCM, initial text and final text, followed by packets at 5, galleys at 6 and the summary at
    // 7. Reordering either side alone would store content under the wrong name.
    for (std::size_t i = 0; i < files.size(); ++i) {
        ORRIN_ASSIGN_OR_RETURN(std::string digest, write_byte_artifact(case_folder, kPreciseCaseFiles[i], files[i]));
        artifacts[std::string(kPreciseCaseFiles[i])] = EvidenceJson(std::move(digest));
    }
    ORRIN_ASSIGN_OR_RETURN(
        std::string packets_digest,
        write_json_artifact(case_folder, kPreciseCaseFiles[5], precise_packet_document(performance.packets)));
    artifacts[std::string(kPreciseCaseFiles[5])] = EvidenceJson(std::move(packets_digest));
    ORRIN_ASSIGN_OR_RETURN(std::string galleys_digest,
                           write_json_artifact(case_folder, kPreciseCaseFiles[6], precise_galley_document(run.phases)));
    artifacts[std::string(kPreciseCaseFiles[6])] = EvidenceJson(std::move(galleys_digest));
    EvidenceJson summary =
        precise_case_summary(case_index, precise_packet_summary(first), precise_packet_summary(changed),
                             std::move(artifacts), held.frame, performance.packets.size());
    // The summary carries the digests of the seven other files but not its own, so the digest
    // returned here is dropped and only a write failure matters.
    ORRIN_TRY(write_json_artifact(case_folder, kPreciseCaseFiles[7], summary));
    return summary;
}

}  // namespace orrin::vale::app
