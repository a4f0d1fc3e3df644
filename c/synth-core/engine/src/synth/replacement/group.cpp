/*
 * Commits prepared groups of track replacements to the engine as a whole or not at all. commit
 * leases the latest group, runs the checks that leave the engine untouched, lets the
 * source-program part commit and only then changes tracks; a refusal is written into the group,
 * which goes back through its lease. A replaced instrument is swapped into its member and can ring
 * on while a tail slot holds a share of the lease. commit_mapping is the direct route for groups
 * made up of mapping continuations, using the same preflight but no lease or tail.
 */
#include "orrin/synth/replacement/group.hpp"

#include <algorithm>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/note_admission.hpp"
#include "orrin/synth/instrument/contract/replacement_profile.hpp"

namespace orrin::synth {
namespace {

using Kind = ReplacementError::Kind;

// Source-program refusals written into the group's own status.
constexpr std::uint32_t kSourceProgramsNotEnabled = 33;
constexpr std::uint32_t kSourceTracksHoldSequences = 24;
constexpr std::uint32_t kSourceEventBudget = 30;

// Every member gets the refusal; so does the group's source-program status
// unless the group has no such part.
void refuse_group(ReplacementGroup& group, const ReplacementError& error) noexcept {
    for (ReplacementMember& m : group.members) m.status = {error, std::nullopt};
    if (group.source_program_status != ReplacementGroup::kNoSourceProgram) {
        // The group status then holds the number of the error kind, in the same field that
        // otherwise takes the admission code.
        group.source_program_status = static_cast<std::uint32_t>(error.kind());
    }
}

// Leaves source_program_status as it stands, for groups that have no such part or whose status
// already holds a more exact code.
void refuse_members(ReplacementGroup& group, const ReplacementError& error) noexcept {
    for (ReplacementMember& m : group.members) m.status = {error, std::nullopt};
}

// The instrument answers with a code only: 0..=4 a storage refusal (the
// layout, the budget, then the three admission refusals), 5..=9 the others.
MappingContinuationError continuation_error(MappingContinuationStatus status) noexcept {
    const auto code = static_cast<std::uint8_t>(status);
    // Code 5 becomes kind 1 and code 9 kind 5. Callers rule out Accepted before they come here, so
    // it is not among the codes handled.
    if (code >= 5) return MappingContinuationError::of(static_cast<MappingContinuationError::Kind>(code - 4));
    // Codes 2, 3 and 4 become admission values 0, 1 and 2, so these casts depend on the order of
    // both enumerations.
    if (code >= 2) {
        return MappingContinuationError::resource(
            SynthesisStorageError(static_cast<SynthesisStorageError::Admission>(code - 2)));
    }
    // The sizes of an exceeded budget do not travel with the code.
    if (code == 1) return MappingContinuationError::resource(dsp::SynthesisResourceError(dsp::LimitExceeded{}));
    return MappingContinuationError::resource(dsp::SynthesisResourceError(dsp::StorageLayoutError::InvalidShape));
}

std::optional<std::uint64_t> repeated_track(const ReplacementGroup& group) noexcept {
    const std::size_t n = group.members.size();
    // Compares each member with those before it, which needs no memory and cannot throw. An empty
    // group or a single member skips the loops. Tracks 4, 7, 4 report 4 when i is 2 and j is 0.
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (group.members[i].track == group.members[j].track) return group.members[i].track;
        }
    }
    return std::nullopt;
}

// The checks of one member against the engine; writes its commit mode, new
// generation and reserved slot when it passes.
std::optional<ReplacementError> preflight(ReplacementMember& m, const std::vector<Track>& tracks,
                                          const ReplacementStream* stream, bool work_limited) noexcept {
    // Streams are compared by address: a member belongs to this engine only if it was made with
    // the same stream object.
    if (stream == nullptr || m.stream != stream) return ReplacementError::of(Kind::WrongEngine);
    // This has to come before the track is indexed; later steps of the commit use m.track without
    // testing it again.
    if (m.track >= tracks.size()) return ReplacementError::unknown_track(m.track);
    const Track& track = tracks[m.track];
    // A member without an expected generation accepts whatever the track has now.
    if (m.expected_generation && *m.expected_generation != track.generation) {
        return ReplacementError::stale_generation(*m.expected_generation, track.generation);
    }
    // The step to the next generation would wrap to 0 and make an old number look current.
    if (track.generation == std::numeric_limits<std::uint64_t>::max()) {
        return ReplacementError::of(Kind::GenerationExhausted);
    }
    ReplacementMember::CommitMode mode = ReplacementMember::CommitMode::Replace;
    if (m.kind == ReplacementMember::Kind::MappingContinuation) {
        // The instrument is only asked here. The continuation is applied later, once the whole
        // group has passed, and must then give the same answer.
        const MappingContinuationStatus answer = track.instrument->check_mapping_continuation(*m.continuation);
        if (answer != MappingContinuationStatus::Accepted) {
            return ReplacementError::mapping(continuation_error(answer));
        }
        // A continuation leaves the track's work model in place, so that model must exist and
        // equal the work stated by the member.
        if (!track.work_model || !(*track.work_model == m.program_work)) {
            return ReplacementError::of(Kind::UnmodelledGraph);
        }
        mode = ReplacementMember::CommitMode::ContinueMapping;
    } else {
        // An instrument without a work model is acceptable as long as the engine has no work
        // limits to hold it to.
        if (m.kind == ReplacementMember::Kind::Unmodelled && work_limited) {
            return ReplacementError::of(Kind::UnmodelledGraph);
        }
        // Finds the first slot without a lease: with slots 0 and 1 taken, it picks 2. The slot is
        // just noted, not claimed, which works because no two members of a group may share a
        // track.
        std::size_t slot = 0;
        while (slot < track.old_tails.size() && track.old_tails[slot].lease) ++slot;
        if (slot == track.old_tails.size()) return ReplacementError::of(Kind::TailCapacity);
        m.tail_slot = slot;
    }
    // Up to here and below, results go into the member alone, so a later member's refusal leaves
    // nothing to undo in the engine.
    m.new_generation = track.generation + 1;
    m.mode = mode;
    return std::nullopt;
}

// The effects part, the prepared owner and the publication must agree
// with each other and pass their own checks.
std::optional<ReplacementError> effects_refusal(const ReplacementGroup& group, const Engine& engine) noexcept {
    const ReplacementError binding = ReplacementError::of(Kind::InvalidEffectControlBinding);
    const bool effects = group.effect_controls != nullptr;
    // A group may carry a publication or effect controls, not both.
    if (group.publication != nullptr && effects) return binding;
    if (const PreparedEffectOwner* owner = group.effect_owner) {
        // A bound owner needs the effect controls it was bound to, matched by identity; an owner
        // in another state is accepted only when the group has no effect controls.
        if (owner->state == PreparedEffectOwner::kBound) {
            if (!effects || owner->effects_identity != group.effects_identity) return binding;
        } else if (effects) {
            return binding;
        }
    }
    if (effects) {
        // Runs after the pairing tests and changes nothing; commit relies on this answer when it
        // applies the controls later.
        if (auto checked = group.effect_controls->preflight(engine); !checked) {
            return ReplacementError::effect_controls(checked.error());
        }
    }
    if (group.publication != nullptr) {
        if (const auto refusal = group.publication->preflight(engine)) {
            switch (*refusal) {
                case SourcePublication::Refusal::ExhaustedGeneration:
                    return ReplacementError::of(Kind::GenerationExhausted);
                case SourcePublication::Refusal::IncompatibleEffectState:
                    return ReplacementError::of(Kind::IncompatibleEffectState);
                case SourcePublication::Refusal::Other: return ReplacementError::of(Kind::WrongEngine);
            }
        }
    }
    return std::nullopt;
}

// The engine's own checks of a source-program part, then the runtime's
// admission: 36 admitted, else the refusal code.
std::uint32_t source_program_admission(const ReplacementGroup& group, const Engine& engine,
                                       const SourceProgramRuntime* runtime, std::uint64_t event_budget) noexcept {
    if (runtime == nullptr) return kSourceProgramsNotEnabled;
    // Indexing by m.track is in range because preflight has already passed for each member.
    const bool sequenced = std::any_of(group.members.begin(), group.members.end(), [&](const auto& m) {
        return !engine.tracks()[m.track].sequencer.events().empty();
    });
    if (sequenced) return kSourceTracksHoldSequences;
    if (group.publication != nullptr || group.effect_controls) return kSourceProgramsNotEnabled;
    // The budget is narrowed to 32 bits below, so 4294967295 is the largest accepted and
    // 4294967296 is refused instead of becoming 0.
    if (event_budget >= (std::uint64_t{1} << 32)) return kSourceEventBudget;
    if (!group.source_program) return kSourceProgramsNotEnabled;
    return group.source_program->admit(*runtime, group.members, static_cast<std::uint32_t>(event_budget), engine);
}

}  // namespace

SourcePublication::Transfer commit_source_publication(Engine& engine, ReplacementGroup* leased,
                                                      std::uint64_t event_budget) noexcept {
    // Both conditions are duties of the caller, not refusals: commit calls this with a leased
    // group after testing that it has a publication.
    check(leased != nullptr, "active lease value");
    check(leased->publication != nullptr, "prepared effect owner");
    return leased->publication->transfer(engine, event_budget);
}

std::optional<std::uint32_t> ReplacementStatus::code() const noexcept {
    // Success wins over a stored refusal. An empty result means the member has been neither
    // committed nor refused yet.
    if (committed) return kCommitted;
    if (refusal) return static_cast<std::uint32_t>(refusal->kind());
    return std::nullopt;
}

ReplacementMember ReplacementMember::replace(const ReplacementStream& stream, std::uint64_t track,
                                             std::unique_ptr<Instrument> instrument, LatencyDelay latency,
                                             std::optional<std::uint64_t> expected_generation) {
    ReplacementMember m;
    m.expected_generation = expected_generation;
    // The instrument must not be null, and its profile has to be read before the pointer is moved
    // into the member below.
    if (const ReplacementProfile* profile = instrument->replacement_profile()) m.work_model = profile->work;
    m.kind = m.work_model ? Kind::Modelled : Kind::Unmodelled;
    m.latency = std::move(latency);
    m.instrument = std::move(instrument);
    // Stored as an address and later compared with the engine's own stream, so the stream has to
    // outlive the member.
    m.stream = &stream;
    m.track = track;
    return m;
}

ReplacementMember ReplacementMember::continue_mapping(const ReplacementStream& stream, std::uint64_t track,
                                                      const PreparedMappingContinuation& continuation,
                                                      WorkCounts program_work,
                                                      std::optional<std::uint64_t> expected_generation) {
    ReplacementMember m;
    m.expected_generation = expected_generation;
    m.kind = Kind::MappingContinuation;
    // Borrowed, not owned: the caller must keep the continuation alive until the commit is over.
    // The overload taking a shared_ptr does this itself.
    m.continuation = &continuation;
    m.program_work = program_work;
    m.stream = &stream;
    m.track = track;
    return m;
}

ReplacementMember ReplacementMember::continue_mapping(const ReplacementStream& stream, std::uint64_t track,
                                                      std::shared_ptr<const PreparedMappingContinuation> continuation,
                                                      WorkCounts program_work,
                                                      std::optional<std::uint64_t> expected_generation) {
    check(continuation != nullptr, "prepared mapping continuation");
    // Passing the object by reference before moving the pointer is sound, since moving a
    // shared_ptr does not move what it points to; the stored address stays right.
    ReplacementMember m = continue_mapping(stream, track, *continuation, program_work, expected_generation);
    m.held_continuation = std::move(continuation);
    return m;
}

// An empty result covers both nothing to commit and a refused group; the reason for a refusal is
// found in the member statuses and the source-program status. Effects on the engine begin no
// earlier than the source-program commit.
std::optional<CommitOutcome> ReplacementGroup::commit(Engine& engine, SourceProgramRuntime* source_programs,
                                                      std::uint64_t event_budget) noexcept {
    if (!engine.replacement_) return std::nullopt;
    ReplacementEndpoint& endpoint = *engine.replacement_;
    auto lease = endpoint.consumer.lease_latest();
    if (!lease) return std::nullopt;
    check(lease->has_value(), "active lease value");
    ReplacementGroup& group = lease->value();
    // Whatever refuses below gives the group back through the lease.

    if (!lease->complete() || (group.members.empty() && group.source_program_status == kNoSourceProgram)) {
        // An incomplete lease, or a group with neither members nor a source-program part, is
        // reported under this kind too.
        refuse_group(group, ReplacementError::of(Kind::TailCapacity));
        return std::nullopt;
    }
    // The group crossed a thread boundary: two members on one track would
    // share one slot and one generation step.
    if (const auto track = repeated_track(group)) {
        refuse_group(group, ReplacementError::duplicate_track(*track));
        return std::nullopt;
    }
    const ReplacementStream* stream = &endpoint.stream.get();
    for (ReplacementMember& m : group.members) {
        // The first refusal ends the loop and is given to all members, including those that had
        // passed and have their mode and generation filled in.
        if (auto refusal = preflight(m, engine.tracks_, stream, engine.work_limits_.has_value())) {
            refuse_group(group, *refusal);
            return std::nullopt;
        }
    }

    const ReplacementError program_refusal = ReplacementError::of(Kind::SourceProgramRefused);
    const bool has_program = group.source_program_status != kNoSourceProgram;
    if (!has_program) {
        if (source_programs != nullptr) {
            for (const ReplacementMember& m : group.members) {
                // A group without a source-program part may not touch a track that source programs
                // have reserved. The reservation list may be shorter than the track list; a track
                // beyond its end counts as free.
                if (m.track < source_programs->reservations.size() && source_programs->reservations[m.track] != 0) {
                    refuse_members(group, program_refusal);
                    return std::nullopt;
                }
            }
        }
    } else {
        const std::uint32_t code = source_program_admission(group, engine, source_programs, event_budget);
        // Stored before it is tested, so the group keeps the exact code while its members receive
        // the general SourceProgramRefused.
        group.source_program_status = code;
        if (code != SourceProgramPart::kAdmitted) {
            refuse_members(group, program_refusal);
            return std::nullopt;
        }
    }

    // Placed ahead of the source-program commit, because a refusal after that step would leave the
    // program committed without its tracks.
    if (auto refusal = effects_refusal(group, engine)) {
        refuse_members(group, *refusal);
        return std::nullopt;
    }

    CommitOutcome outcome;
    // The source-program commit is the last step that may still refuse.
    if (has_program) {
        check(source_programs != nullptr, "program owner admitted");
        auto committed = group.source_program->commit(*source_programs, group.members, engine);
        if (!committed) {
            // A refusal here replaces the admitted code stored above. Tracks and effects are still
            // as they were.
            group.source_program_status = committed.error().code();
            refuse_members(group, program_refusal);
            return std::nullopt;
        }
        outcome.source_programs = *committed;
    }
    // Nothing can refuse from here on.
    outcome.event = install_recorded(group.recorded);
    if (group.publication != nullptr) {
        const auto transfer = commit_source_publication(engine, &group, event_budget);
        outcome.publication_result = transfer.result;
        outcome.publication_payload = transfer.payload;
    }
    if (group.effect_controls) {
        // The same controls passed their preflight in effects_refusal, so a failure here is a
        // broken invariant, not a refusal.
        check(group.effect_controls->apply(engine).has_value(),
              "all source and effects controls admitted before group mutation");
    }
    if (group.effect_owner != nullptr) {
        // Marks the owner's values as handed over; the caller receives them through the outcome.
        group.effect_owner->taken = 1;
        outcome.effect_owner_handed = 1;
        outcome.effect_owner_values = group.effect_owner->values;
    }
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        ReplacementMember& m = group.members[i];
        check(m.mode != ReplacementMember::CommitMode::NotAdmitted, "every member admitted");
        // Entries follow member order, not track number: members for tracks 5 and 2 fill entries 0
        // and 1.
        outcome.tracks[i] = {1, m.track, m.new_generation};
        Track& track = engine.tracks_[m.track];
        if (m.mode == ReplacementMember::CommitMode::ContinueMapping) {
            check(m.kind == ReplacementMember::Kind::MappingContinuation, "internal error: entered unreachable code");
            const MappingContinuationStatus applied = track.instrument->apply_mapping_continuation(*m.continuation);
            check(applied == MappingContinuationStatus::Accepted,
                  "all mapping owners preflighted before any group mutation");
        } else {
            // The old instrument is told to release its notes and pedal while it is still the
            // track's own. After the swap, these calls would reach the new instrument and leave
            // the old one holding its notes.
            NoteAdmission old(*track.instrument);
            track.sequencer.release_all(old);
            old.sustain_pedal(false);
            old.all_notes_off();
            // Puts the sequencer at the engine's current position, from which it will drive the
            // new instrument.
            track.sequencer.seek(engine.clock_.position);

            // Swapping places the old instrument, its delay and its work model in the member, so
            // nothing is destroyed here and the old sound can go on from there.
            std::swap(m.instrument, track.instrument);
            std::swap(*m.latency, track.latency);
            std::swap(m.work_model, track.work_model);
            // Copied, not swapped: the track keeps its own smoother, and the old instrument starts
            // its tail with the same gain state.
            m.gain_smoother = track.gain_smoother;
            m.old_generation = track.generation;
            // The new instrument has not seen earlier controller input, so the track's stored
            // performance controls and pedal position are passed on to it.
            if (track.performance_controls) track.instrument->set_performance_controls(*track.performance_controls);
            track.instrument->sustain_pedal(track.sustain_down);
        }
        // Must follow the saving of old_generation above, or the tail would be labelled with the
        // new number.
        track.generation = m.new_generation;
        m.status = {std::nullopt, m.new_generation};
        // Published after the generation and instrument have changed, so the telemetry describes
        // the new state.
        endpoint.telemetry->tracks[m.track].store(track_telemetry(track));
    }

    // Members still ringing keep their share of the lease in the reserved
    // slot; the rest let go now. The last share let go hands the group back
    // to its producer, which may free it at once: the count is read first.
    auto shares = lease->map_items();
    const std::size_t members = group.members.size();
    for (std::size_t i = 0; i < members; ++i) {
        const ReplacementMember& m = group.members[i];
        auto& share = shares[i];
        // A continuation replaced no instrument and so has no tail. Otherwise m.instrument is by
        // now the old one, and it counts as silent only if its delay holds no sound either: an
        // idle instrument can still have samples waiting there.
        const bool silent = m.mode == ReplacementMember::CommitMode::ContinueMapping ||
                            (m.instrument->is_idle() && !delay_holds_sound(*m.latency));
        if (silent) {
            share->release();
            continue;
        }
        OldTailSlot& slot = engine.tracks_[m.track].old_tails[m.tail_slot];
        slot.lease.reset();
        // The share held in the slot keeps the group, and the old instrument inside it, from going
        // back to the producer. If one of two members is silent, its share is released and the
        // other's alone holds the group.
        slot.lease.emplace(std::move(*share));
    }
    return outcome;
}

// Works on a group the caller holds, so no lease is taken and a refusal is both returned and
// written to the members.
Status<ReplacementError> ReplacementGroup::commit_mapping(Engine& engine, ReplacementGroup& group) noexcept {
    const auto refuse = [&](const ReplacementError& error) -> Status<ReplacementError> {
        refuse_members(group, error);
        return std::unexpected(error);
    };
    // Each part that commit would handle separately must be absent, since this route has no step
    // for it. An empty group is refused as well.
    const bool plain = !group.members.empty() && group.source_program_status == kNoSourceProgram &&
                       !group.source_program && !group.effect_controls && group.effect_owner == nullptr &&
                       group.publication == nullptr &&
                       std::all_of(group.members.begin(), group.members.end(), [](const ReplacementMember& m) {
                           // Preflight dereferences the continuation, so a null one has to be
                           // turned away here.
                           return m.kind == ReplacementMember::Kind::MappingContinuation && m.continuation != nullptr;
                       });
    if (!engine.replacement_ || !plain) return refuse(ReplacementError::of(Kind::WrongEngine));
    if (const auto track = repeated_track(group)) return refuse(ReplacementError::duplicate_track(*track));
    const ReplacementStream* stream = &engine.replacement_->stream.get();
    for (ReplacementMember& m : group.members) {
        // All members are checked before the first is applied, so a refusal at the third leaves
        // the first two tracks unchanged.
        if (auto refusal = preflight(m, engine.tracks_, stream, engine.work_limits_.has_value())) {
            return refuse(*refusal);
        }
    }
    for (const ReplacementMember& m : group.members) {
        // Any other mode would need the instrument swap and tail slot that are not handled here.
        check(m.mode == ReplacementMember::CommitMode::ContinueMapping, "all members admitted");
    }
    // The instrument stays in place and no notes are released, so sounding notes are not cut by
    // this function. What changes is the mapping, the generation, the member status and the
    // telemetry.
    for (ReplacementMember& m : group.members) {
        Track& track = engine.tracks_[m.track];
        const MappingContinuationStatus applied = track.instrument->apply_mapping_continuation(*m.continuation);
        check(applied == MappingContinuationStatus::Accepted,
              "all mapping owners preflighted before any group mutation");
        track.generation = m.new_generation;
        m.status = {std::nullopt, m.new_generation};
        engine.replacement_->telemetry->tracks[m.track].store(track_telemetry(track));
    }
    return {};
}

// The code is printed as a plain decimal number: code 30 ends the sentence with code 30.
std::string SourceProgramRefusal::message() const {
    return "source program refused its commit with code " + std::to_string(code_);
}

}  // namespace orrin::synth
