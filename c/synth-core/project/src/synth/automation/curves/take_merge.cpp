/*
 * Merges edits into a project's recorded take and builds a new project from the result. Base
 * commands sit in slots that keep their original index even when emptied, and new commands collect
 * in a separate list with a frame and an order key. Keys and positions refer to the base sequence
 * of commands and replacements together, so removals do not shift them. compose sorts the
 * additions, interleaves them with the remaining slots, renumbers everything and moves the
 * replacements' command indexes to match.
 */
#include "synth/automation/curves/take_merge.hpp"

#include <algorithm>
#include <tuple>

namespace orrin::synth {
namespace {

std::unexpected<PerformanceProjectError> recording(RecordingError error) {
    return fail(PerformanceProjectError::recording(error));
}

}  // namespace

TakeMerge::TakeMerge(const PerformanceProject& base) : base_(base), present_(base.take().commands().size()) {
    const auto commands = base.take().commands();
    slots_.reserve(commands.size());
    for (const RecordedCommand& c : commands) slots_.emplace_back(c.command);
}

void TakeMerge::remove(std::size_t k) noexcept {
    // An index out of range or a slot already empty changes nothing, so present_ is not
    // decremented twice for one command.
    if (k >= slots_.size() || !slots_[k]) return;
    slots_[k].reset();
    --present_;
    dirty_ = true;
}

Status<PerformanceProjectError> TakeMerge::replace(std::size_t k, EngineCommand command) {
    if (k >= slots_.size()) return recording(RecordingError::InvalidTake);
    // Filling an emptied slot brings a command back and so needs room under the cap; overwriting a
    // live one does not. The test comes before any change, so a refusal leaves the merge as it
    // was.
    if (!slots_[k]) {
        if (present_ + 1 + added_.size() > kMaxTakeCommands) return recording(RecordingError::TooLarge);
        ++present_;
    }
    slots_[k] = std::move(command);
    dirty_ = true;
    return {};
}

Status<PerformanceProjectError> TakeMerge::push(std::uint64_t frame, EngineCommand command) {
    const Take& take = base_.take();
    if (frame > take.metadata().end_frame) return recording(RecordingError::FrameOutOfRange);
    if (present_ + added_.size() >= kMaxTakeCommands) return recording(RecordingError::TooLarge);
    const auto commands = take.commands();
    // The key counts the commands and replacements at earlier frames, which puts the new command
    // ahead of everything recorded at its own frame. With commands at frames 0, 10, 10, 20 and one
    // replacement at frame 5, a push at frame 10 gets key 1 + 1 = 2. Both searches need their
    // lists sorted by frame.
    std::uint64_t key = static_cast<std::uint64_t>(
        std::lower_bound(commands.begin(), commands.end(), frame,
                         [](const RecordedCommand& c, std::uint64_t f) { return c.frame < f; }) -
        commands.begin());
    if (const ReplacementBinding* binding = base_.replacements()) {
        const auto& entries = binding->entries;
        key += static_cast<std::uint64_t>(
            std::lower_bound(entries.begin(), entries.end(), frame,
                             [](const ReplacementEntry& e, std::uint64_t f) { return e.frame < f; }) -
            entries.begin());
    }
    added_.push_back(BakedCommand{std::move(command), frame, 0, key});
    dirty_ = true;
    return {};
}

Result<PerformanceProject, PerformanceProjectError> TakeMerge::compose() && {
    if (!dirty_) return base_;
    // Sorting positions rather than the commands keeps a million-command bake
    // from moving every command several times.
    std::vector<std::uint32_t> order(added_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // Stability matters: additions with equal frame and key keep the order in which they were
    // added.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tie(added_[a].frame, added_[a].order_key) < std::tie(added_[b].frame, added_[b].order_key);
    });
    const Take& take = base_.take();
    const auto commands = take.commands();
    const ReplacementBinding* binding = base_.replacements();
    const std::span<const ReplacementEntry> entries =
        binding == nullptr ? std::span<const ReplacementEntry>{} : std::span(binding->entries);

    std::vector<RecordedCommand> merged;
    merged.reserve(static_cast<std::size_t>(present_) + added_.size());
    const auto emit_added = [&](std::size_t i) {
        // Only the command is moved out; the frame and order key stay readable for the replacement
        // pass below.
        BakedCommand& a = added_[order[i]];
        merged.push_back({std::move(a.command), a.frame, 0});
    };
    // Base command k stands at merged position k + (entries at or before it);
    // an added command goes before every one whose position reaches its key.
    std::vector<std::uint64_t> map(slots_.size() + 1, 0);
    std::size_t next = 0;
    std::size_t entries_before = 0;
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        map[k + 1] = map[k] + (slots_[k] ? 1 : 0);
        while (entries_before < entries.size() && entries[entries_before].command_index <= k) ++entries_before;
        if (!slots_[k]) continue;
        // Uses the original index k, not the merged size, because the order keys were counted with
        // removed commands still in place.
        const std::uint64_t position = k + entries_before;
        for (; next < order.size(); ++next) {
            const BakedCommand& a = added_[order[next]];
            // Stopping at the first addition that belongs later is valid only because order is
            // sorted by frame, then key.
            if (a.frame > commands[k].frame || (a.frame == commands[k].frame && a.order_key > position)) break;
            emit_added(next);
        }
        merged.push_back({*slots_[k], commands[k].frame, 0});
    }
    // What is left belongs after the last kept command.
    for (; next < order.size(); ++next) emit_added(next);
    // Sequence numbers can be given only now that the final order is known; they run from 0
    // without gaps, in line with next_sequence below.
    for (std::size_t i = 0; i < merged.size(); ++i) merged[i].sequence = i;

    TakeMetadata meta;
    meta.start_frame = 0;
    meta.end_frame = take.metadata().end_frame;
    meta.next_sequence = merged.size();
    meta.command_count = merged.size();
    meta.sample_rate = base_.scene().sample_rate;
    meta.gap_flags = entries.empty() ? 0 : kReplacementGapFlag;
    meta.closed = true;
    auto new_take = Take::validate(meta, std::move(merged));
    if (!new_take) return recording(new_take.error());
    if (entries.empty()) return PerformanceProject::create(base_.scene(), std::move(*new_take), std::nullopt);

    // Every replacement keeps its place between the same two commands.
    ReplacementBinding moved = *binding;
    for (std::size_t q = 0; q < moved.entries.size(); ++q) {
        ReplacementEntry& e = moved.entries[q];
        // Limits the index to the number of base commands, the last valid place in map.
        const std::uint64_t c = std::min<std::uint64_t>(e.command_index, slots_.size());
        const std::uint64_t position = q + c;
        const auto before = std::count_if(added_.begin(), added_.end(), [&](const BakedCommand& a) {
            // At the same frame, a key equal to the replacement's position goes before it and a
            // key one higher goes after it.
            return a.frame < e.frame || (a.frame == e.frame && a.order_key <= position);
        });
        // Kept base commands plus additions ahead of the replacement. With command_index 3,
        // command 1 removed and two additions before it, this is 2 + 2 = 4.
        e.command_index = map[static_cast<std::size_t>(c)] + static_cast<std::uint64_t>(before);
    }
    return PerformanceProject::create(base_.scene(), std::move(*new_take), std::move(moved));
}

}  // namespace orrin::synth
