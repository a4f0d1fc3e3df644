/*
 * Builds an edited copy of a performance project by overlaying changes on its recorded take. Edits
 * to base commands go into one slot per command, so indices stay valid after removals, while new
 * commands collect in added_ with a frame and an insertion key. compose sorts the additions,
 * merges them with the kept slots, renumbers the result and shifts the replacement entries to
 * match, then with_binding marks the new take. Order is decided by frame first and then by merged
 * position, which counts base commands and replacement entries together. The base project is
 * borrowed and has to outlive the composer.
 */
#include "orrin/synth/project/compose/composer.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

std::unexpected<PerformanceProjectError> recording_error(RecordingError error) {
    return std::unexpected(PerformanceProjectError::recording(error));
}

std::span<const ReplacementEntry> entries_of(const PerformanceProject& project) {
    const ReplacementBinding* binding = project.replacements();
    return binding ? std::span<const ReplacementEntry>(binding->entries) : std::span<const ReplacementEntry>();
}

// An added command belongs before a take command or entry at `frame` whose
// merged position is `position`.
bool belongs_before(const AddedCommand& added, std::uint64_t frame, std::uint64_t position) {
    return added.frame < frame || (added.frame == frame && added.insertion_key <= position);
}

}  // namespace

Composer::Composer(const PerformanceProject& base) : base_(&base), present_(base.take().metadata().command_count) {
    const auto commands = base.take().commands();
    slots_.reserve(commands.size());
    for (const RecordedCommand& recorded : commands) slots_.emplace_back(recorded.command);
}

// present_ counts the slots still filled, so removals make room. The test runs before a command is
// added, hence >=: the total may reach kMaxComposedCommands but not pass it.
Status<PerformanceProjectError> Composer::check_room() const {
    if (present_ + added_.size() >= kMaxComposedCommands) return recording_error(RecordingError::TooLarge);
    return {};
}

Status<PerformanceProjectError> Composer::push_command(std::uint64_t frame, EngineCommand command) {
    if (frame > base_->take().metadata().end_frame) return recording_error(RecordingError::FrameOutOfRange);
    ORRIN_TRY(check_room());
    const auto commands = base_->take().commands();
    const auto entries = entries_of(*base_);
    const auto below_commands = std::partition_point(commands.begin(), commands.end(),
                                                     [&](const RecordedCommand& c) { return c.frame < frame; });
    const auto below_entries = std::partition_point(entries.begin(), entries.end(),
                                                    [&](const ReplacementEntry& e) { return e.frame < frame; });
    // The key counts base commands and entries at earlier frames, which puts the new command ahead
    // of base commands on its own frame. With commands at frames 0, 100, 100 and an entry at frame
    // 50 with command_index 1, a push at 100 gets key 1 + 1 = 2. The first command at 100 has
    // position 1 + 1 = 2, and 2 <= 2 places the new one before it.
    const auto key =
        static_cast<std::uint64_t>((below_commands - commands.begin()) + (below_entries - entries.begin()));
    added_.push_back({std::move(command), frame, 0, key});
    dirty_ = true;
    return {};
}

// The caller picks the place among base commands on the same frame. With base commands at frames
// 0, 100, 100 and no entries, key 2 at frame 100 lands between the last two, since 2 <= 1 fails
// and 2 <= 2 holds.
Status<PerformanceProjectError> Composer::append_command(std::uint64_t frame, std::uint64_t insertion_key,
                                                         EngineCommand command) {
    if (frame > base_->take().metadata().end_frame) return recording_error(RecordingError::FrameOutOfRange);
    ORRIN_TRY(check_room());
    added_.push_back({std::move(command), frame, 0, insertion_key});
    dirty_ = true;
    return {};
}

Status<PerformanceProjectError> Composer::replace_command(std::size_t index, EngineCommand command) {
    if (index >= slots_.size()) return recording_error(RecordingError::InvalidTake);
    // Filling a removed slot raises the total again, so it needs room; overwriting a filled one
    // does not.
    if (!slots_[index]) {
        ORRIN_TRY(check_room());
        ++present_;
    }
    slots_[index] = std::move(command);
    dirty_ = true;
    return {};
}

void Composer::remove_command(std::size_t index) {
    check(index < slots_.size(), "composer base command index out of range");
    // Removing the same command twice must not lower present_ twice.
    if (slots_[index]) --present_;
    slots_[index].reset();
    dirty_ = true;
}

const std::optional<EngineCommand>& Composer::base_command(std::size_t index) const {
    check(index < slots_.size(), "composer base command index out of range");
    return slots_[index];
}

Result<ComposedTake, PerformanceProjectError> Composer::merge() && {
    const Take& base_take = base_->take();
    const auto commands = base_take.commands();
    const auto entries = entries_of(*base_);
    // Sorting indices moves 4 bytes per swap instead of whole commands.
    std::vector<std::uint32_t> order(added_.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so additions with equal frame and key keep the order in which they were made.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const AddedCommand& x = added_[a];
        const AddedCommand& y = added_[b];
        return x.frame != y.frame ? x.frame < y.frame : x.insertion_key < y.insertion_key;
    });
    const auto added = [&](std::size_t i) -> AddedCommand& { return added_[order[i]]; };

    const std::size_t base_count =
        std::min<std::size_t>(slots_.size(), static_cast<std::size_t>(base_take.metadata().command_count));
    // map[k]: where base command k lands among the base commands kept.
    std::vector<std::uint64_t> map(base_count + 1, 0);
    // Slots kept, removed, kept give map 0, 1, 1, 2, so index 2 in the base becomes index 1 among
    // the kept commands.
    for (std::size_t k = 0; k < base_count; ++k) map[k + 1] = map[k] + (slots_[k] ? 1 : 0);

    std::vector<RecordedCommand> merged;
    merged.reserve(static_cast<std::size_t>(present_) + added_.size());
    std::size_t pending = 0;
    // Entries with command_index <= k stand before command k, so k plus their number is that
    // command's position in the base's merged order.
    std::size_t entries_up_to_k = 0;
    for (std::size_t k = 0; k < base_count; ++k) {
        while (entries_up_to_k < entries.size() && entries[entries_up_to_k].command_index <= k) ++entries_up_to_k;
        // Additions due before a removed command wait for the next kept one or for the tail loop.
        if (!slots_[k]) continue;
        const std::uint64_t frame = commands[k].frame;
        while (pending < added_.size() && belongs_before(added(pending), frame, k + entries_up_to_k)) {
            merged.push_back({std::move(added(pending).command), added(pending).frame, 0});
            ++pending;
        }
        // A replaced command keeps its recorded frame.
        merged.push_back({std::move(*slots_[k]), frame, 0});
    }
    for (; pending < added_.size(); ++pending) {
        merged.push_back({std::move(added(pending).command), added(pending).frame, 0});
    }
    for (std::size_t i = 0; i < merged.size(); ++i) merged[i].sequence = i;

    TakeMetadata metadata;
    metadata.start_frame = 0;
    metadata.end_frame = base_take.metadata().end_frame;
    metadata.next_sequence = merged.size();
    metadata.command_count = merged.size();
    metadata.sample_rate = base_->scene().sample_rate;
    metadata.gap_flags = 0;
    metadata.closed = true;
    auto take = Take::validate(metadata, std::move(merged));
    if (!take) return recording_error(take.error());

    // Both entry frames and (q + c) never decrease, so the added commands
    // before each entry are a growing prefix of the sorted list.
    std::vector<ReplacementEntry> moved;
    moved.reserve(entries.size());
    std::size_t before = 0;
    for (std::size_t q = 0; q < entries.size(); ++q) {
        const ReplacementEntry& entry = entries[q];
        while (before < added_.size() && belongs_before(added(before), entry.frame, q + entry.command_index)) {
            ++before;
        }
        // Suppose the first entry has frame 50 and command_index 1, all base commands are kept,
        // and one addition was pushed at frame 50 with key 1. Since 1 <= 0 + 1, before is 1 and
        // the entry moves to map[1] + 1 = 2, behind the addition.
        const auto c = std::min<std::size_t>(static_cast<std::size_t>(entry.command_index), base_count);
        moved.push_back({entry.program, entry.frame, map[c] + before});
    }
    if (moved.size() > kMaxComposedCommands) return recording_error(RecordingError::TooLarge);
    std::vector<ReplacementPosition> positions;
    positions.reserve(moved.size());
    for (const ReplacementEntry& entry : moved) positions.push_back({entry.frame, entry.command_index});
    if (auto ordered = check_replacement_positions(positions); !ordered) return recording_error(ordered.error());
    return ComposedTake{std::move(*take), std::move(moved)};
}

Result<PerformanceProject, PerformanceProjectError> Composer::compose() && {
    if (!dirty_) return *base_;
    const PerformanceProject& base = *base_;
    ORRIN_ASSIGN_OR_RETURN(auto composed, std::move(*this).merge());
    if (composed.entries.empty())
        return PerformanceProject::create(base.scene(), std::move(composed.take), std::nullopt);
    // The moved binding describes a new take: it carries no replacement stamp.
    ReplacementBinding binding;
    binding.entries = std::move(composed.entries);
    return PerformanceProject::with_binding(base.scene(), composed.take, std::move(binding));
}

Result<PerformanceProject, PerformanceProjectError> PerformanceProject::with_binding(SavedScene scene, const Take& take,
                                                                                     ReplacementBinding binding) {
    if (binding.entries.empty()) return create(std::move(scene), take, std::nullopt);
    const std::optional<ReplacementStamp>& stamp = take.replacement_stamp();
    // A take whose gap flags are exactly the replacement flag must carry a stamp equal to the
    // binding's recording and count; other takes must come with an unbound binding. This keeps
    // entries from being attached to a take they were not made for.
    const bool stamp_matches =
        take.metadata().gap_flags == kReplacementGapFlag
            ? binding.bound && stamp && *stamp == ReplacementStamp{binding.recording, binding.count}
            : !binding.bound;
    if (!stamp_matches) return recording_error(RecordingError::IncompleteTake);
    TakeMetadata metadata = take.metadata();
    metadata.gap_flags |= kReplacementGapFlag;
    auto marked =
        Take::validate(metadata, std::vector<RecordedCommand>(take.commands().begin(), take.commands().end()));
    if (!marked) return recording_error(marked.error());
    // marked is built from metadata and commands alone, so the stamp has to be set again.
    if (stamp) marked->set_replacement_stamp(*stamp);
    return create(std::move(scene), std::move(*marked), std::move(binding));
}

}  // namespace orrin::synth
