// A track replacement prepared while a performance is recorded: the group is
// prepared as usual, then the recording stores a snapshot of what it installs
// (the new instruments as a scene, or as a modular source the programs the
// tracks' continuations started from with every update since), and the group
// carries the snapshot to the render, which marks it applied on commit.
#pragma once

#include <memory>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/recording/replacement_error.hpp"
#include "orrin/synth/recording/writer.hpp"
#include "orrin/synth/replacement/preparation.hpp"

namespace orrin::synth {

// A group's snapshot in a recording; it keeps the store's entry referenced.
class SnapshotRecording final : public GroupRecording {
public:
    explicit SnapshotRecording(std::shared_ptr<ReplacementSnapshot> entry) : entry_(std::move(entry)) {}
    RecordedReplacement recorded() const override;
    const ReplacementSnapshot& entry() const noexcept { return *entry_; }
    // The stored entry itself, for a store call that wraps it.
    const std::shared_ptr<ReplacementSnapshot>& shared_entry() const noexcept { return entry_; }

private:
    std::shared_ptr<ReplacementSnapshot> entry_;
};

// Control thread. A preparation refusal is Replacement; a store refusal
// (another rate, capacity, identities, the source builder) releases the
// group and is returned as the store gave it.
Result<PreparedGroup, ReplacementRecordingError> prepare_replacement(const ReplacementContext& context,
                                                                     std::span<const InstrumentRequest> requests,
                                                                     RecordingWriter& recording);
Result<PreparedGroup, ReplacementRecordingError> prepare_replacement(const ReplacementContext& context,
                                                                     std::span<const ContinuationRequest> requests,
                                                                     RecordingWriter& recording);

// Moves a recorded group's snapshot into the owner's recording and binds the
// owner. Only a group without an owner or attachment but with a snapshot
// qualifies, else the owners' mismatch; a store refusal is returned as such.
// Both refusals release the group and the owner.
Result<PreparedGroup, ReplacementRecordingError> bind_recording(PreparedGroup group, ReplacementOwner owner,
                                                                RecordingWriter& owner_recording);

}  // namespace orrin::synth
