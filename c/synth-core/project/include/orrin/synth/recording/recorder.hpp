// Records the timed commands an output applied, stamped with their frames and
// sequence numbers, so that the take can be saved and replayed exactly. The
// render thread owns the handle; a control-side consumer drains the queue while
// the output plays and finishes the take once the handle was dropped. Nothing
// that cannot be recorded fails loudly: it sets a gap flag instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/project/document/replacement_binding.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/recording/hook.hpp"
#include "orrin/synth/recording/take/take.hpp"

namespace orrin::synth {

// Gap flags of a take; a take with any but `kGapReplacement` cannot become a
// project.
inline constexpr std::uint32_t kGapQueueFull = 1;
inline constexpr std::uint32_t kGapSequenceInstalled = 2;
inline constexpr std::uint32_t kGapReplacement = kReplacementGapFlag;
inline constexpr std::uint32_t kGapOrder = 8;
inline constexpr std::uint32_t kGapSequenceExhausted = 16;
inline constexpr std::uint32_t kGapNotAccepting = 32;
inline constexpr std::uint32_t kGapBlockRefused = 64;

// The next process-wide recording identity (the first is 1); none once the
// counter holds all ones. Any thread.
std::optional<std::uint64_t> next_recording_identity() noexcept;

// Where a recorded replacement committed: its snapshot (recording identity
// and index), the block's start frame, its own sequence number and the
// command sequence it precedes.
struct ReplacementRecord {
    std::uint64_t recording = 0;
    std::uint64_t snapshot = 0;
    std::uint64_t frame = 0;
    std::uint64_t sequence = 0;
    std::uint64_t command_index = 0;
    friend constexpr bool operator==(const ReplacementRecord&, const ReplacementRecord&) = default;
};

struct ReplacementQueue {
    ReplacementQueue(std::uint64_t capacity, std::uint64_t recording_identity)
        : records(capacity), identity(recording_identity) {}

    sync::SpscRing<ReplacementRecord> records;
    const std::uint64_t identity;
    // Written by the render thread alone; read by the consumer once closed.
    std::atomic<std::uint64_t> pushed{0};
    std::atomic<std::uint64_t> handed_out{0};
    std::atomic<bool> closed{false};
    std::atomic<bool> accepting{true};
};

struct RecorderShared {
    RecorderShared(std::uint64_t capacity, std::uint64_t start, std::uint32_t rate)
        : commands(capacity), start_frame(start), end_frame(start), sample_rate(rate) {}

    sync::SpscRing<RecordedCommand> commands;
    const std::uint64_t start_frame;
    // Written by the render thread alone; read by the consumer once closed.
    std::atomic<std::uint64_t> end_frame;
    std::atomic<std::uint64_t> next_sequence{0};
    std::atomic<std::uint64_t> pushed{0};
    const std::uint32_t sample_rate;
    std::atomic<std::uint32_t> gap_flags{0};
    std::atomic<bool> closed{false};  // release store by the handle
    std::atomic<bool> accepting{true};
    // Attached before the handle goes to the render thread; stamps the take.
    std::shared_ptr<ReplacementQueue> replacements;
};

class RecordingWriter;

class RecorderHandle final : public BlockRecorder {
public:
    explicit RecorderHandle(std::shared_ptr<RecorderShared> shared) noexcept;
    RecorderHandle(RecorderHandle&& other) noexcept;
    RecorderHandle& operator=(RecorderHandle&&) = delete;
    // Lets go of the recording: the consumer may finish it now.
    ~RecorderHandle() override;

    // One applied command at its host frame. Every call takes a sequence
    // number, recorded or not.
    bool record(std::uint64_t frame, const EngineCommand& command) noexcept;
    // A block from `start` completed `frames` frames, after its commands.
    void advance(std::uint64_t start, std::uint64_t frames) noexcept override;
    // Commands go through `record` at start + offset; replacements set the
    // replacement gap flag and, when they name the attached replacement
    // recording, are queued at the block's start.
    void record_event(std::uint64_t start, const RecordedEvent& event) noexcept override;
    std::uint32_t sample_rate() const noexcept override { return shared_->sample_rate; }
    void set_gap(std::uint32_t flags) noexcept { shared_->gap_flags.fetch_or(flags, std::memory_order_relaxed); }
    // A replaced hook: the recording takes nothing more from it.
    void stop_accepting() noexcept;

    std::uint64_t next_sequence() const noexcept { return next_sequence_; }
    std::uint64_t announced_end() const noexcept { return announced_end_; }

    // Attaches a fresh replacement queue with its writer to a recording that
    // has recorded and announced nothing and has no gap: otherwise InvalidTake;
    // the writer's rate must be the recorder's (SampleRateMismatch); capacity
    // above 16384 is InvalidCapacity, 0 means 4096; the queue takes the next
    // recording identity (TooLarge once exhausted). Before the handle goes to
    // the render thread.
    Result<std::shared_ptr<ReplacementQueue>, RecordingError> attach_queue(std::shared_ptr<RecordingWriter> writer,
                                                                           std::uint64_t capacity);
    const std::shared_ptr<RecordingWriter>& writer() const noexcept { return writer_; }

private:
    void record_replacement(std::uint64_t start, const ReplacementEvent& event) noexcept;

    std::shared_ptr<RecorderShared> shared_;
    std::shared_ptr<ReplacementQueue> queue_;
    std::shared_ptr<RecordingWriter> writer_;
    std::uint64_t replacement_sequence_ = 0;
    std::uint64_t replacement_pushed_ = 0;
    bool replacement_seen_ = false;  // in the current block
    std::uint64_t next_sequence_ = 0;
    std::uint64_t pushed_ = 0;
    std::uint64_t announced_end_;
    std::uint64_t last_frame_;
};

struct RecorderConsumer {
    std::shared_ptr<RecorderShared> shared;

    // Appends what the queue holds now, in order; gives the count.
    std::size_t drain(std::vector<RecordedCommand>& into);
    bool closed() const noexcept { return shared->closed.load(std::memory_order_acquire); }
    std::uint32_t gap_flags() const noexcept { return shared->gap_flags.load(std::memory_order_relaxed); }
};

struct Recorder {
    static constexpr std::uint64_t kDefaultCapacity = 4096;
    static constexpr std::uint64_t kMaxCapacity = 16384;

    // Capacity above 16384 is refused first, then a rate outside
    // 8000..=384000; capacity 0 means 4096.
    static Result<std::pair<RecorderHandle, RecorderConsumer>, RecordingError> create(std::uint32_t sample_rate,
                                                                                      std::uint64_t start_frame,
                                                                                      std::uint64_t capacity);
    // `commands` is everything drained from the queue, in order. The handle
    // must be gone and the queue empty.
    static Result<Take, RecordingError> finish(const RecorderConsumer& consumer, std::vector<RecordedCommand> commands);
};

struct ReplacementRecording {
    static constexpr std::uint64_t kMaxRecords = 1'000'000;

    // `records` is everything drained from the queue, in order. The handle
    // must be gone and the queue empty; every record must name an applied
    // snapshot of `writer`, in frame and command order, numbered without holes.
    static Result<ReplacementBinding, RecordingError> finish(const ReplacementQueue& queue,
                                                             std::span<const ReplacementRecord> records,
                                                             const RecordingWriter& writer);
};

}  // namespace orrin::synth
