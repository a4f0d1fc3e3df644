// The store of a recording's replacement snapshots. Preparing a replacement
// while a performance is recorded stores a snapshot of it here, so the saved
// take can replay the same replacement at the same point; the render thread
// marks the snapshot applied when it installs the replacement. Snapshots never
// applied and no longer referenced are pruned when the next one is stored.
// Control threads only: the store takes its mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/recording/continuation_chains.hpp"
#include "orrin/synth/recording/replacement_error.hpp"
#include "orrin/synth/recording/structures/document/snapshot.hpp"

namespace orrin::synth {

struct ReplacementSnapshot {
    ReplacementSourceHandle content;
    std::uint64_t recording = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;  // bytes of the content
    // Set by the render thread when it installs the replacement.
    std::atomic<bool> applied{false};
};

class RecordingWriter {
public:
    static constexpr std::uint64_t kMaxSnapshots = 1'000'000;
    static constexpr std::uint64_t kMaxBytes = 268'435'456;

    // A rate outside 8000..=384000 is a recording error, limits outside
    // 1..=1000000 snapshots and 1..=268435456 bytes SnapshotCapacity; then it
    // takes the next recording identity.
    static Result<std::shared_ptr<RecordingWriter>, ReplacementRecordingError> create(std::uint32_t sample_rate,
                                                                                      std::uint64_t snapshot_limit,
                                                                                      std::uint64_t byte_limit);

    // The engine a replacement was prepared for must run at the recording's
    // rate (compared in binary32; NaN never matches).
    Status<ReplacementRecordingError> check_rate(float engine_rate) const noexcept;

    // Prunes, then stores `content` of `size` bytes under the next snapshot
    // index, not applied; gives a second reference to the stored entry.
    Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> record(ReplacementSourceHandle content,
                                                                                   std::uint64_t size);

    // A replacement prepared while recording, stored as the source that
    // replays it: an effects setup, a scene document of the replaced tracks,
    // or the live instruments of those tracks captured as a default scene.
    // A stored scene starts the continuation chains of its modular tracks.
    // The engine must run at the recording's rate (SampleRateDiffers); a
    // refused source is its SceneError; then as `record`.
    Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> record_effects(
        EffectsSetup setup, float engine_rate, const EffectGraphs* graphs = nullptr);
    Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> record_bytes(
        std::span<const std::uint8_t> scene_bytes, std::vector<std::uint8_t> tracks, float engine_rate);
    Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> record_source(
        std::vector<InstrumentSpec> instruments, std::vector<std::uint8_t> tracks, float engine_rate);

    // Wraps a stored, not yet applied scene or modular source of this
    // recording in an effect-controlled source that takes its place in the
    // store under the next snapshot index. A source of another rate is
    // SampleRateDiffers; of another recording or kind, applied already or no
    // longer stored, InvalidEffectControlBinding; a refused wrapper its
    // SceneError; the budgets as for `record`.
    Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> record_effect_controls(
        const std::shared_ptr<ReplacementSnapshot>& stored, EffectsSetup setup,
        std::vector<EffectControlBinding> bindings);

    // The recorded continuations of this recording's tracks.
    ContinuationChains& chains() noexcept { return chains_; }

    std::uint64_t identity() const noexcept { return identity_; }
    std::uint32_t sample_rate() const noexcept { return sample_rate_; }
    std::uint64_t next_index() const;
    std::uint64_t bytes_in_use() const;
    std::uint64_t live_count() const;
    // The stored, applied snapshot under `index` of this recording.
    std::shared_ptr<const ReplacementSnapshot> applied_snapshot(std::uint64_t recording, std::uint64_t index) const;

    RecordingWriter(std::uint32_t sample_rate, std::uint64_t snapshot_limit, std::uint64_t byte_limit,
                    std::uint64_t identity) noexcept
        : capacity_(snapshot_limit),
          budget_(byte_limit),
          identity_(identity),
          sample_rate_(sample_rate),
          chains_(sample_rate) {}

private:
    void prune() noexcept;
    // Stores a scene source and starts the chains of its modular tracks.
    Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError> record_scene(
        Result<ReplacementSource, SceneError> source);

    const std::uint64_t capacity_;
    const std::uint64_t budget_;
    const std::uint64_t identity_;
    const std::uint32_t sample_rate_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<ReplacementSnapshot>> entries_;
    std::uint64_t next_index_ = 0;
    std::uint64_t used_ = 0;
    std::uint64_t live_ = 0;
    ContinuationChains chains_;
};

}  // namespace orrin::synth
