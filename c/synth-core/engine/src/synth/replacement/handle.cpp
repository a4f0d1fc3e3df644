/*
 * Renders one host block by cutting it into sub-blocks, so that commands, sequencer boundaries and
 * loop ends fall on their own frames. The entry points only fill a Plan; render_block does the
 * work for them. It first polls for effects and commits a waiting replacement, then for a
 * sub-block applies due commands, advances the sequencers, mixes the tracks, runs master effects,
 * gain and clipping, and moves the clocks. A staged observation can end the block early, and the
 * outcome then tells the caller how many frames and commands were used.
 */
#include "orrin/synth/replacement/handle.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/recording/hook.hpp"
#include "orrin/synth/replacement/instrument.hpp"

namespace orrin::synth {
namespace {

// The sum is formed in 64 bits and clamped, so a full counter stays full instead of wrapping:
// 4294967290 plus 10 gives 4294967295.
std::uint32_t saturating_count(std::uint32_t count, std::uint64_t more) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{count} + more, UINT32_MAX));
}

// A skipped call happens once: the flag goes back to every block.
bool take_turn(OneShotFlag& flag) noexcept {
    if (flag == OneShotFlag::SkipOnce) {
        flag = OneShotFlag::Normal;
        return false;
    }
    return true;
}

}  // namespace

// Levels up to 0.5 pass unchanged and louder ones bend towards 1.0 with their sign kept: 1.0 comes
// out as about 0.88, -1.0 as about -0.88. Both pieces have slope 1 at 0.5, so the curve has no
// corner there. NaN and infinity become silence.
float soft_clip(float y) noexcept {
    if (!std::isfinite(y)) return 0.0f;
    const float a = std::fabs(y);
    if (a <= 0.5f) return y;
    return std::copysign(0.5f + 0.5f * std::tanh(2.0f * (a - 0.5f)), y);
}

// Carries what differs between the entry points. The defaults mean an in-thread render with no
// recorder and no probe returned. render_block writes into the probe's observation, so a Plan
// serves a single call.
struct ReplacementHandle::Plan {
    InstrumentRender how = InstrumentRender::InThread;
    BlockRecorder* recorder = nullptr;
    std::uint64_t host_frame = 0;
    ObservationProbe probe;
    bool replay = false;  // the probe goes back out with the outcome
};

ReplacementHandle::Rendered ReplacementHandle::render(Engine& engine, std::span<float> left, std::span<float> right,
                                                      std::span<const TimedCommand> commands,
                                                      InstrumentRender how) noexcept {
    Plan plan;
    plan.how = how;
    return render_block(engine, left, right, commands, plan);
}

ReplacementHandle::Rendered ReplacementHandle::render(Engine& engine, std::span<float> left, std::span<float> right,
                                                      std::span<const TimedCommand> commands, BlockRecorder& recorder,
                                                      std::uint64_t host_frame, InstrumentRender how) noexcept {
    Plan plan;
    plan.how = how;
    plan.recorder = &recorder;
    plan.host_frame = host_frame;
    return render_block(engine, left, right, commands, plan);
}

ReplacementHandle::Rendered ReplacementHandle::render(Engine& engine, std::span<float> left, std::span<float> right,
                                                      std::span<const TimedCommand> commands,
                                                      ObservationProbe probe) noexcept {
    Plan plan{.how = InstrumentRender::Offline, .recorder = nullptr, .host_frame = 0, .probe = probe, .replay = true};
    return render_block(engine, left, right, commands, plan);
}

// Differs from the probe overload of render only in rendering InThread instead of Offline.
ReplacementHandle::Rendered ReplacementHandle::render_take(Engine& engine, std::span<float> left,
                                                           std::span<float> right,
                                                           std::span<const TimedCommand> commands,
                                                           ObservationProbe probe) noexcept {
    Plan plan{.how = InstrumentRender::InThread, .recorder = nullptr, .host_frame = 0, .probe = probe, .replay = true};
    return render_block(engine, left, right, commands, plan);
}

// The caller gets no outcome, so whatever follows the last completed frame is filled with silence.
// Each span is cleared to its own end: with 512 left and 480 right samples, at most 480 frames
// render and the last 32 left samples become zero.
void ReplacementHandle::render_direct(Engine& engine, std::span<float> left, std::span<float> right) noexcept {
    Plan plan;
    const auto rendered = render_block(engine, left, right, {}, plan);
    // An empty list has no frame that could be out of range or out of order, so the render cannot
    // be refused here.
    check(rendered.has_value(), "empty command list");
    const std::uint64_t done = rendered->completed_host_frames;
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(done), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(done), right.end(), 0.0f);
}

ReplacementHandle::Rendered ReplacementHandle::render_block(Engine& e, std::span<float> left, std::span<float> right,
                                                            std::span<const TimedCommand> commands,
                                                            Plan& plan) noexcept {
    // The shorter channel sets the length, which keeps the subspans taken below inside both
    // buffers.
    const std::uint64_t frames = std::min(left.size(), right.size());
    // The list is checked before any engine state changes, so a refused block leaves the engine as
    // it was. The loop below also relies on the ascending order proved here.
    if (auto refused = CommandListError::check(commands, frames)) return std::unexpected(*refused);
    e.has_rendered_ = true;

    if (take_turn(e.effects_poll_)) {
        const auto installed = EffectsHandoff::poll(e);
        if (installed && plan.recorder != nullptr) plan.recorder->record_event(plan.host_frame, *installed);
    }
    // The group must be tested first, because the flag lives inside it.
    if (e.replacement_ && take_turn(e.replacement_->commit_flag)) {
        const auto committed = ReplacementGroup::commit(e, nullptr, 0);
        // The recording cannot name a replacement made inside the block.
        if (committed && plan.recorder != nullptr) plan.recorder->record_event(plan.host_frame, ReplacementMarker{});
    }

    // The scan follows the commit, which may have changed the instruments. One staged instrument,
    // on a muted track or in an old tail too, sets the mode for the whole block.
    bool staged = false;
    for (const Track& track : e.tracks_) {
        staged = staged || track.instrument->staged_render() != nullptr;
        for (const OldTailSlot& slot : track.old_tails) {
            if (const ReplacementMember* m = slot.member())
                staged = staged || m->instrument->staged_render() != nullptr;
        }
    }
    const SourceRender mode = source_render(staged, plan.how);

    // The recorder gets the host frame of the block start, with the offset inside the block kept
    // in the event itself.
    const auto apply = [&](std::size_t index, std::uint64_t position) {
        e.apply_command(commands[index].command);
        if (plan.recorder != nullptr) {
            plan.recorder->record_event(plan.host_frame,
                                        AppliedCommand{commands[index].command, static_cast<std::uint32_t>(position)});
        }
    };

    std::uint64_t position = 0;
    std::size_t next = 0;
    std::optional<StagedObservation> observation;
    // Holds the frame where an observation ended the block; empty means the block ran to its end.
    // Zero is a valid stop, so test for presence and not for the number.
    std::optional<std::uint64_t> stopped_at;
    NoteRefusals block_refusals;
    while (position < frames) {
        while (next < commands.size() && commands[next].frame == position) apply(next++, position);

        EngineTransport& clock = e.clock_;
        if (clock.playing) {
            // Counted once for the whole engine and then corrected track by track, so a later
            // track sees the voices an earlier one has just started. With 20 sounding and 5 on
            // this track, elsewhere is 15; if the track then holds 8, the next one starts from 23.
            std::uint64_t total = e.sounding_voices();
            for (std::size_t t = 0; t < e.tracks_.size(); ++t) {
                Track& track = e.tracks_[t];
                if (track.muted) continue;
                const WorkAdmission admission = WorkAdmission::build(e.work_limits_, e, t);
                const std::uint64_t own = track.instrument->active_voice_count();
                const std::uint64_t elsewhere = total - std::min(total, own);
                ReplacementInstrument wrapper(*track.instrument, elsewhere, e.voice_limit_, &admission);
                // The sequencer moves its read index past what it played, so a
                // stopped sub-block rendered again sends nothing twice.
                track.sequencer.advance(clock.position, wrapper);
                block_refusals.refused = saturating_add(block_refusals.refused, wrapper.refusals().refused);
                block_refusals.budget_refused =
                    saturating_add(block_refusals.budget_refused, wrapper.refusals().budget_refused);
                total = saturating_add(elsewhere, track.instrument->active_voice_count());
            }
        }

        // Takes the shortest distance to anything that must start a sub-block. With 512 frames
        // left, a command 200 ahead and a loop end 90 ahead, n is at most 90.
        std::uint64_t n = std::min<std::uint64_t>(frames - position, render_loop::kMaxSubBlock);
        // Commands at this position have already been applied and the list ascends, so the next
        // one lies strictly ahead and the subtraction cannot wrap.
        if (next < commands.size()) n = std::min(n, commands[next].frame - position);
        if (clock.playing) {
            if (clock.loop && clock.loop->end_frame > clock.position) {
                n = std::min(n, clock.loop->end_frame - clock.position);
            }
            // The search starts one frame ahead because the current position has just been played;
            // a boundary found there would give a length of zero.
            const std::uint64_t from = saturating_add(clock.position, 1);
            for (const Track& track : e.tracks_) {
                if (track.muted) continue;
                if (const auto boundary = track.sequencer.next_boundary(from)) {
                    n = std::min(n, *boundary - clock.position);
                }
            }
        }
        // With a length of zero the position would not move and the loop would not end.
        n = std::max<std::uint64_t>(n, 1);

        std::uint64_t k = n;
        if (staged) {
            // The probe may shorten the sub-block, and its frames count from the start of that
            // sub-block. Adding position makes them relative to the host block: frame 12 of a
            // sub-block starting at 64 becomes 76.
            StagedProbe probe = e.probe_staged_block(n, plan.probe);
            k = probe.frames;
            if (probe.probed) plan.probe.observed->frame = saturating_add(position, plan.probe.observed->frame);
            if (probe.observation) {
                observation = probe.observation;
                observation->frame = saturating_add(position, observation->frame);
                // No frames come before the observation, so the block ends before the gain ramp or
                // the clocks move.
                if (k == 0) {
                    stopped_at = position;
                    break;
                }
            }
        }

        const auto out_left = left.subspan(position, k);
        const auto out_right = right.subspan(position, k);
        render_loop::render_tracks(e, out_left, out_right, mode);

        if (EffectsStage* stage = e.effects_stage(); stage != nullptr && stage->master) {
            EffectRuntime& output = *stage->master;
            const double tempo = e.transport_.tempo;
            // A zero, negative or non-finite tempo is not passed on to the effects.
            if (std::isfinite(tempo) && tempo > 0.0) output.set_tempo(tempo);
            for (std::uint64_t i = 0; i < k; ++i) {
                const StereoSample s = output.process(out_left[i], out_right[i]);
                out_left[i] = s.left;
                out_right[i] = s.right;
            }
        }

        // The ramp steps once per frame and both channels share the value, so the way the block
        // was cut does not change the fade. Clipping comes last because effects and gain can both
        // raise the level.
        filter::ParameterRamp& master = e.master_gain_;
        for (std::uint64_t i = 0; i < k; ++i) {
            const auto g = static_cast<float>(filter::parameter_ramp_step(master));
            out_left[i] = soft_clip(out_left[i] * g);
            out_right[i] = soft_clip(out_right[i] * g);
        }

        TempoState& tempo = e.transport_;
        if (tempo.running) {
            // The builtin stores the wrapped sum even on overflow, so the old count is saved
            // first. The beats it stands for then move into the anchor, and counting restarts with
            // this sub-block.
            const unsigned __int128 old = tempo.elapsed_frames;
            if (__builtin_add_overflow(old, static_cast<unsigned __int128>(k), &tempo.elapsed_frames)) {
                tempo.anchor_position += static_cast<double>(old) * tempo.tempo / (tempo.sample_rate * 60.0);
                tempo.elapsed_frames = k;
            }
        }

        // When advance returns true, muted tracks are released and moved to the clock's new
        // position along with the others.
        if (clock.advance(k)) {
            for (Track& track : e.tracks_) {
                ReplacementInstrument plain(*track.instrument);
                track.sequencer.release_all(plain);
                track.sequencer.seek(clock.position);
            }
        }

        // The frames before the observation are already rendered, so they count as done: 20 frames
        // from position 128 give a stop at 148.
        if (observation) {
            stopped_at = position + k;
            break;
        }
        position += k;
    }
    // Commands placed exactly at the block end take effect after its last frame. After an early
    // stop the rest stay unapplied, and committed_commands gives the index of the first of them.
    if (!stopped_at) {
        while (next < commands.size()) apply(next++, frames);
    }

    e.refused_notes_ = saturating_count(e.refused_notes_, block_refusals.refused);
    e.budget_refused_notes_ = saturating_count(e.budget_refused_notes_, block_refusals.budget_refused);
    e.block_count_ = saturating_add(e.block_count_, 1);
    EngineTelemetry& telemetry = *e.telemetry_;
    const TempoState& tempo = e.transport_;
    // Beats since the anchor are added to it: 48000 frames at tempo 120 and 48000 Hz give 48000 *
    // 120 / (48000 * 60) = 2.
    const double beat =
        tempo.anchor_position + static_cast<double>(tempo.elapsed_frames) * tempo.tempo / (tempo.sample_rate * 60.0);
    telemetry.clock.store({beat, tempo.tempo, tempo.running, e.clock_.position, e.clock_.playing});
    telemetry.active_voices.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(e.sounding_voices(), UINT32_MAX)),
                                  std::memory_order_relaxed);
    telemetry.block_count.store(e.block_count_, std::memory_order_relaxed);
    telemetry.refused_notes.store(e.refused_notes_, std::memory_order_relaxed);
    telemetry.budget_refused_notes.store(e.budget_refused_notes_, std::memory_order_relaxed);
    if (e.work_limits_) telemetry.current_work.store(e.current_work());
    if (stopped_at) telemetry.early_stops.fetch_add(1, std::memory_order_relaxed);

    RenderOutcome outcome;
    outcome.complete = !stopped_at.has_value();
    outcome.completed_host_frames = stopped_at.value_or(frames);
    outcome.committed_commands = next;
    outcome.observation = observation;
    if (plan.replay) outcome.probe = plan.probe;
    e.last_outcome_ = outcome;
    return outcome;
}

float EngineBlockRender::sample_rate() const noexcept { return engine_->sample_rate(); }

Result<RenderOutcome, CommandListError> EngineBlockRender::render(std::span<float> left, std::span<float> right,
                                                                  std::span<const TimedCommand> commands,
                                                                  BlockRecorder* recorder) noexcept {
    auto rendered = recorder != nullptr
                        ? ReplacementHandle::render(*engine_, left, right, commands, *recorder, host_frame_)
                        : ReplacementHandle::render(*engine_, left, right, commands);
    // Only completed frames count, so after an early stop the next call records from the frame
    // where this one ended. A refused list leaves the position unchanged.
    if (rendered) host_frame_ = saturating_add(host_frame_, rendered->completed_host_frames);
    return rendered;
}

}  // namespace orrin::synth
