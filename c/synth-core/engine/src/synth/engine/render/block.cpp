/*
 * Renders one block of stereo audio from the engine. After the command list is accepted and
 * waiting hand-offs are taken, the block is cut into sub-blocks so that commands, note boundaries
 * and loop ends fall on a sub-block's first frame. Each sub-block applies due commands, plays
 * sequenced notes, renders and mixes the tracks, runs the master effects, gain and clipper, and
 * then moves the clocks. A staged instrument can end the block early; the outcome then says how
 * many frames and commands were completed, so the caller can go on from there.
 */
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/note_admission.hpp"
#include "orrin/synth/engine/render/tracks.hpp"
#include "orrin/synth/recording/hook.hpp"

namespace orrin::synth {
namespace {

// The sum is formed in 64 bits and then clamped, so a full counter stays at UINT32_MAX instead of
// starting again from zero.
std::uint32_t saturating_total(std::uint32_t count, std::uint64_t more) noexcept {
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

// Samples up to 0.5 in magnitude pass unchanged and louder ones bend towards 1, with a slope of 1
// at the knee so the curve has no corner. An input of 1.0 gives 0.5 + 0.5 * tanh(1), about 0.88.
// NaN and infinity become silence.
float soft_clip(float y) noexcept {
    if (!std::isfinite(y)) return 0.0f;
    const float a = std::fabs(y);
    if (a <= 0.5f) return y;
    return std::copysign(0.5f + 0.5f * math::tanhf(2.0f * (a - 0.5f)), y);
}

// One block in flight: the request, the engine it holds and where the block
// has got to. Each stage is one member, called in the order the loop names.
class EngineBlock {
public:
    EngineBlock(Engine& engine, const BlockRequest& request) noexcept
        : e_(engine),
          request_(request),
          frames_(std::min(request.left.size(), request.right.size())),
          probe_(request.probe.value_or(ObservationProbe{})) {}

    BlockRendered run() noexcept;

private:
    Engine& e_;
    // Held by reference, so the request has to outlive the run; render_block keeps it as its own
    // parameter.
    const BlockRequest& request_;
    std::uint64_t frames_;
    // Working copy that collects probe results; it reaches the outcome only if the request carried
    // a probe.
    ObservationProbe probe_;
    std::uint64_t position_ = 0;
    // Index of the first command not yet applied, which makes it the count of committed commands
    // too.
    std::size_t next_ = 0;
    std::optional<StagedObservation> observation_;
    // Set only when the block ends early, and holds the number of frames finished by then.
    std::optional<std::uint64_t> stopped_at_;
    NoteRefusals refusals_;

    void record(const RecordedEvent& event) noexcept {
        if (request_.recorder != nullptr) request_.recorder->record_event(request_.host_frame, event);
    }

    // Once a block: the effects hand-off and the newest replacement group.
    void take_handoffs() noexcept;
    // Any staged instrument (track or old tail) makes the whole block staged.
    bool any_staged() const noexcept;

    void apply(std::size_t index, std::uint64_t position) noexcept;
    void run_due_commands() noexcept;
    void advance_sequencers() noexcept;
    std::uint64_t cut_sub_block() const noexcept;
    // The frames the staged instruments may render of `n`; none when the
    // block stops here.
    std::optional<std::uint64_t> probe_staged(std::uint64_t n) noexcept;
    void render_tracks(StereoBuffers out, SourceRender mode) noexcept;
    void run_master_chain(StereoBuffers out) noexcept;
    void apply_master_gain(StereoBuffers out) noexcept;
    void advance_clocks(std::uint64_t k) noexcept;
    void publish_telemetry() noexcept;
};

void EngineBlock::take_handoffs() noexcept {
    if (take_turn(e_.effects_poll_)) {
        if (const auto installed = EffectsHandoff::poll(e_)) record(*installed);
    }
    // The skip flag is used up only when replacement is enabled, and a marker is recorded only if
    // a group was really committed.
    if (e_.replacement_ && take_turn(e_.replacement_->commit_flag)) {
        // The recording cannot name a replacement made inside the block.
        if (ReplacementGroup::commit(e_, nullptr, 0)) record(ReplacementMarker{});
    }
}

bool EngineBlock::any_staged() const noexcept {
    bool staged = false;
    for (const Track& track : e_.tracks_) {
        staged = staged || track.instrument->staged_render() != nullptr;
        for (const OldTailSlot& slot : track.old_tails) {
            if (const ReplacementMember* m = slot.member())
                staged = staged || m->instrument->staged_render() != nullptr;
        }
    }
    return staged;
}

// Applies the command before recording it, with its frame counted from the start of the block.
void EngineBlock::apply(std::size_t index, std::uint64_t position) noexcept {
    const EngineCommand& command = request_.commands[index].command;
    e_.apply_command(command);
    record(AppliedCommand{command, static_cast<std::uint32_t>(position)});
}

void EngineBlock::run_due_commands() noexcept {
    // Testing for equality is enough because cut_sub_block never steps over the next command's
    // frame. Commands sharing a frame are applied in list order.
    const auto commands = request_.commands;
    while (next_ < commands.size() && commands[next_].frame == position_) apply(next_++, position_);
}

void EngineBlock::advance_sequencers() noexcept {
    const EngineTransport& clock = e_.clock_;
    if (!clock.playing) return;
    // A running voice count for the whole engine. With 10 sounding and 4 of them on this track, 6
    // are elsewhere; if the track grows to 5, the next one starts from 11. Notes started by
    // earlier tracks thus count against the limit for later ones.
    std::uint64_t total = e_.sounding_voices();
    for (std::size_t t = 0; t < e_.tracks_.size(); ++t) {
        Track& track = e_.tracks_[t];
        if (track.muted) continue;
        const WorkAdmission admission = WorkAdmission::build(e_.work_limits_, e_, t);
        const std::uint64_t own = track.instrument->active_voice_count();
        // The min keeps the unsigned subtraction from wrapping if the track reports more voices
        // than the total.
        const std::uint64_t elsewhere = total - std::min(total, own);
        NoteAdmission gate(*track.instrument, elsewhere, e_.voice_limit_, &admission);
        // The sequencer moves its read index past what it played, so a
        // stopped sub-block rendered again sends nothing twice.
        track.sequencer.advance(clock.position, gate);
        refusals_.refused = saturating_add(refusals_.refused, gate.refusals().refused);
        refusals_.budget_refused = saturating_add(refusals_.budget_refused, gate.refusals().budget_refused);
        total = saturating_add(elsewhere, track.instrument->active_voice_count());
    }
}

// Picks the longest run in which nothing has to happen midway. At position 100, with a command at
// frame 130 and a loop end 40 frames off, the run is 30 frames if no other bound is nearer.
std::uint64_t EngineBlock::cut_sub_block() const noexcept {
    std::uint64_t n = std::min<std::uint64_t>(frames_ - position_, render_loop::kMaxSubBlock);
    // run_due_commands has already applied what was due at position_, so the next command lies
    // ahead and the difference is not zero.
    if (next_ < request_.commands.size()) n = std::min(n, request_.commands[next_].frame - position_);
    const EngineTransport& clock = e_.clock_;
    if (clock.playing) {
        // A clock at or past the loop end is not held back by it.
        if (clock.loop && clock.loop->end_frame > clock.position) {
            n = std::min(n, clock.loop->end_frame - clock.position);
        }
        // Boundaries at the current position were handled by advance_sequencers just before;
        // searching from one frame later avoids finding them again with a distance of zero.
        const std::uint64_t from = saturating_add(clock.position, 1);
        for (const Track& track : e_.tracks_) {
            if (track.muted) continue;
            if (const auto boundary = track.sequencer.next_boundary(from)) {
                n = std::min(n, *boundary - clock.position);
            }
        }
    }
    // At least one frame, so the render loop keeps moving.
    return std::max<std::uint64_t>(n, 1);
}

std::optional<std::uint64_t> EngineBlock::probe_staged(std::uint64_t n) noexcept {
    const StagedProbe probe = e_.probe_staged_block(n, probe_);
    // Probe frames count from the start of the sub-block; adding position_ makes them block
    // frames, so frame 10 of a sub-block starting at 256 becomes 266.
    if (probe.probed) probe_.observed->frame = saturating_add(position_, probe_.observed->frame);
    if (probe.observation) {
        observation_ = probe.observation;
        observation_->frame = saturating_add(position_, observation_->frame);
        // With no frames left before the observation the block stops at once. Otherwise the frames
        // ahead of it are still rendered, and run() stops after them.
        if (probe.frames == 0) {
            stopped_at_ = position_;
            return std::nullopt;
        }
    }
    return probe.frames;
}

void EngineBlock::render_tracks(StereoBuffers out, SourceRender mode) noexcept {
    // Clearing first means an engine without tracks yields silence and not old buffer contents.
    std::fill(out.left.begin(), out.left.end(), 0.0f);
    std::fill(out.right.begin(), out.right.end(), 0.0f);
    if (e_.tracks_.empty()) return;
    const std::size_t k = out.left.size();
    // first(k) on a shorter scratch buffer would be undefined, so the sizes are checked before the
    // spans are taken.
    check(out.right.size() == k && e_.scratch_left_.size() >= k && e_.scratch_right_.size() >= k,
          "range end index out of range for slice");
    const StereoBuffers scratch{std::span(e_.scratch_left_).first(k), std::span(e_.scratch_right_).first(k)};
    const TransportState transport = render_loop::instrument_transport(e_.transport_);
    // The staged probe has already begun staged instruments with this transport.
    const bool staged = mode == SourceRender::Staged || mode == SourceRender::StagedOffline;
    const auto hand_transport = [&](Instrument& instrument) {
        if (!(staged && instrument.staged_render() != nullptr)) instrument.set_transport(transport);
    };
    for (std::size_t t = 0; t < e_.tracks_.size(); ++t) {
        Track& track = e_.tracks_[t];
        hand_transport(*track.instrument);
        for (const OldTailSlot& slot : track.old_tails) {
            if (const ReplacementMember* m = slot.member()) hand_transport(*m->instrument);
        }
        render_track_with_inserts(t, track, e_.effects_stage(), mode, scratch, out, e_.transport_.tempo);
    }
}

void EngineBlock::run_master_chain(StereoBuffers out) noexcept {
    EffectsStage* stage = e_.effects_stage();
    if (stage == nullptr || !stage->master) return;
    EffectRuntime& output = *stage->master;
    const double tempo = e_.transport_.tempo;
    // A tempo that is zero, negative or not finite is not passed on to the effects.
    if (std::isfinite(tempo) && tempo > 0.0) output.set_tempo(tempo);
    const std::size_t n = out.frames();
    output.process_run(out.left.first(n), out.right.first(n));
}

namespace {

// soft_clip over a run of samples in place: the bends' tangents for the run
// in one array call of the tanh kernel, which gives math::tanh's bits.
void soft_clip_run(float* y, std::size_t n) noexcept {
    constexpr std::size_t kStretch = 128;
    double argument[kStretch], tangent[kStretch];
    // A byte is wide enough, as an index within a stretch is at most 127.
    std::uint8_t bent[kStretch];
    for (std::size_t start = 0; start < n; start += kStretch) {
        const std::size_t m = std::min(kStretch, n - start);
        float* v = y + start;
        std::size_t count = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const float a = std::fabs(v[i]);
            // Has to come before the knee test, because infinity would pass as greater than 0.5.
            if (!std::isfinite(v[i])) {
                v[i] = 0.0f;
            } else if (a > 0.5f) {
                const double x = double(2.0f * (a - 0.5f));
                // A sample of 11.5 gives x = 22, and from there on the output is exactly 1 with
                // the sample's sign.
                if (x >= 22.0) {
                    // Where the scalar tanh returns 1 without its series.
                    v[i] = std::copysign(0.5f + 0.5f * 1.0f, v[i]);
                } else {
                    bent[count] = static_cast<std::uint8_t>(i);
                    argument[count++] = x;
                }
            }
        }
        // A stretch with nothing to bend skips the kernel call.
        if (count == 0) continue;
        dsp::transcendental_kernels().hyperbolic_tangent(argument, tangent, count);
        for (std::size_t k = 0; k < count; ++k) {
            float& x = v[bent[k]];
            x = std::copysign(0.5f + 0.5f * static_cast<float>(tangent[k]), x);
        }
    }
}

}  // namespace

void EngineBlock::apply_master_gain(StereoBuffers out) noexcept {
    filter::ParameterRamp& master = e_.master_gain_;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        // The ramp steps once per frame and both channels share the value, so a gain change does
        // not shift the stereo balance. Clipping follows the gain, which keeps the output within
        // -1 to 1.
        const auto g = static_cast<float>(filter::parameter_ramp_step(master));
        out.left[i] = out.left[i] * g;
        out.right[i] = out.right[i] * g;
    }
    soft_clip_run(out.left.data(), out.left.size());
    soft_clip_run(out.right.data(), out.right.size());
}

void EngineBlock::advance_clocks(std::uint64_t k) noexcept {
    TempoState& tempo = e_.transport_;
    if (tempo.running) {
        // Copied first because the builtin writes its result into elapsed_frames even when it
        // overflows.
        const unsigned __int128 old = tempo.elapsed_frames;
        if (__builtin_add_overflow(old, static_cast<unsigned __int128>(k), &tempo.elapsed_frames)) {
            // On overflow the frames so far are folded into the anchor as beats, and counting
            // restarts with this sub-block. At 48000 Hz and 120 BPM, 24000 frames are 24000 * 120
            // / (48000 * 60) = 1 beat.
            tempo.anchor_position += static_cast<double>(old) * tempo.tempo / (tempo.sample_rate * 60.0);
            tempo.elapsed_frames = k;
        }
    }
    EngineTransport& clock = e_.clock_;
    // When advance returns true, every track, muted or not, releases its sequenced notes and then
    // seeks to the clock's position.
    if (clock.advance(k)) {
        for (Track& track : e_.tracks_) {
            NoteAdmission plain(*track.instrument);
            track.sequencer.release_all(plain);
            track.sequencer.seek(clock.position);
        }
    }
}

// Runs once for each accepted block, early stops included. The relaxed stores order nothing among
// themselves, so a reader may see counters from different blocks.
void EngineBlock::publish_telemetry() noexcept {
    e_.refused_notes_ = saturating_total(e_.refused_notes_, refusals_.refused);
    e_.budget_refused_notes_ = saturating_total(e_.budget_refused_notes_, refusals_.budget_refused);
    e_.block_count_ = saturating_add(e_.block_count_, 1);
    EngineTelemetry& telemetry = *e_.telemetry_;
    const TempoState& tempo = e_.transport_;
    // The same beat formula as in advance_clocks, so folding the count into the anchor leaves the
    // reported beat continuous.
    const double beat =
        tempo.anchor_position + static_cast<double>(tempo.elapsed_frames) * tempo.tempo / (tempo.sample_rate * 60.0);
    telemetry.clock.store({beat, tempo.tempo, tempo.running, e_.clock_.position, e_.clock_.playing});
    telemetry.active_voices.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(e_.sounding_voices(), UINT32_MAX)),
                                  std::memory_order_relaxed);
    telemetry.block_count.store(e_.block_count_, std::memory_order_relaxed);
    telemetry.refused_notes.store(e_.refused_notes_, std::memory_order_relaxed);
    telemetry.budget_refused_notes.store(e_.budget_refused_notes_, std::memory_order_relaxed);
    // Without work limits the stored work value is left as it was.
    if (e_.work_limits_) telemetry.current_work.store(e_.current_work());
    if (stopped_at_) telemetry.early_stops.fetch_add(1, std::memory_order_relaxed);
}

BlockRendered EngineBlock::run() noexcept {
    // Comes before any change, so a refused list leaves the engine and the output buffers
    // untouched.
    if (auto refused = CommandListError::check(request_.commands, frames_)) return std::unexpected(*refused);
    e_.has_rendered_ = true;
    take_handoffs();
    // Decided after the hand-offs, since a replacement may bring in a staged instrument, and then
    // kept for the whole block.
    const bool staged = any_staged();
    const SourceRender mode = source_render(staged, request_.how);

    while (position_ < frames_) {
        // Commands go first so that they already apply to notes starting on the same frame. The
        // cut comes last because it relies on both steps having dealt with the current position.
        run_due_commands();
        advance_sequencers();
        std::uint64_t k = cut_sub_block();
        if (staged) {
            const auto allowed = probe_staged(k);
            if (!allowed) break;
            k = *allowed;
        }
        const StereoBuffers out{request_.left.subspan(position_, k), request_.right.subspan(position_, k)};
        render_tracks(out, mode);
        run_master_chain(out);
        apply_master_gain(out);
        advance_clocks(k);
        if (observation_) {
            stopped_at_ = position_ + k;
            break;
        }
        position_ += k;
    }
    // Commands still waiting after a full block are applied at its end. After an early stop they
    // stay unapplied, and committed_commands tells the caller where to resume.
    if (!stopped_at_) {
        while (next_ < request_.commands.size()) apply(next_++, frames_);
    }
    publish_telemetry();

    RenderOutcome outcome;
    outcome.complete = !stopped_at_.has_value();
    outcome.completed_host_frames = stopped_at_.value_or(frames_);
    outcome.committed_commands = next_;
    outcome.observation = observation_;
    if (request_.probe) outcome.probe = probe_;
    e_.last_outcome_ = outcome;
    return outcome;
}

// Taking the request by value keeps it alive while EngineBlock refers to it.
BlockRendered render_block(Engine& engine, BlockRequest request) noexcept { return EngineBlock(engine, request).run(); }

void render_direct(Engine& engine, std::span<float> left, std::span<float> right) noexcept {
    const auto rendered = render_block(engine, {.left = left, .right = right});
    // The request carries no commands, so a refusal here would break an assumption of this
    // function.
    check(rendered.has_value(), "empty command list");
    const std::uint64_t done = rendered->completed_host_frames;
    // Silences what was not rendered, after an early stop or where one buffer is longer: with 512
    // left and 500 right frames, the last 12 on the left are zeroed.
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(done), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(done), right.end(), 0.0f);
}

float EngineBlockRender::sample_rate() const noexcept { return engine_->sample_rate(); }

Result<RenderOutcome, CommandListError> EngineBlockRender::render(std::span<float> left, std::span<float> right,
                                                                  std::span<const TimedCommand> commands,
                                                                  BlockRecorder* recorder) noexcept {
    auto rendered = render_block(
        *engine_,
        {.left = left, .right = right, .commands = commands, .recorder = recorder, .host_frame = host_frame_});
    // Moves on only by the frames completed, so after an early stop the next block is recorded
    // from the right host frame. A refused block does not move it.
    if (rendered) host_frame_ = saturating_add(host_frame_, rendered->completed_host_frames);
    return rendered;
}

}  // namespace orrin::synth
