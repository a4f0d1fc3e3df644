/*
 * Installs, replaces, stops and removes a program that feeds timed commands to the engine tracks
 * it owns. A publication goes through preflight, which tests it and emits the first block, and
 * then commit, which releases busy tracks and swaps the program in. After that each block runs in
 * order: run_block emits events, pending_events exposes them, and begin_callback applies the block
 * to the cursor. Results and faults are mirrored in an atomic status, and a fault blocks run_block
 * until a later commit clears it.
 */
#include "orrin/synth/source_program/program.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

using Kind = SourceProgramError::Kind;
using Fault = SourceProgramStatus::Fault;
// Relaxed order makes each status field atomic by itself but does not tie fields together, so a
// concurrent reader may see a new generation beside an old cursor.
constexpr auto kRelaxed = std::memory_order_relaxed;
// Adding one to this value would wrap to 0 and make an old generation look current again.
constexpr std::uint64_t kLastGeneration = std::numeric_limits<std::uint64_t>::max();

// The track a command addresses, for the commands that address one.
std::optional<std::uint8_t> addressed_track(const EngineCommand& command) noexcept {
    if (const auto* c = std::get_if<command::Note>(&command)) return c->track;
    if (const auto* c = std::get_if<command::Params>(&command)) return c->track;
    if (const auto* c = std::get_if<command::TrackMute>(&command)) return c->track;
    return std::nullopt;
}

// Midi and input resets can reach any track.
bool reaches_any_track(const EngineCommand& command) noexcept {
    return std::holds_alternative<command::Midi>(command) || std::holds_alternative<command::ResetMpeInput>(command);
}

// The reserved tracks that still sound: the current program's and the
// publication's, marked once each. The stop kind releases nothing.
struct BusyTracks {
    std::array<bool, 256> marked{};
    std::size_t count = 0;
};

BusyTracks busy_tracks(const SourceProgramSlot& slot, const SourceProgramPublication& publication,
                       std::span<const SourceTrackSlot> engine_slots, const SourceProgramEngine& engine) noexcept {
    BusyTracks busy;
    // An empty result also means the stop kind can never fail the limit on released tracks.
    if (publication.kind == SourceProgramPublication::Kind::Stop) return busy;
    if (slot.program) {
        // Marking before counting removes duplicates. If the current program owns 1 and 2 and the
        // publication binds 2 and 3, three tracks are tested, and track 2 counts at most once.
        for (const std::uint8_t track : slot.program->owned_tracks()) busy.marked[track] = true;
    }
    for (const SourceTrackSlot& s : engine_slots) {
        if (s.present) busy.marked[s.track] = true;
    }
    for (std::size_t track = 0; track < busy.marked.size(); ++track) {
        if (!busy.marked[track]) continue;
        // The mark changes meaning here, from "concerned" to "still sounding", which is what
        // commit reads when it sends releases.
        busy.marked[track] = engine.track_is_busy(static_cast<std::uint8_t>(track));
        busy.count += busy.marked[track] ? 1 : 0;
    }
    return busy;
}

Status<SourceProgramError> check_publication(const SourceProgramSlot& slot,
                                             const SourceProgramPublication& publication) noexcept {
    if (publication.engine_identity != slot.engine_identity) return fail(SourceProgramError::of(Kind::ForeignEngine));
    // The publication must have been prepared against the present generation, so one that was
    // overtaken by another commit is refused.
    if (publication.expected_generation != slot.generation) {
        return fail(SourceProgramError::generation_differs(publication.expected_generation, slot.generation));
    }
    // Install and remove advance the generation and so are refused at the maximum. Stop leaves it
    // unchanged and is still allowed.
    if (publication.expected_generation == kLastGeneration &&
        publication.kind != SourceProgramPublication::Kind::Stop) {
        return fail(SourceProgramError::of(Kind::GenerationExhausted));
    }
    return {};
}

// Each owned track bound, in order, to a present engine slot of that track
// holding an admitted instrument.
bool slots_match(const SourceProgram& program, std::span<const SourceTrackSlot> engine_slots) noexcept {
    const auto owned = program.owned_tracks();
    if (owned.size() != engine_slots.size()) return false;
    for (std::size_t i = 0; i < owned.size(); ++i) {
        const SourceTrackSlot& s = engine_slots[i];
        // Order matters as well as membership, because commit binds slot i to owned track i by
        // position.
        if (!s.present || s.track != owned[i] || !s.admitted || s.instrument == nullptr) return false;
    }
    return true;
}

}  // namespace

EngineCommand SourceCommitOutcome::release_command(std::uint8_t track) noexcept {
    return command::Note{track, note_command::AllSoundOff{}};
}

// The initialisers read owned_tracks_ and timeline_ after the moves, so those members must be
// declared before track_slots_ and cursor_. The timeline must not be null, which create checks
// first.
SourceProgram::SourceProgram(std::vector<std::uint8_t> owned_tracks, std::shared_ptr<const SourceTimeline> timeline,
                             rhythm::CursorLimits limits)
    : owned_tracks_(std::move(owned_tracks)),
      track_slots_(owned_tracks_.size(), nullptr),
      timeline_(std::move(timeline)),
      cursor_(limits, timeline_->identity, 0) {}

Result<std::unique_ptr<SourceProgram>, SourceProgramError> SourceProgram::create(
    std::vector<std::uint8_t> owned_tracks, std::shared_ptr<const SourceTimeline> timeline,
    std::uint32_t max_block_frames, std::uint32_t max_wraps_per_block) {
    std::array<bool, 256> owned{};
    if (owned_tracks.empty()) return fail(SourceProgramError::of(Kind::TracksNotDistinct));
    for (const std::uint8_t track : owned_tracks) {
        // A repeated track would be bound to two slots, so it is refused rather than merged.
        if (owned[track]) return fail(SourceProgramError::of(Kind::TracksNotDistinct));
        owned[track] = true;
    }
    // A repeating timeline also needs a cycle length above zero; without one it could repeat
    // endlessly without advancing.
    if (!timeline || max_block_frames == 0 || (timeline->repeats && timeline->cycle_length == 0)) {
        return fail(SourceProgramError::of(Kind::InvalidTimeline));
    }
    const auto outside = [&](const EngineCommand& command) {
        if (reaches_any_track(command)) return true;
        const auto track = addressed_track(command);
        // A command that addresses no track passes. One that can reach any track was already
        // refused above, even if the program owns many tracks.
        return track && !owned[*track];
    };
    const auto any_outside = [&](const auto& list, auto payload) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return outside(payload(e)); });
    };
    const auto timed = [](const rhythm::TimedEvent<EngineCommand>& e) -> const EngineCommand& { return e.payload; };
    const auto plain = [](const EngineCommand& c) -> const EngineCommand& { return c; };
    // All five lists are checked up front, including the end and stop lists, so a stray command is
    // refused here and not found during playback.
    if (any_outside(timeline->first_cycle, timed) || any_outside(timeline->repeat_cycle, timed) ||
        any_outside(timeline->overlay, timed) || any_outside(timeline->end_list, plain) ||
        any_outside(timeline->stop_list, plain)) {
        return fail(SourceProgramError::of(Kind::CommandOutsideOwnedTracks));
    }
    const rhythm::CursorLimits limits{kMaxEvents, max_block_frames, max_wraps_per_block};
    return std::unique_ptr<SourceProgram>(new SourceProgram(std::move(owned_tracks), std::move(timeline), limits));
}

// Fills the event buffer for one block, using at most capacity entries and never more than the
// buffer limit. On failure the earlier count, block and state stay as they were, so callers must
// mark the program as having no events themselves.
bool SourceProgram::emit(std::uint32_t frames, std::uint64_t capacity) noexcept {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, kMaxEvents));
    auto block = cursor_.emit_events(*timeline_, frames, std::span(events_.data(), n));
    if (!block) return false;
    event_count_ = block->event_count;
    block_ = *block;
    // Set last, this marks the block as waiting for begin_callback.
    emission_state_ = 0;
    return true;
}

void SourceProgram::publish_position(SourceProgramStatus& status) const noexcept {
    const rhythm::CursorState& state = cursor_.state();
    status.cursor[0].store(state.position, kRelaxed);
    status.cursor[1].store(state.completed_cycles, kRelaxed);
    status.cursor[2].store(state.total_frames, kRelaxed);
    status.running.store(state.phase != rhythm::CursorPhase::Finished, kRelaxed);
}

// Tests a publication without changing the slot. The one thing it writes is the incoming program's
// own event buffer, so a refusal leaves the current program in place.
Status<SourceProgramError> SourceProgram::preflight(SourceProgramSlot& slot, SourceProgramPublication& publication,
                                                    std::span<const SourceTrackSlot> engine_slots, std::uint32_t frames,
                                                    const SourceProgramEngine& engine) noexcept {
    ORRIN_TRY(check_publication(slot, publication));
    const BusyTracks busy = busy_tracks(slot, publication, engine_slots, engine);
    if (busy.count > SourceCommitOutcome::kMaxReleased) {
        return fail(SourceProgramError::of(Kind::TracksNotDistinct));
    }
    switch (publication.kind) {
        case SourceProgramPublication::Kind::Install: {
            SourceProgram* program = publication.program.get();
            if (program == nullptr) return fail(SourceProgramError::of(Kind::InvalidTimeline));
            if (!slots_match(*program, engine_slots)) return fail(SourceProgramError::of(Kind::TracksNotDistinct));
            // The release commands share the first block with the program's events.
            if (!program->emit(frames, kMaxEvents - busy.count)) {
                program->emission_state_ = kNoEvents;
                return fail(SourceProgramError::of(Kind::EventBlockOverBudget));
            }
            return {};
        }
        case SourceProgramPublication::Kind::Remove:
            // Removal must arrive with no bindings and no program, because commit swaps in
            // whatever the publication holds.
            if (!engine_slots.empty() || publication.program) {
                return fail(SourceProgramError::of(Kind::TracksNotDistinct));
            }
            return {};
        case SourceProgramPublication::Kind::Stop:
            if (!engine_slots.empty() || publication.program || !slot.program) {
                return fail(SourceProgramError::of(Kind::NotEnabled));
            }
            return {};
    }
    return {};
}

Result<SourceCommitOutcome, SourceProgramError> SourceProgram::commit(SourceProgramSlot& slot,
                                                                      SourceProgramPublication& publication,
                                                                      std::span<const SourceTrackSlot> engine_slots,
                                                                      SourceProgramEngine& engine) noexcept {
    // Repeated from preflight, since the slot may have moved on between the two calls.
    ORRIN_TRY(check_publication(slot, publication));
    SourceProgramStatus& status = *slot.status;
    SourceCommitOutcome outcome;

    // Stopping keeps both the program and the generation; only the cursor phase, the pending block
    // and the status change.
    if (publication.kind == SourceProgramPublication::Kind::Stop) {
        SourceProgram* program = slot.program.get();
        if (program == nullptr) return fail(SourceProgramError::of(Kind::NotEnabled));
        const rhythm::CursorPhase phase = program->cursor_.state().phase;
        // Relies on the order of the phase enumerators. A program already past End is left where
        // it is, so a second stop does not enter the phase again.
        if (phase <= rhythm::CursorPhase::End) {
            // Entering the stop phase moves the cursor: any block emitted before
            // it no longer applies.
            if (program->cursor_.generation() == kLastGeneration) {
                return fail(SourceProgramError::of(Kind::CursorRejectedPrefix));
            }
            program->cursor_.enter_stop_phase();
        }
        program->emission_state_ = kNoEvents;
        status.generation.store(slot.generation, kRelaxed);
        // Clearing the fault lets run_block work again after an earlier failure.
        status.fault.store(Fault::None, kRelaxed);
        program->publish_position(status);
        outcome.generation = slot.generation;
        return outcome;
    }

    // Computed again because notes may have started or ended since preflight, which also means the
    // limit has to be tested again.
    const BusyTracks busy = busy_tracks(slot, publication, engine_slots, engine);
    if (busy.count > SourceCommitOutcome::kMaxReleased) {
        return fail(SourceProgramError::of(Kind::TracksNotDistinct));
    }
    for (std::size_t track = 0; track < busy.marked.size(); ++track) {
        if (!busy.marked[track]) continue;
        const auto t = static_cast<std::uint8_t>(track);
        // Releases go out before the swap, so sounds from the old program do not carry over into
        // the new one. The outcome lists the same tracks for the caller.
        engine.apply_command(SourceCommitOutcome::release_command(t));
        outcome.released[outcome.released_count++] = t;
    }
    if (SourceProgram* program = publication.program.get()) {
        for (const std::uint8_t track : program->owned_tracks_) {
            // Counted only on first reservation, so a track taken over from the previous program
            // is not counted twice.
            if (!slot.reserved_tracks[track]) ++slot.reserved_count;
            slot.reserved_tracks[track] = true;
        }
        const std::size_t n = std::min(program->track_slots_.size(), engine_slots.size());
        for (std::size_t i = 0; i < n; ++i) {
            check(engine_slots[i].admitted && engine_slots[i].instrument != nullptr,
                  "entire group admitted before source commit");
            // Stores the address of the caller's slot, not a copy, so the array behind
            // engine_slots must outlive the program's use of it.
            program->track_slots_[i] = &engine_slots[i];
        }
    }
    // The outgoing program ends up in the publication, so nothing is destroyed here and the caller
    // decides when to free it. For a removal the slot receives null.
    std::swap(slot.program, publication.program);
    ++slot.generation;
    status.generation.store(slot.generation, kRelaxed);
    status.fault.store(Fault::None, kRelaxed);
    if (slot.program) {
        slot.program->publish_position(status);
    } else {
        // With no program left, the status must not keep showing the last position of the old one.
        for (auto& word : status.cursor) word.store(0, kRelaxed);
        status.running.store(false, kRelaxed);
    }
    outcome.generation = slot.generation;
    return outcome;
}

Result<std::uint64_t, SourceRunFault> SourceProgram::run_block(SourceProgramSlot& slot, std::uint64_t frames,
                                                               std::uint64_t capacity) noexcept {
    SourceProgramStatus& status = *slot.status;
    // A recorded fault is returned again on every call, without emitting, until commit resets it.
    switch (status.fault.load(kRelaxed)) {
        case Fault::None: break;
        case Fault::EventEmission: return fail(SourceRunFault::Emission);
        case Fault::CallbackBlockRejected: return fail(SourceRunFault::CallbackCursor);
        case Fault::ReservedTrackTouched: return fail(SourceRunFault::ExternalCommand);
    }
    SourceProgram* program = slot.program.get();
    if (program == nullptr) return 0;
    // Frame counts are 32-bit from here on. A larger request is refused before the cast could
    // truncate it, and no fault is recorded.
    if (frames > std::numeric_limits<std::uint32_t>::max()) return fail(SourceRunFault::Emission);
    // Drops any block that was never applied, so a failed emit cannot leave old events visible.
    program->emission_state_ = kNoEvents;
    if (!program->emit(static_cast<std::uint32_t>(frames), capacity)) {
        program->event_count_ = 0;
        status.fault.store(Fault::EventEmission, kRelaxed);
        return fail(SourceRunFault::Emission);
    }
    program->publish_position(status);
    return program->event_count_;
}

// Returns a view into the program's own buffer, which the next emit overwrites. It is empty when
// there is no program or no waiting block.
std::span<const SourceEvent> SourceProgram::pending_events(const SourceProgramSlot& slot) noexcept {
    const SourceProgram* program = slot.program.get();
    if (program == nullptr || program->emission_state_ == kNoEvents) return {};
    return {program->events_.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(program->event_count_, kMaxEvents))};
}

// Decides whether a command from elsewhere may run beside source programs. A command that can
// reach any track is admitted only while nothing is reserved; one with a track is refused if that
// track is reserved; others pass.
bool SourceProgram::admits_command(const SourceProgramSlot& slot, const EngineCommand& command) noexcept {
    if (reaches_any_track(command)) return slot.reserved_count == 0;
    if (const auto track = addressed_track(command)) return !slot.reserved_tracks[*track];
    return true;
}

// Applies the same rule to a plain map of 256 bytes, where nonzero means reserved, for callers
// that have no slot.
bool SourceProgram::admits_command(std::span<const std::uint8_t, 256> reserved, const EngineCommand& command) noexcept {
    if (reaches_any_track(command)) return std::ranges::none_of(reserved, [](std::uint8_t r) { return r != 0; });
    if (const auto track = addressed_track(command)) return reserved[*track] == 0;
    return true;
}

CallbackBlock SourceProgram::begin_callback(SourceProgramSlot& slot, std::uint64_t frames,
                                            std::uint64_t events_consumed) noexcept {
    SourceProgram* program = slot.program.get();
    if (program == nullptr) return CallbackBlock::Done;
    // Refusing here records no fault, unlike a block that the cursor rejects below.
    if (program->emission_state_ == kNoEvents) return CallbackBlock::Refused;
    // Cleared before the attempt, so a block is applied at most once even when the cursor rejects
    // it.
    program->emission_state_ = kNoEvents;
    SourceProgramStatus& status = *slot.status;
    const rhythm::PreparedBlock block = *program->block_;
    // The range test comes first, so the cast in the commit call cannot shorten the frame count.
    // Either failure records a fault that later run_block calls report as CallbackCursor.
    if (frames > std::numeric_limits<std::uint32_t>::max() ||
        !program->cursor_.commit_block(*program->timeline_, block, static_cast<std::uint32_t>(frames),
                                       events_consumed)) {
        status.fault.store(Fault::CallbackBlockRejected, kRelaxed);
        return CallbackBlock::Refused;
    }
    program->publish_position(status);
    return CallbackBlock::Done;
}

SourceCallbackError callback_error(SourceRunFault fault) noexcept {
    switch (fault) {
        case SourceRunFault::Emission: return SourceCallbackError::EventCapacity;
        case SourceRunFault::ExternalCommand: return SourceCallbackError::ExternalCommand;
        case SourceRunFault::CallbackCursor: return SourceCallbackError::CursorCommit;
    }
    // A value outside the enumerators is reported as a capacity error, so the caller still gets a
    // failure.
    return SourceCallbackError::EventCapacity;
}

// Going through callback_error gives both error types the same wording.
std::string message(SourceRunFault fault) { return message(callback_error(fault)); }

}  // namespace orrin::synth
