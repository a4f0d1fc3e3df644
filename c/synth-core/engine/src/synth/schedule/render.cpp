/*
 * Consumes scheduled commands on the render side, one audio block at a time. Each block drains the
 * ring into a heap, drops cancelled slots, selects whole batches that are due and passes them to
 * the engine with offsets into the block. What the engine committed is then booked against
 * receipts, counters and the stream position, and the rest goes back to the heap. A slot stays
 * counted in flight until it is committed or discarded, which is what bounds the heap.
 */
#include "orrin/synth/schedule/render.hpp"

#include <algorithm>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/recording/hook.hpp"

namespace orrin::synth {
namespace {

constexpr const char* kCountsMessage =
    "assertion failed: committed <= count && outcome.completed_host_frames <= frames";

void zero_from(std::span<float> channel, std::uint64_t frame) noexcept {
    if (frame < channel.size()) std::fill(channel.begin() + static_cast<std::ptrdiff_t>(frame), channel.end(), 0.0f);
}

}  // namespace

// heap_ reads shared->slots() while shared_ moves the pointer away, so heap_ has to be declared
// before shared_ in the class.
BudgetRenderer::BudgetRenderer(std::shared_ptr<ScheduleShared> shared)
    : heap_(shared->slots()),
      shared_(std::move(shared)),
      commands_(std::make_unique<std::array<TimedCommand, kCommandBudget>>()),
      selected_(std::make_unique<std::array<ScheduleSlot, kCommandBudget>>()),
      source_flags_(std::make_unique<std::array<std::uint8_t, kCommandBudget>>()) {}

BudgetRenderer::~BudgetRenderer() {
    // Producers answer Disconnected from here on, and unfinished receipts report Stopped. A
    // moved-from renderer has no shared_ and must not signal this.
    if (shared_) shared_->consumer_stopped.store(1, std::memory_order_release);
}

bool BudgetRenderer::lane_cancelled(const ScheduleSlot& slot) const noexcept {
    return slot.lane && slot.lane->epoch < lane_snapshot_[slot.lane->index];
}

void BudgetRenderer::discard(const ScheduleSlot& slot) noexcept {
    shared_->in_flight.fetch_sub(1, std::memory_order_acq_rel);
    cancelled_ = saturating_add(cancelled_, 1);
    if (slot.receipt) shared_->receipts.finish_completed(slot.receipt->index, slot.receipt->generation);
}

// Takes one snapshot of the epochs and judges the whole block by it. At most kCommandBudget slots
// are handled per call, so a batch can arrive spread over two blocks.
void BudgetRenderer::drain(std::uint64_t global_epoch) noexcept {
    const std::uint64_t lanes = std::min(shared_->lane_count.load(std::memory_order_acquire), kLaneCount);
    for (std::uint64_t i = 0; i < lanes; ++i)
        lane_snapshot_[i] = shared_->lane_epochs[i].load(std::memory_order_acquire);

    if (global_epoch != epoch_seen_) {
        // Receipts of the dropped batches are completed by the sweep below,
        // since their epoch is now below the global one.
        const std::uint64_t dropped = heap_.size();
        // Slots enter the heap only with the epoch seen at that time, so a new global epoch makes
        // all of them obsolete at once.
        heap_.clear();
        shared_->in_flight.fetch_sub(dropped, std::memory_order_acq_rel);
        cancelled_ = saturating_add(cancelled_, dropped);
        epoch_seen_ = global_epoch;
        last_received_.reset();
    }
    shared_->receipts.sweep_cancelled(receipt_cursor_, global_epoch, lane_snapshot_);

    for (std::uint64_t step = 0; step < kCommandBudget; ++step) {
        ScheduleSlot slot;
        // The held slot was popped before anything still in the ring, so it has to go first to
        // keep submission order.
        if (lookahead_) {
            slot = *lookahead_;
            lookahead_.reset();
        } else if (!shared_->ring.pop_one(slot)) {
            break;
        }
        // Submitted after a cancellation this block has not seen yet.
        if (slot.epoch > global_epoch || (slot.lane && slot.lane->epoch > lane_snapshot_[slot.lane->index])) {
            // Held for the next block, whose snapshot can judge it. Reading on past it would let
            // later commands overtake it.
            lookahead_ = slot;
            break;
        }
        if (slot.epoch == global_epoch && !lane_cancelled(slot)) {
            last_received_ = slot.order;
            heap_.push(slot);
        } else {
            discard(slot);
        }
    }
}

// Alternates between the root, where a cancelled slot stops select(), and a cursor that walks the
// rest of the heap. With 10 live slots it makes 20 checks, half of them on the root.
void BudgetRenderer::sweep_heap(std::uint64_t limit) noexcept {
    const std::uint64_t checks = std::min(saturating_mul(2, heap_.size()), limit);
    for (std::uint64_t i = 0; i < checks && !heap_.empty(); ++i) {
        std::uint64_t position = 0;
        if (heap_.toggle != 0) {
            position = heap_cursor_ % heap_.size();
            heap_cursor_ = position + 1;
        }
        heap_.toggle ^= 1;
        if (!lane_cancelled(heap_.at(position))) continue;
        discard(heap_.remove(position));
        // A new root moved up: look at it next.
        if (position == 0) heap_.toggle = 0;
    }
}

// Takes due batches from the root, including those exactly at the horizon, which get an offset
// equal to frames. It stops at the first root that cannot go, so nothing behind it overtakes.
std::uint64_t BudgetRenderer::select(std::uint64_t horizon, std::uint64_t frames, std::uint64_t budget) noexcept {
    budget = std::min(budget, kCommandBudget);
    std::uint64_t total = 0;
    auto& commands = *commands_;
    auto& selected = *selected_;
    while (!heap_.empty() && total < budget) {
        const ScheduleSlot& root = heap_.root();
        if (root.frame > horizon || lane_cancelled(root)) break;
        // Copied out before the loop, because remove(0) puts another slot where root refers to.
        const std::uint64_t group = std::max<std::uint64_t>(root.group_size, 1);
        // Whole batches only, and only once every member has arrived.
        if (budget - total < group || !last_received_ || *last_received_ < root.order + group - 1) break;
        for (std::uint64_t k = 0; k < group; ++k) {
            check(!heap_.empty(), "complete received group");
            const ScheduleSlot slot = heap_.remove(0);
            // At stream position 1000, a slot for frame 1010 gets offset 10 and a late one for 990
            // gets 0.
            const std::uint64_t offset =
                slot.frame < stream_position_ ? 0 : std::min(frames, slot.frame - stream_position_);
            commands[total] = TimedCommand{slot.command, offset};
            selected[total] = slot;
            ++total;
        }
    }
    return total;
}

// The first committed entries of the selection were applied. With start 1000, a receipt for frame
// 1010 reports 1010, while one for 990 reports 1000 and counts as late.
void BudgetRenderer::book(std::uint64_t start, std::uint64_t frames, std::uint64_t committed, std::uint64_t count,
                          std::uint64_t completed) noexcept {
    const auto& selected = *selected_;
    for (std::uint64_t i = 0; i < committed; ++i) {
        const ScheduleSlot& slot = selected[i];
        const std::uint64_t delay = slot.frame < start ? 0 : std::min(frames, slot.frame - start);
        if (slot.receipt) {
            shared_->receipts.finish_applied(slot.receipt->index, slot.receipt->generation,
                                             saturating_add(start, delay));
        }
        if (slot.frame < start) late_ = saturating_add(late_, 1);
    }
    shared_->in_flight.fetch_sub(committed, std::memory_order_acq_rel);
    // These were not applied and are still counted in flight, so they return to the heap they came
    // from.
    for (std::uint64_t i = committed; i < count; ++i) heap_.push(selected[i]);
    committed_ = saturating_add(committed_, committed);
    // Advances by what was rendered, not by what was asked for, so the next block resumes at the
    // stop.
    stream_position_ = saturating_add(start, completed);
    publish();
}

// A batch stands or falls as a whole: flags 0, 1, 0 on a batch of 3 discard all three. refused
// needs at least count elements.
void BudgetRenderer::discard_refused(std::uint64_t count, std::span<const std::uint8_t> refused) noexcept {
    const auto& selected = *selected_;
    std::uint64_t i = 0;
    while (i < count) {
        const std::uint64_t group = std::max<std::uint64_t>(selected[i].group_size, 1);
        check(i + group <= count, "selected input group is complete");
        bool any = false;
        for (std::uint64_t k = i; k < i + group; ++k) any = any || refused[k] != 0;
        for (std::uint64_t k = i; k < i + group; ++k) {
            if (any) {
                discard(selected[k]);
            } else {
                heap_.push(selected[k]);
            }
        }
        i += group;
    }
    publish();
}

void BudgetRenderer::publish() noexcept {
    shared_->stats.publish({stream_position_, epoch_seen_, committed_, late_, cancelled_});
}

RenderOutcome BudgetRenderer::render(BlockRender& engine, std::span<float> left, std::span<float> right,
                                     std::uint64_t budget, BlockRecorder* recorder) noexcept {
    const std::uint64_t start = stream_position_;
    drain(shared_->global_epoch.load(std::memory_order_acquire));
    // Until a lane has been bound no slot can carry one, and the sweep would find nothing.
    if (shared_->lane_count.load(std::memory_order_acquire) != 0) sweep_heap(kCommandBudget);
    const std::uint64_t frames = std::min(left.size(), right.size());
    const std::uint64_t n = select(saturating_add(start, frames), frames, budget);

    const auto& commands = *commands_;
    const auto& selected = *selected_;
    auto rendered = engine.render(left, right, std::span(commands.data(), n), recorder);
    // select() produces the offsets itself, so a refusal is a programming error and ends the
    // program.
    if (!rendered) stop("scheduler emits ordered in-range host offsets: " + rendered.error().message());
    const RenderOutcome outcome = *rendered;
    const std::uint64_t c = outcome.committed_commands;
    const std::uint64_t f = outcome.completed_host_frames;
    check(c <= n && f <= frames, kCountsMessage);
    if (outcome.complete) check(c == n && f == frames, kCountsMessage);
    // A stop may fall only between two frames. The offsets are compared too, since late commands
    // of different frames share offset 0.
    if (c > 0 && c < n) {
        check(commands[c - 1].frame != commands[c].frame, "an engine command boundary cannot partially commit");
        check(selected[c - 1].frame != selected[c].frame,
              "an external same-frame input boundary cannot partially commit");
    }

    book(start, frames, c, n, f);
    if (recorder != nullptr) recorder->advance(start, f);
    return outcome;
}

void Scheduler::render_block(BudgetRenderer& consumer, BlockRender& engine, std::span<float> left,
                             std::span<float> right) noexcept {
    const RenderOutcome outcome = consumer.render(engine, left, right, kCommandBudget);
    // Silence replaces whatever the engine left unwritten, including the tail of the longer
    // channel.
    zero_from(left, outcome.completed_host_frames);
    zero_from(right, outcome.completed_host_frames);
}

Status<RecordingError> Scheduler::render_block(BudgetRenderer& consumer, BlockRender& engine, std::span<float> left,
                                               std::span<float> right, BlockRecorder& recorder) noexcept {
    // Tested before rendering, so on a mismatch no command is consumed and the channels stay as
    // they were.
    if (static_cast<float>(recorder.sample_rate()) != engine.sample_rate()) {
        return std::unexpected(RecordingError::SampleRateMismatch);
    }
    const RenderOutcome outcome = consumer.render(engine, left, right, kCommandBudget, &recorder);
    zero_from(left, outcome.completed_host_frames);
    zero_from(right, outcome.completed_host_frames);
    // The channels are already zeroed past the stop when this error is returned.
    if (!outcome.complete) return std::unexpected(RecordingError::RenderFault);
    return {};
}

}  // namespace orrin::synth
