/*
 * Walks a cursor through a timeline in blocks of frames and works out which events fall due at
 * which offset. prepare runs the stepping code on copies of the state, first to count and then to
 * write, and leaves the cursor as it was. commit replays the part of the block that the consumer
 * used, from the same start state, and stores the result only if the replay agrees. Owner token,
 * generation and the saved start state tie a prepared block to one moment of one cursor, so a
 * change of state between the two calls makes the block stale.
 */
#include "orrin/rhythm/timeline/frame/cursor.hpp"

#include <algorithm>
#include <limits>

namespace orrin::rhythm {

// There is no default case, so a compiler that checks enum switches can point out a new error
// without a text. The return after the switch covers a value outside the enumerators.
std::string message(CursorError error) {
    switch (error) {
        case CursorError::NoProgress: return "timeline cursor made no progress";
        case CursorError::WrongTimeline: return "timeline does not belong to this cursor";
        case CursorError::StaleBlock: return "prepared timeline block no longer matches the cursor";
        case CursorError::BlockTooLong: return "timeline block is longer than the cursor's maximum block";
        case CursorError::TooManyEvents: return "timeline block holds more events than its capacity";
        case CursorError::TooManyWraps: return "timeline block wraps the cycle too often";
        case CursorError::PrefixMismatch: return "committed timeline prefix does not hold the expected events";
        case CursorError::CounterOverflow: return "timeline cursor counter would overflow";
    }
    return "unknown timeline cursor error";
}

namespace cursor_detail {
namespace {

// Overflow checks below are written as "a > kMax - b", because computing a + b first would already
// wrap around.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Number of events whose frame is below `frame`.
std::uint64_t count_below(const FrameList& list, std::uint64_t frame) noexcept {
    std::uint64_t lo = 0;
    std::uint64_t hi = list.count;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (list.frame(mid) < frame) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Done lets the stepping go on, BlockEnds stops it successfully with the event left undelivered,
// and Refused stops it with the reason held in error_.
enum class Emit : std::uint8_t { Done, BlockEnds, Refused };

// Works through a single block and is then dropped. It keeps references to the timeline and the
// state, so both must outlive it.
class Stepper {
public:
    Stepper(const Shape& timeline, CursorState& state, std::uint32_t frames, bool exact, std::uint64_t capacity,
            const Sink* sink) noexcept
        : t_(timeline), st_(state), frames_(frames), exact_(exact), capacity_(capacity), sink_(sink) {}

    // Runs the block; the state is advanced in place (callers pass a copy).
    Result<std::uint64_t, CursorError> run(std::uint32_t max_wraps) noexcept {
        // Checked before any stepping, although the sum is made in end(), so an overflowing block
        // is refused before it emits anything.
        if (st_.total_frames > kMax - frames_) return fail(CursorError::CounterOverflow);

        std::uint64_t tail_end = 0;
        const bool cycling = st_.phase == CursorPhase::FirstCycle || st_.phase == CursorPhase::RepeatCycles;
        // Overlay events below the cut form the tail, indexes 0 to tail_end, and the others merge
        // into the cycle. tail_end is worked out again for each block, but overlay_index is set
        // only once per cut; setting it again would replay overlay events that earlier blocks
        // delivered.
        if (st_.finishing) {
            tail_end = count_below(t_.overlay, st_.cut_frame);
            if (!st_.tail_start_known) {
                st_.overlay_index = tail_end;
                st_.tail_start_known = 1;
            }
        } else if (t_.repeats && cycling) {
            // A repeating cycle of no length could never advance.
            if (t_.cycle_length == 0) return fail(CursorError::NoProgress);
            // Keeps the sum in the next check from wrapping around.
            if (st_.position > kMax - frames_) return fail(CursorError::CounterOverflow);
            // Position counts from the start of the cycle, so the quotient is the number of wraps
            // ahead: from position 5, 15 frames of a 10-frame cycle give 20 / 10 = 2. A finishing
            // cursor skips this, since it leaves the cycle at its end instead of wrapping.
            if ((st_.position + frames_) / t_.cycle_length > max_wraps) return fail(CursorError::TooManyWraps);
        }

        std::uint32_t wraps = 0;
        while (st_.phase != CursorPhase::Finished) {
            const bool in_cycle = st_.phase == CursorPhase::FirstCycle || st_.phase == CursorPhase::RepeatCycles;
            // Tail of the overlay, once the cycle has run out while finishing.
            if (st_.finishing && (st_.phase == CursorPhase::End || (in_cycle && st_.position == t_.cycle_length))) {
                for (; st_.tail_index < tail_end; ++st_.tail_index) {
                    if (const Emit e = emit(Source::Overlay, st_.tail_index); e != Emit::Done) return end(e);
                }
            }
            // End and stop lists take no time: their entries share the current offset, and the
            // cursor is then finished.
            if (st_.phase == CursorPhase::End || st_.phase == CursorPhase::Stop) {
                const bool stop = st_.phase == CursorPhase::Stop;
                const std::uint64_t count = stop ? t_.stop_count : t_.end_count;
                for (; st_.list_index < count; ++st_.list_index) {
                    if (const Emit e = emit(stop ? Source::Stop : Source::End, st_.list_index); e != Emit::Done) {
                        return end(e);
                    }
                }
                st_.phase = CursorPhase::Finished;
                break;
            }
            if (st_.finishing) {
                // Overlay events go out ahead of cycle events on the same frame.
                for (; st_.overlay_index < t_.overlay.count && t_.overlay.frame(st_.overlay_index) == st_.position;
                     ++st_.overlay_index) {
                    if (const Emit e = emit(Source::Overlay, st_.overlay_index); e != Emit::Done) return end(e);
                }
            }
            const bool first = st_.phase == CursorPhase::FirstCycle;
            const FrameList& list = first ? t_.first_cycle : t_.repeat_cycle;
            for (; st_.list_index < list.count && list.frame(st_.list_index) == st_.position; ++st_.list_index) {
                if (const Emit e = emit(first ? Source::FirstCycle : Source::RepeatCycle, st_.list_index);
                    e != Emit::Done) {
                    return end(e);
                }
            }
            // Reached after the lists were served, so events placed exactly at cycle_length sound
            // before the wrap. list_index is reset because the next cycle and the end list both
            // count with it.
            if (st_.position == t_.cycle_length) {
                st_.list_index = 0;
                if (st_.finishing) {
                    st_.phase = t_.repeats ? CursorPhase::End : CursorPhase::Finished;
                } else if (!t_.repeats) {
                    st_.phase = CursorPhase::Finished;
                } else {
                    if (++wraps > max_wraps) return fail(CursorError::TooManyWraps);
                    if (st_.completed_cycles == kMax) return fail(CursorError::CounterOverflow);
                    ++st_.completed_cycles;
                    st_.phase = CursorPhase::RepeatCycles;
                    st_.position = 0;
                }
                // What is due at the start of the new cycle (or in the end phase) comes
                // at this same offset, before time moves on.
                continue;
            }
            // Tested after the events due at this position, so an event exactly at the block's
            // length belongs to this block, with an offset equal to frames_.
            if (covered_ == frames_) break;

            // Jumps straight to the nearest event or to the cycle's end, so the work depends on
            // events and wraps, not on frames.
            std::uint64_t next = t_.cycle_length;
            if (st_.list_index < list.count) next = std::min(next, list.frame(st_.list_index));
            if (st_.finishing && st_.overlay_index < t_.overlay.count) {
                next = std::min(next, t_.overlay.frame(st_.overlay_index));
            }
            // Whatever was due here has been emitted, so the next stop must lie ahead. Unordered
            // events end here: after one at frame 5, a following one at frame 3 gives next = 3
            // while the position is 5.
            if (next <= st_.position) return fail(CursorError::NoProgress);
            const std::uint64_t step = std::min<std::uint64_t>(frames_ - covered_, next - st_.position);
            st_.position += step;
            covered_ += static_cast<std::uint32_t>(step);
        }
        return end(Emit::Done);
    }

private:
    // In a commit the capacity is the number of events the consumer took. One more event inside
    // the prefix means that count was wrong, while one exactly at the prefix's end is left for the
    // next block.
    Emit emit(Source source, std::uint64_t index) noexcept {
        if (emitted_ >= capacity_) {
            if (!exact_) {
                error_ = CursorError::TooManyEvents;
                return Emit::Refused;
            }
            if (covered_ < frames_) {
                error_ = CursorError::PrefixMismatch;
                return Emit::Refused;
            }
            return Emit::BlockEnds;  // the event stays for the next block
        }
        // Without a sink the event is only counted, which the counting pass and the commit replay
        // rely on.
        if (sink_) sink_->emit(sink_->context, emitted_, source, index, covered_);
        ++emitted_;
        return Emit::Done;
    }

    Result<std::uint64_t, CursorError> end(Emit how) noexcept {
        if (how == Emit::Refused) return fail(error_);
        // The replay met fewer events than the consumer claims to have used.
        if (exact_ && emitted_ != capacity_) return fail(CursorError::PrefixMismatch);
        // The full block length counts even if the timeline finished partway through, so
        // total_frames follows played time rather than position.
        st_.total_frames += frames_;
        return emitted_;
    }

    const Shape& t_;
    CursorState& st_;
    const std::uint32_t frames_;
    const bool exact_;
    const std::uint64_t capacity_;
    const Sink* const sink_;
    // Frames stepped so far in this block, which is also the offset given to emitted events.
    std::uint32_t covered_ = 0;
    std::uint64_t emitted_ = 0;
    CursorError error_ = CursorError::NoProgress;
};

}  // namespace

Result<std::uint64_t, CursorError> emit_block(const Shape& timeline, CursorState& state, std::uint32_t frames,
                                              std::uint32_t max_wraps, bool exact, std::uint64_t capacity,
                                              const Sink* sink) noexcept {
    return Stepper(timeline, state, frames, exact, capacity, sink).run(max_wraps);
}

}  // namespace cursor_detail

// Clearing tail_start_known makes the next block derive overlay_index from this cut.
void TimelineCursorCore::start_finishing(std::uint64_t cut_frame) noexcept {
    state_.finishing = 1;
    state_.cut_frame = cut_frame;
    state_.tail_start_known = 0;
}

// The index is shared with the cycle lists, so without the reset the stop list would start partway
// in.
void TimelineCursorCore::enter_stop_phase() noexcept {
    state_.phase = CursorPhase::Stop;
    state_.list_index = 0;
}

Result<PreparedBlock, CursorError> TimelineCursorCore::prepare(const cursor_detail::Shape& timeline,
                                                               std::uint32_t frames, std::uint64_t buffer_capacity,
                                                               const cursor_detail::Sink& writer) const noexcept {
    // Another timeline's cursor is the caller's first fault, whatever it asks for.
    if (timeline.identity != timeline_identity_) return fail(CursorError::WrongTimeline);
    if (frames > limits_.max_block_frames) return fail(CursorError::BlockTooLong);
    // Whichever is smaller wins, the cursor's own limit or the room in the caller's buffer.
    const std::uint64_t capacity = std::min(limits_.max_events_per_block, buffer_capacity);

    // Count first, so that a refused block writes nothing.
    CursorState counted = state_;
    ORRIN_TRY(
        cursor_detail::emit_block(timeline, counted, frames, limits_.max_wraps_per_block, false, capacity, nullptr));
    // Starts again from state_, because the counting pass has already moved its own copy forward.
    CursorState after = state_;
    ORRIN_ASSIGN_OR_RETURN(
        const auto written,
        cursor_detail::emit_block(timeline, after, frames, limits_.max_wraps_per_block, false, capacity, &writer));
    return PreparedBlock{timeline_identity_, owner_token_, generation_, written, state_, after, frames};
}

Result<CommitOutcome, CursorError> TimelineCursorCore::commit(const cursor_detail::Shape& timeline,
                                                              const PreparedBlock& block, std::uint32_t frames_used,
                                                              std::uint64_t events_used) noexcept {
    if (timeline.identity != timeline_identity_) return fail(CursorError::WrongTimeline);
    if (limits_.max_block_frames < block.block_frames) return fail(CursorError::BlockTooLong);
    // Comparing the whole state catches changes that leave the generation alone, such as a call to
    // start_finishing.
    if (block.timeline_identity != timeline_identity_ || block.owner_token != owner_token_ ||
        block.generation != generation_ || block.before != state_) {
        return fail(CursorError::StaleBlock);
    }
    if (frames_used > block.block_frames || events_used > block.event_count) {
        return fail(CursorError::PrefixMismatch);
    }
    // Refused before anything is stored, because the increment below would wrap to a generation
    // already used.
    if (generation_ == std::numeric_limits<std::uint64_t>::max()) return fail(CursorError::CounterOverflow);

    CursorState next = state_;
    // Replays the used prefix in exact mode rather than taking block.after, since the consumer may
    // have used fewer frames or events than were prepared.
    ORRIN_TRY(cursor_detail::emit_block(timeline, next, frames_used, limits_.max_wraps_per_block, true, events_used,
                                        nullptr));
    state_ = next;
    ++generation_;
    return CommitOutcome{events_used,         state_.position, state_.completed_cycles,
                         state_.total_frames, frames_used,     state_.phase != CursorPhase::Finished};
}

}  // namespace orrin::rhythm
