/*
 * Opens the audio device for a live design and runs the session on it, and adapts performance
 * replays to the same worker. Opening describes the design as an engine scene, starts a direct
 * output, then moves the control ends out of its telemetry into the graph, the recording, the
 * observation tracker and the MIDI binding. Afterwards upkeep polls those parts for failures and
 * completions, observe and running_snapshot report state, and finish stops the device and turns a
 * recorded take into a project. The session state shared with other parts is reached through short
 * locks.
 */
#include "orrin/service/playback/engine/native.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/playback/engine/clock_change.hpp"
#include "orrin/service/playback/engine/diagnostics.hpp"
#include "orrin/service/playback/observation/tracker.hpp"
#include "orrin/service/playback/recording/collection.hpp"
#include "orrin/service/timed_input/policy.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::service {

namespace {

// The live tracks an observation can select: the keyboard and two MIDI zones.
constexpr std::size_t kObservedTracks = 3;

// clang-format off
constexpr std::uint64_t kCommandRecording   = 16384;
constexpr std::uint64_t kGraphSnapshots     = 4096;
// 67,108,864 is 64 * 1024 * 1024.
constexpr std::uint64_t kGraphBytes         = 67'108'864;
constexpr std::uint64_t kGraphQueue         = 4096;
constexpr std::uint64_t kObservationPackets = 64;
constexpr std::uint32_t kObservationUs      = 10'000;
constexpr std::chrono::nanoseconds kClockMaximumAge = std::chrono::milliseconds(250);
// clang-format on

// The frame clock must reach a message stamped up to one block after its
// newest anchor once the delivery delay is added, so its horizon is the
// delay plus one block at the device's rate.
Result<pcm::AudioClockBounds, std::string> live_clock_bounds(std::uint32_t sample_rate) {
    ORRIN_ASSIGN_OR_RETURN(const TimedInputBounds policy,
                           timed_input_policy(sample_rate, kLiveBlockFrames, kLiveBlockCount));
    // The division rounds up so that the horizon is not short by a fraction of a nanosecond. A
    // block of 256 frames at 48000 Hz, for instance, would give 5,333,334 ns rather than
    // 5,333,333.
    const auto delay = static_cast<std::int64_t>(policy.delivery_delay.total_nanos());
    const auto block = (std::int64_t{kLiveBlockFrames} * 1'000'000'000 + sample_rate - 1) / sample_rate;
    return pcm::AudioClockBounds{std::chrono::nanoseconds(delay + block), kClockMaximumAge};
}

// Sets the frame clock for the rate the device runs at, then prepares the
// render state as a direct output does.
class LivePreparer final : public cpal::OutputRenderPreparer {
public:
    explicit LivePreparer(synth::DirectRenderConfiguration configuration) : configuration_(std::move(configuration)) {}

    Result<std::unique_ptr<cpal::OutputRenderState>, cpal::RenderStateError> prepare(
        std::uint32_t sample_rate) override {
        auto bounds = live_clock_bounds(sample_rate);
        if (!bounds) return orrin::fail(cpal::RenderStateError::preparation(std::move(bounds.error())));
        // Overwrites the provisional bounds from live_output_request, which could not know the
        // device's rate. This has to happen before the render state is prepared from the
        // configuration.
        configuration_.request.config.frame_clock = *bounds;
        return synth::prepare_render_state(configuration_, sample_rate);
    }

private:
    synth::DirectRenderConfiguration configuration_;
};

// Live output as the worker drives it. open_readers must succeed before observe or
// running_snapshot is called, because they use the tracker and the scope without checking for
// them.
class NativeLiveAudio final : public LiveAudio {
public:
    NativeLiveAudio(synth::RunningOutput output, PlaybackGraph graph, std::uint32_t sample_rate)
        : graph_(std::move(graph)), sample_rate_(sample_rate), output_(std::move(output)) {}

    // Takes the observation reader out of the telemetry and confirms that the diagnostic and scope
    // readers exist, so a reader that is absent fails the opening and not a later pass.
    Status<std::string> open_readers(std::uint64_t observation_id, std::uint64_t now_ns) {
        synth::DirectOutputTelemetry& telemetry = output_.telemetry();
        if (!telemetry.observation) return orrin::fail(std::string("Audio observation reader unavailable"));
        feed_ = std::make_unique<ClientObservationFeed>(std::move(*telemetry.observation));
        telemetry.observation.reset();
        // The tracker is built on the feed, so feed_ has to be filled first and must outlive it.
        tracker_.emplace(*feed_, observation_id, now_ns);
        if (!telemetry.diagnostics) return orrin::fail(std::string("Audio diagnostic reader unavailable"));
        if (!output_.scope()) return orrin::fail(std::string("Output scope reader unavailable"));
        return {};
    }

    void set_recording(RecordingCollection collection) { recording_.emplace(std::move(collection)); }
    void set_tracks(std::size_t tracks) { tracks_ = static_cast<std::uint8_t>(tracks); }

    Status<std::string> upkeep(SessionShared& shared) override {
        synth::DirectOutputTelemetry& telemetry = output_.telemetry();
        // The lock is a temporary that ends with the claim, so it is not held while the change is
        // begun. A change that begin refuses ends this pass with its error.
        if (auto change = shared.musical.lock()->claim()) ORRIN_TRY(clock_change_.begin(change->first, change->second));
        // Collected before the failure checks, so a pass that ends in an error has still gathered
        // what was recorded.
        if (recording_) recording_->collect();
        if (auto failure = source_failure()) return orrin::fail(std::move(*failure));
        if (auto failure = check_live_output(output_)) {
            // A diagnostic may have arrived since the look above. It says where and why rendering
            // stopped, so it is preferred to the general health message.
            if (auto source = source_failure()) return orrin::fail(std::move(*source));
            return orrin::fail(std::move(*failure));
        }
        ORRIN_TRY(graph_.poll());
        // Runs each pass, not just after a claim, since submitting and reading the receipt take at
        // least two polls.
        if (auto done = clock_change_.poll(telemetry.schedule, telemetry.schedule.stats().stream_position)) {
            shared.musical.lock()->complete(*done);
        }
        return {};
    }

    ApplyOutcome apply_update(DesignRequest update) override { return graph_.apply_update(std::move(update)); }

    SubmitOutcome submit_commands(std::span<const EngineCommand> commands, std::string* failure) override {
        return graph_.submit_commands(commands, failure);
    }

    void observe(SessionShared& shared, std::uint64_t now_ns) override {
        std::optional<synth::compile::CompiledPatchHandle> running;
        // While the graph is still changing, the tracker gets no compiled patch, so it is not told
        // that an unsettled sound is the running one.
        if (graph_.is_settled()) running = graph_.compiled();
        std::array<std::uint64_t, kObservedTracks> generations{};
        for (std::size_t t = 0; t < generations.size(); ++t) generations[t] = graph_.generation(t);
        {
            // This lock ends with the block, before the observation is locked, so the two are not
            // held together.
            auto target = shared.observation_target.lock();
            tracker_->update_live(*target, running, tracks_, now_ns, generations);
        }
        *shared.observation.lock() = tracker_->published();
    }

    // Starts from the stopped snapshot and overwrites what a running output knows. Parts that may
    // be absent, such as the recording, render-ahead statistics and engine telemetry, keep their
    // stopped values.
    PlaybackSnapshot running_snapshot() override {
        const synth::DirectOutputTelemetry& telemetry = output_.telemetry();
        auto snapshot = PlaybackSnapshot::stopped();
        snapshot.capture = OutputCapture::from(output_.scope()->read_latest());
        const synth::CallbackTiming& timing = *telemetry.timing;
        // The count of late blocks is reduced to a flag: one late block sets it, and more change
        // nothing.
        snapshot.engine_figures =
            EngineFigures{timing.blocks.load(std::memory_order_relaxed), timing.frames.load(std::memory_order_relaxed),
                          timing.late.load(std::memory_order_relaxed) != 0};
        snapshot.status_text = graph_.status_text();
        if (recording_) snapshot.recording = recording_->recording_status();
        if (telemetry.render_ahead) snapshot.output_stats = OutputStats::read(*telemetry.render_ahead);
        snapshot.frames = timing.frames.load(std::memory_order_relaxed);
        snapshot.sample_rate = sample_rate_;
        if (telemetry.engine) snapshot.active_voices = telemetry.engine->active_voices.load(std::memory_order_acquire);
        snapshot.engine_counts = {timing.overruns.load(std::memory_order_relaxed),
                                  timing.elapsed_us.load(std::memory_order_relaxed),
                                  timing.real_time_us.load(std::memory_order_relaxed)};
        snapshot.audio_running = true;
        snapshot.audio_opening = false;
        return snapshot;
    }

    std::optional<LiveEditChannel> effect_channel() override {
        auto channel = graph_.effect_channel();
        // open_native attaches the effects handoff to each graph it builds, so a graph without a
        // channel is a programming error and not a state to report.
        check(channel.has_value(), "native effect channel enabled");
        return channel;
    }

    std::optional<SessionEvent> finish(SessionShared& shared) override {
        // The device stops first, so the clock receipt is read for the last time after rendering
        // has ended and a change still pending then is reported as not applied.
        output_.stop();
        if (auto done = clock_change_.finish()) shared.musical.lock()->complete(*done);
        // The tracker goes before the feed it was built on. From here on observe must not be
        // called, as it uses the tracker unchecked.
        tracker_.reset();
        feed_.reset();
        // Without a recording there is no event. With one, the event holds either the finished
        // project or the text of the error that prevented it.
        if (!recording_) return std::nullopt;
        auto project = recording_to_project(std::move(*recording_));
        recording_.reset();
        if (!project) return SessionEvent{std::move(project.error())};
        return SessionEvent{std::make_shared<const synth::PerformanceProject>(std::move(*project))};
    }

private:
    // Returns text only for a failure that is current. Entries popped on earlier passes stay in
    // held_, so a diagnostic that arrives ahead of its status is not lost.
    std::optional<std::string> source_failure() {
        auto& ring = output_.telemetry().diagnostics;
        if (!ring) return std::nullopt;
        if (auto current = take_current_diagnostic(held_, *ring)) return diagnostic_text(*current);
        return std::nullopt;
    }

    PlaybackGraph graph_;
    std::uint32_t sample_rate_;
    // Stays 1 for keyboard-only sessions; open_native sets 3 when MIDI zones are routed.
    std::uint8_t tracks_ = 1;
    std::unique_ptr<ClientObservationFeed> feed_;
    std::optional<ObservationTracker> tracker_;
    std::optional<RecordingCollection> recording_;
    std::optional<synth::SourceDiagnostic> held_;
    ClockChange clock_change_;
    // Last, so it is dropped first: the device stops before the control
    // halves taken from its telemetry go.
    synth::RunningOutput output_;
};

// A performance replay as the worker drives it: each pass publishes the
// observation for the selection the GUI chose, then polls the output.
class NativeReplay final : public ReplayRun {
public:
    explicit NativeReplay(ReplaySession session) : session_(std::move(session)) {}

    void shutdown() override {
        // The session is consumed by its shutdown and then cleared, so a second call does nothing.
        // The other methods need the session and must not follow.
        if (session_) std::move(*session_).shutdown();
        session_.reset();
    }

    Result<bool, std::string> poll(SessionShared& shared, std::uint64_t now_ns) override {
        ReplaySourceOwner& owner = session_->owner();
        bool published = false;
        {
            auto selection = shared.replay_selection.lock();
            // The selection stays locked while the owner publishes for it, so it cannot change
            // halfway; the observation is copied out under its own lock and only when something
            // was published.
            published = owner.publish_observation(*selection, now_ns);
        }
        if (published) *shared.observation.lock() = owner.observation();
        return session_->poll();
    }

    PlaybackSnapshot snapshot() override { return session_->snapshot(); }
    SessionObservation observation() override { return session_->owner().observation(); }
    // The owner's endpoint when the replay was started bound to a saved performance.
    SavedControlEndpoint* endpoint() override {
        auto bound = session_->owner().saved_controls();
        return bound ? *bound : nullptr;
    }

private:
    std::optional<ReplaySession> session_;
};

// Builds the live output in an order that matters: checks that need no device come first, then the
// device opens, then its control ends are moved out, and MIDI is attached last. A failure on the
// way returns and destroys what was opened so far.
Result<std::unique_ptr<LiveAudio>, std::string> open_native(const LiveOutputOptions& options, LiveOpen start,
                                                            MidiInputSession& midi) {
    // A sound that cannot be written as a document never reaches the device.
    ORRIN_TRY_WITH(sound_design::document_digest(start.design.compiled, start.design.effects),
                   [](const sound_design::AuthoringError& e) { return std::string(error_message(e)); });
    ORRIN_ASSIGN_OR_RETURN(EngineDescription description,
                           describe_live_design(start.design, start.routing, start.clock.time));
    ORRIN_ASSIGN_OR_RETURN(synth::RunningOutput output,
                           open_live_output(description, start.budget.get(), start.record, options));
    // The rate comes from the opened output, and the graph, the baseline and the timing policy
    // below all use it.
    const std::uint32_t rate = output.worker().configuration().sample_rate;
    synth::DirectOutputTelemetry& telemetry = output.telemetry();

    std::shared_ptr<LiveReplacement> replacement;
    if (telemetry.replacements) {
        replacement =
            std::make_shared<LiveReplacement>(LiveReplacement{std::move(*telemetry.replacements), start.stream});
        // Moving out of an optional's value leaves the optional engaged, so it is reset to show
        // that the channel has been taken. The same holds for the resets below.
        telemetry.replacements.reset();
    }
    std::vector<std::uint64_t> tracks{0};
    // A nonzero first route adds the two MIDI zones to the keyboard's track 0. The count is kept
    // separately because the vector is moved into the graph.
    if (start.routing[0] != 0) tracks = {0, 1, 2};
    const std::size_t track_count = tracks.size();
    if (!telemetry.effects) return orrin::fail(std::string("Live output effects channel unavailable"));
    auto effects = std::make_shared<LiveEffects>(LiveEffects{std::move(*telemetry.effects), &effect_library()});
    telemetry.effects.reset();
    // A recorded take stores the graph's replacements and chains beside its
    // commands, so a live graph change replays without a gap.
    StructuralRecorder recorder;
    // The writer is taken here because the whole structural recording is moved into the collection
    // further down.
    if (start.record && telemetry.structural_recording) recorder = telemetry.structural_recording->writer;
    PlaybackGraph graph = PlaybackGraph(telemetry.schedule, std::move(replacement), start.design, std::move(tracks),
                                        static_cast<float>(rate))
                              .with_effects_handoff(std::move(effects))
                              .with_recorder(std::move(recorder));

    std::optional<RecordingCollection> recording;
    if (start.record) {
        if (!telemetry.structural_recording) return orrin::fail(std::string("Structural recording reader unavailable"));
        if (!telemetry.command_recording) return orrin::fail(std::string("Command recording reader unavailable"));
        // The baseline saves the scene and configuration the output was opened with, at the
        // device's rate, so the recorded commands have a starting state to replay from.
        auto baseline = synth::SavedScene::capture(rate, description.scene, description.config, &effect_library());
        if (!baseline) return orrin::fail(std::string("Recording baseline unavailable"));
        recording.emplace(std::move(*baseline), std::move(*telemetry.command_recording),
                          std::move(telemetry.structural_recording), &effect_library());
        telemetry.command_recording.reset();
        telemetry.structural_recording.reset();
    }
    // Only acceptance of the rate matters here, and it is checked even without MIDI;
    // timed_midi_binding computes the bounds again for its own use.
    ORRIN_TRY(timed_input_policy(rate, kLiveBlockFrames, kLiveBlockCount));

    std::optional<TimedMidiBinding> binding;
    if (start.routing[0] != 0) {
        // Made before output is moved below, since telemetry is a reference obtained from it.
        ORRIN_ASSIGN_OR_RETURN(TimedMidiBinding made, timed_midi_binding(telemetry, rate));
        binding.emplace(std::move(made));
    }
    auto live = std::make_unique<NativeLiveAudio>(std::move(output), std::move(graph), rate);
    live->set_tracks(track_count);
    ORRIN_TRY(live->open_readers(start.design.request_id, start.now_ns));
    if (recording) live->set_recording(std::move(*recording));
    // The last step that can fail, so MIDI input is not bound to an output whose opening is then
    // abandoned.
    if (binding) ORRIN_TRY(midi.bind_output(std::move(*binding)));
    return std::unique_ptr<LiveAudio>(std::move(live));
}

}  // namespace

// The features asked for here are those open_native later takes from the telemetry: leaving out
// effects, observation or waveform capture would make the opening fail for want of a reader or
// channel.
synth::OutputRequest live_output_request(bool record) {
    synth::OutputRequest request;
    request.output_effects = true;
    request.waveform_capture = true;
    request.config.track_replacements = true;
    request.config.observation = synth::ObservationConfig{kObservationPackets, kObservationUs};
    // The recording queues are requested only for a take, so an ordinary session does not ask for
    // them.
    if (record) {
        request.config.command_recording = kCommandRecording;
        request.config.structural_recording =
            synth::StructuralRecordingConfig{kGraphSnapshots, kGraphBytes, kGraphQueue};
    }
    // Replaced at the device's rate; valid bounds so the preflight passes.
    request.config.frame_clock = pcm::AudioClockBounds{kClockMaximumAge, kClockMaximumAge};
    return request;
}

Result<EngineDescription, std::string> describe_live_design(const DesignRequest& design, const MidiRouting& routing,
                                                            const MusicalTime& time) {
    // Unusable clock settings are refused before the patch is described, and so before a device is
    // opened.
    if (const auto refusal = musical_time_error(time)) return orrin::fail(std::string(*refusal));
    ORRIN_ASSIGN_OR_RETURN(EngineDescription description, describe_patch(design.compiled, routing));
    description.config.effects.buses = fx::single_bus_setup(design.effects);
    description.config.replacement = kLiveReplacement;
    // The engine's transport starts on the session's clock settings, and a
    // recording's baseline carries them.
    description.scene.musical_time = time;
    return description;
}

Result<synth::RunningOutput, std::string> open_live_output(const EngineDescription& description,
                                                           const dsp::SynthesisBudget* budget, bool record,
                                                           const LiveOutputOptions& options) {
    std::optional<dsp::ResourceLimits> limits;
    // A null budget leaves the limits empty, which differs from passing limits of zero.
    if (budget) limits = budget->limits();
    const synth::SceneInstrumentFactory factory = [](const synth::InstrumentSpec& spec) {
        return synth::factory_instrument(spec);
    };
    const auto design =
        synth::OutputDesign::scene(description.scene, description.config, limits, factory, &effect_library());
    synth::DirectOutputOptions direct;
    direct.worker = options.worker;
    direct.telemetry_limit = options.telemetry_limit;
    // The preparer defers the clock bounds until the device's rate is known.
    direct.preparer = [](synth::DirectRenderConfiguration configuration) {
        return std::unique_ptr<cpal::OutputRenderPreparer>(std::make_unique<LivePreparer>(std::move(configuration)));
    };
    cpal::OutputDeviceRequest device;
    // The same block size goes into the timed input policy and the clock horizon, so the request
    // and those calculations have to change together.
    device.buffer_frames = kLiveBlockFrames;
    device.playback_clock_watch = true;
    auto output = synth::start_direct_output(design, live_output_request(record), std::move(device), std::move(direct));
    if (!output) return orrin::fail(output.error().message());
    return std::move(*output);
}

std::optional<std::string> check_live_output(const synth::RunningOutput& output) {
    return synth::output_health(output);
}

Result<TimedMidiBinding, std::string> timed_midi_binding(const synth::DirectOutputTelemetry& telemetry,
                                                         std::uint32_t sample_rate) {
    // Timed MIDI places messages by the frame clock, so without one there is no binding.
    if (!telemetry.clock) return orrin::fail(std::string(kNoFrameClock));
    // The same policy sets the clock's horizon in live_clock_bounds, which keeps the delivery
    // delay used here within the reach of the clock.
    ORRIN_ASSIGN_OR_RETURN(const TimedInputBounds bounds,
                           timed_input_policy(sample_rate, kLiveBlockFrames, kLiveBlockCount));
    return open_timed_midi_binding(*telemetry.clock, telemetry.schedule, bounds);
}

// The options are captured by value and only read, so the starter can be called repeatedly and
// outlive its creator. Each call consumes its own request.
ReplayStarter native_replay_starter(ReplaySessionOptions options) {
    return [options = std::move(options)](
               PerformanceRequest request, const std::shared_ptr<dsp::SynthesisBudget>& budget,
               synth::StreamIdentity stream) -> Result<std::unique_ptr<ReplayRun>, std::string> {
        ORRIN_ASSIGN_OR_RETURN(ReplaySession session,
                               start_replay_session(std::move(request), budget, stream, options));
        return std::unique_ptr<ReplayRun>(std::make_unique<NativeReplay>(std::move(session)));
    };
}

WorkerServices native_services(LiveOutputOptions live, ReplaySessionOptions replay) {
    WorkerServices services = native_worker_services(native_live_opener(std::move(live)));
    // Set after the live services are built, so that this replay starter is the one in effect.
    services.start_replay = native_replay_starter(std::move(replay));
    return services;
}

// The captured options serve repeated openings, while each LiveOpen is moved into open_native and
// used once.
LiveOpener native_live_opener(LiveOutputOptions options) {
    return [options = std::move(options)](LiveOpen start, MidiInputSession& midi) {
        return open_native(options, std::move(start), midi);
    };
}

}  // namespace orrin::service
