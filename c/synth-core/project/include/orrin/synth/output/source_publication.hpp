// A source program reaches an output only inside a track replacement group:
// the group's members are the program's tracks with the instruments it plays,
// and the replacement commit installs the program at a block start together
// with them. `PublishedSourceProgram` is the group's source-program part as
// the commit sees it; `SourceProgramPublisher` is the control side's handle
// that names an output's programs and builds such groups.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/output/engine.hpp"
#include "orrin/synth/replacement/group.hpp"
#include "orrin/synth/source_program/error.hpp"
#include "orrin/synth/source_program/program.hpp"

namespace orrin::synth {

class PublishedSourceProgram final : public SourceProgramPart {
public:
    // Refusals are source-program error codes: 20 + the error's kind.
    static constexpr std::uint32_t kRefusalBase = 20;

    PublishedSourceProgram(OutputSourcePrograms& output, SourceProgramPublication publication) noexcept
        : output_(&output), publication_(std::move(publication)) {}

    // `frames` is the block the commit runs in: the program's first block is
    // emitted against it.
    std::uint32_t admit(const SourceProgramRuntime& runtime, std::span<const ReplacementMember> members,
                        std::uint32_t frames, const Engine& engine) const noexcept override;
    Result<SourceProgramCommit, SourceProgramRefusal> commit(SourceProgramRuntime& runtime,
                                                             std::span<const ReplacementMember> members,
                                                             Engine& engine) noexcept override;

    // After a commit it holds the replaced program, after a refusal the one
    // that was published; either is freed where the group comes back.
    SourceProgramPublication& publication() noexcept { return publication_; }
    // The last refusal with its details; none once admitted and committed.
    const std::optional<SourceProgramError>& refusal() const noexcept { return refusal_; }

private:
    std::uint32_t refuse(const SourceProgramError& error) const noexcept;
    // The engine slots of the members, in member order; false for a group
    // that cannot name source tracks.
    static bool fill_slots(std::span<SourceTrackSlot> slots, std::span<const ReplacementMember> members,
                           const Engine& engine) noexcept;

    // Reached only on the render thread, after the commit checked that the
    // runtime it was handed is this output's.
    OutputSourcePrograms* output_;
    // The preflight emits the program's first block into it.
    mutable SourceProgramPublication publication_;
    mutable std::optional<SourceProgramError> refusal_;
    mutable std::array<SourceTrackSlot, ReplacementGroup::kMaxMembers> scratch_{};
};

// The part a group that came back carries, when it is a publication.
PublishedSourceProgram* published_source_program(ReplacementGroup& group) noexcept;

class SourceProgramPublisher {
public:
    // Taken on the thread that owns the renderer, before it is handed on.
    explicit SourceProgramPublisher(OutputSourcePrograms& output) noexcept : output_(&output) {}

    EngineIdentity identity() const noexcept { return output_->slot.engine_identity; }
    // The generation a publication must name: that of the last commit.
    std::uint64_t generation() const noexcept;

    // A group that installs `program` on the tracks of `members`, which must
    // be the program's tracks in its order.
    std::unique_ptr<ReplacementGroup> install(std::unique_ptr<SourceProgram> program,
                                              std::vector<ReplacementMember> members) const;
    // Removes the installed program; its tracks stay reserved.
    std::unique_ptr<ReplacementGroup> remove() const;
    // Sends the installed program into its stop phase.
    std::unique_ptr<ReplacementGroup> stop() const;
    // Any publication, with the members it brings.
    std::unique_ptr<ReplacementGroup> group(SourceProgramPublication publication,
                                            std::vector<ReplacementMember> members) const;

private:
    SourceProgramPublication publication(SourceProgramPublication::Kind kind,
                                         std::unique_ptr<SourceProgram> program) const;

    OutputSourcePrograms* output_;
};

}  // namespace orrin::synth
