/*
 * Renders a replay block by block and swaps in the saved replacements at their exact frames.
 * render_block calls render_stretches, which cuts the block at each entry due, submits that
 * entry's plan, renders an empty stretch so that the engine can commit it, and checks that it took
 * effect. The cursor carries the position from one stretch to the next, and take_in adds up their
 * outcomes. A replacement that fails to go in sets refused_, and later blocks are then turned
 * away.
 */
#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::synth {

// Frames and commands add up over the block, while complete is that of the latest stretch. A stop
// is reported relative to the block: frame 20 of a stretch that begins at offset 100 becomes frame
// 120.
void GraphReplay::take_in(const RenderOutcome& rendered, std::uint64_t offset) noexcept {
    outcome_.complete = rendered.complete;
    outcome_.frames += rendered.completed_host_frames;
    outcome_.commands += rendered.committed_commands;
    if (!rendered.complete && rendered.observation) {
        outcome_.stop = rendered.observation;
        outcome_.stop->frame += offset;
    }
    probe_ = rendered.probe;
}

RenderOutcome GraphReplay::render_stretch(std::span<float> left, std::span<float> right, std::uint64_t end) noexcept {
    return TakeReplay::render(cursor_, engine_, left, right, end, probe_, how_);
}

void GraphReplay::collect_returned() noexcept {
    // Capacity for every entry was reserved at the start, so filing a group
    // never allocates.
    if (admission_->publisher) {
        admission_->publisher->producer.reclaim(
            [&](std::unique_ptr<ReplacementGroup> group) { admission_->returned.push_back(std::move(group)); });
    }
    // Effects the engine replaced go back to the control side's allocator.
    if (admission_->effects) admission_->effects->reclaim();
}

// Hands over the plan at the current index without advancing it. False means that the engine is
// closed or had left an earlier plan pending, and the caller then refuses the replay.
bool GraphReplay::submit_next() noexcept {
    Admission& admission = *admission_;
    Prepared& entry = admission.prepared[admission.next];
    if (entry.effects_ordinal != 0) {
        check(admission.effects.has_value(), "effects endpoint was prepared");
        check(entry.effects != nullptr, "each effects plan submits once");
        auto published = admission.effects->publish(std::move(entry.effects));
        if (published.closed) {
            entry.effects = std::move(published.closed);
            return false;
        }
        // An older plan still pending means the engine never took it.
        return !published.previous.has_value();
    }
    check(admission.publisher.has_value(), "instrument endpoint was prepared");
    check(entry.group != nullptr, "each instrument plan submits once");
    auto published = admission.publisher->producer.publish(std::move(entry.group));
    if (published.refused) {
        // A closed engine hands the plan back untouched.
        entry.group = std::move(published.refused);
        return false;
    }
    if (published.displaced) {
        // An older plan was still pending: the engine never took it.
        admission.returned.push_back(std::move(published.displaced));
        return false;
    }
    return true;
}

// Compares what the engine now reports with the numbers counted in begin. One track at another
// generation is enough to fail the whole entry.
bool GraphReplay::admitted(const Prepared& entry) const noexcept {
    if (entry.effects_ordinal != 0) {
        return admission_->effects->shared()->generation.load(std::memory_order_acquire) == entry.effects_ordinal;
    }
    for (const auto& [track, generation] : entry.installs) {
        if (engine_.tracks()[track].generation != generation) return false;
    }
    return true;
}

Status<RecordingError> GraphReplay::render_block(std::span<float> left, std::span<float> right) noexcept {
    // The state before the call separates a refusal met during this block, which may follow
    // rendered frames, from one that turned the block away at once.
    const bool refused_before = refused_;
    auto rendered = render_stretches(left, right);
    // Refusals that come before any rendering leave the tap alone.
    const bool ran = rendered || rendered.error() == RecordingError::RenderFault ||
                     (rendered.error() == RecordingError::ReplacementRefused && !refused_before);
    if (tap_ && ran) tap_->serve(engine_, cursor_.position(), std::nullopt);
    return rendered;
}

Result<ObservationClient, ObservationError> GraphReplay::attach_observation(std::uint64_t packets,
                                                                            std::uint64_t interval_us) {
    // The new tap is created before the old one is dropped, so a failure here leaves the attached
    // one in place.
    ORRIN_ASSIGN_OR_RETURN(auto created, ObservationTap::create(cursor_.take().metadata().sample_rate,
                                                                cursor_.position(), packets, interval_us));
    tap_.reset();
    tap_.emplace(std::move(created.first));
    return std::move(created.second);
}

Status<RecordingError> GraphReplay::render_stretches(std::span<float> left, std::span<float> right) noexcept {
    if (refused_) return std::unexpected(RecordingError::ReplacementRefused);
    const Take& take = cursor_.take();
    if (engine_.sample_rate() != static_cast<float>(take.metadata().sample_rate)) {
        return std::unexpected(RecordingError::SampleRateMismatch);
    }
    const std::uint64_t frames = std::min(left.size(), right.size());
    const std::uint64_t position = cursor_.position();
    // Comparing with the frames that remain avoids a sum that could overflow.
    if (frames > take.metadata().end_frame - position) return std::unexpected(RecordingError::FrameOutOfRange);
    const std::uint64_t end = position + frames;

    // A command exactly at `end` belongs to this block: the engine applies it
    // after the last frame.
    const std::span<const RecordedCommand> commands = take.commands();
    std::uint64_t upto = cursor_.next_command();
    // With 4 slots and the next command at 10, commands 10 to 13 fit, and a fifth one due fails
    // the block. This runs before the flags, the outcome or the cursor change.
    while (upto < commands.size() && commands[upto].frame <= end) {
        ++upto;
        if (upto - cursor_.next_command() > cursor_.slot_count()) {
            return std::unexpected(RecordingError::ReplayCapacity);
        }
    }

    complete_ = false;
    outcome_ = {};
    std::uint64_t offset = 0;
    bool stopped = false;
    const auto part = [&](std::span<float> channel, std::uint64_t length) { return channel.subspan(offset, length); };

    if (admission_) {
        const std::vector<ReplacementEntry>& entries = project().replacements()->entries;
        while (admission_->next < entries.size() && entries[admission_->next].frame <= end) {
            const ReplacementEntry& entry = entries[admission_->next];
            // For a block of 512 frames at position 1000 and an entry at 1200, the gap is 200 and
            // 312 frames remain. Entries must be in frame order; two on the same frame give a gap
            // of 0.
            const std::uint64_t gap = entry.frame - cursor_.position();
            // The command index is an exclusive bound, so commands from that index on wait until
            // the replacement is in, even those on the same frame.
            const RenderOutcome before = render_stretch(part(left, gap), part(right, gap), entry.command_index);
            take_in(before, offset);
            if (!before.complete) {
                stopped = true;
                break;
            }
            offset += gap;
            collect_returned();
            if (!submit_next()) {
                refused_ = true;
                return std::unexpected(RecordingError::ReplacementRefused);
            }
            // The empty boundary lets the engine commit the pending group.
            const RenderOutcome boundary = render_stretch({}, {}, cursor_.next_command());
            take_in(boundary, offset);
            collect_returned();
            if (!admitted(admission_->prepared[admission_->next])) {
                refused_ = true;
                return std::unexpected(RecordingError::ReplacementRefused);
            }
            // The index moves on before the boundary's completeness is tested, so an admitted
            // entry is not submitted again after a stop.
            ++admission_->next;
            if (!boundary.complete) {
                stopped = true;
                break;
            }
        }
    }

    // This runs even with no frames left, as when an entry falls on the block's end, because
    // commands up to upto may still be due.
    if (!stopped) {
        const RenderOutcome rest = render_stretch(part(left, frames - offset), part(right, frames - offset), upto);
        take_in(rest, offset);
        complete_ = rest.complete;
    }

    // Whatever was not rendered becomes silence. That includes the tail of the longer span: with
    // 512 left and 256 right, the last 256 on the left are cleared.
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(outcome_.frames), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(outcome_.frames), right.end(), 0.0f);
    if (!complete_) return std::unexpected(RecordingError::RenderFault);
    return {};
}

}  // namespace orrin::synth
