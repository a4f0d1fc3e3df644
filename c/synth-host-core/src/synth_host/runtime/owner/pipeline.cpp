/*
 * Builds a playing session from prepared host state and renders it block by block, cutting each
 * block at event offsets and at every frame while an automation lane is active. A block is first
 * checked in full; then its automation queues become lanes, waiting private control commands are
 * drained, and a segment loop alternates between sending commands and rendering audio. Lanes,
 * pending values and the rehearsal space live in the session's single PipelineStorage, so a
 * session can serve one block at a time. Rendering relies on the check having passed for the same
 * input, because later steps assert what it established.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/fx/engine/graphs.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/runtime/owner/render.hpp"
#include "orrin/synth_host/sustain/damper/changes.hpp"

namespace orrin::synth_host {

namespace {

// Lets values be compared by bit pattern, so 0.0 and -0.0 count as different and a NaN matches
// another with the same bits.
std::uint64_t plain_bits(double v) noexcept { return orrin::bit_cast<std::uint64_t>(v); }

HostRenderFailure runtime_failure(HostRuntimeError kind) noexcept { return HostRenderFailure{kind}; }
HostRenderFailure input_failure(HostInputError error) noexcept {
    return HostRenderFailure{HostRuntimeError::HostInput, error};
}

}  // namespace

std::uint32_t engine_latency_samples() noexcept { return kEngineLatencySamples; }

// HostInput hands over to the text of the nested input error, while the other kinds have fixed
// text. The return after the switch serves only a kind that no case lists.
std::string_view HostRenderFailure::message() const noexcept {
    switch (kind) {
        case HostRuntimeError::StoppedOnTrack: return "engine block stopped on a track observation";
        case HostRuntimeError::StoppedOnOldTail: return "engine block stopped on an old-tail observation";
        case HostRuntimeError::UnequalStereoLengths: return "unequal stereo block lengths";
        case HostRuntimeError::FrameIdentityExhausted: return "host source frame identity exhausted";
        case HostRuntimeError::BlockExceedsMaximum: return "block exceeds negotiated maximum";
        case HostRuntimeError::HostInput: return synth_host::message(input);
        case HostRuntimeError::Tempo: return "tempo must be finite and in (0, 1000000] BPM";
        case HostRuntimeError::Position: return "quarter-note position outside the supported finite range";
        case HostRuntimeError::CommandList: return "empty host segment command list";
        case HostRuntimeError::ObsoleteMappingHandoff: return "mapping handoff belongs to an obsolete audio session";
        case HostRuntimeError::MappingCommit: return "the engine refused the mapping replacement";
    }
    return "host runtime error";
}

// Each stage consumes the engine of the stage before it: build with one track, enable track
// replacement, install effects. A failure at any stage comes back as a refusal with that stage's
// message, and no engine is returned.
Result<synth::Engine, HostStateError> prepare_session_engine(const PreparedState& prepared,
                                                             const HostProcessingSetup& setup) {
    std::vector<fx::EffectBusSpec> buses = host_state_effect_setup(prepared.state);
    synth::EngineSpec spec;
    spec.tracks.push_back(synth::TrackSpec{
        synth::factory_instrument(synth::InstrumentSpec{synth::ModularInstrumentSpec{prepared.program}}), std::nullopt,
        1.0f});
    auto built = synth::Engine::build(std::move(spec), nullptr, setup.sample_rate);
    if (!built) return refuse_host_state(built.error().message());
    auto replaceable =
        synth::Engine::enable_track_replacement(std::move(*built), kSessionOldTails, kSessionLatencyReservation);
    if (!replaceable) return refuse_host_state(replaceable.error().message());
    // Without output effects the engine is finished here and the effect graph library is never
    // created on its account.
    if (buses.empty()) return std::move(*replaceable);
    // The output effects run on the master bus, after the aligned track.
    static const fx::EffectGraphLibrary graphs;
    auto installed =
        synth::Engine::install_effects(std::move(*replaceable), graphs, synth::EffectsSetup{std::move(buses)});
    if (!installed) return refuse_host_state(installed.error().message());
    return std::move(*installed);
}

// Fills the session in dependency order. The caller gets it only when every step has succeeded; an
// early refusal destroys the partly filled session.
Result<std::unique_ptr<Session>, HostStateError> prepare_session(PreparedState prepared,
                                                                 const HostProcessingSetup& setup,
                                                                 SessionRevision revision) {
    // The engine is built from prepared by reference, so this must come before the next statement
    // moves the state and bindings out of it.
    ORRIN_ASSIGN_OR_RETURN(synth::Engine engine, prepare_session_engine(prepared, setup));
    auto session =
        std::make_unique<Session>(std::move(engine), std::move(prepared.state), std::move(prepared.bindings));
    session->notes = HeldHostNotes::prepared(session->state.channels, session->state.pedals);
    session->values = initial_control_values(session->state, session->bank);
    session->globals = synth::global_controls::project_state(session->state.patch);
    session->revision = revision;
    session->setup = setup;
    session->storage = std::make_unique<PipelineStorage>();
    // The receiver and the mirror are both created from the catalog, so it has to exist first.
    auto catalog = LiveCatalog::create(session->state, session->bank.iter(), revision, setup.sample_rate);
    if (!catalog) return refuse_host_state(catalog.error());
    session->catalog = std::make_unique<LiveCatalog>(std::move(*catalog));
    session->receiver = std::make_unique<PrivateControlReceiver>(PrivateControlReceiver::create(*session->catalog));
    session->mirror = Mirror::create(session->values, *session->catalog, session->globals);
    // The engine's own whole-hertz rate, so the tap never reports a mismatch
    // with the engine it serves.
    auto tap = synth::ObservationTap::create(saturating_u32(session->engine.sample_rate()), 0, kObservationPackets,
                                             kObservationIntervalMicroseconds);
    if (!tap) return refuse_host_state(tap.error().message());
    session->observation.emplace(std::move(tap->first));
    session->observation_client.emplace(std::move(tap->second));
    return session;
}

// Brings each active lane up to frame s and sends what changed. Parameter, macro and effect values
// are pushed at once, while channel values and hot globals are only parked in the pending arrays,
// which run_pipeline applies after the lane pass. Within a block s must not go back, since lanes
// only move forward through their points.
void segment_commands(Session& session, const HostEventReader& input, std::uint64_t s, CommandSink push) noexcept {
    PipelineStorage& work = *session.storage;
    const auto at = static_cast<std::int64_t>(s);
    for (std::size_t l = 0; l < work.lane_count; ++l) {
        AutomationLane& lane = work.lanes[l];
        if (!lane.active) continue;
        double value;
        // A stepped lane holds its last value up to the next point's frame and never takes values
        // in between.
        if (lane.stepped) {
            value = lane.previous_value;
        } else if (at < lane.next_frame) {
            const double span = static_cast<double>(lane.next_frame - lane.previous_frame);
            // Linear ramp: going from 0.2 at frame 0 to 0.6 at frame 4, frame 1 gives t = 0.25 and
            // a value of 0.3.
            const double t = static_cast<double>(at - lane.previous_frame) / span;
            value = lane.previous_value + (lane.next_value - lane.previous_value) * t;
        } else {
            value = lane.next_value;
        }
        // The next point has been reached, so it becomes the start of the following stretch.
        if (at >= lane.next_frame) {
            lane.previous_frame = lane.next_frame;
            lane.previous_value = lane.next_value;
            value = lane.next_value;
            bool more = false;
            // The block input was checked, so every read succeeds.
            while (++lane.point < lane.points) {
                const auto point = input.read_point(lane.queue, lane.point);
                if (!point) break;
                lane.next_frame = point->offset;
                lane.next_value = point->value;
                if (point->offset > at) {
                    more = true;
                    break;
                }
                lane.previous_frame = point->offset;
                lane.previous_value = point->value;
                value = point->value;
            }
            // With no later point the lane goes inactive and stops forcing one-frame segments. The
            // value just reached is still handled below.
            if (!more) lane.active = false;
        }
        const std::uint32_t index = lane.index;
        // Indices from kControlSlotCount up belong to channel and sustain controls and are stored
        // relative to it: with 100 control slots, index 103 would land at position 3.
        if (index >= kControlSlotCount) {
            work.channel_pending[index - kControlSlotCount] = 1;
            work.channel_values[index - kControlSlotCount] = value;
            continue;
        }
        const LiveBinding* binding = session.bank.binding(index);
        // An unbound slot has no engine target. Its value is recorded, with the plain form rounded
        // to float precision, and nothing is sent.
        if (binding == nullptr) {
            session.values[index] = {static_cast<double>(static_cast<float>(value)), value, true};
            continue;
        }
        const double plain = binding->plain_of_normalized(value);
        // Recorded before the duplicate test, so the normalized value keeps following the lane
        // even when it maps to the same plain value and no command goes out.
        session.values[index] = {plain, value, true};
        // Lanes are reset for each block, so the first value of a block is sent even if it equals
        // the last one of the block before.
        if (lane.sent && lane.last_sent_bits == plain_bits(plain)) continue;
        lane.sent = true;
        lane.last_sent_bits = plain_bits(plain);
        const HostTarget& target = binding->target();
        switch (target.kind()) {
            case HostTargetKind::Parameter: {
                const auto update = binding->parameter_value_record(plain);
                check(update.has_value(), "parameter control");
                push(modular_command(*update));
                break;
            }
            case HostTargetKind::Macro: {
                const auto update = binding->macro_value_record(plain);
                check(update.has_value(), "Macro control");
                push(modular_command(*update));
                break;
            }
            // The descriptor clamps the plain value for the session's sample rate, so the engine
            // may receive a different number from the one recorded in session.values.
            case HostTargetKind::OutputEffect: {
                const auto resolved =
                    binding->law().effect_descriptor().clamp_at_rate(plain, session.setup.sample_rate);
                check(resolved.has_value(), "validated rate/domain");
                push(synth::command::EffectParameter{synth::EffectBus::master(), target.effect_key(), *resolved});
                break;
            }
            case HostTargetKind::Global: {
                // Parked instead of pushed, so that several globals moving on the same frame go
                // out as one command.
                const std::size_t slot = hot_global_position(target.global_id());
                work.hot_pending[slot] = 1;
                work.hot_values[slot] = plain;
                break;
            }
        }
    }
}

// Each turn applies what is due at frame s, then renders up to e. The order is control lanes,
// globals, channel and sustain values, then events, so a note starting at s already meets that
// frame's automation. With n = 64, events at 10 and 40 and no lanes, the segments are 0 to 10, 10
// to 40 and 40 to 64, followed by a last pass at 64 that renders nothing.
Status<HostRenderFailure> run_pipeline(Session& session, std::span<float> left, std::span<float> right,
                                       const HostEventReader& input) noexcept {
    PipelineStorage& work = *session.storage;
    synth::Engine& engine = session.engine;
    PipelineObserver* observer = session.observer;
    const auto send = [&](const synth::EngineCommand& command) {
        if (observer != nullptr) observer->command(command);
        engine.apply_command(command);
    };
    const CommandSink push(send);
    const std::uint64_t n = left.size();
    const std::uint64_t events = input.event_count();
    std::uint64_t cursor = 0;
    std::uint64_t s = 0;
    synth::GlobalControlState& globals = session.globals;
    const auto hot = hot_global_ids();
    for (;;) {
        // The flags count for one segment. Left set, they would apply an old value again at the
        // next one.
        work.channel_pending.fill(0);
        work.hot_pending.fill(0);
        const synth::GlobalControlState before = globals;
        segment_commands(session, input, s, push);
        for (std::size_t i = 0; i < hot.size(); ++i) {
            if (work.hot_pending[i] == 0) continue;
            synth::global_controls::set(globals, *synth::global_control(hot[i]), work.hot_values[i]);
        }
        // The whole global state travels in a single command, and only if the hot values really
        // changed it.
        if (!synth::global_controls::equals(globals, before)) push(modular_command(globals));
        for (std::size_t i = 0; i < kPendingChannelValues; ++i) {
            if (work.channel_pending[i] == 0) continue;
            const auto index = static_cast<std::uint32_t>(kControlSlotCount + i);
            Result<ControlValue, HostControlError> changed = ControlValue{};
            if (const auto control = channel_control_of_index(index)) {
                changed = change_channel_control(session.state.channels, session.notes.cache, session.notes.slots,
                                                 control->kind, control->channel, work.channel_values[i], push);
            } else if (const auto channel = sustain_channel_of_index(index)) {
                changed = change_sustain(session.state.pedals, session.notes.cache, session.notes.slots, *channel,
                                         work.channel_values[i], push);
            }
            // A refused change leaves the recorded value as it was and does not end the block.
            if (changed) session.values[index] = {changed->plain, changed->normalized, true};
        }
        // Takes the events lying exactly at s. Offsets must be in ascending order, because the
        // loop stops at the first one that differs and s never returns to an earlier frame.
        while (cursor < events) {
            ORRIN_ASSIGN_OR_RETURN_WITH(const auto event, (input.read_event(cursor)), input_failure);
            if (static_cast<std::uint64_t>(event.offset) != s) break;
            ORRIN_TRY_WITH((session.notes.apply(event, push)), input_failure);
            ++cursor;
        }
        // Tested after commands and events, so those at offset n still take effect. An empty
        // block, with n = 0, makes this one pass and renders no audio.
        if (s == n) return {};
        bool ramping = false;
        for (std::size_t l = 0; l < work.lane_count && !ramping; ++l) ramping = work.lanes[l].active;
        // Lane values are computed once per segment, so an active lane limits the segment to one
        // frame. Otherwise it runs to the end of the block.
        std::uint64_t e = ramping ? s + 1 : n;
        if (cursor < events) {
            ORRIN_ASSIGN_OR_RETURN_WITH(const auto next, (input.read_event(cursor)), input_failure);
            // Events at s were consumed above, so the next one lies later and the segment keeps at
            // least one frame.
            e = std::min(e, static_cast<std::uint64_t>(next.offset));
        }
        if (observer != nullptr) observer->segment(s, e);
        const auto rendered =
            synth::render_block(engine, {.left = left.subspan(s, e - s), .right = right.subspan(s, e - s)});
        check(rendered.has_value(), "empty host segment command list");
        // Completed frames are counted from the segment start: with s = 10 and 5 frames completed,
        // done is 15. Both channels are silenced from there to the end, so the host does not play
        // whatever the buffers held before.
        if (!rendered->complete) {
            const std::uint64_t done = s + rendered->completed_host_frames;
            std::fill(left.begin() + static_cast<std::ptrdiff_t>(done), left.end(), 0.0f);
            std::fill(right.begin() + static_cast<std::ptrdiff_t>(done), right.end(), 0.0f);
            // A stop that carries no observation is reported as StoppedOnTrack.
            const bool tail =
                rendered->observation && rendered->observation->where == synth::StagedObservation::Where::OldTail;
            HostRenderFailure stop =
                runtime_failure(tail ? HostRuntimeError::StoppedOnOldTail : HostRuntimeError::StoppedOnTrack);
            stop.rendered_frames = done;
            stop.stop = rendered->observation;
            return std::unexpected(stop);
        }
        s = e;
    }
}

// Refuses a bad block before any audio is made. Musical time is set last because it changes the
// engine, so a block refused for its size or input leaves the engine's time as it was.
Status<HostRenderFailure> check_session_block(Session& session, std::span<float> left, std::span<float> right,
                                              const HostEventReader& input,
                                              const std::optional<HostTempo>& tempo) noexcept {
    if (left.size() != right.size()) return std::unexpected(runtime_failure(HostRuntimeError::UnequalStereoLengths));
    const std::uint64_t n = left.size();
    if (session.setup.maximum_block_frames < n)
        return std::unexpected(runtime_failure(HostRuntimeError::BlockExceedsMaximum));
    ORRIN_TRY_WITH((check_host_input(input, n)), input_failure);
    PipelineStorage& work = *session.storage;
    // Goes through the note events ahead of the real pass, so that a refusal found here comes
    // before any command of the block reaches the engine.
    ORRIN_TRY_WITH((rehearse_block(session.notes, input, work.rehearsal)), input_failure);
    // Without a tempo the engine simply keeps the musical time it already has.
    if (tempo) {
        const synth::MusicalTimeRecord change{tempo->quarter_notes, tempo->tempo, tempo->playing};
        if (const auto changed = session.engine.set_musical_time(change); !changed) {
            const bool position = changed.error().kind() == synth::MusicalTimeError::Kind::PositionOutOfRange;
            return std::unexpected(runtime_failure(position ? HostRuntimeError::Position : HostRuntimeError::Tempo));
        }
    }
    return {};
}

// Turns each queue that has points into a lane, then renders. Must follow a successful
// check_session_block for the same input, as parameter ids are asserted here and not refused.
Status<HostRenderFailure> render_checked_block(Session& session, std::span<float> left, std::span<float> right,
                                               const HostEventReader& input) noexcept {
    PipelineStorage& work = *session.storage;
    work.lane_count = 0;
    const std::uint64_t queues = input.queue_count();
    for (std::uint64_t q = 0; q < queues; ++q) {
        ORRIN_ASSIGN_OR_RETURN_WITH(const auto count, (input.queue_point_count(q)), input_failure);
        if (count == 0) continue;
        ORRIN_ASSIGN_OR_RETURN_WITH(const auto id, (input.queue_parameter_id(q)), input_failure);
        ORRIN_ASSIGN_OR_RETURN_WITH(const auto first, (input.read_point(q, 0)), input_failure);
        const auto index = host_parameter_index(id);
        check(index.has_value(), "checked host parameter id");
        AutomationLane& lane = work.lanes[work.lane_count++];
        lane = AutomationLane{};
        lane.active = true;
        lane.index = *index;
        lane.queue = q;
        lane.points = count;
        lane.next_frame = first.offset;
        lane.next_value = first.value;
        // The ramp towards the first point starts at the normalized value last recorded, so
        // automation carries on from the previous block without a jump.
        lane.previous_value = session.values[*index].normalized;
        // Of the channel and sustain controls only sustain is stepped. Other controls follow their
        // binding's law, and an unbound slot keeps the default of a fresh lane.
        if (*index >= kControlSlotCount) {
            lane.stepped = sustain_channel_of_index(*index).has_value();
        } else if (const LiveBinding* binding = session.bank.binding(*index)) {
            lane.stepped = binding->law().is_stepped();
        }
    }
    PipelineObserver* observer = session.observer;
    synth::Engine& engine = session.engine;
    const auto send = [&](const synth::EngineCommand& command) {
        if (observer != nullptr) observer->command(command);
        engine.apply_command(command);
    };
    // Private control commands go in before the host's automation, so when both set the same
    // target in one block, the host's value is applied later and stands.
    session.receiver->drain(*session.catalog, CommandSink(send), session.globals);
    const auto rendered = run_pipeline(session, left, right, input);
    const bool stopped = !rendered && (rendered.error().kind == HostRuntimeError::StoppedOnTrack ||
                                       rendered.error().kind == HostRuntimeError::StoppedOnOldTail);
    // A stop on an observation still publishes, because commands were applied and frames may have
    // been rendered up to that point. After any other failure nothing is published for the block.
    if (rendered || stopped) session.mirror->publish(session.values, *session.receiver, session.globals);
    return rendered;
}

Status<HostRenderFailure> render_session_block(Session& session, std::span<float> left, std::span<float> right,
                                               const HostEventReader& input,
                                               const std::optional<HostTempo>& tempo) noexcept {
    ORRIN_TRY(check_session_block(session, left, right, input, tempo));
    return render_checked_block(session, left, right, input);
}

}  // namespace orrin::synth_host
