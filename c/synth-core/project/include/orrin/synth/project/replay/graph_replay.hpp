// Plays a finished performance project against an engine built freshly from
// its saved scene: every block passes the take's commands at their recorded
// frames and, at the recorded frame and command position of each saved track
// replacement, hands the replacement to the engine, lets it commit at an
// empty boundary and checks that it was installed as recorded. Playback,
// export and preview all play saved material through this one path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/from_scene.hpp"
#include "orrin/synth/observation/tap.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/project/replay/saved_source.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/recording/replay/take_replay.hpp"
#include "orrin/synth/replacement/group.hpp"

namespace orrin::synth {

// What builds the engine's instruments and effects from saved material.
struct ReplayServices {
    // Empty: the built-in instrument factory.
    SceneInstrumentFactory instruments;
    // Needed only by scenes with effect buses.
    const EffectGraphs* graphs = nullptr;

    InstrumentBuilder builder(const InstrumentSpec& spec) const;
};

// The latest block: complete, or stopped after a committed prefix with the
// engine's stop details (the frame counted from the block's start).
struct ReplayOutcome {
    bool complete = true;
    std::uint64_t frames = 0;
    std::uint64_t commands = 0;
    std::optional<StagedObservation> stop;
    friend bool operator==(const ReplayOutcome&, const ReplayOutcome&) = default;
};

class GraphReplay {
public:
    // The take must be closed with no gap flag but the replacement bit, the
    // slot count in 1..=16384; then the assets are verified and the engine
    // built at the project's rate, and every saved replacement prepared in
    // order. Scene, modular and effects replacements replay; a binding with
    // an effect-controlled one is refused as invalid until the engine can
    // prepare those. For an engine `stream` the assets are verified and the
    // whole project, replacements included, must belong to the stream first
    // (a refusal is Scene carrying the storage error).
    static Result<GraphReplay, PerformanceProjectError> begin(const PerformanceProject& project,
                                                              std::uint64_t command_slots,
                                                              const ReplayServices& services = {},
                                                              StreamIdentity stream = kNoStream);

    GraphReplay(GraphReplay&&) noexcept;
    GraphReplay& operator=(GraphReplay&&) noexcept;
    ~GraphReplay();

    // Renders min(left, right) frames; the samples after the rendered frames
    // are zero in both buffers when the block completed or stopped. Sample
    // rate, range and slot refusals leave the replay and the buffers as they
    // were; a refused replacement is final.
    Status<RecordingError> render_block(std::span<float> left, std::span<float> right) noexcept;

    // Replaces the observation tap with one at the take's rate from the
    // current position; it is served after every block that rendered.
    Result<ObservationClient, ObservationError> attach_observation(std::uint64_t packets, std::uint64_t interval_us);
    const ObservationTap* observation() const noexcept { return tap_ ? &*tap_ : nullptr; }

    // Every frame, command and replacement passed, and nothing refused.
    bool at_end() const noexcept;

    // Before the first render: offline voice execution with `workers`
    // (0 automatic); later blocks render their instruments offline.
    Result<OfflineDemand, OfflineExecutionError> prepare_offline(std::size_t workers);

    std::uint64_t position() const noexcept { return cursor_.position(); }
    const ReplayOutcome& outcome() const noexcept { return outcome_; }
    const Take& take() const noexcept { return cursor_.take(); }
    const Engine& engine() const noexcept { return engine_; }
    const PerformanceProject& project() const noexcept { return *saved_.owners; }
    // What it plays now; control revisions swap the owners and count up.
    const SavedSource& saved_source() const noexcept { return saved_; }
    bool refused() const noexcept { return refused_; }
    bool complete() const noexcept { return complete_; }

private:
    friend class ControlRevision;

    // One saved replacement, ready to publish (moved out when submitted): a
    // scene's group with the (track, generation) pairs it must install, or
    // effects that must become the installed effects generation `ordinal`.
    struct Prepared {
        std::unique_ptr<ReplacementGroup> group;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> installs;
        std::unique_ptr<PreparedEffects> effects;
        std::uint64_t effects_ordinal = 0;
    };
    struct Admission {
        // Each present only when some entry needs it.
        std::optional<ReplacementPublisher> publisher;
        std::optional<EffectsHandoff> effects;
        std::vector<Prepared> prepared;
        // Groups the engine handed back, kept until the replay ends so that
        // nothing it replaced is freed while the replay still runs.
        std::vector<std::unique_ptr<ReplacementGroup>> returned;
        std::uint64_t next = 0;
    };

    GraphReplay(PerformanceProject project, TakeCursor cursor, Engine engine, std::unique_ptr<Admission> admission);

    Status<RecordingError> render_stretches(std::span<float> left, std::span<float> right) noexcept;
    void take_in(const RenderOutcome& rendered, std::uint64_t offset) noexcept;
    RenderOutcome render_stretch(std::span<float> left, std::span<float> right, std::uint64_t end) noexcept;
    // False when the engine is closed or an older plan was still pending.
    bool submit_next() noexcept;
    // The engine installed the entry as recorded.
    bool admitted(const Prepared& entry) const noexcept;
    void collect_returned() noexcept;

    SavedSource saved_;
    TakeCursor cursor_;
    Engine engine_;
    // Present only with saved replacements; boxed because the publisher
    // cannot be reassigned in place.
    std::unique_ptr<Admission> admission_;
    ReplayOutcome outcome_;
    ObservationProbe probe_;
    std::optional<ObservationTap> tap_;
    InstrumentRender how_ = InstrumentRender::InThread;
    bool refused_ = false;
    bool complete_ = false;
};

}  // namespace orrin::synth
