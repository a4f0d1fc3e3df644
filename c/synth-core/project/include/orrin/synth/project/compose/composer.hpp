// Builds a new performance project from an existing one by editing its take:
// commands are added at host frames, and base commands are replaced or removed
// in place. Composing merges everything into one chronological take and moves
// the replacement binding's command indices so every replacement still happens
// between the same two commands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::synth {

// A command waiting to be merged. Among the take commands and replacement
// entries of its frame it goes before every one whose merged position is at
// least its key (take command k stands at k + entries up to k, entry q with
// index c at q + c).
struct AddedCommand {
    EngineCommand command;
    std::uint64_t frame = 0;
    std::uint64_t sequence = 0;
    std::uint64_t insertion_key = 0;
};

// The merged take (gap flags 0) and the binding entries moved onto it.
struct ComposedTake {
    Take take;
    std::vector<ReplacementEntry> entries;
};

inline constexpr std::uint64_t kMaxComposedCommands = 1'000'000;

class Composer {
public:
    // Borrows `base` until composed.
    explicit Composer(const PerformanceProject& base);

    // Adds at `frame`, after every take command and replacement below it and
    // before every one at it.
    Status<PerformanceProjectError> push_command(std::uint64_t frame, EngineCommand command);
    // Adds with a key the caller computed (see AddedCommand).
    Status<PerformanceProjectError> append_command(std::uint64_t frame, std::uint64_t insertion_key,
                                                   EngineCommand command);
    // Base command `index` of the take: replaced, removed or read back. A
    // removed slot can be filled again by replacing it, within the command
    // limit; an index outside the take is refused.
    Status<PerformanceProjectError> replace_command(std::size_t index, EngineCommand command);
    void remove_command(std::size_t index);
    const std::optional<EngineCommand>& base_command(std::size_t index) const;

    std::uint64_t present_count() const noexcept { return present_; }
    std::uint64_t added_count() const noexcept { return added_.size(); }
    bool dirty() const noexcept { return dirty_; }

    // The merged take without assembling a project.
    Result<ComposedTake, PerformanceProjectError> merge() &&;
    Result<PerformanceProject, PerformanceProjectError> compose() &&;

private:
    Status<PerformanceProjectError> check_room() const;

    const PerformanceProject* base_;
    std::vector<std::optional<EngineCommand>> slots_;
    std::vector<AddedCommand> added_;
    std::uint64_t present_ = 0;
    bool dirty_ = false;
};

}  // namespace orrin::synth
