/*
 * Runs the signals scenario through the real panel widgets and engine commands, then stores the
 * result as evidence. A collector is built from the fixture patch, drive_signals clicks, edits,
 * plays notes and renders in a fixed order, and finish() hands over the PCM, reference, packets
 * and project. The steps depend on each other: notes keep sounding, selections persist, and the
 * quality change comes after the LFO check that uses the starting quality. Files are written only
 * once the collected sound, its reference and a replay of the decoded project agree byte for byte.
 */
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/midi/message/channel.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/observation/probe_error.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"
#include "orrin/vale/acceptance/observation_collector.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

// The failure text is what tells a reader which step stopped the run, so a new check needs a text
// of its own.
constexpr std::string_view kWatchChangedAuthoring = "Watch changed authoring or missed its production intent";
constexpr std::string_view kNoFirstSample = "No first parameter sample";
constexpr std::string_view kNoParameterValue = "No parameter value";
constexpr std::string_view kFirstOracleDiffers = "First source-frame parameter oracle differs";
constexpr std::string_view kFreezeNotCaptured = "Freeze did not capture display";
constexpr std::string_view kFreezeChanged = "Freeze changed collection or failed to freeze display";
constexpr std::string_view kClosedLeftEnabled = "Closed panel left observation enabled";
constexpr std::string_view kNoEditedSample = "No edited parameter sample";
constexpr std::string_view kBaseNotReached = "Actual parameter widget did not reach observed base";
constexpr std::string_view kNoModuleOutput = "No module output";
constexpr std::string_view kOtherPort = "Output widget selected a different port";
constexpr std::string_view kLfoOracleDiffers = "Independent LFO graph-sub-sample oracle differs";
constexpr std::string_view kNoTrackPacket = "No selected track packet";
constexpr std::string_view kTrackIdentities = "MIDI/keyboard track observation identities differ";
constexpr std::string_view kSamePitchLost = "Same-pitch voices lost independent identities";
constexpr std::string_view kStaleSlot = "Unavailable voice slot reused stale data";
constexpr std::string_view kNoReplacement = "No replacement observation";
constexpr std::string_view kJoinedOldGeneration = "Replacement observation joined old generation";
constexpr std::string_view kOnlySilence = "Signal fixture captured only silence";
constexpr std::string_view kPersistedDiffers = "Observer/reference/persisted musical replay differ";
constexpr float kSignalsVelocity = 0.8f;

BoxedError signals_text(std::string text) { return BoxedError::text(std::move(text)); }

// The identity is chosen by the caller and returns as the sample's note_id. The run uses 1, 2 and
// 3 once each, so an observed id names exactly one of its notes.
synth::EngineCommand identified_note_on(std::uint8_t track, std::uint64_t identity, std::uint8_t key) {
    const synth::NoteStart start{identity, key, 0.0f, kSignalsVelocity, {}};
    return synth::command::Note{track, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{start}}}};
}

synth::EngineCommand midi_note_on(std::array<std::uint8_t, 3> bytes) {
    const midi::ChannelMessage message = midi::ChannelMessage::decode(bytes);
    // Guards the fixture's own bytes: a mistyped status byte stops here, not later as a puzzling
    // track mismatch.
    orrin::check(message.kind() != midi::ChannelKind::NotChannel, "the fixture's MIDI bytes are a channel message");
    return synth::command::Midi{0, synth::MidiEvent{message}};
}

// Bundles references to the UI and the collector with adapters that turn their results into
// AcceptanceStatus. It owns nothing, so both must outlive it; the create run uses it for the
// drive_signals call alone, before the collector is moved into finish().
struct SignalsRun {
    AcceptanceUi& ui;
    ObservationCollector& collector;
    std::uint32_t rate;

    AcceptanceStatus ui_step(UiStatus status) const { return acceptance_step(std::move(status)); }
    AcceptanceStatus render(std::uint64_t frames) const { return acceptance_step(collector.render(frames)); }
    AcceptanceStatus submit(std::initializer_list<synth::EngineCommand> commands) const {
        const std::vector<synth::EngineCommand> list(commands);
        return acceptance_step(collector.submit_commands(list));
    }
    // The latest packet as evidence; `missing` when there is none, the
    // packet's own error when it carries one.
    Result<service::PrecisePacket, BoxedError> latest(std::string_view missing) const {
        const service::SessionObservation& observation = collector.observation();
        if (!observation.packet) return fail(acceptance_error(missing));
        const synth::Patch* patch = observation.compiled ? &(*observation.compiled)->document : nullptr;
        return service::precise_packet(*observation.packet, observation.generation, patch);
    }
    // An error inside the packet becomes the step's failure with its own message, while a packet
    // with neither content breaks an invariant and trips the check.
    static Result<service::PreciseSample, BoxedError> sample_of(const service::PrecisePacket& packet) {
        if (const auto* error = std::get_if<service::ObservationError>(&packet.content)) {
            return fail(acceptance_error(error->message()));
        }
        const auto* sample = std::get_if<service::PreciseSample>(&packet.content);
        orrin::check(sample != nullptr, "a packet carries a sample or an error");
        return *sample;
    }
    // For values a step takes for granted. Step 5 tests the optional itself because there an
    // absent value is an outcome with its own text.
    static const service::PreciseProbeValue& value(const service::PreciseSample& sample, std::size_t i) {
        orrin::check(sample.values[i].has_value(), "the step's value is present");
        return *sample.values[i];
    }
    // Serialises the current document of the editor, so two calls can be compared as text to show
    // that nothing was edited in between.
    Result<std::string, BoxedError> patch_json() const {
        ORRIN_ASSIGN_OR_RETURN_WITH(std::string text,
                                    synth::validated_patch_to_json(ui.state().edit.current().patch()->document),
                                    [](const auto& e) { return BoxedError::text(orrin::error_message(e)); });
        return text;
    }
    // A reference into live UI state: it changes with the next click, so a caller that wants to
    // compare later must copy it.
    const std::optional<views::SignalsObservation>& frozen() const { return ui.state().panels.live_signals.frozen; }
};

// Compares width and bit pattern, so a value of another width fails even if numerically equal, and
// 0.0 differs from -0.0.
bool base_bits32(const service::PreciseProbeValue& value, float expected) {
    return value.base.width == service::ValueBits::Width::Bits32 &&
           value.base.bits == std::bit_cast<std::uint32_t>(expected);
}

// Expects notes to be sounding already: 60 on track 0 from step 5, and 67 and 72 on tracks 1 and 2
// from the MIDI messages. Ends with slot 7 selected, which the graph replacement check undoes
// first.
AcceptanceStatus check_track_and_slot_identities(const SignalsRun& r) {
    const SignalRenderFrames frames = signal_render_frames(r.rate);
    // Track 0 comes last so that it stays selected for the same-pitch and slot checks below. Value
    // 1 of each sample is compared with the key number that was played.
    for (const auto& [track, expected] : {std::pair<std::uint8_t, double>{1, 67.0}, {2, 72.0}, {0, 60.0}}) {
        ORRIN_TRY(r.ui_step(r.ui.click_element("signals-track:" + std::to_string(track))));
        ORRIN_TRY(r.render(511));
        r.ui.settle();
        ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket packet, r.latest(kNoTrackPacket));
        ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample sample, SignalsRun::sample_of(packet));
        if (packet.track != track || SignalsRun::value(sample, 1).current != expected) {
            return fail(acceptance_error(kTrackIdentities));
        }
    }
    // Key 60 is already held under identity 1, so pitch cannot tell the two voices apart; only
    // note_id 2 shows that the newest voice was picked.
    ORRIN_TRY(r.submit({identified_note_on(0, 2, 60)}));
    ORRIN_TRY(r.render(frames.same_pitch));
    r.ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket same, r.latest(kSamePitchLost));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample sample, SignalsRun::sample_of(same));
    if (sample.note_id != std::optional<std::uint64_t>{2}) return fail(acceptance_error(kSamePitchLost));

    ORRIN_TRY(r.ui_step(r.ui.click_element("signals-slot")));
    // No voice is expected in slot 7, so the observation must report the unavailable-voice error
    // and not keep the sample from the previous selection.
    ORRIN_TRY(r.ui_step(r.ui.submit_text("signals-slot-number", "7")));
    ORRIN_TRY(r.render(511));
    r.ui.settle();
    // The expected text is built from the error type itself, so rewording the message does not
    // break the check.
    const std::string not_audible =
        synth::ObservationError::probe(synth::ProbeError::of(synth::ProbeError::Kind::VoiceUnavailable)).message();
    const service::ObservationState& state = r.collector.observation().state;
    if (!state.error() || state.error()->message() != not_audible) return fail(acceptance_error(kStaleSlot));
    return {};
}

AcceptanceStatus check_graph_replacement_observation(const SignalsRun& r, synth::RenderQuality quality) {
    // Returns from the fixed slot 7 to the newest voice; otherwise note 3 would not be the one
    // selected.
    ORRIN_TRY(r.ui_step(r.ui.click_element("signals-newest")));
    const synth::RenderQuality next = next_render_quality(quality);
    ORRIN_TRY(apply_design_transaction(r.ui.state(), "Observation graph replacement",
                                       {sound_design::SoundEdit{sound_design::edits::SetQuality{next}}}));
    r.ui.settle();
    // Zero frames are rendered and the UI settled again before the note is submitted, so note 3
    // starts after the replacement has been passed on.
    ORRIN_TRY(r.render(0));
    r.ui.settle();
    ORRIN_TRY(r.submit({identified_note_on(0, 3, 69)}));
    ORRIN_TRY(r.render(1024));
    r.ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket packet, r.latest(kNoReplacement));
    // The generation, the new quality and note id 3 must all match. The literal 1 goes with the
    // single graph change of this run, also recorded as graph_changes; another graph-replacing
    // edit earlier would mean revisiting both.
    if (packet.generation == 1) {
        ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample sample, SignalsRun::sample_of(packet));
        if (sample.quality == static_cast<std::uint8_t>(next) && sample.note_id == std::optional<std::uint64_t>{3}) {
            return {};
        }
    }
    return fail(acceptance_error(kJoinedOldGeneration));
}

// Steps 3-13 on the running collector.
AcceptanceStatus drive_signals(const SignalsRun& r, synth::RenderQuality quality) {
    const SignalRenderFrames frames = signal_render_frames(r.rate);
    AcceptanceUi& ui = r.ui;
    ORRIN_TRY(r.ui_step(ui.open_graph_node(1)));
    ui.state().panels.sound_view.graph.parameter_filter = "fine";
    ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const std::string remembered, r.patch_json());

    // 4. Watching edits nothing.
    ORRIN_TRY(r.ui_step(ui.click_element("parameter-actions:1:fine")));
    ORRIN_TRY(r.ui_step(ui.click_element("watch:1:fine")));
    ORRIN_ASSIGN_OR_RETURN(const std::string watched_json, r.patch_json());
    // Three conditions together: a target is being observed, the patch text is unchanged, and the
    // edit history is still at its savepoint. The last one catches an edit that leaves the same
    // text.
    if (!ui.state().session().observation_target() || watched_json != remembered ||
        !ui.state().edit.is_at_savepoint()) {
        return fail(acceptance_error(kWatchChangedAuthoring));
    }

    // 5. The first sample against its oracle.
    ORRIN_TRY(r.submit({identified_note_on(0, 1, 60)}));
    // A single frame makes the first packet belong to frame 0, which the check below requires.
    ORRIN_TRY(r.render(1));
    ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket first, r.latest(kNoFirstSample));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample first_sample, SignalsRun::sample_of(first));
    if (!first_sample.values[0]) return fail(acceptance_error(kNoParameterValue));
    const service::PreciseProbeValue& v = *first_sample.values[0];
    // The current value and target are 17.25 + 0.5 * 1000 = 517.25, while the base stays at 17.25,
    // without the macro. Exact comparison works because all of these numbers are exact in
    // binary32.
    if (first.frame != 0 || v.current != 517.25 || !base_bits32(v, 17.25f) ||
        v.target != service::ValueBits::of32(517.25f)) {
        return fail(acceptance_error(kFirstOracleDiffers));
    }

    // 6. Freeze.
    ORRIN_TRY(r.ui_step(ui.click_element("signals-freeze")));
    if (!r.frozen()) return fail(acceptance_error(kFreezeNotCaptured));
    // Copied by value, since r.frozen() refers to state that the following render and settle could
    // change.
    const views::SignalsObservation frozen = *r.frozen();
    ORRIN_TRY(r.render(frames.freeze));
    ui.settle();
    const auto& latest = r.collector.observation().packet;
    // The display must stay the same while the collector moves on: a latest packet still at the
    // frozen position means that collection stopped along with the display.
    const bool latest_is_frozen = latest && frozen.frame && latest->record.position == frozen.frame->position;
    if (!r.frozen() || *r.frozen() != frozen || latest_is_frozen) return fail(acceptance_error(kFreezeChanged));

    // 7. Closed, the panel observes nothing; the editor's edit goes on.
    ORRIN_TRY(r.ui_step(ui.click_element("signals-freeze")));
    ORRIN_TRY(r.ui_step(ui.click_element("signals-close")));
    // Made while the panel is closed, so step 8 shows both that the edit went through without it
    // and that the reopened panel picks it up.
    ORRIN_TRY(r.ui_step(ui.submit_text("parameter:1:fine", "31.5")));
    // The field's edit is prepared off the GUI thread; the engine gets it once applied.
    ORRIN_TRY(r.ui_step(ui.wait_authoring_worker()));
    ORRIN_TRY(r.render(0));
    if (service::observation_status_name(r.collector.observation().state) != "Off") {
        return fail(acceptance_error(kClosedLeftEnabled));
    }

    // 8. The edited base reaches the observation.
    ORRIN_TRY(r.ui_step(ui.click_element("menu-view")));
    ORRIN_TRY(r.ui_step(ui.click_element("signals-open")));
    ORRIN_TRY(r.render(127));
    ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket edited, r.latest(kNoEditedSample));
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample edited_sample, SignalsRun::sample_of(edited));
    // Only the base is compared, so the macro's contribution plays no part here.
    if (!base_bits32(SignalsRun::value(edited_sample, 0), 31.5f)) return fail(acceptance_error(kBaseNotReached));

    // 9. The LFO's output against the independent oracle.
    ORRIN_TRY(r.ui_step(ui.click_element("signals-close")));
    ORRIN_TRY(r.ui_step(ui.open_graph_node(9)));
    // "signals-outputs" switches to the node's output; without it the tap check below would not
    // find a NodeOutput.
    for (const char* id : {"menu-view", "signals-open", "signals-outputs"}) ORRIN_TRY(r.ui_step(ui.click_element(id)));
    ORRIN_TRY(r.render(1024));
    ui.settle();
    ORRIN_ASSIGN_OR_RETURN(const service::PrecisePacket output, r.latest(kNoModuleOutput));
    const synth::ProbeRow& tap = output.taps[0];
    if (tap.kind != synth::ProbeRow::Kind::NodeOutput || tap.node != synth::NodeId{9} || tap.port != 0) {
        return fail(acceptance_error(kOtherPort));
    }
    ORRIN_ASSIGN_OR_RETURN(const service::PreciseSample output_sample, SignalsRun::sample_of(output));
    // The frame number comes from the packet, so render lengths in earlier steps can change
    // without touching this check. The oracle counts from frame 0, so the LFO must have run on
    // without a restart through the edit in step 7.
    const float oracle = lfo_oracle_value(output.frame, r.rate, quality);
    // The observed value is narrowed to float and compared bit for bit; there is no tolerance.
    if (std::bit_cast<std::uint32_t>(static_cast<float>(SignalsRun::value(output_sample, 0).current)) !=
        std::bit_cast<std::uint32_t>(oracle)) {
        return fail(acceptance_error(kLfoOracleDiffers));
    }

    // 10. MIDI on two more tracks.
    ORRIN_TRY(r.ui_step(ui.click_element("signals-close")));
    ORRIN_TRY(r.ui_step(ui.open_graph_node(10)));
    for (const char* id : {"menu-view", "signals-open"}) ORRIN_TRY(r.ui_step(ui.click_element(id)));
    // 0x91 is a note-on for channel nibble 1 with key 0x43 = 67, and 0x9E one for channel nibble
    // 14 with key 0x48 = 72. The track check expects those keys on tracks 1 and 2.
    ORRIN_TRY(r.submit({midi_note_on({0x91, 0x43, 0x64}), midi_note_on({0x9E, 0x48, 0x5A})}));
    ORRIN_TRY(check_track_and_slot_identities(r));
    ORRIN_TRY(check_graph_replacement_observation(r, quality));

    // 13. Silence on every track, then the last render.
    ORRIN_TRY(r.ui_step(ui.click_element("signals-close")));
    const auto all_off = [](std::uint8_t track) {
        return synth::EngineCommand(
            synth::command::Note{track, synth::NoteCommand{synth::note_command::AllSoundOff{}}});
    };
    // Covers the three tracks that received notes. A step that plays on another track needs an
    // entry here too.
    ORRIN_TRY(r.submit({all_off(0), all_off(1), all_off(2)}));
    return r.render(frames.final);
}

}  // namespace

// Nothing is written to the folder until every check has passed, so a failed run leaves no
// evidence behind. An unknown quality is refused before the collector is created.
AcceptanceStatus signals_acceptance_create(std::string_view folder, std::uint32_t rate, std::string_view quality) {
    const std::optional<synth::RenderQuality> code = signal_set_quality(quality);
    if (!code) return fail(acceptance_error(kInvalidQuality));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto created, ObservationCollector::create(signals_fixture_patch(*code), rate),
                                signals_text);
    AcceptanceUi& ui = created.first;
    // Every widget step has to work at this size, which the record reports as
    // actual_minimum_viewport_widgets.
    ui.set_screen({1000.0f, 650.0f});
    ui.settle();
    ORRIN_TRY(drive_signals(SignalsRun{ui, created.second, rate}, *code));
    // The collector is moved from here and must not be used again.
    ORRIN_ASSIGN_OR_RETURN_WITH(CollectedPerformance collected, std::move(created.second).finish(), signals_text);

    // 14-15. Sound, kept bit for bit through the file.
    bool silent = true;
    for (const float s : collected.observed_pcm) silent = silent && s == 0.0f;
    if (silent) return fail(acceptance_error(kOnlySilence));
    const auto project_error = [](const synth::PerformanceProjectError& e) { return BoxedError::text(e.debug()); };
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> bytes, collected.project.encode(), project_error);
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject decoded, synth::PerformanceProject::decode(bytes),
                                project_error);
    // Replays the decoded project and not the one in memory, so anything lost in encoding shows up
    // as a PCM difference below.
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed, service::replay_preview(decoded));
    const std::string pcm = pcm_le_bytes(collected.observed_pcm);
    const std::string reference = pcm_le_bytes(collected.reference_pcm);
    // Comparing bytes makes this exact: the observed run, the reference and the replay have to
    // agree in every sample, with no rounding allowance.
    if (pcm != reference || pcm_le_bytes(replayed.samples) != pcm) return fail(acceptance_error(kPersistedDiffers));

    // 16-17. The evidence, written only now.
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string packets, signal_packets_text(collected.packets, true), signals_text);
    const fs::path dir(folder);
    ORRIN_TRY(make_acceptance_folder(dir));
    ORRIN_TRY_WITH(service::write_artifact_project(dir / out::kPerformanceProject, decoded), signals_text);
    ORRIN_TRY_WITH(service::export_artifact_wav(dir / out::kPerformanceWav, decoded), signals_text);
    ORRIN_TRY(write_acceptance_artifact(dir / out::kPerformancePcm, pcm));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kReferencePcm, reference));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kPacketLog, packets));
    // The project is read back from disk, so its digest describes the stored file, the same bytes
    // a replay will read and hash.
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(dir / out::kPerformanceProject, synth::kMaxProjectBytes));
    // The true fields are constants because each check behind them has already returned on
    // failure. If a check is removed from the run, its field has to go as well.
    AcceptanceRecord record;
    record["actual_minimum_viewport_widgets"] = true;
    record["commands"] = std::uint64_t{decoded.take().commands().size()};
    record["exact_persisted_replay"] = true;
    record["exact_unobserved_reference_pcm"] = true;
    // Two samples make one frame, so 96000 collected samples are recorded as 48000 frames.
    record["frames"] = std::uint64_t{collected.observed_pcm.size() / 2};
    record["freeze_preserves_collection"] = true;
    record["graph_changes"] = std::uint64_t{1};
    record["independent_lfo_oracle"] = true;
    record["packets"] = std::uint64_t{collected.packets.size()};
    record["packets_sha256"] = service::sha256_hex(packets);
    record["pcm_sha256"] = service::sha256_hex(pcm);
    record["physical_device"] = false;
    record["project_sha256"] = service::sha256_hex(project_bytes);
    record["quality"] = std::string(quality);
    record["rate"] = std::uint64_t{rate};
    record["reference_sha256"] = service::sha256_hex(reference);
    record["timestamp"] = std::string("source block end before voice gain/decimation/effects");
    record["watch_does_not_edit"] = true;
    // Published last, after the files whose digests it holds, so a run that stops earlier leaves
    // no record vouching for an incomplete folder.
    return publish_record(dir / out::kCreateRecord, record);
}

// Takes the folder from argument 1 and the quality from argument 3, so at least four arguments
// must be present; the rate arrives already parsed.
AcceptanceStatus signals_create_row(const AcceptanceArgs& call) {
    return signals_acceptance_create(call.args[1], call.rate, call.args[3]);
}

}  // namespace orrin::vale::app
