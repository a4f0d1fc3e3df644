// The audio-side session and the block render: a prepared, render-ready form
// of one host state for one processing setup, and the segment pipeline that
// cuts a host block at event and automation offsets and turns parameter
// changes and note events into engine commands at each segment start. The
// render runs on the host's audio thread: everything it touches is in the
// session or its working storage, so it never allocates, frees, locks or
// waits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/observation/tap.hpp"
#include "orrin/synth_host/automation/events.hpp"
#include "orrin/synth_host/channel/identities/changes.hpp"
#include "orrin/synth_host/notes/entry/held_notes.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"
#include "orrin/synth_host/runtime/owner/mirror.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::synth_host {

// The fixed latency the host is told, on top of the output effects': the
// session's engine aligns every track to it.
inline constexpr std::uint32_t kEngineLatencySamples = 89;
std::uint32_t engine_latency_samples() noexcept;

// The replacement reservation that makes the engine's compensated latency
// exactly kEngineLatencySamples (the engine adds 32), and its old tails.
inline constexpr float kSessionLatencyReservation = 57.0f;
inline constexpr std::uint64_t kSessionOldTails = 4;
// A session's live-signal tap observes at most every 10 ms.
inline constexpr std::uint64_t kObservationIntervalMicroseconds = 10'000;

struct HostProcessingSetup {
    std::uint64_t maximum_block_frames = 2048;
    float sample_rate = 48000.0f;
    friend constexpr bool operator==(const HostProcessingSetup&, const HostProcessingSetup&) = default;
};

// The render's errors. The first two are the engine's early stops of a block
// render (a staged observation on a track or an old tail): the output holds
// the frames rendered and zeros after them.
enum class HostRuntimeError : std::uint8_t {
    StoppedOnTrack = 0,
    StoppedOnOldTail = 1,
    UnequalStereoLengths,
    FrameIdentityExhausted,
    BlockExceedsMaximum,
    HostInput,
    Tempo,
    Position,
    CommandList,
    // A mapping hand-over for another session, or one the engine refused.
    ObsoleteMappingHandoff,
    MappingCommit,
};

// The render's failure: its kind, and for HostInput the input text.
struct HostRenderFailure {
    HostRuntimeError kind = HostRuntimeError::UnequalStereoLengths;
    HostInputError input = HostInputError::NegativeQueueCount;
    std::uint64_t rendered_frames = 0;
    // Where the engine stopped a block early.
    std::optional<synth::StagedObservation> stop = std::nullopt;
    std::string_view message() const noexcept;
    friend constexpr bool operator==(const HostRenderFailure&, const HostRenderFailure&) = default;
};

// One automation lane: a host queue with at least one point in this block.
struct AutomationLane {
    bool active = false;
    bool stepped = false;
    std::int64_t next_frame = 0;
    double next_value = 0.0;
    std::int64_t previous_frame = -1;
    double previous_value = 0.0;
    std::uint64_t point = 0;
    std::uint64_t points = 0;
    std::uint64_t queue = 0;
    std::uint32_t index = 0;  // the host parameter index
    bool sent = false;
    std::uint64_t last_sent_bits = 0;
};

inline constexpr std::size_t kPendingChannelValues = kHostParameterCount - kControlSlotCount;  // 96
inline constexpr std::size_t kHotGlobalCount = 19;

// The render's fixed working storage.
struct PipelineStorage {
    std::array<AutomationLane, kHostParameterCount> lanes{};
    std::size_t lane_count = 0;
    std::array<std::uint8_t, kPendingChannelValues> channel_pending{};
    std::array<double, kPendingChannelValues> channel_values{};
    std::array<std::uint8_t, kHotGlobalCount> hot_pending{};
    std::array<double, kHotGlobalCount> hot_values{};
    HeldHostNotes rehearsal{};
};

// Sees what the pipeline does, for tests and tracing; fixed storage only.
class PipelineObserver {
public:
    virtual void segment(std::uint64_t start, std::uint64_t end) noexcept = 0;
    virtual void command(const synth::EngineCommand& command) noexcept = 0;

protected:
    ~PipelineObserver() = default;
};

struct Session {
    synth::Engine engine;
    State state;
    LiveBank bank;
    HeldHostNotes notes;
    ControlValueTable values{};
    // The global-control block the engine renders with.
    synth::GlobalControlState globals{};
    SessionRevision revision;
    HostProcessingSetup setup;
    std::uint64_t host_frame_position = 0;
    std::unique_ptr<PipelineStorage> storage;
    // The editor's private controls and the mirror the UI side reads.
    // Shared with the control side's view: a mapping edit swaps them on the
    // audio side, and the control side keeps using the ones it handed over.
    std::shared_ptr<LiveCatalog> catalog;
    std::shared_ptr<PrivateControlReceiver> receiver;
    std::shared_ptr<Mirror> mirror;
    PipelineObserver* observer = nullptr;
    // The live-signal tap the audio side serves after each block that reached
    // the engine, at the frames this session rendered; the control side takes
    // the client end before the session is handed over.
    std::optional<synth::ObservationTap> observation;
    std::optional<synth::ObservationClient> observation_client;
    std::uint64_t observed_frames = 0;

    Session(synth::Engine built, State prepared_state, LiveBank live) noexcept
        : engine(std::move(built)), state(std::move(prepared_state)), bank(std::move(live)) {}
};

// The engine of a state for a setup: its sound on track 0 with track
// replacement enabled so every track is aligned to kEngineLatencySamples.
Result<synth::Engine, HostStateError> prepare_session_engine(const PreparedState& prepared,
                                                             const HostProcessingSetup& setup);
// The whole session, prepared empty: held-note table vacant, control values
// from the document.
Result<std::unique_ptr<Session>, HostStateError> prepare_session(PreparedState prepared,
                                                                 const HostProcessingSetup& setup,
                                                                 SessionRevision revision);

// Fills the pending channel and hot-global values and sends the control-slot
// commands for segment start `s`.
void segment_commands(Session& session, const HostEventReader& input, std::uint64_t s, CommandSink push) noexcept;

// Renders the block through the segments; the lanes are open in the
// session's storage. Frames after an early stop are zeroed.
Status<HostRenderFailure> run_pipeline(Session& session, std::span<float> left, std::span<float> right,
                                       const HostEventReader& input) noexcept;

// The host's musical time for a block, when it gave a process context: the
// tempo and the position only where the host marked them valid, the playing
// flag always (a context always says whether the transport runs).
struct HostTempo {
    std::optional<double> tempo;
    std::optional<double> quarter_notes;
    bool playing = false;
};

// Before anything of the block is applied: equal lengths, the session admits
// the frames, the input checks and rehearses, the host's tempo is taken. A
// refusal leaves the session's notes and outputs untouched.
Status<HostRenderFailure> check_session_block(Session& session, std::span<float> left, std::span<float> right,
                                              const HostEventReader& input,
                                              const std::optional<HostTempo>& tempo) noexcept;
// After the check: opens the lanes and runs the pipeline.
Status<HostRenderFailure> render_checked_block(Session& session, std::span<float> left, std::span<float> right,
                                               const HostEventReader& input) noexcept;
// Both in turn.
Status<HostRenderFailure> render_session_block(Session& session, std::span<float> left, std::span<float> right,
                                               const HostEventReader& input,
                                               const std::optional<HostTempo>& tempo) noexcept;

}  // namespace orrin::synth_host
