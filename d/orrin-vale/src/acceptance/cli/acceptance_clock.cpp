/*
 * Plays a scripted musical-clock session through a headless editor and checks that an engine
 * driven by its widgets sounds bit for bit like a second engine driven by hand-written commands.
 * Each playing step works a widget or a key, notes the matching command as a literal, then
 * renders. The native engine is fed through the session, the clock control and the schedule and
 * renders in blocks, while the oracle takes the literals directly and renders sample by sample.
 * Both sides are stamped from one frame counter, so a literal has to be noted before the render
 * that applies it. At the end the recorded trace must equal the literal list and the patch must be
 * unchanged.
 */
#include "orrin/vale/acceptance/acceptance_clock.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/service/playback/recording/collection.hpp"
#include "orrin/service/playback/session/describe.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/recording/recorder.hpp"
#include "orrin/synth/schedule/error.hpp"
#include "orrin/synth/schedule/render.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/state/design_commit.hpp"

namespace orrin::vale::app {

namespace {

namespace gui = ulvar::gui;
using service::MusicalTime;

constexpr std::uint64_t kBudgetBytes = 536'870'912;
constexpr std::uint64_t kBudgetAllocations = 1'000'000;
constexpr std::uint64_t kScheduleCapacity = 1024;
constexpr std::uint64_t kRecorderQueue = 256;
// The largest native block. At 48000 Hz the first render of 12000 frames takes 23 full blocks and
// one of 247, so commands and block edges fall at uneven places against the oracle's single
// samples.
constexpr std::size_t kNativeBlock = 511;
constexpr gui::Vec2 kFixtureScreen{1000.0f, 650.0f};
constexpr std::uint8_t kKey = 60;
constexpr float kVelocity = 0.8f;

// The next double above 137.125, so a trip through float or through too few digits would change
// it. The script types the same digits as text and compares with ==, so text and constant must be
// changed together.
constexpr double kInitialTempo = 137.12500000000003;
constexpr double kInitialPosition = -4.25;
// Likewise one step above 90.125 in double precision; the two positions, by contrast, are exact in
// binary.
constexpr double kSecondTempo = 90.12500000000001;
constexpr double kSeekPosition = 2.375;

constexpr std::string_view kInitialLost = "Initial actual clock widgets lost their exact values";
constexpr std::string_view kPauseMoved = "Pause changed the held musical position";
constexpr std::string_view kPcmDiffers =
    "Native clock widgets and literal one-sample metadata oracle produce different PCM";
constexpr std::string_view kFinalDiffers = "Final native clock, completion or untouched sound differs";
constexpr std::string_view kRetained = "Clock retained a request after final flush";
constexpr std::string_view kTraceDiffers = "Actual native command trace differs from the literal oracle or is silent";

std::string text(std::string_view t) { return std::string(t); }

// Written as a template so that message_of<E> can be handed to the error macros as the mapping
// from a typed error to this fixture's string error.
template <class E>
std::string message_of(const E& error) {
    return error_message(error);
}

// Must equal, field for field, what the editor sends for the Z key, since the recorded trace is
// later compared with it. The release below carries the same key number and so ends this note.
synth::EngineCommand note_on() {
    return synth::command::Note{
        0, synth::NoteCommand(synth::IdentifiedEvent(synth::identified::On{{kKey, kKey, 0.0f, kVelocity, {}}}))};
}

synth::EngineCommand note_off() {
    return synth::command::Note{0, synth::NoteCommand(synth::IdentifiedEvent(synth::identified::Off{kKey}))};
}

// An absent position or tempo means that the command leaves that part alone, whereas the playing
// flag is part of each change. A plain pause is therefore (none, none, false).
synth::EngineCommand musical(std::optional<double> position, std::optional<double> tempo, bool playing) {
    return synth::command::MusicalTime{MusicalTime{position, tempo, playing}};
}

// A float rate as the snapshot's unsigned field: negative and NaN give 0.
std::uint32_t saturated_rate(float rate) {
    // The negated comparison also catches NaN, for which a plain rate <= 0 would be false.
    if (!(rate > 0.0f)) return 0;
    // As a float this bound rounds to 4294967296, so each rate reaching the cast below fits the
    // integer; converting a larger one would be undefined. Fractions are cut off.
    if (rate >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(rate);
}

// One expected command with the frame before whose sample it takes effect. The sequence is its
// index in the list; the final trace comparison uses just the command and the frame.
struct LiteralEntry {
    synth::EngineCommand command;
    std::uint64_t frame = 0;
    std::uint64_t sequence = 0;
};

// Owns the editor, both engines and the recording for one run. The order of calls is
// prepare_engines, then pairs of push_literal and render_compare, then final_check and finish; the
// optional members are empty until prepare_engines has filled them, and the later calls
// dereference them unchecked.
class ClockFixture {
public:
    ClockFixture(AcceptanceUi ui, std::shared_ptr<service::PlaybackSession> session,
                 service::SessionReceivers receivers, const ClockFixtureHooks& hooks)
        : ui_(std::move(ui)),
          session_(std::move(session)),
          receivers_(std::move(receivers)),
          harness_(*session_),
          hooks_(hooks) {}

    AcceptanceUi& ui() { return ui_; }
    SessionHarness& harness() { return harness_; }
    const ClockFixtureHooks& hooks() const { return hooks_; }

    Status<std::string> prepare_engines(std::uint32_t rate, const MusicalTime& clock);
    Status<std::string> pump_requests();
    // Stamps the command with the current frame. Only render_compare advances that counter, so a
    // literal pushed between the widget action and the render gets the frame at which the pump
    // schedules the widget's own request.
    void push_literal(const synth::EngineCommand& command) { literal_.push_back({command, frame_, literal_.size()}); }
    Status<std::string> render_compare(std::uint64_t frames);
    void publish_snapshot(std::uint32_t sample_rate);
    double held_position() const;
    Status<std::string> final_check(const std::string& patch_text);
    Result<ClockFixtureResult, std::string> finish(const MusicalTime& initial, std::string identity,
                                                   std::string patch_text);

    // The length of each render asked for, in order, including the final zero; copied into the
    // result.
    std::vector<std::uint64_t> renders;

private:
    Status<std::string> apply_literal(const LiteralEntry& entry);
    Status<std::string> collect_recording();

    AcceptanceUi ui_;
    std::shared_ptr<service::PlaybackSession> session_;
    service::SessionReceivers receivers_;
    // Built from *session_, so it has to stay declared after session_: members are initialised in
    // declaration order.
    SessionHarness harness_;
    ClockFixtureHooks hooks_;

    std::optional<synth::SavedScene> scene_;
    std::optional<synth::Engine> native_;
    std::optional<synth::Engine> oracle_;
    std::optional<synth::EngineBlockRender> native_render_;
    std::optional<synth::ScheduleProducer> producer_;
    std::optional<synth::BudgetRenderer> schedule_;
    std::optional<MusicalClockControl> clock_;
    std::optional<synth::RecorderHandle> recorder_;
    std::optional<service::RecordingCollection> recording_;

    std::vector<LiteralEntry> literal_;
    // Index of the first literal the oracle has not taken yet. It only moves forward, so literals
    // sharing a frame apply in the order they were pushed.
    std::size_t next_literal_ = 0;
    // Frames rendered so far, the common time base of the schedule, the literals and the oracle.
    std::uint64_t frame_ = 0;
    // Interleaved left and right, two floats per frame; at 48000 Hz the script renders 141550
    // frames, which gives 283100 values here and as many for the oracle.
    std::vector<float> pcm_;
    std::vector<float> oracle_pcm_;
};

// Both engines come from the same scene, output configuration, rate and starting clock, so a later
// difference in sound can only stem from how they are driven. The scene is captured from the
// editor's current document, so sound edits have to be committed before this call.
Status<std::string> ClockFixture::prepare_engines(std::uint32_t rate, const MusicalTime& clock) {
    const sound_design::SoundDocument& sound = ui_.state().edit.current();
    ORRIN_ASSIGN_OR_RETURN(service::EngineDescription description,
                           service::describe_engine(sound, service::MidiRouting{}));
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::SavedScene scene,
        synth::SavedScene::capture(rate, std::move(description.scene), std::move(description.config)),
        message_of<synth::SceneError>);
    scene_.emplace(std::move(scene));
    const synth::SceneInstrumentFactory factory = [](const synth::InstrumentSpec& spec) {
        return synth::factory_instrument(spec);
    };
    const synth::OutputConfig config;
    for (std::optional<synth::Engine>* engine : {&native_, &oracle_}) {
        ORRIN_ASSIGN_OR_RETURN_WITH(
            synth::Engine prepared,
            synth::prepare_output_engine(config, *scene_, std::nullopt, static_cast<float>(rate), factory),
            message_of<synth::OutputConfigError>);
        engine->emplace(std::move(prepared));
        // Both clocks start where the editor's widgets stand.
        ORRIN_TRY_WITH((*engine)->set_musical_time(clock),
                       [](const synth::MusicalTimeError& e) { return "invalid musical time: " + error_message(e); });
    }
    // Has to follow the loop, which is what fills native_.
    native_render_.emplace(*native_);
    auto [producer, schedule] = synth::ScheduleChannel::create(kScheduleCapacity);
    producer_.emplace(std::move(producer));
    schedule_.emplace(std::move(schedule));
    ORRIN_ASSIGN_OR_RETURN(MusicalClockControl control, MusicalClockControl::create(clock));
    clock_.emplace(std::move(control));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto recording, synth::Recorder::create(rate, 0, kRecorderQueue),
                                message_of<synth::RecordingError>);
    recorder_.emplace(std::move(recording.first));
    recording_.emplace(*scene_, std::move(recording.second), std::nullopt);
    return {};
}

// Publishes a stopped snapshot turned into a running one. It runs once before the first note and
// again in each pump, so the editor keeps seeing live audio although no device is involved.
void ClockFixture::publish_snapshot(std::uint32_t sample_rate) {
    service::PlaybackSnapshot snapshot = service::PlaybackSnapshot::stopped();
    snapshot.status_text = std::string(kClockSnapshotStatus);
    snapshot.sample_rate = sample_rate;
    // The editor must treat the fixture as running audio: its clock requests
    // then wait for this driver and its notes reach the session.
    snapshot.audio_running = true;
    session_->shared().live_input.store(true, std::memory_order_release);
    harness_.publish_snapshot(std::move(snapshot));
}

// Stands in for the audio side's request handling. It moves the editor's clock request and its
// queued commands to the native schedule at the current frame, hands a finished clock change back
// to the editor, then drains the recorder and republishes the snapshot. One clock notice is taken
// per call, and a refused request or a failed push ends the run.
Status<std::string> ClockFixture::pump_requests() {
    if (const auto notice = harness_.take_control_notice()) {
        ORRIN_TRY(clock_->accept(notice->first, notice->second));
    }
    if (const auto completion = clock_->poll(*producer_, frame_)) harness_.apply_control_update(*completion);
    while (const std::optional<synth::EngineCommand> command = receivers_.commands.try_recv()) {
        ORRIN_TRY_WITH(producer_->push({*command, frame_}), [](synth::ScheduleError e) { return synth::message(e); });
    }
    ORRIN_TRY(collect_recording());
    publish_snapshot(saturated_rate(native_->sample_rate()));
    return {};
}

// Runs once per pump and thus after each block, which keeps emptying the recorder's queue of 256
// while a long render goes on.
Status<std::string> ClockFixture::collect_recording() {
    recording_->collect();
    if (recording_->error()) return fail(*recording_->error());
    return {};
}

// Clock changes are split off because set_musical_time can refuse a value, and that refusal must
// end the run; other commands go straight to the engine.
Status<std::string> ClockFixture::apply_literal(const LiteralEntry& entry) {
    if (const auto* time = std::get_if<synth::command::MusicalTime>(&entry.command)) {
        ORRIN_TRY_WITH(oracle_->set_musical_time(time->change),
                       [](const synth::MusicalTimeError& e) { return "invalid musical time: " + error_message(e); });
        return {};
    }
    oracle_->apply_command(entry.command);
    return {};
}

// Advances both engines by the same number of frames and fails at the first block whose samples
// differ in any bit. It pumps before the first block, so an action just made in the editor is
// scheduled at the frame its literal carries, and again after each block.
Status<std::string> ClockFixture::render_compare(std::uint64_t frames) {
    renders.push_back(frames);
    ORRIN_TRY(pump_requests());
    std::array<float, kNativeBlock> left{};
    std::array<float, kNativeBlock> right{};
    std::array<float, kNativeBlock> oracle_left{};
    std::array<float, kNativeBlock> oracle_right{};
    std::uint64_t remaining = frames;
    // A render of no frames still takes one empty block, so what is due now applies.
    do {
        const std::size_t d = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kNativeBlock));
        const auto l = std::span(left).first(d);
        const auto r = std::span(right).first(d);
        ORRIN_TRY_WITH(synth::Scheduler::render_block(*schedule_, *native_render_, l, r, *recorder_),
                       message_of<synth::RecordingError>);
        // True while the next literal belongs at or before the given frame. Checking it ahead of
        // each sample makes a command stamped 12000 shape sample 12000 itself, with no rounding to
        // a block edge.
        const auto due = [&](std::uint64_t at) {
            return next_literal_ < literal_.size() && literal_[next_literal_].frame <= at;
        };
        for (std::size_t i = 0; i < d; ++i) {
            while (due(frame_ + i)) ORRIN_TRY(apply_literal(literal_[next_literal_++]));
            synth::render_direct(*oracle_, std::span(oracle_left).subspan(i, 1), std::span(oracle_right).subspan(i, 1));
        }
        // With an empty block the sample loop never runs, so the literals due now are applied
        // here; otherwise the last pause would reach the native engine alone and the final
        // transports would differ.
        if (d == 0) {
            while (due(frame_)) ORRIN_TRY(apply_literal(literal_[next_literal_++]));
        }
        const auto ol = std::span(oracle_left).first(d);
        const auto orr = std::span(oracle_right).first(d);
        // Compared as bits, so 0.0 against -0.0 counts as a difference, and identical NaNs do not.
        if (bitwise_samples_differ({l, ol}, {r, orr})) return fail(text(kPcmDiffers));
        for (std::size_t i = 0; i < d; ++i) {
            pcm_.push_back(l[i]);
            pcm_.push_back(r[i]);
            oracle_pcm_.push_back(ol[i]);
            oracle_pcm_.push_back(orr[i]);
        }
        // Moved on before the pump, so that requests found there are stamped with the first frame
        // of the next block rather than with one already rendered.
        frame_ += d;
        remaining -= d;
        ORRIN_TRY(pump_requests());
    } while (remaining > 0);
    return {};
}

double ClockFixture::held_position() const {
    const synth::TempoState& tempo = native_->transport();
    // The engine's clock holds its anchor while paused; the fault seam counts
    // every rendered frame instead.
    const double frames = hooks_.advancing_pause ? static_cast<double>(frame_)
                          : tempo.running        ? static_cast<double>(tempo.elapsed_frames)
                                                 : 0.0;
    // Frames over the rate give seconds, and tempo over 60 gives beats per second. At 48000 Hz and
    // 120 BPM, 24000 elapsed frames make 24000 * 120 / (48000 * 60) = 1 beat past the anchor.
    return frames * tempo.tempo / (tempo.sample_rate * 60.0) + tempo.anchor_position;
}

// Needs the last pump to have delivered the final pause, since a clock request still pending or
// awaiting counts as failure. The patch is serialised again and compared as text with the copy
// taken before playing; a failed serialisation also fails the check.
Status<std::string> ClockFixture::final_check(const std::string& patch_text) {
    const service::MusicalSettings control = harness_.control_state();
    auto current = synth::validated_patch_to_json(ui_.state().edit.current().patch()->document);
    const bool same = native_->transport() == oracle_->transport() && !control.pending() &&
                      !control.clock_state().awaiting && current && *current == patch_text;
    if (!same) return fail(text(kFinalDiffers));
    return {};
}

// Closes the run and can be called only once: it drops the recorder handle and moves the recording
// and both sample buffers out, so nothing can be rendered afterwards.
Result<ClockFixtureResult, std::string> ClockFixture::finish(const MusicalTime& initial, std::string identity,
                                                             std::string patch_text) {
    // A completion here means a clock request was still held after the last render. The editor is
    // told its outcome before the run fails.
    if (const auto retained = clock_->finish()) {
        harness_.apply_control_update(*retained);
        return fail(text(kRetained));
    }
    recorder_.reset();
    ORRIN_ASSIGN_OR_RETURN(synth::PerformanceProject project, service::recording_to_project(std::move(*recording_)));
    std::vector<synth::TimedCommand> trace;
    for (const synth::RecordedCommand& c : project.take().commands()) trace.push_back({c.command, c.frame});
    std::vector<synth::TimedCommand> literal;
    for (const LiteralEntry& entry : literal_) literal.push_back({entry.command, entry.frame});
    // Both lists must agree in length, order, command and frame, so an extra command from the
    // editor fails the run even when it would be inaudible.
    const bool same_trace = timed_commands_equal(trace, literal);
    // Guards against two silent engines agreeing with each other. One nonzero sample is enough,
    // and -0.0 counts as silence.
    const bool sounding = std::ranges::any_of(pcm_, [](float s) { return s != 0.0f; });
    if (!same_trace || !sounding) return fail(text(kTraceDiffers));
    return ClockFixtureResult{
        std::move(project), std::move(trace),    std::move(pcm_),      std::move(oracle_pcm_), renders, initial,
        clock_->state(),    std::move(identity), std::move(patch_text)};
}

template <class E>
std::string authoring_text(const E& e) {
    return error_message(e);
}

}  // namespace

// The tempo must be present, finite, above 0 and at most 1000000; the bound itself is accepted.
// The position is not checked here.
Result<MusicalClockControl, std::string> MusicalClockControl::create(const MusicalTime& state) {
    if (!state.tempo || !std::isfinite(*state.tempo) || !(*state.tempo > 0.0) || *state.tempo > 1'000'000.0) {
        return fail(std::string("tempo must be finite and within (0, 1000000] BPM"));
    }
    return MusicalClockControl(state);
}

Status<std::string> MusicalClockControl::accept(const MusicalTime& change, std::uint64_t request_id) {
    return change_.begin(change, request_id);
}

// Folds a completed change into the known clock. An outcome other than an applied time leaves the
// state alone, and absent fields keep their values: after tempo 90 at position 2, an applied pause
// of (none, none, false) changes just the running flag.
void MusicalClockControl::record(const std::optional<service::ClockCompletion>& completion) {
    if (!completion) return;
    const auto* applied = std::get_if<MusicalTime>(&completion->outcome);
    if (applied == nullptr) return;
    if (applied->position) state_.position = applied->position;
    if (applied->tempo) state_.tempo = applied->tempo;
    state_.running = applied->running;
}

std::optional<service::ClockCompletion> MusicalClockControl::poll(synth::ScheduleProducer& producer,
                                                                  std::uint64_t frame) {
    std::optional<service::ClockCompletion> completion = change_.poll(producer, frame);
    record(completion);
    return completion;
}

std::optional<service::ClockCompletion> MusicalClockControl::finish() {
    std::optional<service::ClockCompletion> completion = change_.finish();
    record(completion);
    return completion;
}

bool timed_commands_equal(std::span<const synth::TimedCommand> a, std::span<const synth::TimedCommand> b) {
    return std::ranges::equal(a, b);
}

// Runs the whole script and returns the recorded project, the trace and both sample streams, or
// the text of the first step that failed. The rate sets most of the render lengths, so the
// stream's size follows it, while the short renders of 127, 257 and 511 frames stay fixed.
Result<ClockFixtureResult, std::string> musical_clock_fixture_script(std::uint32_t rate, synth::RenderQuality quality,
                                                                     const ClockFixtureHooks& hooks) {
    // 1. The headless editor over a session without a worker.
    auto budget = std::make_shared<dsp::SynthesisBudget>(dsp::ResourceLimits{kBudgetBytes, kBudgetAllocations});
    service::PlaybackSession::Headless headless = service::PlaybackSession::new_headless(std::move(budget));
    auto session = std::make_shared<service::PlaybackSession>(std::move(headless.session));
    AcceptanceUi ui = AcceptanceUi::attach_context(app_state_with_engine(EngineService::over(session)));
    auto fixture = std::make_unique<ClockFixture>(std::move(ui), session, std::move(headless.receivers), hooks);
    // The local editor was moved into the fixture, so from here on it has to be reached through
    // this reference.
    AcceptanceUi& editor = fixture->ui();
    editor.set_screen(kFixtureScreen);
    editor.settle();

    // 2-3. The factory sound with a musical sequence, at the asked quality.
    ORRIN_TRY(editor.click_element("menu-sound"));
    ORRIN_TRY(editor.click_element("factory-library"));
    ORRIN_TRY(editor.click_element("factory:musical-sequence"));
    const sound_design::SoundEdit set_quality = sound_design::edits::SetQuality{quality};
    ORRIN_TRY_WITH(
        commit_design_edit_action(editor.state(), "Clock fixture quality", std::span(&set_quality, 1), false, 0),
        authoring_text<sound_design::AuthoringError>);

    // 4-5. The clock window's exact values.
    ORRIN_TRY(editor.click_element("menu-perform"));
    ORRIN_TRY(editor.click_element("musical-open"));
    ORRIN_TRY(editor.submit_text("clock-tempo", "137.12500000000003"));
    ORRIN_TRY(editor.submit_text("clock-position", "-4.25"));
    // Read back from the session's control state rather than from the text fields, so this covers
    // the whole way from typed digits to stored doubles. An absent position or tempo compares
    // unequal and fails too.
    const MusicalTime initial = fixture->harness().control_state().clock_state().time;
    if (!initial.running || initial.position != kInitialPosition || initial.tempo != kInitialTempo) {
        return fail(text(kInitialLost));
    }

    // 6. Two engines from one captured scene, the schedule, clock control and recorder.
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string patch_text,
                                synth::validated_patch_to_json(editor.state().edit.current().patch()->document),
                                message_of<synth::PatchError>);
    // The patch text was taken just before this and after the quality edit, so it describes the
    // very sound both engines are built from.
    ORRIN_TRY(fixture->prepare_engines(rate, initial));
    // Has to precede the first key press, because until a running snapshot is published the editor
    // does not treat the session as live.
    fixture->publish_snapshot(rate);
    editor.settle();

    const auto key = [&](bool pressed) { editor.run_frame({gui::event::KeyEvent{gui::Key::Z, pressed, false, {}}}); };
    // 7. The computer key plays the note.
    key(true);
    fixture->push_literal(note_on());
    ORRIN_TRY(fixture->render_compare(rate / 4));
    // 8. A new tempo.
    ORRIN_TRY(editor.submit_text("clock-tempo", hooks.second_tempo_text.value_or("90.12500000000001")));
    // Keeps the constant even when the hook supplies another text for the widget; a text with a
    // different value thus makes the two sides disagree.
    fixture->push_literal(musical(std::nullopt, kSecondTempo, true));
    ORRIN_TRY(fixture->render_compare(257));
    // 9. Pause.
    editor.settle();
    ORRIN_TRY(editor.click_element("clock-playing"));
    fixture->push_literal(musical(std::nullopt, std::nullopt, false));
    ORRIN_TRY(fixture->render_compare(511));
    // 10. The paused clock holds its position.
    editor.settle();
    // Taken after the render that applied the pause, so the next 127 frames run entirely while
    // paused and must leave this value the same to the last bit.
    const double held = fixture->held_position();
    ORRIN_TRY(fixture->render_compare(127));
    if (std::bit_cast<std::uint64_t>(fixture->held_position()) != std::bit_cast<std::uint64_t>(held)) {
        return fail(text(kPauseMoved));
    }
    // 11. Seek while paused.
    ORRIN_TRY(editor.submit_text("clock-position", "2.375"));
    // Carries false because the clock is still paused: a seek sends the running state along, and
    // true would start the oracle early.
    fixture->push_literal(musical(kSeekPosition, std::nullopt, false));
    ORRIN_TRY(fixture->render_compare(127));
    // 12. Resume.
    editor.settle();
    ORRIN_TRY(editor.click_element("clock-playing"));
    fixture->push_literal(musical(std::nullopt, std::nullopt, true));
    // Integer division, so 48000 Hz gives 16000 + 17 = 16017 frames.
    ORRIN_TRY(fixture->render_compare(rate / 3 + 17));
    // 13. The first tempo again.
    editor.settle();
    ORRIN_TRY(editor.submit_text("clock-tempo", "137.12500000000003"));
    fixture->push_literal(musical(std::nullopt, kInitialTempo, true));
    ORRIN_TRY(fixture->render_compare(511));
    // 14. Return to zero.
    editor.settle();
    ORRIN_TRY(editor.click_element("clock-zero"));
    fixture->push_literal(musical(0.0, std::nullopt, true));
    // Widened before doubling, so a large 32-bit rate cannot wrap.
    ORRIN_TRY(fixture->render_compare(2 * std::uint64_t{rate}));
    // 15. The key lets go.
    key(false);
    fixture->push_literal(note_off());
    ORRIN_TRY(fixture->render_compare(rate / 3));
    // 16. Pause; only the request pump and what is due now.
    editor.settle();
    ORRIN_TRY(editor.click_element("clock-playing"));
    fixture->push_literal(musical(std::nullopt, std::nullopt, false));
    ORRIN_TRY(fixture->render_compare(0));

    // 17-21. Final clock, completion and sound; the trace; the result.
    ORRIN_TRY(fixture->final_check(patch_text));
    std::string identity = editor.state().edit.current().patch()->document.name;
    return fixture->finish(initial, std::move(identity), std::move(patch_text));
}

}  // namespace orrin::vale::app
