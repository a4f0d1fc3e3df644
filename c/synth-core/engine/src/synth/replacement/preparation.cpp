/*
 * Builds and checks what a track replacement needs before it is installed. Two routes lead to a
 * PreparedGroup: prepare_rebuild constructs new instruments, while prepare stages mapping
 * continuations of installed programs. A ReplacementSlot holds one pending group behind an atomic
 * pointer, and a newer group displaces an older one. At the end to_group turns the prepared tracks
 * into members of a ReplacementGroup. Preparation succeeds or fails for the group as a whole: the
 * first refused track ends it and releases what was made for the others.
 */
#include "orrin/synth/replacement/preparation.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"

#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/synth/modular/host/instrument/build.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"

namespace orrin::synth {
namespace {

using Kind = ReplacementError::Kind;

ReplacementError continuation_refusal(MappingContinuationError::Kind kind) noexcept {
    return ReplacementError::mapping(MappingContinuationError::of(kind));
}

ReplacementError resource_refusal(SynthesisStorageError error) noexcept {
    return ReplacementError::mapping(MappingContinuationError::resource(std::move(error)));
}

// Size arithmetic that does not fit is reported as a storage error, in the same form as a real
// allocation refusal.
ReplacementError overflow() noexcept {
    return resource_refusal(
        SynthesisStorageError(dsp::SynthesisResourceError(dsp::StorageLayoutError::CapacityOverflow)));
}

// The table may be shorter than the track count; a track past its end counts as having no MPE
// input.
bool has_mpe_input(const ReplacementContext& context, std::uint64_t track) noexcept {
    return track < context.mpe_tracks.size() && context.mpe_tracks[track] != 0;
}

// Compares each request with those before it, which needs no allocation and can therefore stay
// noexcept. The cost grows with the square of the count, so callers check the group size first.
template <class Request>
std::optional<std::uint64_t> repeated_track(std::span<const Request> requests) noexcept {
    for (std::size_t i = 1; i < requests.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (requests[j].track == requests[i].track) return requests[i].track;
        }
    }
    return std::nullopt;
}

Status<ReplacementError> check_group_size(const ReplacementContext& context, std::size_t count) noexcept {
    if (count == 0 || count > context.max_group) {
        return std::unexpected(ReplacementError::invalid_group_size(count, context.max_group));
    }
    return {};
}

PreparedGroup boxed(std::vector<PreparedTrack> tracks) {
    auto group = std::make_unique<PreparedReplacement>();
    group->tracks = std::move(tracks);
    return group;
}

}  // namespace

// Accepts continuation groups only: an empty group or a track holding a new instrument gives
// false. The generation comparison catches a track that has changed since its continuation was
// staged, for example one staged at generation 3 when the table now says 4.
bool PreparedReplacement::owner_matches(const ReplacementStream* stream,
                                        std::span<const std::optional<std::uint64_t>> generations) const noexcept {
    if (tracks.empty() || tracks.front().owner != stream) return false;
    for (const PreparedTrack& t : tracks) {
        if (t.instrument || !t.continuation) return false;
        if (t.track >= generations.size() || generations[t.track] != t.generation) return false;
    }
    return true;
}

// An owner can be attached once, and only while the group has no recording or attachment. The
// group is taken by value, so a refusal destroys it and the caller does not get it back.
Result<PreparedGroup, ReplacementError> PreparedReplacement::take_if_ready(PreparedGroup group,
                                                                           ReplacementOwner owner) {
    check(group != nullptr, "prepared replacement group");
    if (group->owner || group->recording || group->attachment) {
        return std::unexpected(ReplacementError::of(Kind::InvalidEffectControlBinding));
    }
    group->owner = std::move(owner);
    return group;
}

// Continuations hold no instrument of their own and add nothing to the demand.
OfflineDemand PreparedReplacement::offline_work() const noexcept {
    OfflineDemand demand;
    for (const PreparedTrack& t : tracks) {
        if (t.instrument) demand.add(t.instrument->offline_work_buffer());
    }
    return demand;
}

// A group that was never taken still belongs to the slot and is freed here; deleting null does
// nothing.
ReplacementSlot::~ReplacementSlot() { delete pending_.exchange(nullptr, std::memory_order_seq_cst); }

// Both the refused group and the displaced one go back to the caller, so their destruction happens
// where the Handover is dropped and not inside this call.
ReplacementSlot::Handover ReplacementSlot::replace_pending(PreparedGroup group) noexcept {
    Handover handed;
    if (closed_.load(std::memory_order_seq_cst)) {
        handed.refused = std::move(group);
        return handed;
    }
    // Ownership passes through the raw pointer: release gives up the new group and reset adopts
    // the old one. The single exchange means that a concurrent take gets either the old group or
    // the new one, and no group has two owners.
    handed.displaced.reset(pending_.exchange(group.release(), std::memory_order_seq_cst));
    if (handed.displaced) {
        for (PreparedTrack& t : handed.displaced->tracks) t.outcome = PreparedOutcome::Superseded;
        // A group still in its initial state keeps it; only its tracks are superseded.
        if (handed.displaced->outcome != PreparedOutcome::Pending)
            handed.displaced->outcome = PreparedOutcome::Displaced;
    }
    return handed;
}

// Leaves the slot empty. The result is null when nothing was pending.
PreparedGroup ReplacementSlot::take() noexcept {
    return PreparedGroup(pending_.exchange(nullptr, std::memory_order_seq_cst));
}

namespace replacement {

// The context points into the stream for its owner and budget, so the stream must outlive it.
// Fields not set here keep their defaults.
ReplacementContext context_of(const ReplacementStream& stream, std::uint64_t track_count) noexcept {
    ReplacementContext context;
    context.owner = &stream;
    context.track_count = track_count;
    context.max_group = ReplacementGroup::kMaxMembers;
    context.budget = stream.budget ? &*stream.budget : nullptr;
    context.sample_rate = stream.sample_rate;
    context.mpe_tracks = stream.mpe_tracks;
    context.latency_ceiling = stream.compensated_latency;
    return context;
}

// Gives the per-frame step of a one-pole smoother with a time constant of 15 ms: 1 - exp(-1 /
// (rate * 0.015)). At 48000 Hz that is 1 - exp(-1 / 720), about 0.00139. A non-finite rate gives
// 1.0, which means no smoothing.
double smoother_coefficient(double sample_rate) noexcept {
    if (!std::isfinite(sample_rate)) return 1.0;
    const double h = std::max(sample_rate, 1.0) * 0.015;
    if (h <= 0x1p-52 || std::isinf(h)) return 1.0;
    // expm1 keeps the precision that subtracting a value close to 1 would lose.
    return -math::expm1(-1.0 / h);
}

// Each check that can refuse returns before the PreparedTrack is handed out, so a caller only
// receives a track with instrument, delay and owner all set.
Result<PreparedTrack, ReplacementError> build_instrument(const ReplacementContext& context,
                                                         const InstrumentRequest& request) {
    if (request.track >= context.track_count) return std::unexpected(ReplacementError::unknown_track(request.track));
    const float rate = static_cast<float>(context.sample_rate);
    std::unique_ptr<Instrument> instrument;
    // Without a budget the instrument is built by the plain factory call, which has no error to
    // pass on here.
    if (context.budget != nullptr) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto built,
                                    instrument_factory::build_with_limits(request.spec, context.budget, false, rate),
                                    ReplacementError::resource);
        instrument = std::move(built);
    } else {
        instrument = instrument_factory::build(request.spec, rate);
    }
    // From here on a refusal drops the instrument with the track.
    if (context.cold_twins) {
        ORRIN_TRY_WITH(instrument->preflight_cold_twin(), ReplacementError::resource);
    }
    const float latency = instrument->latency();
    // An equal latency is accepted. The test comes before the delay is created, so the delay is
    // asked only for a latency within the ceiling.
    if (latency > context.latency_ceiling) {
        return std::unexpected(ReplacementError::latency_exceeded(latency, context.latency_ceiling));
    }
    // Both questions are asked: an instrument may take global expression
    // without taking independent notes, and the reverse.
    if (has_mpe_input(context, request.track) &&
        !(instrument->supports_independent_notes() && instrument->supports_global_expression())) {
        return std::unexpected(ReplacementError::of(Kind::MpeUnsupported));
    }
    PreparedTrack track;
    // Read while the local pointer still owns the instrument; it is moved into the track further
    // down.
    track.profile = instrument->replacement_profile();
    if (context.offline != nullptr && !context.offline->register_instrument(*instrument)) {
        return std::unexpected(ReplacementError::of(Kind::VoiceWorkersUnavailable));
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto delay, LatencyDelay::create(context.budget, latency, context.latency_ceiling),
                                ReplacementError::resource);
    track.track = request.track;
    track.instrument = std::move(instrument);
    track.latency = latency;
    track.delay = std::move(delay);
    track.smoother_coefficient = smoother_coefficient(context.sample_rate);
    track.owner = context.owner;
    return track;
}

// Size and duplicates are checked before the first build, so a malformed request list costs no
// instrument construction. If a later build fails, the vector releases the earlier tracks.
Result<PreparedGroup, ReplacementError> prepare_rebuild(const ReplacementContext& context,
                                                        std::span<const InstrumentRequest> requests) {
    ORRIN_TRY(check_group_size(context, requests.size()));
    if (const auto track = repeated_track(requests)) return std::unexpected(ReplacementError::duplicate_track(*track));
    std::vector<PreparedTrack> tracks;
    tracks.reserve(requests.size());
    for (const InstrumentRequest& request : requests) {
        ORRIN_ASSIGN_OR_RETURN(auto track, build_instrument(context, request));
        tracks.push_back(std::move(track));
    }
    return boxed(std::move(tracks));
}

// Stages a new mapping for the program already installed on the track. The mapping is compared
// with that program first, then the storage is prepared, and last the budget is charged, so an
// early refusal has nothing to give back.
Result<PreparedTrack, ReplacementError> stage_track(const ReplacementContext& context,
                                                    const ContinuationRequest& request) {
    using MappingKind = MappingContinuationError::Kind;
    if (!request.installed) return std::unexpected(continuation_refusal(MappingKind::WrongSource));
    const compile::CompiledPatch& installed = **request.installed;
    const MappingContinuation& continuation = request.continuation;
    ORRIN_TRY_WITH(rebind_admission::compare_targets(continuation, installed), ReplacementError::mapping);
    // Both the running program and its target must pass the ownership check against this pool;
    // kNoStream turns the check off.
    if (context.pool != kNoStream) {
        for (const compile::CompiledPatch* program : {&installed, &*continuation.target}) {
            ORRIN_TRY_WITH(compile::stream_ownership(*program, context.pool), resource_refusal);
        }
    }

    // The instrument the factory built for this track: its rate, and its
    // cold twin where the engine keeps them or the program needs one.
    const float rate = instrument_factory::clean_rate(static_cast<float>(context.sample_rate));
    const bool twin = context.cold_twins || requires_staged_storage(installed);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto prepared, prepare_mapping_continuation(continuation, request.voices, rate, twin),
                                resource_refusal);
    auto staged = std::make_unique<PreparedMappingContinuation>(std::move(prepared));
    if (context.budget != nullptr) {
        // The new program's mutable storage, paid for now for every side so
        // that the install only moves credits between claims.
        const compile::CompiledPatch& target = *continuation.target;
        // The recipe describes one side, planned from the voices of side 0; the totals below
        // multiply its mutable share by the number of sides.
        const RuntimeStorageRecipe recipe =
            plan_runtime_storage(target, staged->side_voices[0], voice_layout_of(target), staged->sample_rate);
        ORRIN_TRY_WITH(recipe.status, resource_refusal);
        const std::uint64_t sides = staged->sides();
        const dsp::StorageSize incoming = recipe.mutable_share;
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        // Dividing the maximum tests the products without computing them. With 2 sides, anything
        // above 9223372036854775807 bytes is refused, because doubling it would not fit in 64
        // bits.
        if (incoming.bytes > kMax / sides || incoming.allocations > kMax / sides) return std::unexpected(overflow());
        auto claim = context.budget->reserve(incoming.bytes * sides, incoming.allocations * sides);
        if (!claim) return std::unexpected(resource_refusal(SynthesisStorageError(claim.error())));
        // These two claims start at zero, so that they already exist when the install moves
        // credits and nothing has to be reserved then.
        auto retired = context.budget->reserve(0, 0);
        auto staged_retired = context.budget->reserve(0, 0);
        if (!retired || !staged_retired) return std::unexpected(overflow());
        staged->budget = *context.budget;
        staged->incoming = incoming;
        staged->mapping_claim = std::move(*claim);
        staged->retired_claim = std::move(*retired);
        staged->staged_retired_claim = std::move(*staged_retired);
    }

    PreparedTrack track;
    track.track = request.track;
    // Kept with the track so that owner_matches can later compare it with the current generation.
    track.generation = request.generation;
    track.continuation = std::move(staged);
    track.smoother_coefficient = smoother_coefficient(context.sample_rate);
    track.owner = context.owner;
    return track;
}

// Requests are checked and staged one at a time, so the error comes from the first request that
// fails. For tracks 0, 0 the first is staged in full, then the second is refused as a duplicate
// and the staged one is released.
Result<PreparedGroup, ReplacementError> prepare(const ReplacementContext& context,
                                                std::span<const ContinuationRequest> requests) {
    ORRIN_TRY(check_group_size(context, requests.size()));
    std::vector<PreparedTrack> tracks;
    tracks.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const ContinuationRequest& request = requests[i];
        if (request.track >= context.track_count) {
            return std::unexpected(ReplacementError::unknown_track(request.track));
        }
        if (!request.installed) {
            return std::unexpected(continuation_refusal(MappingContinuationError::Kind::WrongSource));
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (requests[j].track == request.track) {
                return std::unexpected(ReplacementError::duplicate_track(request.track));
            }
        }
        ORRIN_ASSIGN_OR_RETURN(auto track, stage_track(context, request));
        tracks.push_back(std::move(track));
    }
    return boxed(std::move(tracks));
}

// The first loop checks every track before the second moves anything out, so a refusal cannot
// leave a half-built group. The prepared group is consumed either way.
Result<std::unique_ptr<ReplacementGroup>, ReplacementError> to_group(const ReplacementStream& stream,
                                                                     PreparedGroup prepared) {
    check(prepared != nullptr, "prepared replacement group");
    for (const PreparedTrack& t : prepared->tracks) {
        if (t.owner != &stream) return std::unexpected(ReplacementError::of(Kind::WrongEngine));
        if (auto refusal = t.refusal()) return std::unexpected(*refusal);
    }
    auto group = std::make_unique<ReplacementGroup>();
    if (prepared->recording) group->recorded = prepared->recording->recorded();
    group->members.reserve(prepared->tracks.size());
    for (PreparedTrack& t : prepared->tracks) {
        if (t.continuation) {
            // The work counts must be read before the next line, because the move leaves
            // t.continuation null.
            const WorkCounts work = t.continuation->plan.target->work;
            std::shared_ptr<const PreparedMappingContinuation> held(std::move(t.continuation));
            group->members.push_back(
                ReplacementMember::continue_mapping(stream, t.track, std::move(held), work, t.generation));
        } else {
            // A track without a continuation must carry both an instrument and its delay, as
            // build_instrument sets them.
            check(t.instrument != nullptr && t.delay.has_value(), "prepared replacement instrument");
            group->members.push_back(
                ReplacementMember::replace(stream, t.track, std::move(t.instrument), std::move(*t.delay)));
        }
    }
    return group;
}

}  // namespace replacement
}  // namespace orrin::synth
