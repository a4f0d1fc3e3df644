/*
 * Publishes source programs to an output's engine as part of a replacement group.
 * SourceProgramPublisher builds a group around a PublishedSourceProgram whose publication says
 * install, remove or stop. admit then checks the group against a const engine, and commit carries
 * it out. Both describe the members through fill_slots, but admit writes scratch slots while
 * commit writes the half of bound_slots not in use. commit expects a group that admit has
 * accepted, since it asserts the owner and the slots where admit refuses them.
 */
#include "orrin/synth/output/source_publication.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

// The engine as source programs see it: the preflight only asks which tracks
// still sound, the commit also releases them.
class EngineTracks final : public SourceProgramEngine {
public:
    // The constness of the engine picks the constructor: admit passes a const engine, so applying_
    // stays null and apply_command would fail its check.
    explicit EngineTracks(const Engine& engine) noexcept : engine_(&engine) {}
    explicit EngineTracks(Engine& engine) noexcept : engine_(&engine), applying_(&engine) {}

    bool track_is_busy(std::uint8_t track) const noexcept override { return engine_->track_is_busy(track); }
    void apply_command(const EngineCommand& command) noexcept override {
        check(applying_ != nullptr, "source program preflight changes nothing");
        applying_->apply_command(command);
    }

private:
    const Engine* engine_;
    Engine* applying_ = nullptr;
};

}  // namespace

// Writes the first members.size() slots and leaves the rest alone. On false, slots before the
// offending member may already be overwritten. A track number must exist in the engine and fit the
// slot's 8 bits. The instrument pointer is borrowed.
bool PublishedSourceProgram::fill_slots(std::span<SourceTrackSlot> slots, std::span<const ReplacementMember> members,
                                        const Engine& engine) noexcept {
    if (members.size() > slots.size()) return false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ReplacementMember& m = members[i];
        if (m.track >= engine.tracks().size() || m.track > 255) return false;
        // A continued mapping keeps the track's instrument; a replacement
        // brings its own, which the commit moves into the track.
        const Instrument* instrument = m.instrument ? m.instrument.get() : engine.tracks()[m.track].instrument.get();
        slots[i] = SourceTrackSlot{true, static_cast<std::uint8_t>(m.track),
                                   m.mode != ReplacementMember::CommitMode::NotAdmitted, instrument};
    }
    return true;
}

// Keeps the full error in refusal_ and returns a code that fits a plain number: a kind of value 2
// gives kRefusalBase + 2.
std::uint32_t PublishedSourceProgram::refuse(const SourceProgramError& error) const noexcept {
    refusal_ = error;
    return kRefusalBase + static_cast<std::uint32_t>(error.kind());
}

std::uint32_t PublishedSourceProgram::admit(const SourceProgramRuntime& runtime,
                                            std::span<const ReplacementMember> members, std::uint32_t frames,
                                            const Engine& engine) const noexcept {
    using Kind = SourceProgramError::Kind;
    // A group published to another output's engine never touches this one.
    if (&runtime != &output_->owned) return refuse(SourceProgramError::of(Kind::ForeignEngine));
    if (!fill_slots(scratch_, members, engine)) return refuse(SourceProgramError::of(Kind::TracksNotDistinct));
    const EngineTracks tracks(engine);
    const auto checked = SourceProgram::preflight(output_->slot, publication_,
                                                  std::span(scratch_.data(), members.size()), frames, tracks);
    if (!checked) return refuse(checked.error());
    // Drops the error of an earlier refused attempt, so an admitted group shows none.
    refusal_.reset();
    return kAdmitted;
}

Result<SourceProgramCommit, SourceProgramRefusal> PublishedSourceProgram::commit(
    SourceProgramRuntime& runtime, std::span<const ReplacementMember> members, Engine& engine) noexcept {
    check(&runtime == &output_->owned, "program owner admitted");
    // The installed program stays bound to its half until this commit holds.
    const std::uint8_t half = output_->bound_half ^ 1;
    auto& slots = output_->bound_slots[half];
    check(fill_slots(slots, members, engine), "entire group admitted before source commit");
    EngineTracks tracks(engine);
    const auto committed =
        SourceProgram::commit(output_->slot, publication_, std::span(slots.data(), members.size()), tracks);
    if (!committed) return fail(SourceProgramRefusal{refuse(committed.error())});
    output_->bound_half = half;
    // Reservations are only added here: a track the slot does not reserve keeps the value it had.
    for (std::size_t t = 0; t < runtime.reservations.size(); ++t) {
        if (output_->slot.reserved_tracks[t]) runtime.reservations[t] = 1;
    }
    SourceProgramCommit done;
    // One release command per released track goes back to the caller in the commit result.
    for (const std::uint8_t track : committed->released_tracks()) {
        done.commands[done.command_count++] = SourceCommitOutcome::release_command(track);
    }
    return done;
}

// Null when the group has no source program or one of another type.
PublishedSourceProgram* published_source_program(ReplacementGroup& group) noexcept {
    return dynamic_cast<PublishedSourceProgram*>(group.source_program.get());
}

std::uint64_t SourceProgramPublisher::generation() const noexcept {
    return output_->status()->generation.load(std::memory_order_relaxed);
}

// The generation is read when the group is built, not when it is committed.
SourceProgramPublication SourceProgramPublisher::publication(SourceProgramPublication::Kind kind,
                                                             std::unique_ptr<SourceProgram> program) const {
    return SourceProgramPublication{identity(), generation(), kind, std::move(program)};
}

std::unique_ptr<ReplacementGroup> SourceProgramPublisher::group(SourceProgramPublication publication,
                                                                std::vector<ReplacementMember> members) const {
    auto group = std::make_unique<ReplacementGroup>();
    group->members = std::move(members);
    group->source_program_status = 0;
    group->source_program = std::make_unique<PublishedSourceProgram>(*output_, std::move(publication));
    return group;
}

std::unique_ptr<ReplacementGroup> SourceProgramPublisher::install(std::unique_ptr<SourceProgram> program,
                                                                  std::vector<ReplacementMember> members) const {
    return group(publication(SourceProgramPublication::Kind::Install, std::move(program)), std::move(members));
}

// Carries no program and no members; apart from the kind, remove and stop build the same group.
std::unique_ptr<ReplacementGroup> SourceProgramPublisher::remove() const {
    return group(publication(SourceProgramPublication::Kind::Remove, nullptr), {});
}

std::unique_ptr<ReplacementGroup> SourceProgramPublisher::stop() const {
    return group(publication(SourceProgramPublication::Kind::Stop, nullptr), {});
}

}  // namespace orrin::synth
