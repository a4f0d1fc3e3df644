/*
 * Renders one host block at a time from the engine, feeding it sequence updates, replacement
 * commits, source-program events, live input and scheduled commands under a shared command budget.
 * render() applies what takes effect at the block start, then either lets the schedule drive the
 * engine or, with source programs, merges scheduled commands and program events itself. Source
 * programs reserve tracks, and a command from elsewhere that touches one turns the block into an
 * incomplete outcome. Refused or not, a block ends in after_block(), which publishes the outcome
 * to whichever observers are attached.
 */
#include "orrin/synth/output/engine.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/render/block.hpp"

namespace orrin::synth {
namespace {

using Fault = SourceProgramStatus::Fault;

constexpr const char* kCountsMessage =
    "assertion failed: committed <= count && outcome.completed_host_frames <= frames";

// Clamps at zero, since the unsigned subtraction would wrap once used passes the budget.
std::uint64_t remaining(std::uint64_t used) noexcept { return used > kCommandBudget ? 0 : kCommandBudget - used; }

void zero_from(std::span<float> channel, std::uint64_t frame) noexcept {
    if (frame < channel.size()) std::fill(channel.begin() + static_cast<std::ptrdiff_t>(frame), channel.end(), 0.0f);
}

// Whole microseconds, rounded down and clamped at both ends: 1999 ns gives 1, a clock that stepped
// back gives 0, and a span too long for 64 bits gives the largest value.
std::uint64_t elapsed_us(pcm::HostInstant from, pcm::HostInstant to) noexcept {
    const pcm::Nanos128 nanos = pcm::nanos_between(from, to);
    if (nanos <= 0) return 0;
    const pcm::Nanos128 micros = nanos / 1000;
    return micros > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                              : static_cast<std::uint64_t>(micros);
}

}  // namespace

// The engine render as the schedule consumer calls it, with the recording's
// host frame at the output's stream position.
class OutputEngineRenderer::HostFrameRender final : public BlockRender {
public:
    HostFrameRender(Engine& engine, std::uint64_t host_frame, InstrumentRender how) noexcept
        : engine_(&engine), host_frame_(host_frame), how_(how) {}

    float sample_rate() const noexcept override { return engine_->sample_rate(); }
    Result<RenderOutcome, CommandListError> render(std::span<float> left, std::span<float> right,
                                                   std::span<const TimedCommand> commands,
                                                   BlockRecorder* recorder) noexcept override {
        // The BlockRender signature has no host frame, so the one fixed at construction is added
        // here.
        return render_block(*engine_, {.left = left,
                                       .right = right,
                                       .commands = commands,
                                       .how = how_,
                                       .recorder = recorder,
                                       .host_frame = host_frame_});
    }

private:
    Engine* engine_;
    std::uint64_t host_frame_;
    InstrumentRender how_;
};

OutputEngineRenderer::OutputEngineRenderer(Engine engine, BudgetRenderer schedule,
                                           std::shared_ptr<LiveInputQueue> live_input, std::uint64_t live_input_passes,
                                           std::unique_ptr<OutputSourcePrograms> sources,
                                           std::optional<sync::HandoffReceiver<SequenceUpdate>> sequence_updates,
                                           pcm::HostClock clock)
    : sources_(std::move(sources)),
      sequence_updates_(std::move(sequence_updates)),
      engine_(std::move(engine)),
      live_input_passes_(live_input_passes),
      live_input_(std::move(live_input)),
      schedule_(std::move(schedule)),
      timing_(std::make_shared<CallbackTiming>()),
      clock_(clock),
      buffers_(std::make_unique<Buffers>()) {}

// Does nothing without source programs. The flag holds one fault, so a later one overwrites an
// earlier one.
void OutputEngineRenderer::fail_source(Fault fault) noexcept {
    if (sources_) sources_->status()->fault.store(fault, std::memory_order_relaxed);
}

// One entry on a reserved track is enough to turn away the whole update; without source programs
// nothing is reserved.
bool OutputEngineRenderer::touches_owned(const SequenceUpdate& update) const noexcept {
    if (!sources_) return false;
    return std::ranges::any_of(
        update.entries, [&](const SequenceUpdateEntry& e) { return sources_->owned.reservations[e.track] != 0; });
}

// Reads sources_ without a test, so callers must know that programs exist.
bool OutputEngineRenderer::admits(const EngineCommand& command) const noexcept {
    return SourceProgram::admits_command(std::span<const std::uint8_t, 256>(sources_->owned.reservations), command);
}

// Builds the incomplete outcome for a block that never reached the engine render, with the program
// generation and its three cursors as they stand. It neither writes the audio buffers nor books
// the block with the schedule; render_slices() clears the samples that were not completed.
RenderOutcome OutputEngineRenderer::refuse(std::uint64_t start, SourceCallbackError kind) noexcept {
    check(sources_ != nullptr, "only programs refuse preview");
    RenderOutcome outcome;
    outcome.complete = false;
    outcome.report.kind = BlockRenderReport::kSourceRefusalKind;
    outcome.report.source_failure = static_cast<std::uint8_t>(kind);
    const SourceProgramStatus& status = *sources_->status();
    outcome.report.program = {
        status.generation.load(std::memory_order_relaxed), status.cursor[0].load(std::memory_order_relaxed),
        status.cursor[1].load(std::memory_order_relaxed), status.cursor[2].load(std::memory_order_relaxed)};
    if (recording_) {
        recording_->set_gap(kGapBlockRefused);
        recording_->advance(start, 0);
    }
    return outcome;
}

RenderOutcome OutputEngineRenderer::render(std::span<float> left, std::span<float> right) noexcept {
    const std::uint64_t frames = std::min(left.size(), right.size());
    const std::uint64_t start = schedule_.stream_position();
    const pcm::HostInstant t0 = clock_();
    // Taken out by exchange, so a device instant serves one block and cannot be reused by the
    // next.
    const std::optional<pcm::HostInstant> device = std::exchange(pending_device_instant_, std::nullopt);
    RecorderHandle* recorder = recording();

    // Sequence updates go back to their producer either way; the old
    // sequences travel inside them.
    if (sequence_updates_) {
        if (SequenceUpdate* update = sequence_updates_->take_latest()) {
            if (touches_owned(*update)) {
                fail_source(Fault::ReservedTrackTouched);
                gap(kGapBlockRefused);
            } else {
                engine_.install_sequences(*update);
                gap(kGapSequenceInstalled);
            }
            sequence_updates_->give_back();
        }
    }

    // The hand-off and the commit run here once, so that what they change is
    // recorded at the block start; the engine render then skips them.
    if (engine_.effects_handoff_enabled()) {
        const auto installed = EffectsHandoff::poll(engine_);
        engine_.skip_next_effects_poll();
        if (installed && recorder != nullptr) recorder->record_event(start, *installed);
    }
    std::uint64_t used = 0;
    if (engine_.replacement_enabled()) {
        const auto committed =
            ReplacementGroup::commit(engine_, sources_ ? &sources_->owned : nullptr, sources_ ? frames : 0);
        engine_.skip_next_commit();
        if (committed) {
            const SourceProgramCommit& program = committed->source_programs;
            // The commands a commit reports count against this block's budget, so programs, live
            // input and the schedule share what is left of it.
            used = program.command_count;
            if (recorder != nullptr) {
                for (std::uint64_t i = 0; i < used; ++i)
                    recorder->record_event(start, AppliedCommand{program.commands[i], 0});
                const bool members =
                    std::ranges::any_of(committed->tracks, [](const CommittedTrack& t) { return t.present != 0; });
                if (members) recorder->record_event(start, committed->event);
            }
        }
    }

    RenderOutcome outcome;
    std::optional<SourceCallbackError> refusal;
    std::uint64_t events = 0;
    if (sources_) {
        // Programs run before live input and the schedule are read, so their events take their
        // share of the budget first. A failure here skips both live input and the engine render.
        const auto prepared = SourceProgram::run_block(sources_->slot, frames, remaining(used));
        if (prepared) {
            events = *prepared;
        } else {
            refusal = callback_error(prepared.error());
        }
    }

    if (!refusal && live_input_passes_ != 0) {
        auto& live = buffers_->live;
        // Runs while at least one command fits. With 10 commands left and a larger pass size,
        // asked is 10, and the loop ends once they are used. Events are counted here although they
        // are applied only in the render.
        for (std::uint64_t pass = 0; pass < live_input_passes_ && used + events <= kCommandBudget - 1; ++pass) {
            const std::uint64_t asked = std::min(kLiveInputPass, kCommandBudget - (used + events));
            const std::uint64_t popped = live_input_->pop(live.data(), asked);
            // The whole pass is tested before its first command is applied, so one command on a
            // reserved track keeps all of that pass out of the engine. Passes before it stay
            // applied.
            if (sources_ && !std::all_of(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(popped),
                                         [&](const EngineCommand& c) { return admits(c); })) {
                fail_source(Fault::ReservedTrackTouched);
                refusal = SourceCallbackError::ExternalCommand;
                break;
            }
            for (std::uint64_t i = 0; i < popped; ++i) {
                engine_.apply_command(live[i]);
                if (recorder != nullptr) recorder->record_event(start, AppliedCommand{live[i], 0});
            }
            used += popped;
            if (popped < asked) break;
        }
    }

    if (refusal) {
        outcome = refuse(start, *refusal);
    } else if (!sources_) {
        // Without programs the schedule picks the commands and calls back into the engine itself,
        // within the budget that commits and live input have left.
        HostFrameRender block(engine_, start, how_);
        outcome = schedule_.render(block, left, right, remaining(used), recorder);
    } else {
        outcome = render_with_programs(start, left, right, used, events);
    }
    after_block(start, t0, device, frames, outcome);
    return outcome;
}

// Takes the place of schedule_.render() when programs exist: it selects scheduled commands, merges
// the prepared events in, renders, and then tells both the programs and the schedule how much of
// each was committed.
RenderOutcome OutputEngineRenderer::render_with_programs(std::uint64_t start, std::span<float> left,
                                                         std::span<float> right, std::uint64_t used,
                                                         std::uint64_t events) noexcept {
    const std::uint64_t frames = std::min(left.size(), right.size());
    schedule_.drain(schedule_.shared().global_epoch.load(std::memory_order_acquire));
    if (schedule_.shared().lane_count.load(std::memory_order_acquire) != 0) schedule_.sweep_heap(kCommandBudget);
    const std::uint64_t budget = remaining(used);
    // Program events are never cut to fit: too little budget refuses the block. The test also
    // keeps budget - events below from wrapping.
    if (budget < events) return refuse(start, SourceCallbackError::EventCapacity);

    const std::uint64_t selected = schedule_.select(saturating_add(start, frames), frames, budget - events);
    const auto scheduled = schedule_.commands();
    Buffers& b = *buffers_;
    bool any_refused = false;
    for (std::uint64_t i = 0; i < selected; ++i) {
        b.refused[i] = admits(scheduled[i].command) ? 0 : 1;
        any_refused = any_refused || b.refused[i] != 0;
    }
    if (any_refused) {
        schedule_.discard_refused(selected, std::span(b.refused.data(), selected));
        fail_source(Fault::ReservedTrackTouched);
        return refuse(start, SourceCallbackError::ExternalCommand);
    }

    // Merged from the back: at equal offsets the scheduled command runs first.
    const auto program_events = SourceProgram::pending_events(sources_->slot);
    check(program_events.size() == events, "program events prepared for this block");
    const std::uint64_t n = selected + events;
    std::uint64_t i = selected;
    std::uint64_t j = events;
    // With scheduled frames 0 and 64 and events at 64 and 100, the slots fill from the last as
    // event 100, event 64, command 64, command 0. Once either list is used up, the rest comes from
    // the other. Both lists must already be in frame order.
    for (std::uint64_t k = n; k-- > 0;) {
        const bool take_event = j > 0 && (i == 0 || program_events[j - 1].offset >= scheduled[i - 1].frame);
        if (take_event) {
            --j;
            b.merged[k] = TimedCommand{program_events[j].payload, program_events[j].offset};
            b.program_event[k] = 1;
        } else {
            --i;
            b.merged[k] = scheduled[i];
            b.program_event[k] = 0;
        }
    }

    const std::span<const TimedCommand> list(b.merged.data(), n);
    RecorderHandle* recorder = recording();
    auto rendered = render_block(
        engine_,
        {.left = left, .right = right, .commands = list, .how = how_, .recorder = recorder, .host_frame = start});
    // The list was merged in frame order above, so an error here is a broken invariant and goes to
    // stop() instead of becoming a refused block.
    if (!rendered) stop("scheduler emits ordered in-range host offsets: " + rendered.error().message());
    RenderOutcome outcome = *rendered;
    const std::uint64_t c = outcome.committed_commands;
    const std::uint64_t f = outcome.completed_host_frames;
    check(c <= n && f <= frames, kCountsMessage);
    if (outcome.complete) check(c == n && f == frames, kCountsMessage);
    // The engine may end early, but only between frames: in the list above, stopping after 1 or 3
    // commands is valid, after 2 is not, because the commands on both sides sit at frame 64.
    if (c > 0 && c < n)
        check(b.merged[c - 1].frame != b.merged[c].frame, "an engine command boundary cannot partially commit");

    std::uint64_t e = 0;
    // With 3 of those 4 committed, the flags give e = 1 and leave l = 2 scheduled commands.
    for (std::uint64_t k = 0; k < c; ++k) e += b.program_event[k];
    const std::uint64_t l = c - e;
    if (l > 0 && l < selected) {
        const auto slots = schedule_.selected();
        check(slots[l - 1].frame != slots[l].frame, "an external same-frame input boundary cannot partially commit");
    }
    // The programs are told only now, when the committed frames and events are known. If they
    // refuse, the audio already rendered stays and is still booked below, but the block is
    // reported as incomplete.
    if (SourceProgram::begin_callback(sources_->slot, f, e) == CallbackBlock::Refused) {
        outcome.complete = false;
        outcome.report.kind = BlockRenderReport::kSourceRefusalKind;
        outcome.report.source_failure = static_cast<std::uint8_t>(SourceCallbackError::CursorCommit);
    }
    schedule_.book(start, frames, l, selected, f);
    if (recorder != nullptr) {
        if (!outcome.complete && outcome.report.kind == BlockRenderReport::kSourceRefusalKind)
            recorder->set_gap(kGapBlockRefused);
        recorder->advance(start, f);
    }
    return outcome;
}

void OutputEngineRenderer::after_block(std::uint64_t start, pcm::HostInstant t0, std::optional<pcm::HostInstant> device,
                                       std::uint64_t frames, const RenderOutcome& outcome) noexcept {
    if (feed_) feed_->publish(start, frames, outcome.report);
    if (diagnostics_) diagnostics_->publish(start, frames, outcome);
    if (clock_writer_) {
        // An incomplete block invalidates the clock instead of publishing a point for frames that
        // were not all rendered.
        if (outcome.complete) {
            static_cast<void>(clock_writer_->publish(start, outcome.completed_host_frames, t0, device));
        } else {
            clock_writer_->invalidate();
        }
    }
    if (tap_) {
        // The position is read after the block, so the tap is served with where the schedule now
        // stands, and with an error status if the block was incomplete.
        std::optional<ObservationError> status;
        if (!outcome.complete) status = ObservationError::of(ObservationError::Kind::SourceUnavailable);
        tap_->serve(engine_, schedule_.stream_position(), status);
    }
    timing_->record(frames, engine_.sample_rate(), elapsed_us(t0, clock_()));
}

// Fills the rest of both channels with silence when a block ends early: with 512 frames asked and
// 384 done, samples 384 to 511 become zero. If one channel is longer, its tail past the shorter
// one is cleared too.
RenderOutcome OutputEngineRenderer::render_slices(std::span<float> left, std::span<float> right) noexcept {
    const std::uint64_t frames = std::min(left.size(), right.size());
    const RenderOutcome outcome = render(left, right);
    if (!outcome.complete && outcome.completed_host_frames < frames) gap(kGapBlockRefused);
    zero_from(left, outcome.completed_host_frames);
    zero_from(right, outcome.completed_host_frames);
    return outcome;
}

Result<pcm::AudioClock, pcm::AudioClockError> OutputEngineRenderer::attach_clock(std::uint32_t sample_rate,
                                                                                 pcm::AudioClockBounds bounds) {
    ORRIN_ASSIGN_OR_RETURN(auto created, pcm::AudioClock::create(sample_rate, bounds, clock_()));
    // Assigning disconnects the previous writer's readers.
    if (clock_writer_) {
        *clock_writer_ = std::move(created.second);
    } else {
        clock_writer_.emplace(std::move(created.second));
    }
    return std::move(created.first);
}

Result<RecorderConsumer, RecordingError> OutputEngineRenderer::start_recording(std::uint32_t sample_rate,
                                                                               std::uint64_t capacity) {
    // Created first, so a failure leaves the recording in progress untouched; only then is the old
    // one told to stop accepting and replaced.
    ORRIN_ASSIGN_OR_RETURN(auto created, Recorder::create(sample_rate, schedule_.stream_position(), capacity));
    if (recording_) recording_->stop_accepting();
    recording_.reset();
    recording_.emplace(std::move(created.first));
    return std::move(created.second);
}

// Needs a running recording, because the queue is attached to it and the writer takes its sample
// rate: start_recording() comes first.
Result<AttachedRecordingWriter, ReplacementRecordingError> OutputEngineRenderer::attach_recording_writer(
    std::uint64_t command_limit, std::uint64_t byte_limit, std::uint64_t queue_capacity) {
    using Error = ReplacementRecordingError;
    if (command_limit == 0 || command_limit > RecordingWriter::kMaxSnapshots || byte_limit == 0 ||
        byte_limit > RecordingWriter::kMaxBytes) {
        return fail(Error::of(Error::Kind::SnapshotCapacity));
    }
    if (queue_capacity > Recorder::kMaxCapacity) return fail(Error::recording(RecordingError::InvalidCapacity));
    if (!recording_) return fail(Error::recording(RecordingError::InvalidTake));
    ORRIN_ASSIGN_OR_RETURN(auto writer, RecordingWriter::create(recording_->sample_rate(), command_limit, byte_limit));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto queue, recording_->attach_queue(writer, queue_capacity), Error::recording);
    return AttachedRecordingWriter{std::move(writer), std::move(queue)};
}

Result<ObservationClient, ObservationError> OutputEngineRenderer::attach_observation(std::uint32_t sample_rate,
                                                                                     std::uint64_t packets,
                                                                                     std::uint64_t interval_us) {
    // The present tap is replaced only once the new one exists, so a failed create leaves it in
    // place.
    ORRIN_ASSIGN_OR_RETURN(auto created,
                           ObservationTap::create(sample_rate, schedule_.stream_position(), packets, interval_us));
    tap_.reset();
    tap_.emplace(std::move(created.first));
    return std::move(created.second);
}

// The capacity is a constant, so a failed create is a broken invariant and not an error for the
// caller. A previous feed is dropped.
std::shared_ptr<FeedShared> OutputEngineRenderer::attach_report_feed() {
    auto created = BlockReportFeed::create(kReportFeedCapacity);
    check(created.has_value(), "report feed capacity 8");
    feed_.reset();
    feed_.emplace(std::move(created->first));
    return std::move(created->second);
}

RenderAheadBlock OutputEngineRenderer::render_ahead(const pcm::RenderAheadShared* status, std::span<float> left,
                                                    std::span<float> right) noexcept {
    // Tested before and after the render, so that a fault raised while the block renders is marked
    // as a gap too. A null status never counts as faulted.
    const auto faulted = [status] {
        return status != nullptr && (status->underrun_blocks.load(std::memory_order_relaxed) != 0 ||
                                     status->state.load(std::memory_order_acquire) >= pcm::RenderAheadState::Ended);
    };
    if (faulted()) gap(kGapBlockRefused);
    const std::uint64_t frames = std::min(left.size(), right.size());
    const RenderOutcome outcome = render(left, right);
    if (faulted()) gap(kGapBlockRefused);
    return {outcome.completed_host_frames, !outcome.complete || outcome.completed_host_frames < frames};
}

std::string OutputEngineRenderer::failure_text() const {
    std::string text = source_program_failure_text(sources_ ? sources_->status().get() : nullptr);
    // Diagnostics speak only when the programs report no fault, as their text is the less specific
    // one.
    if (text.empty() && diagnostics_ && diagnostics_->failing()) text = "source rendering failed";
    return text;
}

std::shared_ptr<SourceDiagnosticShared> OutputEngineRenderer::attach_source_diagnostics() {
    auto [ring, reader] = SourceDiagnosticRing::create();
    diagnostics_.reset();
    diagnostics_.emplace(std::move(ring));
    return std::move(reader);
}

// An empty string means no failure, which is also the answer for null; callers test it with
// empty().
std::string source_program_failure_text(const SourceProgramStatus* status) {
    if (status == nullptr) return {};
    switch (status->fault.load(std::memory_order_relaxed)) {
        case Fault::None: return {};
        case Fault::EventEmission: return message(SourceCallbackError::EventCapacity);
        case Fault::CallbackBlockRejected: return message(SourceCallbackError::CursorCommit);
        case Fault::ReservedTrackTouched: return message(SourceCallbackError::ExternalCommand);
    }
    return "source program event/cursor admission failed";
}

}  // namespace orrin::synth
