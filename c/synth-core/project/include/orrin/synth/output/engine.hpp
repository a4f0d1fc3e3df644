// Renders the live engine into the device's buffers, one block per callback.
// Around the engine render it gathers, in a fixed order, everything that may
// change the engine at a block boundary: sequence updates, the effects
// hand-off, track replacements, the source program's events, live input and
// the timed schedule, all under one budget of 256 commands. After the block
// it publishes the audio clock, serves observation and the report feed and
// times the block against its real-time length. The block path never
// allocates, frees, locks or waits; attachments are made between blocks on
// the thread that owns the renderer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/pcm/clock/audio_clock.hpp"
#include "orrin/pcm/clock/host_instant.hpp"
#include "orrin/pcm/render_ahead/channel.hpp"
#include "orrin/sync/channel/owned/handoff.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/render_loop.hpp"
#include "orrin/synth/observation/tap.hpp"
#include "orrin/synth/offline/render_ahead_config.hpp"
#include "orrin/synth/output/config.hpp"
#include "orrin/synth/output/feed.hpp"
#include "orrin/synth/output/source_diagnostics.hpp"
#include "orrin/synth/output/timing.hpp"
#include "orrin/synth/recording/recorder.hpp"
#include "orrin/synth/recording/writer.hpp"
#include "orrin/synth/render/source_error.hpp"
#include "orrin/synth/schedule/render.hpp"
#include "orrin/synth/source_program/program.hpp"

namespace orrin::synth {

// The source programs of an output prepared with them. The owned-track table
// is what the replacement commit fills; the slot holds the installed program
// and the status record the control side reads (its fault byte is the
// output's source-program status: 0 running, 1, 2 or 3 after a failure).
struct OutputSourcePrograms {
    OutputSourcePrograms(EngineIdentity engine, SourceProgramLimits program_limits)
        : slot(engine), limits(program_limits) {}

    SourceProgramRuntime owned;
    SourceProgramSlot slot;
    SourceProgramLimits limits;
    // The engine slots the installed program is bound to. A commit fills the
    // other half, so a refused commit leaves the installed binding intact.
    std::array<std::array<SourceTrackSlot, 64>, 2> bound_slots{};
    std::uint8_t bound_half = 0;

    const std::shared_ptr<SourceProgramStatus>& status() const noexcept { return slot.status; }
};

// The queue live input fills from the control side.
using LiveInputQueue = sync::SpscRing<EngineCommand>;

// The text of a source-program failure for the engine services; empty while
// the program runs or without one.
std::string source_program_failure_text(const SourceProgramStatus* status);

// One block of the render-ahead worker: the frames it completed and whether
// it fell short.
struct RenderAheadBlock {
    std::uint64_t completed = 0;
    bool incomplete = false;
};

class OutputSource;

// What a writer attached to the recording hands back to the control side.
struct AttachedRecordingWriter {
    std::shared_ptr<RecordingWriter> writer;
    std::shared_ptr<ReplacementQueue> queue;
};

class OutputEngineRenderer {
public:
    static constexpr std::uint64_t kLiveInputPass = 64;
    static constexpr std::uint64_t kReportFeedCapacity = 8;

    // `sources` present exactly when the output was prepared with source
    // programs; `clock` reads the monotonic clock (injectable for tests).
    OutputEngineRenderer(Engine engine, BudgetRenderer schedule, std::shared_ptr<LiveInputQueue> live_input,
                         std::uint64_t live_input_passes, std::unique_ptr<OutputSourcePrograms> sources,
                         std::optional<sync::HandoffReceiver<SequenceUpdate>> sequence_updates = std::nullopt,
                         pcm::HostClock clock = &pcm::HostInstant::now);
    OutputEngineRenderer(OutputEngineRenderer&&) noexcept = default;
    OutputEngineRenderer& operator=(OutputEngineRenderer&&) = delete;

    // One device block; frames = the shorter buffer. A refused block leaves
    // the buffers untouched.
    RenderOutcome render(std::span<float> left, std::span<float> right) noexcept;
    // As `render`, then both buffers are zero from the completed frames on; a
    // block cut short marks the recording.
    RenderOutcome render_slices(std::span<float> left, std::span<float> right) noexcept;

    // One block of the render-ahead worker: `render`, with the recording
    // marked as not faithful whenever the production's `status` shows a fault
    // (an underrun or a failed state) before or after the block.
    RenderAheadBlock render_ahead(const pcm::RenderAheadShared* status, std::span<float> left,
                                  std::span<float> right) noexcept;
    // Without settings the renderer becomes a direct output. With them (1..=4096
    // block frames, 2..=16 ahead blocks) the clock writer and the pending
    // device instant move to the device side's reader, a worker named
    // "audio-render-ahead" renders ahead (instruments on the offline pool
    // when the settings name offline workers) and the call returns once it
    // prepared its first audio. A refusal drops the renderer.
    static Result<OutputSource, pcm::RenderAheadError> into_output(OutputEngineRenderer renderer,
                                                                   std::optional<RenderAheadConfig> settings);

    // Replaces the clock writer; the previous one is detached. Returns the
    // reader, or the clock's refusal.
    Result<pcm::AudioClock, pcm::AudioClockError> attach_clock(std::uint32_t sample_rate, pcm::AudioClockBounds bounds);
    // Replaces the recording hook with a recorder starting at the current
    // stream position; the previous hook stops accepting and is released.
    Result<RecorderConsumer, RecordingError> start_recording(std::uint32_t sample_rate, std::uint64_t capacity);
    // Opens a snapshot store at the recording's rate and attaches its
    // replacement queue to the installed hook: 1..=1000000 snapshots,
    // 1..=268435456 bytes, a queue below 16385 entries.
    Result<AttachedRecordingWriter, ReplacementRecordingError> attach_recording_writer(std::uint64_t command_limit,
                                                                                       std::uint64_t byte_limit,
                                                                                       std::uint64_t queue_capacity);
    Result<ObservationClient, ObservationError> attach_observation(std::uint32_t sample_rate, std::uint64_t packets,
                                                                   std::uint64_t interval_us);
    std::shared_ptr<FeedShared> attach_report_feed();
    // Replaces the source diagnostic ring; the reader's end.
    std::shared_ptr<SourceDiagnosticShared> attach_source_diagnostics();
    // The instant the device will play the next block, taken by that block.
    void set_pending_device_instant(pcm::HostInstant instant) noexcept { pending_device_instant_ = instant; }
    // Before the clock is attached: the monotonic clock the device callback reads.
    void set_clock(pcm::HostClock clock) noexcept { clock_ = clock; }

    // The first failure of the output as text for the engine services; empty
    // without one.
    std::string failure_text() const;

    Engine& engine() noexcept { return engine_; }
    const Engine& engine() const noexcept { return engine_; }
    const BudgetRenderer& schedule() const noexcept { return schedule_; }
    const OutputSourcePrograms* sources() const noexcept { return sources_.get(); }
    OutputSourcePrograms* sources() noexcept { return sources_.get(); }
    const std::shared_ptr<CallbackTiming>& timing() const noexcept { return timing_; }
    std::uint64_t live_input_passes() const noexcept { return live_input_passes_; }
    RecorderHandle* recording() noexcept { return recording_ ? &*recording_ : nullptr; }
    const ObservationTap* observation() const noexcept { return tap_ ? &*tap_ : nullptr; }
    InstrumentRender instrument_render() const noexcept { return how_; }

private:
    class HostFrameRender;

    // The refusal outcome of a block that did not run the engine.
    RenderOutcome refuse(std::uint64_t start, SourceCallbackError kind) noexcept;
    void fail_source(SourceProgramStatus::Fault fault) noexcept;
    bool touches_owned(const SequenceUpdate& update) const noexcept;
    bool admits(const EngineCommand& command) const noexcept;
    // The schedule's block on an output with source programs.
    RenderOutcome render_with_programs(std::uint64_t start, std::span<float> left, std::span<float> right,
                                       std::uint64_t used, std::uint64_t events) noexcept;
    void after_block(std::uint64_t start, pcm::HostInstant t0, std::optional<pcm::HostInstant> device,
                     std::uint64_t frames, const RenderOutcome& outcome) noexcept;
    void gap(std::uint32_t flags) noexcept {
        if (recording_) recording_->set_gap(flags);
    }

    std::unique_ptr<OutputSourcePrograms> sources_;
    std::optional<BlockReportFeed> feed_;
    std::optional<SourceDiagnosticRing> diagnostics_;
    std::optional<sync::HandoffReceiver<SequenceUpdate>> sequence_updates_;
    std::optional<RecorderHandle> recording_;
    std::optional<pcm::HostInstant> pending_device_instant_;
    Engine engine_;
    std::uint64_t live_input_passes_;
    std::shared_ptr<LiveInputQueue> live_input_;
    std::optional<ObservationTap> tap_;
    std::optional<pcm::AudioClockWriter> clock_writer_;
    BudgetRenderer schedule_;
    std::shared_ptr<CallbackTiming> timing_;
    pcm::HostClock clock_;
    // Offline on a render-ahead worker whose engine was prepared for it.
    InstrumentRender how_ = InstrumentRender::InThread;
    // Fixed block buffers: live input of one pass, the merged list of
    // scheduled commands and program events, and which entries are events.
    struct Buffers {
        std::array<EngineCommand, kLiveInputPass> live{};
        std::array<TimedCommand, kCommandBudget> merged{};
        std::array<std::uint8_t, kCommandBudget> program_event{};
        std::array<std::uint8_t, kCommandBudget> refused{};
    };
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace orrin::synth
