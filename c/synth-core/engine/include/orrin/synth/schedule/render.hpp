// The consumer end of a schedule channel, on the thread that renders audio.
// Once per block it moves received slots into the pending heap, discards what
// was cancelled, selects the due commands (whole batches, at most the
// block's budget), hands them to the engine render as offsets inside the
// block and books what the engine committed; the rest goes back to the heap
// and is late next block. Nothing here allocates, locks or waits after
// construction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/replacement/outcome.hpp"
#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/pending.hpp"

namespace orrin::synth {

class BudgetRenderer {
public:
    explicit BudgetRenderer(std::shared_ptr<ScheduleShared> shared);
    BudgetRenderer(BudgetRenderer&&) noexcept = default;
    BudgetRenderer& operator=(BudgetRenderer&&) = delete;
    // Stops the channel: producers get Disconnected, unfinished receipts
    // read Stopped.
    ~BudgetRenderer();

    // One block: at most min(budget, 256) commands.
    RenderOutcome render(BlockRender& engine, std::span<float> left, std::span<float> right, std::uint64_t budget,
                         BlockRecorder* recorder = nullptr) noexcept;

    // The steps of a block, for renderers that run them around their own
    // engine call.
    void drain(std::uint64_t global_epoch) noexcept;
    void sweep_heap(std::uint64_t limit) noexcept;
    std::uint64_t select(std::uint64_t horizon, std::uint64_t frames, std::uint64_t budget) noexcept;
    // After the engine committed the first `committed` of the `count`
    // selected commands of a block from `start` that completed `completed`
    // frames: books them, returns the rest to the heap, moves the stream and
    // publishes the statistics.
    void book(std::uint64_t start, std::uint64_t frames, std::uint64_t committed, std::uint64_t count,
              std::uint64_t completed) noexcept;
    // Refuses the selection of `count` commands: every batch holding a slot
    // whose `refused` flag is set is discarded (receipts completed), the
    // others go back to the heap; publishes the statistics.
    void discard_refused(std::uint64_t count, std::span<const std::uint8_t> refused) noexcept;

    std::uint64_t stream_position() const noexcept { return stream_position_; }
    std::uint64_t epoch_seen() const noexcept { return epoch_seen_; }
    std::uint64_t committed() const noexcept { return committed_; }
    std::uint64_t late() const noexcept { return late_; }
    std::uint64_t cancelled() const noexcept { return cancelled_; }
    std::optional<std::uint64_t> last_received() const noexcept { return last_received_; }
    const PendingHeap& heap() const noexcept { return heap_; }
    std::span<const TimedCommand> commands() const noexcept { return *commands_; }
    std::span<const ScheduleSlot> selected() const noexcept { return *selected_; }
    ScheduleShared& shared() const noexcept { return *shared_; }

private:
    // A slot leaves without being applied: cancelled, refused or dropped.
    void discard(const ScheduleSlot& slot) noexcept;
    bool lane_cancelled(const ScheduleSlot& slot) const noexcept;
    void publish() noexcept;

    std::optional<std::uint64_t> last_received_;
    std::optional<ScheduleSlot> lookahead_;
    PendingHeap heap_;
    std::shared_ptr<ScheduleShared> shared_;
    std::unique_ptr<std::array<TimedCommand, kCommandBudget>> commands_;
    std::unique_ptr<std::array<ScheduleSlot, kCommandBudget>> selected_;
    std::unique_ptr<std::array<std::uint8_t, kCommandBudget>> source_flags_;
    std::array<std::uint64_t, kLaneCount> lane_snapshot_{};
    std::uint64_t receipt_cursor_ = 0;
    std::uint64_t heap_cursor_ = 0;
    std::uint64_t stream_position_ = 0;
    std::uint64_t epoch_seen_ = 0;
    std::uint64_t committed_ = 0;
    std::uint64_t late_ = 0;
    std::uint64_t cancelled_ = 0;
};

// Renders one block of scheduled commands outside the live output path. Both
// forms zero both buffers from the completed frames to their ends.
struct Scheduler {
    static void render_block(BudgetRenderer& consumer, BlockRender& engine, std::span<float> left,
                             std::span<float> right) noexcept;
    // Refuses a recording whose rate is not the engine's before anything
    // happens; a block that stopped early is RenderFault, its rendered prefix
    // kept.
    static Status<RecordingError> render_block(BudgetRenderer& consumer, BlockRender& engine, std::span<float> left,
                                               std::span<float> right, BlockRecorder& recorder) noexcept;
};

}  // namespace orrin::synth
