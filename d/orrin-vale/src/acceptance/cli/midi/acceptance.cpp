/*
 * Plays a scripted MIDI performance through the live engine without a device and checks that the
 * recorded project replays to the same PCM bytes. The create run sets the routing through the UI,
 * commits and saves a patch, renders one second of audio, and writes the performance files only
 * once the replay has matched. Engine, timed input, recorder and MIDI session share one time base:
 * script milliseconds become stream frames for rendering and host instants for packets. Each
 * script step renders up to its frame, injects packets, publishes the clock and then polls the
 * session. A failed check returns at once, and the create record is published last.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "orrin/infra/input/midi/fixture.hpp"
#include "orrin/infra/input/session/binding.hpp"
#include "orrin/infra/input/session/session.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/service/playback/session/describe.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/service/timed_input/policy.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/timed_midi.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/recording/recorder.hpp"
#include "orrin/synth/schedule/render.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

constexpr std::string_view kMidiHashDiffers = "Artifact hash differs";
constexpr std::uint64_t kMidiScheduleCapacity = 1024;
// Also the most commands that are kept for the take when the recorder is drained.
constexpr std::uint64_t kMidiRecorderCapacity = 256;
// Longest block in frames. Script steps do not fall on multiples of it, so blocks come out uneven:
// at 48000 Hz the 4800 frames up to 100 ms are nine blocks of 511 and one of 201.
constexpr std::uint64_t kMidiPiece = 511;
// The identity that ties the keyboard note's start to its stop and that track_claims_key is asked
// about.
constexpr std::uint64_t kMidiKeyboardNote = 7;

// Any error of a part the run uses, as its text.
constexpr auto midi_text = [](const auto& error) { return BoxedError::text(orrin::error_message(error)); };

// The keyboard note sounds beside the MIDI notes from frame 0 until 800 ms, so the checks can see
// whether a MIDI event ends a note that is not its own. The stop names only the identity, so it
// must be the one used at the start.
synth::EngineCommand midi_keyboard(bool start) {
    if (!start) {
        return synth::command::Note{
            0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::Off{kMidiKeyboardNote}}}};
    }
    const synth::NoteStart note{kMidiKeyboardNote, 48, 0.0f, 0.8f, {}};
    return synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{note}}}};
}

// Turns script time into host time. The milliseconds are widened before the multiplication so that
// the product cannot overflow 64 bits, and the sum is checked because an empty result must not be
// dereferenced.
pcm::HostInstant midi_after(pcm::HostInstant start, std::uint64_t ms) {
    const auto later = pcm::add_nanos(start, static_cast<pcm::Nanos128>(ms) * 1'000'000);
    orrin::check(later.has_value(), "the scenario's instants stay within the host clock's range");
    return *later;
}

// Splits into seconds and nanoseconds: 2000 gives {2, 0} and 250 gives {0, 250000000}. The
// remainder is at most 999, so the product stays below one billion and fits 32 bits.
synth::MidiDuration midi_ms(std::uint32_t ms) { return {ms / 1000, (ms % 1000) * 1'000'000u}; }

// The live render: the engine behind the timed input's schedule, recording
// what it applies.
struct MidiRender {
    // The four pointers are borrowed and must be set before rendering. The recorder one points
    // into an optional that run_live_midi resets, so nothing may be rendered after that reset.
    synth::EngineBlockRender* engine = nullptr;
    synth::TimedMidiInput* input = nullptr;
    synth::RecorderHandle* recorder = nullptr;
    std::vector<float>* pcm = nullptr;
    // Scratch for one block, overwritten by the next one; the samples are kept in pcm.
    std::array<float, kMidiPiece> left{};
    std::array<float, kMidiPiece> right{};
};

// Renders up to the target frame and stops exactly there, so that packets injected next meet the
// stream at the step's own position. Progress comes from render_block moving the consumer's stream
// position; a target already reached renders nothing.
Status<BoxedError> render_until_frame(MidiRender& r, std::uint64_t target) {
    while (r.input->consumer.stream_position() < target) {
        // The loop condition keeps the position below the target, so this subtraction cannot wrap.
        const std::uint64_t n = std::min(target - r.input->consumer.stream_position(), kMidiPiece);
        const auto l = std::span(r.left).first(n);
        const auto rr = std::span(r.right).first(n);
        ORRIN_TRY_WITH(synth::Scheduler::render_block(r.input->consumer, *r.engine, l, rr, *r.recorder), midi_text);
        // Left and right are interleaved, so pcm grows by two samples for each frame.
        for (std::uint64_t i = 0; i < n; ++i) {
            r.pcm->push_back(l[i]);
            r.pcm->push_back(rr[i]);
        }
    }
    return {};
}

// Compares only the slots the expected mode uses: one for mode 1, two for mode 2, none for other
// modes. An expected {1, 5, 0} therefore matches a seen {1, 5, 9}.
bool routing_matches(const service::MidiRouting& seen, const service::MidiRouting& expected) {
    if (seen[0] != expected[0]) return false;
    if (expected[0] == 1) return seen[1] == expected[1];
    if (expected[0] == 2) return seen[1] == expected[1] && seen[2] == expected[2];
    return true;
}

// The slots are the mode and its one or two values. Channels count from zero here, so channel 6 is
// stored as 5, as in the script's status byte 0x95. With mpe-await both zones start at 0 members
// and the script's own configuration messages ask for 6. An unknown mode gives an empty result.
std::optional<service::MidiRouting> midi_mode_routing(std::string_view mode) {
    if (mode == "mpe-dual") return service::MidiRouting{2, 6, 6};
    if (mode == "mpe-await") return service::MidiRouting{2, 0, 0};
    if (mode == "channel-6") return service::MidiRouting{1, 5, 0};
    return std::nullopt;
}

// 3-4. The routing through the MIDI window's own widgets, until the session shows it.
Status<BoxedError> apply_routing_widgets(AcceptanceUi& ui, std::string_view mode,
                                         const service::MidiRouting& expected) {
    const auto widget_error = [](std::string text) { return BoxedError::text(std::move(text)); };
    ORRIN_TRY_WITH(ui.click_element("menu-perform"), widget_error);
    ORRIN_TRY_WITH(ui.click_element("midi-open"), widget_error);
    // These texts must lead to the same values as midi_mode_routing: the channel field takes 6 for
    // the stored 5, while the zone fields take the member count as it is.
    if (mode == "channel-6") {
        ORRIN_TRY_WITH(ui.click_element("midi-mode:1"), widget_error);
        ORRIN_TRY_WITH(ui.submit_text("midi-channel", "6"), widget_error);
    } else {
        const std::string_view count = mode == "mpe-dual" ? "6" : "0";
        ORRIN_TRY_WITH(ui.click_element("midi-mode:2"), widget_error);
        ORRIN_TRY_WITH(ui.submit_text("midi-lower", count), widget_error);
        ORRIN_TRY_WITH(ui.submit_text("midi-upper", count), widget_error);
    }
    ORRIN_TRY_WITH(ui.click_element("midi-apply"), widget_error);
    // The click is not taken as proof: the session's own state is watched, every millisecond, for
    // up to two seconds. The routing is looked at before the deadline, so a change that arrives
    // late in the wait still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!routing_matches(ui.state().session().observe_state().routing, expected)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return fail(BoxedError::text("MIDI widgets did not apply " + midi_routing_text(expected)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

struct LiveMidiRun {
    synth::PerformanceProject project;
    std::vector<float> pcm;
    // Number of commands in the take, after the cut to the recorder's capacity.
    std::uint64_t commands = 0;
};

std::uint64_t active_voices(const synth::Engine& engine) {
    // The acquire load reads the count from the engine's shared telemetry.
    return engine.telemetry()->active_voices.load(std::memory_order_acquire);
}

// 8-19. The engine, the timed input, the recorder and the production packet
// path, driven by the script without a device or another thread.
Result<LiveMidiRun, BoxedError> run_live_midi(const synth::Patch& patch, const service::MidiRouting& routing,
                                              std::string_view mode, std::uint32_t rate) {
    ORRIN_ASSIGN_OR_RETURN_WITH(service::CompiledPatchHandle compiled,
                                synth::compile::compile_patch(patch, nullptr, nullptr), midi_text);
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::SoundDocument sound, sound_design::document_digest_of(compiled),
                                midi_text);
    ORRIN_ASSIGN_OR_RETURN_WITH(service::EngineDescription description, service::describe_engine(sound, routing),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    // The engine is prepared from this scene and the same scene later goes into the project, so
    // the replay starts from the setup the live run had.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::SavedScene scene,
        synth::SavedScene::capture(rate, std::move(description.scene), std::move(description.config)), midi_text);
    const synth::SceneInstrumentFactory factory = [](const synth::InstrumentSpec& spec) {
        return synth::factory_instrument(spec);
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::Engine engine,
        synth::prepare_output_engine(synth::OutputConfig{}, scene, std::nullopt, static_cast<float>(rate), factory),
        midi_text);

    // The schedule is created with a delay bound of two seconds, while the binding below uses a
    // delay of zero. Both use the same packet age of 250 ms.
    const synth::MidiSchedulingBounds input_bounds{.delivery_delay = midi_ms(2000), .maximum_packet_age = midi_ms(250)};
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::TimedMidiInput input,
                                synth::TimedMidiInput::create(kMidiScheduleCapacity, rate, input_bounds), midi_text);
    // The only reading of the real clock in the render. Packet times, clock publications and polls
    // are all this instant plus script milliseconds, so the result does not depend on how fast the
    // machine renders.
    const pcm::HostInstant start = pcm::HostInstant::now();
    ORRIN_ASSIGN_OR_RETURN_WITH(auto recording, synth::Recorder::create(rate, 0, kMidiRecorderCapacity), midi_text);
    // Held in an optional so that the handle can be destroyed before the take is finished, while
    // the rest of the run's objects stay alive.
    std::optional<synth::RecorderHandle> recorder(std::move(recording.first));
    const synth::RecorderConsumer consumer = std::move(recording.second);

    const std::shared_ptr<service::MidiFixture> fixture = service::MidiFixture::create();
    service::MidiInputSession session(fixture);
    // Routing and output are in place before the connect request, so the first packet already has
    // a zone layout and a destination.
    session.set_routing(routing);
    const service::TimedInputBounds binding_bounds{
        .delivery_delay = {0, 0}, .max_packet_age = midi_ms(250), .playback_anchor = 0, .rounding = 1};
    ORRIN_ASSIGN_OR_RETURN_WITH(service::TimedMidiBinding binding,
                                service::open_timed_midi_binding(input.clock, input.producer, binding_bounds),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    ORRIN_TRY_WITH(session.bind_output(std::move(binding)), [](std::string e) { return BoxedError::text(e); });
    session.handle_request(service::midi_request::Connect{"simulated"}, true);
    if (!session.connected()) return fail(BoxedError::text(std::string(session.status())));
    // Taken only after the connection is confirmed; this is the queue into which send injects the
    // script's bytes.
    const std::shared_ptr<service::MidiPacketQueue> port = fixture->connected();

    // Queued for frame 0 before the first block, so the keyboard note sounds throughout the
    // script.
    ORRIN_TRY_WITH(input.producer.push({midi_keyboard(true), 0}), midi_text);

    std::vector<float> pcm;
    // The run ends at 1000 ms, which is rate frames of two samples: 96000 samples at 48000 Hz.
    pcm.reserve(std::size_t{2} * rate);
    synth::EngineBlockRender block_render(engine);
    MidiRender render{&block_render, &input, &*recorder, &pcm};
    // Ties the current stream position to a host instant. The caller must have rendered up to the
    // frame of the same ms, or the pair would place packets on the wrong frame.
    const auto publish = [&](std::uint64_t ms) -> Status<BoxedError> {
        const pcm::HostInstant at = midi_after(start, ms);
        ORRIN_TRY_WITH(input.writer.publish(input.consumer.stream_position(), kMidiPiece, at, at), midi_text);
        return {};
    };
    const auto poll = [&](std::uint64_t ms) -> Status<BoxedError> {
        ORRIN_TRY_WITH(session.poll(256, midi_after(start, ms)), [](std::string e) { return BoxedError::text(e); });
        return {};
    };
    // The fixture takes its times in microseconds after start, hence the factor 1000.
    const auto send = [&](std::uint64_t ms, std::span<const std::uint8_t> packet) {
        service::MidiFixture::inject(*port, start, ms * 1000, ms * 1000, packet);
    };

    for (const MidiScriptStep& step : midi_acceptance_script(mode)) {
        // Rendering comes first, so the check and the packets below meet the engine in the state
        // of this step's time and not of the step before.
        ORRIN_TRY(render_until_frame(render, midi_step_frame(step.time_ms, rate)));
        // Checked before this step's packets lift the pedal. The keys went up at 200 ms, yet the
        // pedal holds the two notes of equal pitch, which with the keyboard note makes 3. In the
        // MPE script the third MIDI note lies in the other zone, which has no pedal down, so it
        // must have ended.
        if (step.time_ms == 350 && active_voices(engine) != 3) {
            return fail(acceptance_error("Pedal ownership leaked across zones or lost same-pitch identities"));
        }
        for (const auto& packet : step.packets) send(step.time_ms, packet);
        ORRIN_TRY(publish(step.time_ms));
        ORRIN_TRY(poll(step.time_ms));
    }
    ORRIN_TRY(render_until_frame(render, midi_step_frame(500, rate)));
    // The pedal went up at 350 ms. With a release of 5 ms the two held notes are long over by 500
    // ms, so a count other than 1 means a stuck note or a lost keyboard note.
    if (active_voices(engine) != 1 || !engine.track_claims_key(0, kMidiKeyboardNote)) {
        return fail(acceptance_error("Pedal release did not leave exactly the independent keyboard note"));
    }

    ORRIN_TRY(publish(500));
    // Starts notes that never get a note-off, so that the disconnect finds something to end.
    send(500, midi_disconnect_probe(mode));
    ORRIN_TRY(poll(500));
    ORRIN_TRY(render_until_frame(render, midi_step_frame(600, rate)));
    // The notes have sounded for 100 ms by now. The poll after the disconnect and the render up to
    // 800 ms give their release time to run out before the check.
    session.disconnect("Acceptance disconnect");
    ORRIN_TRY(poll(600));
    ORRIN_TRY(render_until_frame(render, midi_step_frame(800, rate)));
    // All three conditions are needed: one voice alone could be a leftover MIDI note with the
    // keyboard note gone.
    if (active_voices(engine) != 1 || engine.telemetry()->midi_input(0).active_notes != 0 ||
        !engine.track_claims_key(0, kMidiKeyboardNote)) {
        return fail(acceptance_error("Disconnect failed to isolate MIDI from the held computer key"));
    }

    // Scheduled at the current stream position, the frame of 800 ms, which leaves 200 ms for the
    // tail before the engine has to be quiescent.
    ORRIN_TRY_WITH(input.producer.push({midi_keyboard(false), input.consumer.stream_position()}), midi_text);
    ORRIN_TRY(render_until_frame(render, midi_step_frame(1000, rate)));

    // The handle goes first, so no more commands can be recorded through it while the queue is
    // drained and the take finished.
    recorder.reset();
    std::vector<synth::RecordedCommand> recorded;
    // A copy, because consumer is const and is still needed by finish.
    synth::RecorderConsumer queue = consumer;
    queue.drain(recorded);
    // The count is cut to 256 and the list resized to it, so the reported number and the take
    // agree.
    const std::uint64_t commands = std::min<std::uint64_t>(recorded.size(), kMidiRecorderCapacity);
    recorded.resize(commands);
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Take take, synth::Recorder::finish(consumer, std::move(recorded)), midi_text);
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::PerformanceProject project,
        synth::PerformanceProject::create(std::move(scene), std::move(take), std::nullopt, nullptr), midi_text);

    const bool finite = std::ranges::all_of(pcm, [](float s) { return std::isfinite(s); });
    // The engine must be silent by itself at the end; a NaN or an infinity anywhere in the run
    // also fails it.
    if (!finite || !engine.is_quiescent())
        return fail(acceptance_error("Non-finite PCM or retained notes after release"));
    return LiveMidiRun{std::move(project), std::move(pcm), commands};
}

}  // namespace

AcceptanceStatus midi_acceptance_create(std::string_view folder, std::string_view mode, std::uint32_t rate,
                                        std::string_view quality) {
    // Mode and quality are checked before the UI is created or the folder made, so a wrong
    // argument leaves nothing behind.
    const std::optional<service::MidiRouting> routing = midi_mode_routing(mode);
    if (!routing) return fail(acceptance_error("expected mpe-dual, mpe-await or channel-6"));
    const std::optional<std::uint8_t> code = service::timed_acceptance_quality(quality);
    if (!code) return fail(acceptance_error("invalid quality"));

    AcceptanceUi ui = AcceptanceUi::create();
    ui.settle();
    ORRIN_TRY(apply_routing_widgets(ui, mode, *routing));

    synth::Patch patch = synth::presets::warm_poly();
    // The short release lets ended notes fall out of the voice count between script steps; the
    // voice checks in run_live_midi depend on it.
    patch.voice.envelope.release_ms = 5.0f;
    patch.quality = static_cast<synth::RenderQuality>(*code);
    // The edit puts the same patch into the UI's document, so the patch file saved below and the
    // live run describe one sound.
    ORRIN_TRY_WITH(commit_design_change(ui.state().edit, "MIDI acceptance", patch),
                   [](const sound_design::AuthoringError& e) { return BoxedError::text(e.message()); });
    ui.settle();

    const fs::path dir(folder);
    ORRIN_TRY(make_acceptance_folder(dir));
    if (!save_current_sound(ui.state(), dir / out::kMidiPatch)) return fail(BoxedError::text(ui.state().status));

    ORRIN_ASSIGN_OR_RETURN(const LiveMidiRun run, run_live_midi(patch, *routing, mode, rate));
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed, service::replay_preview(run.project));
    const std::string live = pcm_le_bytes(run.pcm);
    // Compared as bytes, so a difference in a single bit fails. The live run was rendered in
    // uneven blocks, so a match also shows that block boundaries leave no trace in the sound.
    if (pcm_le_bytes(replayed.samples) != live) return fail(acceptance_error("Ragged portable MIDI replay differs"));

    const fs::path project_path = dir / out::kPerformanceProject;
    const auto io = [](const std::string& e) { return service::kind_error("Io", e); };
    ORRIN_TRY_WITH(service::write_artifact_project(project_path, run.project), io);
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm_sha256, write_performance_pcm(dir / out::kPerformancePcm, run.pcm));
    ORRIN_TRY_WITH(service::export_artifact_wav(dir / out::kPerformanceWav, run.project), io);
    // Read back from disk, so the recorded hash covers the stored file and not a copy in memory.
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(project_path, synth::kMaxProjectBytes));

    // The flags for the disconnect and the exact PCM are plain literals: a failure of either check
    // has already returned.
    AcceptanceRecord record;
    record["actual_routing_widgets"] = true;
    record["commands"] = run.commands;
    // Two samples make a frame, so 96000 samples are recorded as 48000 frames.
    record["frames"] = std::uint64_t{run.pcm.size() / 2};
    record["isolated_disconnect"] = true;
    record["mode"] = std::string(mode);
    record["pcm_sha256"] = pcm_sha256;
    record["physical_device"] = false;
    record["project_sha256"] = service::sha256_hex(project_bytes);
    record["quality"] = std::string(quality);
    record["ragged_exact_pcm"] = true;
    record["rate"] = std::uint64_t{rate};
    record["simulated_production_packet_transport"] = true;
    return publish_record(dir / out::kCreateRecord, record);
}

AcceptanceStatus midi_acceptance_replay(std::string_view folder) {
    return replay_performance_folder(folder, kMidiHashDiffers, "Fresh-process MIDI replay differs", {});
}

// Needs at least five arguments. The rate comes from call.rate, so args[3] is not read here.
AcceptanceStatus midi_create_row(const AcceptanceArgs& call) {
    return midi_acceptance_create(call.args[1], call.args[2], call.rate, call.args[4]);
}

AcceptanceStatus midi_replay_row(const AcceptanceArgs& call) { return midi_acceptance_replay(call.args[1]); }

}  // namespace orrin::vale::app
