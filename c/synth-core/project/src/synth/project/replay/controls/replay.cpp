// Cold admission of a control revision into a running graph replay.
#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/synth/automation/curves/bake.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::synth {
namespace {

using Code = ControlRevisionError::Code;

// The number of the take's commands at or before `frame`.
std::uint64_t commands_through(const Take& take, std::uint64_t frame) noexcept {
    const auto commands = take.commands();
    // With commands at frames 10, 20, 20 and 30, frame 20 gives 3, as upper_bound passes both
    // commands on that frame. The search relies on the take holding its commands in frame order.
    const auto after = std::upper_bound(commands.begin(), commands.end(), frame,
                                        [](std::uint64_t f, const RecordedCommand& c) { return f < c.frame; });
    return static_cast<std::uint64_t>(after - commands.begin());
}

}  // namespace

// Every refusal comes before the loop that sends commands to the engine, and hands the revision
// back with its code. The revision must not be null, as it is read at once.
ControlRevision::Admission ControlRevision::admit(GraphReplay& replay,
                                                  std::unique_ptr<ControlRevision> revision) noexcept {
    const auto refused = [&](Code code) { return Admission{code, std::move(revision)}; };
    if (revision->admitted_ || revision->source_owner_ != replay.saved_.source_owner ||
        revision->base_revision_ != replay.saved_.revision) {
        return refused(Code::StaleRevision);
    }
    const Take& playing = replay.cursor_.take();
    const std::uint64_t d = replay.cursor_.position();
    const bool finished =
        d == playing.metadata().end_frame && replay.cursor_.next_command() == playing.commands().size();
    if (replay.refused_ || !replay.complete_ || finished) return refused(Code::IncompleteBoundary);
    if (auto ok = preflight_global_rows(replay.engine_, revision->global_rows_, d); !ok) {
        return refused(ok.error().code());
    }

    std::uint64_t applied = 0;
    for (const ControlRow& row : revision->rows_) {
        // A bounded row covers its start frame but not its end: one from 100 to 200 still applies
        // at 199 and no longer at 200.
        if (row.start_frame > d || (row.bounded && d >= row.end_frame)) continue;
        const MappingValue before = row.old_lane.value_at(d);
        const MappingValue after = row.new_lane.value_at(d);
        if (identical(before, after)) continue;
        replay.engine_.apply_command(baked_command(row.target, after));
        ++applied;
    }
    applied += apply_global_rows(replay.engine_, revision->global_rows_, d);

    // Both sides come from one validated binding: a replay with saved
    // replacements keeps them, one without gets none.
    const ReplacementBinding* binding = revision->project_->replacements();
    check((replay.admission_ != nullptr) == (binding != nullptr && !binding->entries.empty()),
          "cold admission preserves graph sequence");
    // The binding is read before this swap, which leaves the replay's former project in the
    // revision that goes back to the caller.
    std::swap(replay.saved_.owners, revision->project_);
    // Commands at d itself were applied by the block that ended there, so the new take resumes
    // after them.
    const std::uint64_t next = commands_through(**revision->take_, d);
    replay.cursor_.exchange(*revision->take_, revision->slots_, next);
    replay.saved_.revision = revision->next_revision();
    // Once this is filled, a second admit of the same revision is refused as stale.
    revision->admitted_ = ControlAdmitted{replay.saved_.revision, d, applied};
    return {std::nullopt, std::move(revision)};
}

}  // namespace orrin::synth
