// The playback session: the only road between the GUI (or the command line)
// and the engine worker. Live commands and MIDI requests go through bounded
// channels; everything else is written into guarded slots of SessionShared,
// which the worker empties on its next pass, so the newest value wins. No
// operation waits for the worker: each takes a few short locks, `status`
// first and at most one other under it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/service/playback/control/prepared.hpp"
#include "orrin/service/playback/engine/saved_control.hpp"
#include "orrin/service/playback/observation/records.hpp"
#include "orrin/service/playback/session/musical.hpp"
#include "orrin/service/playback/session/output_figures.hpp"
#include "orrin/sync/channel/mpsc/bounded.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::service {

using synth::EngineCommand;
using synth::compile::CompiledPatchHandle;

// A value behind its own mutex. A slot is locked for one copy or replacement.
template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    class Lock {
    public:
        explicit Lock(Guarded& slot) : lock_(slot.mutex_), value_(slot.value_) {}
        T& operator*() noexcept { return value_; }
        T* operator->() noexcept { return &value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T& value_;
    };
    Lock lock() { return Lock(*this); }
    // Moves the content out under the lock, leaving a default value.
    T take() { return std::exchange(*lock(), T{}); }
    T copy() { return *lock(); }

private:
    std::mutex mutex_;
    T value_{};
};

// The GUI's wake-up callback, installed once; shared with the job starter.
class WakeListener {
public:
    // False when a callback is already installed.
    bool install(std::function<void()> callback);
    // Calls the callback when one is installed.
    void wake() const;

private:
    std::once_flag once_;
    std::atomic<bool> installed_{false};
    std::function<void()> callback_;
};

// What the worker publishes of a running recording: its error, the command
// recorder's last frame and order count, the graph changes collected, and the
// recorder's gap flags without bit 2.
struct RecordingStatus {
    std::optional<std::string> error;
    std::uint64_t last_frame = 0;
    std::uint64_t command_order = 0;
    std::uint64_t graph_change_count = 0;
    std::uint32_t gap_flags = 0;
    friend bool operator==(const RecordingStatus&, const RecordingStatus&) = default;
};

// What the engine reports to the GUI; copied whole.
struct PlaybackSnapshot {
    MusicalClockState musical;
    std::optional<std::uint64_t> replay_stream;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> saved_binding;
    OutputCapture capture;
    std::optional<EngineFigures> engine_figures;
    std::string status_text = "Audio stopped";
    std::optional<RecordingStatus> recording;
    std::optional<OutputStats> output_stats;
    std::uint64_t frames = 0;
    std::uint64_t replay_position = 0;
    std::uint64_t replay_value = 0;
    std::uint32_t sample_rate = 48000;
    // The voices the last rendered block played (every track and old tail); 0 when stopped.
    std::uint32_t active_voices = 0;
    std::array<std::uint32_t, 3> engine_counts{};
    bool audio_running = false;
    bool audio_opening = false;
    bool performance_replay = false;
    bool saved_controls_open = false;

    static PlaybackSnapshot stopped() { return PlaybackSnapshot{}; }
    friend bool operator==(const PlaybackSnapshot&, const PlaybackSnapshot&) = default;
};

// The accepted sound a start, stop or publication carries.
struct DesignPublication {
    CompiledPatchHandle compiled;
    std::shared_ptr<const fx::EffectDocument> effects;
    std::array<std::uint8_t, 32> digest{};
    std::uint64_t value = 0;
    std::uint8_t flag = 0;

    // The same compiled handle (not equal content) and equal effect documents.
    bool same_design(const DesignPublication& other) const;
};

// Work that output-effects admission prepared ahead for one design.
struct PreparedDesign {
    std::shared_ptr<PreparedChain> effects;
    std::shared_ptr<PreparedLiveReplacement> replacement;
    bool replacement_carries_effects = false;
    std::uint64_t request_id = 0;
    DesignPublication publication;
};

struct DesignRequest {
    fx::EffectDocument effects;
    CompiledPatchHandle compiled;
    std::uint64_t revision = 0;
    std::uint64_t request_id = 0;
    std::shared_ptr<PreparedChain> prepared_effects;
    std::shared_ptr<PreparedLiveReplacement> prepared_replacement;
    bool start = false;
};

struct PerformanceStartOptions {
    std::uint32_t tag = 0;  // 0 or 1
    // Tag 1: the open performance's document identity and revision, which
    // the replay's saved controls answer to.
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
};

struct PerformanceRequest {
    PerformanceStartOptions options;
    std::shared_ptr<const synth::PerformanceProject> project;
    std::uint64_t request_id = 0;
    bool observe = false;
};

// The result of a finished recording: its project, or why there is none.
using SessionEvent = std::variant<std::shared_ptr<const synth::PerformanceProject>, std::string>;

namespace midi_request {
struct Refresh {};
struct Connect {
    std::string port;
};
struct Disconnect {};
}  // namespace midi_request
using MidiRequest = std::variant<midi_request::Refresh, midi_request::Connect, midi_request::Disconnect>;

// One MIDI input port as the user sees it: "client:port" or "simulated".
struct MidiPortInfo {
    std::string id;
    std::string name;
    friend bool operator==(const MidiPortInfo&, const MidiPortInfo&) = default;
};
// What the worker publishes of its MIDI input each pass.
struct MidiInputStatus {
    std::optional<std::uint64_t> delivery_delay_us;
    std::optional<std::uint64_t> last_scheduled_frame;
    std::vector<MidiPortInfo> ports;
    std::string status_text;
    std::optional<MidiPortInfo> connected_port;
    std::uint64_t connection_id = 0;
    std::uint64_t scheduled = 0;
    bool releasing = false;
    MidiRouting routing{};
    friend bool operator==(const MidiInputStatus&, const MidiInputStatus&) = default;
};

inline constexpr std::size_t kCommandCapacity = 64;
inline constexpr std::size_t kMidiRequestCapacity = 8;
inline constexpr std::size_t kSavedControlCapacity = 1;

inline constexpr std::string_view kIdentitiesExhausted = "Audio request identities exhausted";

struct SessionShared {
    explicit SessionShared(std::shared_ptr<dsp::SynthesisBudget> with_budget);

    // Takes an identity, or none when the counter is spent.
    std::optional<std::uint64_t> take_request_id() noexcept;

    std::shared_ptr<WakeListener> wake = std::make_shared<WakeListener>();
    std::shared_ptr<dsp::SynthesisBudget> budget;
    // The stream the designs of a budgeted session compile for; kNoStream without budget.
    synth::StreamIdentity stream = synth::kNoStream;
    Guarded<MusicalSettings> musical;
    Guarded<std::optional<DesignRequest>> pending_design;
    Guarded<PlaybackSnapshot> status;
    std::atomic<std::uint64_t> audio_request_counter{1};
    std::atomic<std::uint64_t> start_generation{0};
    std::atomic<std::uint64_t> design_generation{0};
    std::atomic<std::uint64_t> reused_replacement_revision{0};
    std::atomic<std::uint64_t> reused_effects_revision{0};
    Guarded<std::optional<SessionEvent>> pending_event;
    Guarded<std::optional<PerformanceRequest>> pending_performance;
    Guarded<MidiRouting> midi_routing;
    Guarded<MidiInputStatus> midi_status;
    Guarded<std::optional<ObservationTarget>> observation_target;
    Guarded<std::optional<ReplaySelection>> replay_selection;
    Guarded<SessionObservation> observation;
    Guarded<std::optional<PreparedDesign>> prepared_design;
    Guarded<std::optional<LiveEditChannel>> live_channel;
    std::atomic<bool> panic_requested{false};
    std::atomic<bool> open{true};
    std::atomic<bool> live_input{false};
    std::atomic<bool> recording_requested{false};
};

struct SessionReceivers {
    sync::MpscReceiver<EngineCommand> commands;
    sync::MpscReceiver<MidiRequest> midi_requests;
    sync::MpscReceiver<SavedControlCommand> saved_controls;
};

class PlaybackSession {
public:
    // Without a worker; the receivers go to whoever plays the worker's part.
    static std::pair<PlaybackSession, SessionReceivers> build(std::shared_ptr<dsp::SynthesisBudget> budget);
    struct Headless;
    static Headless new_headless(std::shared_ptr<dsp::SynthesisBudget> budget);

    PlaybackSession(PlaybackSession&&) noexcept = default;
    PlaybackSession& operator=(PlaybackSession&&) = delete;
    // Clears `open` and waits for the worker's current pass to end.
    ~PlaybackSession();

    bool start_audio(DesignPublication design, std::uint64_t revision, bool record);
    bool start_performance(std::shared_ptr<const synth::PerformanceProject> project, PerformanceStartOptions options);
    void stop_audio(DesignPublication design, std::uint64_t revision);
    void publish_design(DesignPublication design, std::uint64_t revision, bool start);
    // True means "not refused": a command dropped while live input is off
    // also gives true. False raises `panic_requested`.
    bool send_command(const EngineCommand& command);
    bool send_request(MidiRequest request);
    PlaybackSnapshot state();
    bool is_active();
    std::optional<SessionEvent> take_event();

    // Prepares on the caller's thread what the running audio needs to take
    // `next` after `current`; a message means the change must be refused.
    Status<std::string> admit_output_effects(const DesignPublication& current, const DesignPublication& next);

    // Asks the worker for a preparation capability of the bound saved replay.
    Result<PendingPreparation, std::string> prepare_saved_control(std::uint64_t document, std::uint64_t revision,
                                                                  SourceToken token);
    // A refusal hands the request back unchanged.
    Result<PendingSubmission, SubmissionRefusal> submit_saved_control(SavedControlRequest request);

    Status<std::string> set_musical_time(const MusicalTime& change);
    Status<std::string> set_midi_routing(const MidiRouting& routing);

    SessionObservation observe();
    // The same selection on the same compiled handle changes nothing.
    void set_observation_target(const std::optional<ObservationSelection>& selection,
                                const CompiledPatchHandle& compiled);
    // Honoured only for the observation it was made on, while a replay plays.
    void set_replay_selection(std::uint64_t observation_id, const std::optional<ObservationSelection>& selection);

    SessionShared& shared() noexcept { return *shared_; }
    std::shared_ptr<SessionShared> shared_handle() const noexcept { return shared_; }
    // The engine worker thread this session joins when dropped; set once.
    void attach_worker(std::thread worker) { worker_.emplace(std::move(worker)); }

    // The harness: a driver of a headless session plays the worker's part
    // with these, each under the one lock of its slot. Nothing here wakes
    // the GUI.
    //
    // Writes the three low bytes, lowest first, into the published MIDI
    // input status (not the routing the worker will apply).
    void set_published_midi_routing(std::uint32_t routing);
    MidiInputStatus observe_state();
    // As stored: unlike state(), the musical part is not refreshed.
    PlaybackSnapshot snapshot();
    void publish_snapshot(PlaybackSnapshot snapshot);
    std::optional<DesignRequest> take_pending_design();
    void store_pending_design(DesignRequest request);
    std::optional<PerformanceRequest> take_pending_performance();
    MusicalSettings musical_settings();
    // The pending clock change once, as the worker claims it.
    std::optional<std::pair<MusicalTime, std::uint64_t>> take_clock_change();
    // The worker's hand-back of a finished clock change.
    void publish_clock_update(const ClockCompletion& completion);
    std::optional<ObservationTarget> observation_target();
    std::optional<ReplaySelection> replay_selection_copy();
    // Without the checks of set_replay_selection.
    void store_replay_selection(std::optional<ReplaySelection> selection);
    SessionObservation observation();
    void publish_observation(SessionObservation observation);
    // The worker's publication of its live graph's edit channel (none clears it).
    void set_live_channel(std::optional<LiveEditChannel> channel);

private:
    PlaybackSession(sync::MpscSender<EngineCommand> commands, sync::MpscSender<MidiRequest> midi_requests,
                    sync::MpscSender<SavedControlCommand> saved_controls, std::shared_ptr<SessionShared> shared)
        : commands_(std::move(commands)),
          midi_requests_(std::move(midi_requests)),
          saved_controls_(std::move(saved_controls)),
          shared_(std::move(shared)) {}

    sync::MpscSender<EngineCommand> commands_;
    sync::MpscSender<MidiRequest> midi_requests_;
    sync::MpscSender<SavedControlCommand> saved_controls_;
    std::shared_ptr<SessionShared> shared_;
    std::optional<std::thread> worker_;
};

struct PlaybackSession::Headless {
    PlaybackSession session;
    SessionReceivers receivers;
    std::shared_ptr<SessionShared> shared;
};

}  // namespace orrin::service
