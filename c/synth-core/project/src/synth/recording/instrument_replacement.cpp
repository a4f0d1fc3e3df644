/*
 * Prepares a track replacement and records what is needed to play it back: whole instruments for a
 * rebuild, or a starting program plus merged updates for continuations. Both prepare_replacement
 * forms prepare first, record second, and join the results in attach, which hangs the snapshot
 * entry on the group. bind_recording later gives such a group its owner and, if that owner records
 * through another writer, stores the same content there too.
 */
#include "orrin/synth/recording/instrument_replacement.hpp"

#include <vector>

#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/recording/effects_replacement.hpp"

namespace orrin::synth {
namespace {

using Recorded = Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError>;

ReplacementRecordingError owners_differ() {
    return ReplacementRecordingError::replacement(
        ReplacementError::of(ReplacementError::Kind::InvalidEffectControlBinding));
}

// Keeps request order, since ReplacementSource pairs entry i here with scene track i and record i.
// The cast presumes track numbers below 256.
template <class Request>
std::vector<std::uint8_t> tracks_of(std::span<const Request> requests) {
    std::vector<std::uint8_t> tracks;
    for (const Request& r : requests) tracks.push_back(static_cast<std::uint8_t>(r.track));
    return tracks;
}

// Each track's chain: the program its continuations started from as a
// default scene, and the updates since then with the continuation's authored
// control states as the tracks' records.
Recorded record_continuations(std::span<const ContinuationRequest> requests, float rate, RecordingWriter& recording) {
    // Checked before the loop because extend changes the stored chains; a rate mismatch then
    // leaves them as they were.
    ORRIN_TRY(recording.check_rate(rate));
    SceneDescription description;
    std::vector<ModularTrackRecord> records;
    for (const ContinuationRequest& r : requests) {
        ContinuationLink link = recording.chains().extend(static_cast<std::uint8_t>(r.track), r.continuation);
        description.tracks.push_back(
            SceneTrack{InstrumentSpec{ModularInstrumentSpec{std::move(link.program)}, r.voices}, std::nullopt, 1.0f});
        ModularTrackRecord record{std::move(link.updates), std::nullopt};
        if (r.continuation.controls) {
            record.global_states.emplace(
                std::array<GlobalControlState, 2>{r.continuation.controls->first, r.continuation.controls->second});
        }
        records.push_back(std::move(record));
    }
    // Nothing but the tracks is filled in, because ReplacementSource::modular recaptures the scene
    // from its tracks with defaults and compares the bytes.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto scene, SavedScene::capture(recording.sample_rate(), std::move(description), {}),
                                ReplacementRecordingError::scene);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto source,
                                ReplacementSource::modular(std::move(scene), tracks_of(requests), std::move(records)),
                                ReplacementRecordingError::scene);
    // The size is read before source is moved from in the next statement.
    const std::uint64_t size = source.payload_size();
    return recording.record(std::make_shared<const ReplacementSource>(std::move(source)), size);
}

// Expects prepared to hold a value, which both callers have checked. Only the storing may still
// have failed, and then the prepared group is dropped and the error returned.
Result<PreparedGroup, ReplacementRecordingError> attach(Result<PreparedGroup, ReplacementError> prepared,
                                                        Recorded stored) {
    ORRIN_TRY(stored);
    (*prepared)->recording = std::make_unique<SnapshotRecording>(std::move(*stored));
    return std::move(*prepared);
}

}  // namespace

RecordedReplacement SnapshotRecording::recorded() const { return recorded_replacement(entry_); }

Result<PreparedGroup, ReplacementRecordingError> prepare_replacement(const ReplacementContext& context,
                                                                     std::span<const InstrumentRequest> requests,
                                                                     RecordingWriter& recording) {
    auto prepared = replacement::prepare_rebuild(context, requests);
    ORRIN_TRY_WITH(prepared, ReplacementRecordingError::replacement);
    std::vector<InstrumentSpec> instruments;
    for (const InstrumentRequest& r : requests) instruments.push_back(r.spec);
    auto stored =
        recording.record_source(std::move(instruments), tracks_of(requests), static_cast<float>(context.sample_rate));
    return attach(std::move(prepared), std::move(stored));
}

Result<PreparedGroup, ReplacementRecordingError> prepare_replacement(const ReplacementContext& context,
                                                                     std::span<const ContinuationRequest> requests,
                                                                     RecordingWriter& recording) {
    auto prepared = replacement::prepare(context, requests);
    ORRIN_TRY_WITH(prepared, ReplacementRecordingError::replacement);
    auto stored = record_continuations(requests, static_cast<float>(context.sample_rate), recording);
    return attach(std::move(prepared), std::move(stored));
}

// Takes the group by value, so a refusal destroys it. The group must carry a SnapshotRecording and
// have neither owner nor attachment yet; a null group is refused the same way.
Result<PreparedGroup, ReplacementRecordingError> bind_recording(PreparedGroup group, ReplacementOwner owner,
                                                                RecordingWriter& owner_recording) {
    const auto* stored = group ? dynamic_cast<const SnapshotRecording*>(group->recording.get()) : nullptr;
    if (stored == nullptr || group->owner || group->attachment) return std::unexpected(owners_differ());
    const ReplacementSnapshot& entry = stored->entry();
    // An entry belongs to the writer whose identity it carries. If the owner uses another writer,
    // the content is recorded there and the group is pointed at the new entry, since
    // RecorderHandle::record_replacement refuses a foreign identity.
    if (entry.recording != owner_recording.identity()) {
        ORRIN_TRY(owner_recording.check_rate(static_cast<float>(entry.content->sample_rate())));
        ORRIN_ASSIGN_OR_RETURN(auto moved, owner_recording.record(entry.content, entry.size));
        group->recording = std::make_unique<SnapshotRecording>(std::move(moved));
    }
    group->owner = std::move(owner);
    return group;
}

}  // namespace orrin::synth
