/*
 * Holds the replacement snapshots of one recording under rising indices, within a limit on their
 * number and on their total bytes. The record methods build their content first and then register
 * it under mutex_, which guards the entries, the next index, the live count and the bytes used. An
 * entry that is not applied and that no caller holds is dropped at the next record call, while an
 * applied one stays and can be fetched through applied_snapshot.
 */
#include "orrin/synth/recording/writer.hpp"

#include <limits>

#include "orrin/synth/recording/recorder.hpp"

namespace orrin::synth {

using Kind = ReplacementRecordingError::Kind;

Result<std::shared_ptr<RecordingWriter>, ReplacementRecordingError> RecordingWriter::create(
    std::uint32_t sample_rate, std::uint64_t snapshot_limit, std::uint64_t byte_limit) {
    if (sample_rate < 8000 || sample_rate > 384000) {
        return fail(ReplacementRecordingError::recording(RecordingError::InvalidSampleRate));
    }
    if (snapshot_limit < 1 || snapshot_limit > kMaxSnapshots || byte_limit < 1 || byte_limit > kMaxBytes) {
        return fail(ReplacementRecordingError::of(Kind::SnapshotCapacity));
    }
    // Drawn after the argument checks, so a refused call uses up no identity.
    const auto identity = next_recording_identity();
    if (!identity) return fail(ReplacementRecordingError::of(Kind::IdentitiesExhausted));
    return std::make_shared<RecordingWriter>(sample_rate, snapshot_limit, byte_limit, *identity);
}

Status<ReplacementRecordingError> RecordingWriter::check_rate(float engine_rate) const noexcept {
    // The rates create accepts lie below 2^24, where a float holds each integer exactly, so
    // comparing for equality is sound. A NaN engine rate compares unequal and is refused.
    if (static_cast<float>(sample_rate_) != engine_rate)
        return fail(ReplacementRecordingError::of(Kind::SampleRateDiffers));
    return {};
}

// Takes no lock, so the caller must hold mutex_.
void RecordingWriter::prune() noexcept {
    for (auto it = entries_.begin(); it != entries_.end();) {
        const ReplacementSnapshot& s = *it->second;
        // The map's own pointer counts as one owner. A count of 1 on an entry that was not applied
        // means no caller has it any more, so its bytes and its slot are given back.
        if (!s.applied.load(std::memory_order_acquire) && it->second.use_count() == 1) {
            used_ -= s.size;
            --live_;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> RecordingWriter::record(
    ReplacementSourceHandle content, std::uint64_t size) {
    const std::lock_guard lock(mutex_);
    // Comes before the limit test so that abandoned entries do not cause a refusal.
    prune();
    std::uint64_t used = 0;
    // The sum goes into a local and reaches used_ only at the end, so a refusal leaves the totals
    // alone. With a budget of 100 and 70 in use, a size of 40 gives 110 and is refused; 30 just
    // fits.
    if (__builtin_add_overflow(used_, size, &used) || used > budget_ || live_ >= capacity_) {
        return fail(ReplacementRecordingError::of(Kind::SnapshotCapacity));
    }
    // Stopping at the maximum keeps the increment below from wrapping to 0. Indices are not
    // reused, even after an entry is pruned.
    if (next_index_ == std::numeric_limits<std::uint64_t>::max()) {
        return fail(ReplacementRecordingError::of(Kind::IdentitiesExhausted));
    }
    auto entry = std::make_shared<ReplacementSnapshot>();
    entry->content = std::move(content);
    entry->recording = identity_;
    entry->index = next_index_;
    entry->size = size;
    entries_.emplace(next_index_, entry);
    ++next_index_;
    ++live_;
    used_ = used;
    return entry;
}

namespace {

Result<ReplacementSourceHandle, ReplacementRecordingError> built(Result<ReplacementSource, SceneError> source) {
    ORRIN_TRY_WITH(source, ReplacementRecordingError::scene);
    return std::make_shared<const ReplacementSource>(std::move(*source));
}

}  // namespace

Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> RecordingWriter::record_scene(
    Result<ReplacementSource, SceneError> source) {
    ORRIN_ASSIGN_OR_RETURN(auto content, built(std::move(source)));
    const std::uint64_t size = content->payload_size();
    // Storing comes before the chains are started, so a snapshot refused for capacity leaves
    // chains_ as it was. The handle is passed as a copy because content is still read below.
    ORRIN_ASSIGN_OR_RETURN(auto stored, record(content, size));
    const std::span<const std::uint8_t> tracks = content->tracks();
    const auto& entries = content->scene()->description.tracks;
    // Pairs each track number with the scene entry at the same position and stops at the shorter
    // list.
    for (std::size_t i = 0; i < tracks.size() && i < entries.size(); ++i) {
        if (const auto* modular = std::get_if<ModularInstrumentSpec>(&entries[i].instrument.settings)) {
            chains_.start(tracks[i], modular->program);
        }
    }
    return stored;
}

Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> RecordingWriter::record_effects(
    EffectsSetup setup, float engine_rate, const EffectGraphs* graphs) {
    ORRIN_TRY(check_rate(engine_rate));
    ORRIN_ASSIGN_OR_RETURN(auto source, built(ReplacementSource::effects(std::move(setup), sample_rate_, graphs)));
    // Read before the call because the order of argument evaluation is unspecified, and the move
    // could empty source first.
    const std::uint64_t size = source->payload_size();
    return record(std::move(source), size);
}

Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> RecordingWriter::record_bytes(
    std::span<const std::uint8_t> scene_bytes, std::vector<std::uint8_t> tracks, float engine_rate) {
    ORRIN_TRY(check_rate(engine_rate));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto scene, SceneDocument::decode(scene_bytes, {}), ReplacementRecordingError::scene);
    return record_scene(ReplacementSource::scene(std::move(scene), std::move(tracks)));
}

Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> RecordingWriter::record_source(
    std::vector<InstrumentSpec> instruments, std::vector<std::uint8_t> tracks, float engine_rate) {
    ORRIN_TRY(check_rate(engine_rate));
    // Wraps bare instruments in a scene captured at the recording's own rate, so that they take
    // the same route through record_scene as a decoded one.
    SceneDescription description;
    for (InstrumentSpec& instrument : instruments) {
        description.tracks.push_back(SceneTrack{std::move(instrument), std::nullopt, 1.0f});
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto scene, SavedScene::capture(sample_rate_, std::move(description), {}),
                                ReplacementRecordingError::scene);
    return record_scene(ReplacementSource::scene(std::move(scene), std::move(tracks)));
}

// Swaps a stored, not yet applied scene or modular snapshot for one that wraps its content with
// effect controls. The result has a new index, and the old handle is refused if it is passed
// again, so callers must go on with the returned one.
Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> RecordingWriter::record_effect_controls(
    const std::shared_ptr<ReplacementSnapshot>& stored, EffectsSetup setup,
    std::vector<EffectControlBinding> bindings) {
    const auto foreign = [] {
        return fail(ReplacementRecordingError::replacement(
            ReplacementError::of(ReplacementError::Kind::InvalidEffectControlBinding)));
    };
    if (!stored || !stored->content) return foreign();
    if (stored->content->sample_rate() != sample_rate_)
        return fail(ReplacementRecordingError::of(Kind::SampleRateDiffers));
    const SourceProgramKind kind = stored->content->kind();
    if (stored->recording != identity_ ||
        (kind != SourceProgramKind::SceneSource && kind != SourceProgramKind::ModularSource)) {
        return foreign();
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto wrapper, ReplacementSource::effect_controlled(stored->content, std::move(setup), std::move(bindings)),
        ReplacementRecordingError::scene);
    const std::uint64_t size = wrapper.payload_size();

    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(stored->index);
    // Only the very entry stored here, before the render thread installed it.
    if (stored->applied.load(std::memory_order_acquire) || it == entries_.end() || it->second != stored)
        return foreign();
    std::uint64_t used = 0;
    // The old entry's size is taken off before the new one is added. With a budget of 100, 90 in
    // use, an old size of 30 and a new one of 35, the total becomes 95 and fits.
    if (used_ < stored->size || __builtin_add_overflow(used_ - stored->size, size, &used) || used > budget_ ||
        live_ > capacity_) {
        return fail(ReplacementRecordingError::of(Kind::SnapshotCapacity));
    }
    if (next_index_ == std::numeric_limits<std::uint64_t>::max()) {
        return fail(ReplacementRecordingError::of(Kind::IdentitiesExhausted));
    }
    auto entry = std::make_shared<ReplacementSnapshot>();
    entry->content = std::make_shared<const ReplacementSource>(std::move(wrapper));
    entry->recording = identity_;
    entry->index = next_index_;
    entry->size = size;
    entries_.erase(it);
    entries_.emplace(next_index_, entry);
    ++next_index_;
    used_ = used;
    return entry;
}

std::shared_ptr<const ReplacementSnapshot> RecordingWriter::applied_snapshot(std::uint64_t recording,
                                                                             std::uint64_t index) const {
    if (recording != identity_) return nullptr;
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(index);
    // An entry that exists but is not applied yet gives null, just like an unknown index. The
    // acquire load lets a reader that sees the flag also see what was written before a matching
    // release store.
    if (it == entries_.end() || !it->second->applied.load(std::memory_order_acquire)) return nullptr;
    return it->second;
}

std::uint64_t RecordingWriter::next_index() const {
    const std::lock_guard lock(mutex_);
    return next_index_;
}

std::uint64_t RecordingWriter::bytes_in_use() const {
    const std::lock_guard lock(mutex_);
    return used_;
}

std::uint64_t RecordingWriter::live_count() const {
    const std::lock_guard lock(mutex_);
    return live_;
}

}  // namespace orrin::synth
