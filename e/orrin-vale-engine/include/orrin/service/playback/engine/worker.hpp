// The engine worker: the one thread of a playback session that owns
// everything audio. It polls in passes; each pass takes the session's pending
// requests, feeds queued commands to the live output, polls MIDI input and
// publishes what the GUI reads. The output, the replay and the clock are
// injected so a driver can step passes without a device or sleeping.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/infra/input/session/session.hpp"
#include "orrin/service/playback/control/graph.hpp"
#include "orrin/service/playback/engine/notifications.hpp"
#include "orrin/service/playback/engine/saved_control.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {

inline constexpr std::string_view kOpeningAudioOutput = "Opening audio output";

// The running live output with its graph, recording and readers.
class LiveAudio {
public:
    virtual ~LiveAudio() = default;
    // Clock change, recording, diagnostics, output health, graph and clock
    // polls of one pass; a text ends the pass.
    virtual Status<std::string> upkeep(SessionShared& shared) = 0;
    virtual ApplyOutcome apply_update(DesignRequest update) = 0;
    virtual SubmitOutcome submit_commands(std::span<const EngineCommand> commands, std::string* failure) = 0;
    // Runs the live observation and publishes a copy of it.
    virtual void observe(SessionShared& shared, std::uint64_t now_ns) = 0;
    virtual PlaybackSnapshot running_snapshot() = 0;
    // The live graph's edit channel; an output with an effects hand-off always has one.
    virtual std::optional<LiveEditChannel> effect_channel() = 0;
    // Stops the output; the recording's result when recording.
    virtual std::optional<SessionEvent> finish(SessionShared& shared) = 0;
};

// What opening live audio is given.
struct LiveOpen {
    DesignRequest design;
    bool record = false;
    MidiRouting routing{};
    MusicalClockState clock;
    std::shared_ptr<dsp::SynthesisBudget> budget;
    // The stream the session's designs compile for.
    synth::StreamIdentity stream = synth::kNoStream;
    std::uint64_t now_ns = 0;
};
// Opens the output and binds MIDI input to it when routing is on.
using LiveOpener =
    std::function<Result<std::unique_ptr<LiveAudio>, std::string>(LiveOpen start, MidiInputSession& midi)>;

// The performance replay as the worker drives it.
class ReplayRun {
public:
    virtual ~ReplayRun() = default;
    virtual void shutdown() = 0;
    // True once the replay has finished.
    virtual Result<bool, std::string> poll(SessionShared& shared, std::uint64_t now_ns) = 0;
    virtual PlaybackSnapshot snapshot() = 0;
    // The newest observation record of the replay.
    virtual SessionObservation observation() = 0;
    // The saved-control endpoint when the replay is bound to a saved source.
    virtual SavedControlEndpoint* endpoint() = 0;
};
using ReplayStarter = std::function<Result<std::unique_ptr<ReplayRun>, std::string>(
    PerformanceRequest request, const std::shared_ptr<dsp::SynthesisBudget>& budget, synth::StreamIdentity stream)>;

struct WorkerServices {
    LiveOpener open_live;
    ReplayStarter start_replay;
    // Monotonic nanoseconds.
    std::function<std::uint64_t()> now_ns;
    // The instant MIDI input schedules against; the output's clock in tests.
    pcm::HostClock host_clock = &pcm::HostInstant::now;
    // Null: the ALSA sequencer.
    std::shared_ptr<MidiFixture> midi_fixture;
};

// The default services: the system clock, the ALSA sequencer, and no replay.
WorkerServices native_worker_services(LiveOpener open_live);

class EngineWorker {
public:
    EngineWorker(std::shared_ptr<SessionShared> shared, SessionReceivers receivers, WorkerServices services);
    EngineWorker(const EngineWorker&) = delete;
    EngineWorker& operator=(const EngineWorker&) = delete;

    // One turn of the main loop without its sleep: takes the pending design
    // and panic, tops the queue up, runs the pass, publishes notifications.
    void step();
    // After the loop: closes everything and answers queued saved controls.
    void end();

    const std::deque<EngineCommand>& queue() const noexcept { return queue_; }
    bool live() const noexcept { return live_ != nullptr; }
    bool replaying() const noexcept { return replay_ != nullptr; }
    MidiInputSession& midi() noexcept { return midi_; }

private:
    Status<std::string> engine_worker_pass();
    void panic_release();
    Status<std::string> open_live_audio(DesignRequest request);
    void stop();
    void fail(const std::string& text);
    void finish_live_audio();
    void close_replay_session();
    void publish_idle_observation();
    void publish_midi_status();
    void publish_live_channel();
    Status<std::string> check_budget(const DesignRequest& request) const;

    std::shared_ptr<SessionShared> shared_;
    SessionReceivers receivers_;
    WorkerServices services_;
    std::optional<std::pair<DesignRequest, std::uint64_t>> pending_;
    std::deque<EngineCommand> queue_;
    MidiInputSession midi_;
    std::unique_ptr<LiveAudio> live_;
    std::unique_ptr<ReplayRun> replay_;
    EngineNotifier notifications_;
    std::uint64_t port_check_ = 0;
};

// The thread body: passes about every 2 ms while the session is open.
void engine_worker_main(std::shared_ptr<SessionShared> shared, SessionReceivers receivers, WorkerServices services);

// Builds a session and spawns its engine worker.
PlaybackSession start_playback_session(std::shared_ptr<dsp::SynthesisBudget> budget, WorkerServices services);

}  // namespace orrin::service
