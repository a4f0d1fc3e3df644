// Preparing a replacement group on a control thread: the group is checked
// against the engine, each track gets its new instrument (or, for a modular
// track edited only in values, a staged mapping continuation with its
// per-voice storage), and the finished group is boxed once and handed to the
// engine's pending slot by one pointer exchange. Nothing here runs on the
// render thread except taking the pointer out of the slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/latency/delay.hpp"
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"
#include "orrin/synth/modular/mapping/install/apply.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"
#include "orrin/synth/recording/hook.hpp"
#include "orrin/synth/replacement/error.hpp"
#include "orrin/synth/replacement/group.hpp"

namespace orrin::synth {

class ModularInstrument;

// What preparation reads of the engine.
struct ReplacementContext {
    // The engine's shared state: the owner every prepared track names.
    const ReplacementStream* owner = nullptr;
    std::uint64_t track_count = 0;
    std::uint64_t max_group = 1;
    // The engine's budget with its limits, when it has one.
    const dsp::SynthesisBudget* budget = nullptr;
    double sample_rate = 48000.0;
    bool cold_twins = false;
    // Non-zero for a track with an MPE input.
    std::span<const std::uint8_t> mpe_tracks;
    float latency_ceiling = 0.0f;
    VoiceExecution* offline = nullptr;
    // The resource pool's stream when the engine plays for one: continued
    // programs must have been admitted to it.
    StreamIdentity pool = kNoStream;
};

struct InstrumentRequest {
    InstrumentSpec spec;
    std::uint64_t track = 0;
};

// A modular track's in-place continuation, described by what its control
// side knows of it (the program it installed and its voice count), never by
// the running instrument, which the audio thread owns.
struct ContinuationRequest {
    // The program the track's instrument installed; a request without one is refused.
    std::optional<compile::CompiledPatchHandle> installed;
    MappingContinuation continuation;
    // As asked of the instrument factory.
    std::uint64_t voices = 0;
    std::uint64_t generation = 0;
    std::uint64_t track = 0;
};

enum class PreparedOutcome : std::uint8_t { Pending = 0, Superseded = 1, Displaced = 2 };

struct PreparedTrack {
    std::uint64_t track = 0;
    std::uint64_t generation = 0;
    // The factory path's new instrument, or the modular path's continuation.
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<PreparedMappingContinuation> continuation;
    float latency = 0.0f;
    std::optional<LatencyDelay> delay;
    // The one-pole the track's gain fades through (15 ms).
    double smoother_value = 1.0;
    double smoother_target = 1.0;
    double smoother_coefficient = 1.0;
    const ReplacementProfile* profile = nullptr;
    const ReplacementStream* owner = nullptr;
    PreparedOutcome outcome = PreparedOutcome::Pending;

    // What the track's request reports once its group was displaced.
    std::optional<ReplacementError> refusal() const noexcept {
        if (outcome != PreparedOutcome::Superseded) return std::nullopt;
        return ReplacementError::of(ReplacementError::Kind::Superseded);
    }
};

// The effects and recording owner of the engine stream that will commit a
// group; it holds a reference to the engine's stream.
struct ReplacementOwner {
    ReplacementStreamHandle engine;
    std::uint64_t effects_identity = 0;
};

// The recording a prepared group was stored in, as the engine sees it: the
// snapshot the render marks applied when it commits the group.
class GroupRecording {
public:
    virtual ~GroupRecording() = default;
    virtual RecordedReplacement recorded() const = 0;
};

struct PreparedReplacement;
using PreparedGroup = std::unique_ptr<PreparedReplacement>;

// One prepared group, boxed once so that the render thread only moves a pointer.
struct PreparedReplacement {
    std::vector<PreparedTrack> tracks;
    PreparedOutcome outcome = PreparedOutcome::Pending;
    std::optional<ReplacementOwner> owner;
    std::unique_ptr<GroupRecording> recording;
    // Anything else a group may carry; only its presence matters here.
    std::shared_ptr<const void> attachment;

    // Binds a group that carries no owner, recording or attachment yet;
    // otherwise both are released and the refusal is the owners' mismatch.
    static Result<PreparedGroup, ReplacementError> take_if_ready(PreparedGroup group, ReplacementOwner owner);

    // At least one track, the first one owned by `owner`, every track a staged
    // continuation, and each track's generation the owner's current one.
    bool owner_matches(const ReplacementStream* stream,
                       std::span<const std::optional<std::uint64_t>> generations) const noexcept;

    // The offline work buffers of the group's new instruments: the most
    // workers, the instruments with a buffer and their bytes summed.
    OfflineDemand offline_work() const noexcept;
};

// The engine's one-slot hand-over of the pending group.
class ReplacementSlot {
public:
    struct Handover {
        PreparedGroup refused;    // the new group, when the slot is closed
        PreparedGroup displaced;  // the older pending group, every track superseded
    };

    ReplacementSlot() = default;
    ReplacementSlot(const ReplacementSlot&) = delete;
    ReplacementSlot& operator=(const ReplacementSlot&) = delete;
    // A group still pending is released with the slot.
    ~ReplacementSlot();

    // Control threads. The displaced group is the caller's to release.
    Handover replace_pending(PreparedGroup group) noexcept;
    // After closing, every hand-over is refused.
    void close() noexcept { closed_.store(true, std::memory_order_seq_cst); }
    // Render thread: the pending group, if any, taken whole.
    PreparedGroup take() noexcept;

private:
    std::atomic<PreparedReplacement*> pending_{nullptr};
    std::atomic<bool> closed_{false};
};

namespace replacement {

// The 15 ms one-pole coefficient at `sample_rate` (1 for a rate that is not
// finite or a time too short to smooth).
double smoother_coefficient(double sample_rate) noexcept;

// A context for the engine that owns `stream` and has `track_count` tracks:
// its budget, rate, MPE tracks and latency ceiling, groups up to the group's
// largest size.
ReplacementContext context_of(const ReplacementStream& stream, std::uint64_t track_count) noexcept;

// The factory path: repeated tracks are refused first, then each request is
// built in order. The first refusal releases everything built so far.
Result<PreparedGroup, ReplacementError> prepare_rebuild(const ReplacementContext& context,
                                                        std::span<const InstrumentRequest> requests);
Result<PreparedTrack, ReplacementError> build_instrument(const ReplacementContext& context,
                                                         const InstrumentRequest& request);

// The modular in-place path: each request's track, source and repetition are
// checked in order before it is staged.
Result<PreparedGroup, ReplacementError> prepare(const ReplacementContext& context,
                                                std::span<const ContinuationRequest> requests);
Result<PreparedTrack, ReplacementError> stage_track(const ReplacementContext& context,
                                                    const ContinuationRequest& request);

// The prepared group as the engine's replacement group, ready to publish:
// each new instrument with its delay line, each staged continuation owned by
// its member and expecting the generation it was requested for. A track
// prepared for another stream is WrongEngine, a superseded one Superseded;
// either refusal releases the whole group. A stored recording travels with
// the group so that the commit marks its snapshot applied.
Result<std::unique_ptr<ReplacementGroup>, ReplacementError> to_group(const ReplacementStream& stream,
                                                                     PreparedGroup prepared);

}  // namespace replacement
}  // namespace orrin::synth
