/*
 * Drives an output renderer from the outside: tests feed it scheduled commands, live input,
 * instrument replacements and sequence updates, render blocks, and check what came out.
 * Instruments that log their notes stand in for real ones, and a helper bundles the renderer with
 * the sending end of each of its input channels. Results are read back through schedule
 * statistics, recording consumers, gap flags and reclaimed replacement groups, since most effects
 * appear only once a block has been rendered. The fake clock is plain global state shared by the
 * tests, so outputs that render on a worker thread are given the real clock instead. Most blocks
 * are 64 frames long at 48000 Hz, which is why positions such as 64 and 128 recur.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_effects.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/output/engine.hpp"
#include "orrin/synth/output/source.hpp"
#include "orrin/synth/output/source_publication.hpp"
#include "orrin/synth/recording/effects_replacement.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Renders a constant level and logs the notes that reach it (when given a
// log); with `stop_at` it offers staged storage that stops the block there.
class Logged final : public Instrument, public StagedBlockRender {
public:
    // The log is borrowed, not owned, so it must outlive the instrument and any engine or worker
    // that holds it. Null turns logging off.
    Logged(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}

    float level = 0.25f;
    // Zero-based number of the frame that stops, counted over the instrument's whole life rather
    // than per block, because rendered_ is not reset by begin().
    std::optional<std::uint64_t> stop_at;
    // Drives is_idle(). Tests set it to make a track count as still playing without sending it a
    // note.
    bool sounding = false;

    // Staged storage is offered only while stop_at is set, and render_frame() relies on that when
    // it dereferences stop_at unchecked. Resetting stop_at therefore puts the instrument back on
    // the plain render() path.
    StagedBlockRender* staged_render() override { return stop_at ? this : nullptr; }
    void note_on(std::uint8_t key, float, float) override { write("on " + std::to_string(key)); }
    void note_off(std::uint8_t key) override { write("off " + std::to_string(key)); }
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    // Adds to the buffers instead of overwriting them, so whatever they already hold stays in the
    // sum.
    void render(std::span<float> left, std::span<float> right) override {
        for (float& s : left) s += level;
        for (float& s : right) s += level;
    }
    // The flag latches on the first call, so the log gets one "offline" entry however many blocks
    // follow. The buffered-output test depends on that to compare the whole log.
    void render_offline(std::span<float> left, std::span<float> right) override {
        if (!offline_seen_) write("offline");
        offline_seen_ = true;
        render(left, right);
    }
    bool is_idle() const override { return !sounding; }
    std::size_t active_voice_count() const override { return 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

    // Only the per-block count restarts here; rendered_ carries on so that stop_at can fall in a
    // later block.
    void begin(const TransportState&, std::size_t) override { kept_ = 0; }
    // The frame is stored and counted before the stop is reported, so the stopping frame is
    // included until roll_back() removes it. With stop_at = 10, ten calls return an empty report
    // and the eleventh, which sees rendered_ = 10, reports with kept_ = 11. Nothing checks kept_
    // against the 256 staged slots, so at most 256 frames may be kept between two calls of
    // begin().
    StagedFrameReport render_frame() override {
        staged_[kept_++] = level;
        StagedFrameReport frame;
        if (rendered_++ == *stop_at) frame.report = StagedReport{1, 5, {}};
        return frame;
    }
    void finish() override {}
    // Takes back one frame from both counters, so the same frame number comes up again: with
    // stop_at = 10, rendered_ returns from 11 to 10 and the next attempt stops too. At least one
    // frame must have been kept, because both counters are unsigned and would wrap below zero.
    void roll_back() override {
        --kept_;
        --rendered_;
    }
    // Both channels view the same array, as the level is equal on each side. The spans point into
    // this object and their contents change when the next frames are staged.
    StagedOutput staged_output() const override {
        return {std::span(staged_).first(kept_), std::span(staged_).first(kept_), kept_, false};
    }

private:
    void write(std::string entry) {
        if (log_ != nullptr) log_->push_back(name_ + " " + entry);
    }
    std::vector<std::string>* log_;
    std::string name_;
    std::array<float, 256> staged_{};
    std::size_t kept_ = 0;
    std::uint64_t rendered_ = 0;
    bool offline_seen_ = false;
};

// The factory captures the log pointer and a copy of the name, and makes a new instrument on each
// call. The log must stay alive for as long as the engine built from the spec can write to it.
TrackSpec logged_track(std::vector<std::string>* log, std::string name) {
    TrackSpec spec;
    spec.instrument = [log, name](const dsp::SynthesisBudget*,
                                  float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        return std::make_unique<Logged>(log, name);
    };
    return spec;
}

// Tracks are named "t0" to "t3" after their index, which lets one shared log show which track
// received a note. Tests that use stop_at ask for the running musical clock.
Engine four_tracks(std::vector<std::string>* log = nullptr, bool running = false) {
    EngineSpec spec;
    if (running) spec.musical_clock = {MusicalClockStart::Kind::Running, std::nullopt, 0};
    for (int t = 0; t < 4; ++t) spec.tracks.push_back(logged_track(log, "t" + std::to_string(t)));
    return Engine::build_unlimited(std::move(spec), 48000);
}

// The monotonic clock the renderer reads: each reading moves it on by `step`.
pcm::HostInstant fake_clock_now{100, 0};
// Zero makes time stand still. A test that changes it has to set it back, since later tests share
// it.
std::int64_t fake_step_ns = 0;
// Returns the reading from before the step, so two consecutive calls differ by exactly
// fake_step_ns. The globals have no locking, which limits this clock to outputs rendered on the
// test's own thread.
pcm::HostInstant fake_clock() noexcept {
    const pcm::HostInstant now = fake_clock_now;
    fake_clock_now = *pcm::add_nanos(fake_clock_now, fake_step_ns);
    return now;
}

EngineCommand note(std::uint8_t track, std::uint8_t key) {
    return command::Note{track, note_command::NoteOn{key, 0.0f, 1.0f}};
}
// Serves as neutral filler: it logs nothing in the instrument, and the scheduled case shows that
// it is admitted even for a reserved track.
EngineCommand gain(std::uint8_t track) { return command::TrackGain{track, 0.5f}; }

// A source-program part that applies `commands` when the group commits and
// reserves `tracks`.
class ApplyingPart final : public SourceProgramPart {
public:
    std::vector<EngineCommand> commands;
    std::vector<std::uint8_t> tracks;

    // Admits unconditionally, so a group carrying this part is never turned away by the part
    // itself.
    std::uint32_t admit(const SourceProgramRuntime&, std::span<const ReplacementMember>, std::uint32_t,
                        const Engine&) const noexcept override {
        return kAdmitted;
    }
    // Each command is both applied to the engine and listed in the result. The list is what lets
    // the renderer charge the commit to the block's command budget and record it, so applying
    // without listing would upset those counts. Reservations are set after the commands, and an
    // empty `tracks` leaves them unchanged.
    Result<SourceProgramCommit, SourceProgramRefusal> commit(SourceProgramRuntime& runtime,
                                                             std::span<const ReplacementMember>,
                                                             Engine& engine) noexcept override {
        SourceProgramCommit done;
        for (const EngineCommand& c : commands) {
            engine.apply_command(c);
            done.commands[done.command_count++] = c;
        }
        for (const std::uint8_t t : tracks) runtime.reservations[t] = 1;
        return done;
    }
};

// Keeps the sending ends beside the renderer that consumes them. They stay usable after the
// renderer has been moved into an output source, which is how a test can still push live input to
// a running worker. The renderer is declared last and so is destroyed first.
struct Output {
    ScheduleProducer producer;
    std::shared_ptr<LiveInputQueue> live;
    std::optional<ReplacementPublisher> publisher;
    sync::HandoffSender<SequenceUpdate> updates;
    OutputEngineRenderer renderer;

    // An output of the engine with a schedule of 1024 slots (4 live-input
    // passes) and, when asked, source programs. Outputs that render on a
    // worker read the real clock.
    static Output make(Engine engine, bool sources, bool replaceable = false, pcm::HostClock clock = &fake_clock) {
        // Replacement has to be enabled before the publisher is requested below, and enabling
        // consumes the engine and hands back another.
        if (replaceable) {
            auto enabled = Engine::enable_track_replacement(std::move(engine), 2, 64.0f);
            EXPECT_TRUE(enabled.has_value());
            engine = std::move(*enabled);
        }
        // Asked of the engine rather than tied to `replaceable`, so an engine that already had
        // replacement enabled by its caller is covered as well. It has to happen before the engine
        // is moved into the renderer.
        auto publisher = engine.replacement_publisher();
        auto [producer, consumer] = ScheduleChannel::create(0);
        // Shared ownership: the test pushes into the same queue that the renderer reads.
        auto live = std::make_shared<LiveInputQueue>(1024);
        std::unique_ptr<OutputSourcePrograms> programs;
        // Without `sources` the pointer stays null, and reserve() and fault() must not be called
        // on such an output because they dereference sources().
        if (sources) {
            programs = std::make_unique<OutputSourcePrograms>(EngineIdentity{1, 2}, SourceProgramLimits{256, 4096, 4});
        }
        auto [updates, receiver] = std::move(*sync::handoff_channel<SequenceUpdate>(4));
        return Output{std::move(producer), live, std::move(publisher), std::move(updates),
                      OutputEngineRenderer(std::move(engine), std::move(consumer), live, live_input_pass_limit(0),
                                           std::move(programs), std::move(receiver), clock)};
    }

    // Submits all commands as one batch due at the same frame. Batching matters, because a refused
    // command takes its whole batch with it. A failed ASSERT here returns only from this helper,
    // so the calling test continues.
    void submit(std::vector<EngineCommand> batch, std::uint64_t frame) {
        std::vector<TimedCommand> timed;
        for (const auto& c : batch) timed.push_back({c, frame});
        ASSERT_TRUE(producer.submit(timed).has_value());
    }
    // Counts what has reached the renderer's heap. Input that was submitted but not yet taken in
    // by a block is not part of it.
    std::uint64_t pending() const { return renderer.schedule().heap().size(); }
    // Sets the flag directly, without publishing a program, so a track can be owned while no
    // program is installed. Call it only while the renderer is still in this struct and not
    // running on a worker.
    void reserve(std::uint8_t track) { renderer.sources()->owned.reservations[track] = 1; }
    SourceProgramStatus::Fault fault() const { return renderer.sources()->status()->fault.load(); }
};

// Draining empties the consumer, so a second call counts only what was recorded in between.
std::size_t drained(RecorderConsumer& consumer) {
    std::vector<RecordedCommand> commands;
    return consumer.drain(commands);
}

// The fill of 9 is neither silence nor the instrument's level, so a test can tell an untouched
// buffer from one that was written with zeros.
struct Channels {
    explicit Channels(std::size_t frames, float fill = 9.0f) : left(frames, fill), right(frames, fill) {}
    std::vector<float> left;
    std::vector<float> right;
};

TEST(OutputEngineRenderer, OneBudgetOf256CommandsIsSharedInBlockOrder) {
    // A commit that applied 10 commands leaves 246 for live input; the
    // schedule gets nothing that block.
    Output out = Output::make(four_tracks(), true, true);
    auto group = std::make_unique<ReplacementGroup>();
    auto part = std::make_unique<ApplyingPart>();
    part->commands.assign(10, gain(0));
    group->source_program_status = 0;
    group->source_program = std::move(part);
    out.publisher->producer.publish(std::move(group));
    // 300 is more than the 246 left after the commit, so live input uses up the block's budget and
    // 54 commands remain queued.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(out.live->push_one(gain(1)));
    out.submit({gain(2)}, 0);
    auto consumer = out.renderer.start_recording(48000, 1024);
    ASSERT_TRUE(consumer);

    Channels ch(64);
    EXPECT_TRUE(out.renderer.render_slices(ch.left, ch.right).complete);
    EXPECT_EQ(out.live->size(), 300u - 246u);
    EXPECT_EQ(out.producer.stats().committed, 0u);
    // The recording holds the 10 commit commands as well as the 246 live ones.
    EXPECT_EQ(drained(*consumer), 256u);

    // Now 54 live commands and the scheduled one fit easily. The scheduled command was due at
    // frame 0 but runs in the block starting at frame 64, so it counts as late.
    out.renderer.render_slices(ch.left, ch.right);
    EXPECT_EQ(out.live->size(), 0u);
    EXPECT_EQ(out.producer.stats().committed, 1u);
    EXPECT_EQ(out.producer.stats().late, 1u);
}

TEST(OutputEngineRenderer, DueCommandsBeyondTheBudgetRunLateInTheNextBlock) {
    Output out = Output::make(four_tracks(), false);
    // 300 separate batches of one command, all due at frame 0. The first block runs 256 on time;
    // the other 44 run from frame 64 and are the late ones.
    for (int i = 0; i < 300; ++i) out.submit({gain(1)}, 0);
    Channels ch(64);
    out.renderer.render_slices(ch.left, ch.right);
    EXPECT_EQ(out.producer.stats().committed, 256u);
    EXPECT_EQ(out.producer.stats().late, 0u);
    out.renderer.render_slices(ch.left, ch.right);
    EXPECT_EQ(out.producer.stats().committed, 300u);
    EXPECT_EQ(out.producer.stats().late, 44u);
}

TEST(OutputEngineRenderer, InputTouchingAnOwnedTrackRefusesTheWholeBlock) {
    // Track 3 is reserved in every case. A gain on it passes while notes and mutes are refused,
    // and a Midi command is refused although it names no track here. `cancelled` counts commands,
    // not batches: the note on track 3 takes the gain in its batch along, which makes 2. Refused
    // live input cancels nothing in the schedule.
    const struct {
        std::string name;
        std::vector<EngineCommand> scheduled;  // one batch at frame 0
        std::vector<EngineCommand> live;
        bool refused;
        std::uint64_t cancelled;
    } cases[] = {
        {"scheduled note", {note(3, 60), gain(0)}, {}, true, 2},
        {"scheduled gain", {gain(3)}, {}, false, 0},
        {"scheduled midi", {command::Midi{}}, {}, true, 1},
        {"live note", {}, {note(3, 60)}, true, 0},
        {"live mute", {}, {command::TrackMute{3, true}}, true, 0},
        {"notes elsewhere", {note(2, 60)}, {note(1, 60)}, false, 0},
    };
    for (const auto& c : cases) {
        Output out = Output::make(four_tracks(), true);
        out.reserve(3);
        if (!c.scheduled.empty()) out.submit(c.scheduled, 0);
        // A separate batch due in the same block. When the scheduled batch is refused this one
        // must survive, which the pending count checks.
        out.submit({gain(1)}, 0);
        // Frame 1000 lies beyond the 64-frame block, so this batch is never committed here and
        // must not appear in the committed count.
        out.submit({gain(0)}, 1000);
        for (const auto& cmd : c.live) ASSERT_TRUE(out.live->push_one(cmd));
        auto consumer = out.renderer.start_recording(48000, 64);

        Channels ch(64);
        // render() leaves the buffers alone when it refuses a block, whereas render_slices()
        // further down clears them. The caller must therefore look at the outcome before using the
        // buffers.
        const RenderOutcome outcome = out.renderer.render(ch.left, ch.right);
        EXPECT_EQ(outcome.complete, !c.refused) << c.name;
        // After a refused live command the pending count is 0 and not 2, because the submitted
        // batches had not yet been moved into the heap. After a refused scheduled batch it is 2:
        // the gains at frames 0 and 1000.
        const auto stats = out.producer.stats();
        if (c.refused) {
            EXPECT_EQ(ch.left, std::vector<float>(64, 9.0f)) << c.name << ": buffers left alone";
            EXPECT_EQ(outcome.completed_host_frames, 0u) << c.name;
            EXPECT_EQ(outcome.report.kind, BlockRenderReport::kSourceRefusalKind) << c.name;
            EXPECT_EQ(outcome.report.source_failure, 1u) << c.name;
            EXPECT_EQ(out.fault(), SourceProgramStatus::Fault::ReservedTrackTouched) << c.name;
            EXPECT_EQ(consumer->gap_flags(), kGapBlockRefused) << c.name;
            EXPECT_EQ(stats.stream_position, 0u) << c.name;
            EXPECT_EQ(stats.cancelled, c.cancelled) << c.name;
            // Other batches wait, the refused one is gone.
            EXPECT_EQ(out.pending(), c.scheduled.empty() ? 0u : 2u) << c.name;
            EXPECT_EQ(out.renderer.failure_text(),
                      "legacy input attempted to mutate a track reserved by source programs");
        } else {
            EXPECT_EQ(stats.stream_position, 64u) << c.name;
            // The scheduled commands plus the extra gain at frame 0. Live commands do not enter
            // the schedule's statistics.
            EXPECT_EQ(stats.committed, c.scheduled.size() + 1) << c.name;
            EXPECT_EQ(out.fault(), SourceProgramStatus::Fault::None) << c.name;
            EXPECT_EQ(consumer->gap_flags(), 0u) << c.name;
            EXPECT_EQ(out.renderer.failure_text(), "");
        }
        // The same buffers still hold 9 in the refused cases, so zeros prove that this call wrote
        // them.
        out.renderer.render_slices(ch.left, ch.right);
        if (c.refused) {
            EXPECT_EQ(ch.left, std::vector<float>(64, 0.0f)) << c.name << ": sliced blocks are silent";
        }
    }
}

TEST(OutputEngineRenderer, ClearOwnedFlagsAdmitEveryCommand) {
    // The result must be the same when programs exist but own nothing and when there are none at
    // all. The Midi command that is refused elsewhere passes here, so its refusal depends on a
    // reservation.
    for (const bool sources : {true, false}) {
        Output out = Output::make(four_tracks(), sources);
        out.submit({command::Midi{}, command::ResetMpeInput{}, note(3, 60)}, 0);
        Channels ch(64);
        const RenderOutcome outcome = out.renderer.render(ch.left, ch.right);
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.committed_commands, 3u);
        EXPECT_EQ(out.producer.stats().committed, 3u);
    }
}

// A program on track 1 that plays key 61 at offset 10 of every 1000 frames.
std::unique_ptr<SourceProgram> program_on(std::vector<std::uint8_t> tracks) {
    // The note goes to the first entry of `tracks`, which must not be empty. The timeline is
    // filled in before `tracks` is moved into the program, as the entry could not be read
    // afterwards.
    auto timeline = std::make_shared<SourceTimeline>();
    timeline->identity = 7;
    timeline->cycle_length = 1000;
    timeline->first_cycle = {{note(tracks.front(), 61), 10}};
    return std::move(*SourceProgram::create(std::move(tracks), timeline, 4096));
}

// The output must have been made replaceable, since the stream comes from its publisher. The delay
// is built for the stream's own compensated latency so that the new instrument matches the track
// it joins.
ReplacementMember member(const Output& out, std::uint64_t track, std::vector<std::string>* log, std::string name) {
    const ReplacementStream& stream = out.publisher->stream.get();
    return ReplacementMember::replace(stream, track, std::make_unique<Logged>(log, std::move(name)),
                                      std::move(*LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency)));
}

TEST(OutputEngineRenderer, ScheduledCommandsRunBeforeProgramEventsOfTheSameOffset) {
    std::vector<std::string> log;
    Output out = Output::make(four_tracks(&log), true, true);
    auto timeline = std::make_shared<SourceTimeline>();
    timeline->identity = 5;
    timeline->cycle_length = 1000;
    timeline->first_cycle = {{note(1, 61), 10}, {note(1, 62), 30}};
    OutputSourcePrograms& programs = *out.renderer.sources();
    std::vector<ReplacementMember> members;
    // The new instrument takes the name of the one it replaces, so the expected log reads by
    // track.
    members.push_back(member(out, 1, &log, "t1"));
    out.publisher->producer.publish(SourceProgramPublisher(programs).install(
        std::move(*SourceProgram::create({1}, timeline, 256)), std::move(members)));
    // Offset 10 is shared with the program's key 61, and the scheduled key 60 must come first.
    // Offset 20 falls between the program's two events, which shows that both sources are merged
    // by offset and not run one after the other.
    out.submit({note(0, 60)}, 10);
    out.submit({note(0, 63)}, 20);

    Channels ch(64);
    const RenderOutcome outcome = out.renderer.render(ch.left, ch.right);
    EXPECT_TRUE(outcome.complete);
    // Two scheduled commands and two program events. The schedule's own statistics below count
    // only the first two.
    EXPECT_EQ(outcome.committed_commands, 4u);
    EXPECT_EQ(log, (std::vector<std::string>{"t0 on 60", "t1 on 61", "t0 on 63", "t1 on 62"}));
    EXPECT_EQ(out.producer.stats().committed, 2u);
    EXPECT_EQ(programs.status()->cursor[0].load(), 64u) << "the program committed the block";
}

TEST(SourceProgramPublisher, APublishedProgramIsInstalledWithItsTracksAndReleasesWhatStillSounds) {
    std::vector<std::string> log;
    Output out = Output::make(four_tracks(&log), true, true);
    // Marks the instrument about to be replaced as still playing; this is what makes the commit
    // issue a release for it.
    static_cast<Logged&>(*out.renderer.engine().tracks()[1].instrument).sounding = true;
    const SourceProgramPublisher publisher(*out.renderer.sources());
    std::vector<ReplacementMember> members;
    // Named "p1" rather than "t1", so the log reveals whether the note reached the new instrument
    // or the old one.
    members.push_back(member(out, 1, &log, "p1"));
    out.publisher->producer.publish(publisher.install(program_on({1}), std::move(members)));
    auto consumer = out.renderer.start_recording(48000, 64);

    Channels ch(64);
    EXPECT_TRUE(out.renderer.render_slices(ch.left, ch.right).complete);
    EXPECT_EQ(log, (std::vector<std::string>{"p1 on 61"})) << "the program plays the new instrument";
    EXPECT_EQ(out.renderer.sources()->owned.reservations[1], 1u);
    EXPECT_EQ(publisher.generation(), 1u);
    // The old instrument still sounded: its release is a commit command,
    // counted and recorded at the block start.
    std::vector<RecordedCommand> recorded;
    consumer->drain(recorded);
    // The release for the old instrument, followed by the program's own note at offset 10.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].command, SourceCommitOutcome::release_command(1));

    // The group travels back to the publishing side after the commit, carrying the status of the
    // program and of each member.
    out.publisher->producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
        EXPECT_EQ(g->source_program_status, SourceProgramPart::kAdmitted);
        EXPECT_EQ(g->members[0].status.code(), ReplacementStatus::kCommitted);
        EXPECT_EQ(published_source_program(*g)->publication().program, nullptr) << "no program was replaced";
    });
    ASSERT_TRUE(out.live->push_one(note(1, 60)));
    EXPECT_FALSE(out.renderer.render(ch.left, ch.right).complete) << "the track is the program's now";
}

TEST(SourceProgramPublisher, PublicationsThatDoNotMatchTheOutputAreRefusedWhole) {
    // Each case breaks one condition: the engine identity, the generation (a new output is at 0,
    // so 3 does not match), or the agreement between the program's track 1 and the member's track
    // 2.
    const struct {
        std::string name;
        EngineIdentity identity;  // {} for the output's own
        std::uint64_t generation;
        std::uint64_t member_track;
        std::uint32_t code;
        std::string text;
    } cases[] = {
        {"foreign engine", {9, 9}, 0, 1, 27, "source program belongs to another engine"},
        {"stale generation", {}, 3, 1, 28, "source program generation differs: expected 3, actual 0"},
        {"other tracks", {}, 0, 2, 22, "source program needs distinct, generation-bound physical tracks"},
    };
    for (const auto& c : cases) {
        Output out = Output::make(four_tracks(), true, true);
        const SourceProgramPublisher publisher(*out.renderer.sources());
        // An empty identity in the table means the output's own, which is known only once the
        // output exists.
        const EngineIdentity identity = c.identity == EngineIdentity{} ? publisher.identity() : c.identity;
        std::vector<ReplacementMember> members;
        members.push_back(member(out, c.member_track, nullptr, "p"));
        out.publisher->producer.publish(publisher.group(
            {identity, c.generation, SourceProgramPublication::Kind::Install, program_on({1})}, std::move(members)));
        Channels ch(64);
        // A refused publication does not fail the block; the engine carries on with what it had.
        EXPECT_TRUE(out.renderer.render(ch.left, ch.right).complete) << c.name;
        EXPECT_EQ(out.renderer.sources()->owned.reservations[1], 0u) << c.name;
        EXPECT_EQ(out.renderer.sources()->slot.program, nullptr) << c.name;
        // The checks below sit in a callback that would never run if no group came back, so the
        // flag is needed to catch that.
        bool returned = false;
        out.publisher->producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
            returned = true;
            EXPECT_EQ(g->source_program_status, c.code) << c.name;
            EXPECT_FALSE(g->members[0].status.committed) << c.name;
            PublishedSourceProgram* part = published_source_program(*g);
            // Protects the dereference that follows. It leaves only the callback, not the test.
            ASSERT_TRUE(part->refusal()) << c.name;
            EXPECT_EQ(part->refusal()->message(), c.text) << c.name;
            EXPECT_NE(part->publication().program, nullptr) << c.name << ": the program comes back";
        });
        EXPECT_TRUE(returned) << c.name;
    }
}

TEST(OutputEngineRenderer, APartialBlockLeavesTheRestSilentAndMarksTheRecording) {
    Output out = Output::make(four_tracks(nullptr, true), false);
    static_cast<Logged&>(*out.renderer.engine().tracks()[0].instrument).stop_at = 10;
    auto consumer = out.renderer.start_recording(48000, 64);
    Channels ch(64);
    const RenderOutcome outcome = out.renderer.render_slices(ch.left, ch.right);
    ASSERT_FALSE(outcome.complete);
    const std::uint64_t done = outcome.completed_host_frames;
    // The exact stopping frame is not fixed here, only that it falls inside the block; the rest of
    // the test uses the reported count.
    ASSERT_LT(done, 64u);
    // The buffers started at 9, so zeros mean that the remainder was cleared and not merely
    // skipped.
    for (std::size_t i = done; i < 64; ++i) EXPECT_EQ(ch.left[i] + ch.right[i], 0.0f) << i;
    EXPECT_EQ(consumer->gap_flags(), kGapBlockRefused);
    // The stream advances by the completed frames alone, not by the 64 requested.
    EXPECT_EQ(out.producer.stats().stream_position, done);
}

// A stopped block becomes the current numbered diagnostic and the output's
// failure text; the next complete block settles the word.
TEST(OutputEngineRenderer, StoppedBlocksFeedTheSourceDiagnosticRing) {
    Output out = Output::make(four_tracks(nullptr, true), false);
    // The reference stays valid through the test because this track's instrument is not replaced.
    auto& logged = static_cast<Logged&>(*out.renderer.engine().tracks()[2].instrument);
    logged.stop_at = 10;
    const auto diagnostics = out.renderer.attach_source_diagnostics();
    Channels ch(64);
    ASSERT_FALSE(out.renderer.render_slices(ch.left, ch.right).complete);
    EXPECT_EQ(current_entry(diagnostics->status.load()), std::optional<std::uint64_t>(1));
    EXPECT_EQ(out.renderer.failure_text(), "source rendering failed");
    SourceDiagnostic seen;
    ASSERT_TRUE(diagnostics->ring.pop_one(seen));
    ASSERT_TRUE(seen.failure.has_value());
    EXPECT_EQ(seen.sequence, 1u);
    EXPECT_EQ(seen.failure->track, 2u);
    // Position and length describe the requested block, while rendered_frames tells how far it
    // got.
    EXPECT_EQ(seen.start_frame, 0u);
    EXPECT_EQ(seen.requested_frames, 64u);
    EXPECT_LT(seen.rendered_frames, 64u);
    // The first 21 characters are exactly the track and generation prefix with its trailing space;
    // the wording after it is left open.
    EXPECT_EQ(source_failure_text(*seen.failure).substr(0, 21), "track 2 generation 0 ");

    // Withdraws the staged storage, so the next block can complete.
    logged.stop_at.reset();
    ASSERT_TRUE(out.renderer.render_slices(ch.left, ch.right).complete);
    // The settled word still carries the number 1 but no longer names a current entry, so a reader
    // can tell a past failure from an ongoing one.
    EXPECT_EQ(diagnostics->status.load(), settled_word(1));
    EXPECT_FALSE(current_entry(diagnostics->status.load()));
    EXPECT_EQ(out.renderer.failure_text(), "");
}

TEST(OutputEngineRenderer, SequenceUpdatesAreInstalledUnlessTheyTouchOwnedTracks) {
    for (const bool owned : {false, true}) {
        Output out = Output::make(four_tracks(), true);
        if (owned) out.reserve(2);
        auto consumer = out.renderer.start_recording(48000, 64);
        auto update = std::make_unique<SequenceUpdate>();
        // One entry for track 2 with a sequence length of 100, the extent expected once it is
        // installed.
        update->entries.push_back({2, NoteSequence{{{0, 10, 0.0f, 1.0f, 60}}, 100}});
        out.updates.publish(std::move(update));
        Channels ch(64);
        out.renderer.render(ch.left, ch.right);
        // The comparison is exact: a block either installs the update or is refused, and never
        // sets both flags. The untouched extent of 0 shows that a refused update changes nothing.
        EXPECT_EQ(consumer->gap_flags(), owned ? kGapBlockRefused : kGapSequenceInstalled);
        EXPECT_EQ(out.fault(),
                  owned ? SourceProgramStatus::Fault::ReservedTrackTouched : SourceProgramStatus::Fault::None);
        EXPECT_EQ(out.renderer.engine().sequence_extent(), owned ? 0u : 100u);
    }
}

TEST(OutputEngineRenderer, TimesEachBlockAgainstItsRealTimeLength) {
    Output out = Output::make(four_tracks(), false);
    Channels ch(512);
    // 512 frames at 48000 Hz last about 10.667 ms, reported as 10667 microseconds. A step of 10 ms
    // stays below that, and the 11 ms used next goes over it and counts one overrun. An elapsed
    // time of exactly one step also means that the two readings it is taken from are consecutive.
    fake_step_ns = 10'000'000;
    out.renderer.render(ch.left, ch.right);
    const CallbackTiming& timing = *out.renderer.timing();
    EXPECT_EQ(timing.real_time_us.load(), 10667u);
    EXPECT_EQ(timing.elapsed_us.load(), 10000u);
    EXPECT_EQ(timing.overruns.load(), 0u);
    fake_step_ns = 11'000'000;
    out.renderer.render(ch.left, ch.right);
    EXPECT_EQ(timing.overruns.load(), 1u);
    // Restores the shared clock for the tests that follow.
    fake_step_ns = 0;
}

TEST(OutputEngineRenderer, PublishesTheClockForCompleteBlocksOnly) {
    Output out = Output::make(four_tracks(), true);
    auto clock = out.renderer.attach_clock(48000, {std::chrono::seconds(1), std::chrono::seconds(1)});
    ASSERT_TRUE(clock);
    const auto feed = out.renderer.attach_report_feed();
    Channels ch(64);
    out.renderer.render(ch.left, ch.right);
    // Set between two renders, so it belongs to the second block.
    out.renderer.set_pending_device_instant({200, 5});
    // Read before rendering; with a step of 0 this is the instant the renderer will see.
    const pcm::HostInstant second = fake_clock_now;
    out.renderer.render(ch.left, ch.right);
    auto snapshot = clock->snapshot();
    ASSERT_TRUE(snapshot);
    // The snapshot gives the start of the second block, 64, and not the position after it.
    EXPECT_EQ(snapshot->frames, 64u);
    EXPECT_EQ(snapshot->block_frames, 64u);
    EXPECT_EQ(snapshot->callback_instant, second);
    EXPECT_EQ(snapshot->playback_instant, (pcm::HostInstant{200, 5}));

    out.reserve(3);
    ASSERT_TRUE(out.live->push_one(note(3, 1)));
    out.renderer.render(ch.left, ch.right);
    EXPECT_FALSE(clock->snapshot()) << "a refused block invalidates the clock";
    FeedEntry entry;
    std::vector<std::uint8_t> kinds;
    while (feed->ring.pop_one(entry)) kinds.push_back(entry.report.kind);
    // The report feed has an entry for the refused block too, while the clock offers no snapshot
    // after it.
    EXPECT_EQ(kinds, (std::vector<std::uint8_t>{0, 0, BlockRenderReport::kSourceRefusalKind}));
}

TEST(OutputEngineRenderer, AttachingAWriterNeedsARecordingAndValidLimits) {
    using Error = ReplacementRecordingError;
    Output out = Output::make(four_tracks(), false);
    // There is no recording yet, so there is nothing the writer could belong to, however valid the
    // limits are.
    EXPECT_EQ(out.renderer.attach_recording_writer(10, 1000, 16).error(),
              Error::recording(RecordingError::InvalidTake));
    // 44100 differs from the engine's 48000, so the check on the writer below shows that its rate
    // comes from the recording.
    ASSERT_TRUE(out.renderer.start_recording(44100, 64));
    // Commands may be 1 to 1,000,000 and bytes 1 to 268,435,456, while the queue may not exceed
    // 16,384. Each refused case steps just outside one limit and the last sits on all the maxima.
    // It also shows that earlier refusals do not prevent a later attachment.
    const struct {
        std::uint64_t commands, bytes, queue;
        std::optional<Error> error;
    } cases[] = {
        {0, 1000, 16, Error::of(Error::Kind::SnapshotCapacity)},
        {1'000'001, 1000, 16, Error::of(Error::Kind::SnapshotCapacity)},
        {10, 0, 16, Error::of(Error::Kind::SnapshotCapacity)},
        {10, 268'435'457, 16, Error::of(Error::Kind::SnapshotCapacity)},
        {10, 1000, 16'385, Error::recording(RecordingError::InvalidCapacity)},
        {1'000'000, 268'435'456, 16'384, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto attached = out.renderer.attach_recording_writer(c.commands, c.bytes, c.queue);
        if (c.error) {
            EXPECT_EQ(attached.error(), *c.error) << c.commands << " " << c.bytes << " " << c.queue;
        } else {
            ASSERT_TRUE(attached);
            EXPECT_EQ(attached->writer->sample_rate(), 44100u);
            EXPECT_EQ(attached->queue->records.capacity(), 16384u);
        }
    }
}

TEST(OutputEngineRenderer, ReplacingTheRecordingStopsTheOldOne) {
    Output out = Output::make(four_tracks(), false);
    auto first = out.renderer.start_recording(48000, 64);
    Channels ch(64);
    out.renderer.render(ch.left, ch.right);
    // Starting again closes the first consumer, and the second begins at the current stream
    // position of 64, after one rendered block.
    auto second = out.renderer.start_recording(48000, 64);
    EXPECT_TRUE(first->closed());
    EXPECT_EQ(second->shared->start_frame, 64u);
    // Due at the start of the new recording, so it must be found in the second consumer and not in
    // the first.
    out.submit({gain(0)}, 64);
    out.renderer.render(ch.left, ch.right);
    EXPECT_EQ(drained(*first), 0u);
    EXPECT_EQ(drained(*second), 1u);
}

TEST(OutputEngineRenderer, ASessionWithAHotSwapAndAnEffectsSwapFinishesIntoATakeAndABinding) {
    const testing::FakeEffectGraphs graphs;
    // The order matters: each step consumes the engine and returns the next one, and the effects
    // handoff must be taken before the engine moves into the output.
    Engine engine = std::move(*Engine::enable_track_replacement(four_tracks(), 2, 64.0f));
    engine = std::move(
        *Engine::install_effects(std::move(engine), graphs, testing::setup_of({{EffectBus::master(), "gain 0"}})));
    engine = std::move(*EffectsHandoff::enable(std::move(engine), 0));
    auto effects = EffectsHandoff::take(engine);
    // Held by pointer so that the output can be destroyed while the consumer and the writer live
    // on.
    auto out = std::make_unique<Output>(Output::make(std::move(engine), false));
    auto consumer = out->renderer.start_recording(48000, 256);
    auto attached = out->renderer.attach_recording_writer(10, 1 << 20, 16);
    ASSERT_TRUE(consumer && attached);
    RecordingWriter& writer = *attached->writer;
    Channels ch(64);

    ASSERT_TRUE(out->live->push_one(gain(0)));
    out->renderer.render_slices(ch.left, ch.right);

    // A hot swap of track 1 prepared while recording.
    const auto swap = writer.record(nullptr, 100).value();
    const ReplacementStream& stream = out->publisher->stream.get();
    auto group = std::make_unique<ReplacementGroup>();
    group->members.push_back(
        ReplacementMember::replace(stream, 1, std::make_unique<Logged>(nullptr, "new"),
                                   std::move(*LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency))));
    group->recorded = recorded_replacement(swap);
    out->publisher->producer.publish(std::move(group));
    // Lands in the same block as the swap, so the recording has to hold a command and a
    // replacement at the same frame.
    out->submit({gain(1)}, 64);
    out->renderer.render_slices(ch.left, ch.right);
    EXPECT_TRUE(swap->applied.load());

    // An effects swap, also stored.
    const auto effects_swap = writer.record(nullptr, 100).value();
    auto prepared = effects->prepare_replacement(graphs, testing::setup_of({{EffectBus::master(), "gain 0"}}));
    ASSERT_TRUE(prepared);
    (*prepared)->attach(recorded_replacement(effects_swap));
    effects->publish(std::move(*prepared));
    out->renderer.render_slices(ch.left, ch.right);
    EXPECT_TRUE(effects_swap->applied.load());

    // The output goes first, so no further block can add to the recording while it is drained and
    // finished.
    out.reset();
    std::vector<RecordedCommand> commands;
    consumer->drain(commands);
    const auto take = Recorder::finish(*consumer, std::move(commands));
    ASSERT_TRUE(take);
    // Replacements are the only gap noted; the session had no refused block.
    EXPECT_EQ(take->metadata().gap_flags, kGapReplacement);
    // The two gains. The swaps are kept as separate replacement records and do not count as
    // commands.
    EXPECT_EQ(take->commands().size(), 2u);
    std::vector<ReplacementRecord> records;
    ReplacementRecord record;
    while (attached->queue->records.pop_one(record)) records.push_back(record);
    ASSERT_EQ(records.size(), 2u);
    // Frames 64 and 128 are the starts of the second and third blocks, the ones that committed the
    // swaps.
    EXPECT_EQ(records[0], (ReplacementRecord{writer.identity(), swap->index, 64, 0, 1}));
    EXPECT_EQ(records[1], (ReplacementRecord{writer.identity(), effects_swap->index, 128, 1, 2}));
    const auto binding = ReplacementRecording::finish(*attached->queue, records, writer);
    ASSERT_TRUE(binding) << message(binding.error());
}

TEST(OutputEngineRenderer, BlocksWithRecordingAndObservationAllocateNothing) {
    Output out = Output::make(four_tracks(), true);
    auto consumer = out.renderer.start_recording(48000, 4096);
    auto observer = out.renderer.attach_observation(48000, 4, 1000);
    ASSERT_TRUE(observer);
    observer->select(ObservationSelection{});
    ASSERT_TRUE(out.renderer.attach_clock(48000, {std::chrono::seconds(1), std::chrono::seconds(1)}));
    const auto feed = out.renderer.attach_report_feed();
    // One command at the first frame of each of the 1000 blocks. They are submitted up front
    // because submit() builds a vector, which the guard would count.
    for (std::uint64_t i = 0; i < 1000; ++i) out.submit({gain(1)}, i * 64);
    Channels ch(64);
    {
        // Covers only the pushing and rendering. The counts are read before the scope closes, and
        // the draining, which fills a vector, waits until after it.
        orrin::testing::AllocationGuard guard;
        for (int i = 0; i < 1000; ++i) {
            out.live->push_one(gain(2));
            out.renderer.render_slices(ch.left, ch.right);
        }
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    EXPECT_EQ(out.producer.stats().committed, 1000u);
    // One scheduled and one live command for each of 1000 blocks, which also proves that every
    // push was accepted.
    EXPECT_EQ(drained(*consumer), 2000u);
    EXPECT_EQ(consumer->gap_flags(), 0u);
}

TEST(OutputSource, WithoutRenderAheadSettingsTheRendererIsTheDirectOutput) {
    Output out = Output::make(four_tracks(nullptr, true), false);
    static_cast<Logged&>(*out.renderer.engine().tracks()[0].instrument).sounding = true;
    auto source = OutputEngineRenderer::into_output(std::move(out.renderer), std::nullopt);
    ASSERT_TRUE(source);
    ASSERT_NE(source->direct(), nullptr);
    EXPECT_EQ(source->render_ahead(), nullptr);
    // The renderer now lives in the source, so the instrument has to be reached through direct()
    // and no longer through `out`.
    static_cast<Logged&>(*source->direct()->engine().tracks()[0].instrument).stop_at = 10;
    Channels ch(64);
    source->render(ch.left, ch.right);
    EXPECT_NE(ch.left[0], 0.0f);
    EXPECT_EQ(ch.left[63], 0.0f) << "frames a direct block did not complete are silent";
}

TEST(OutputSourceConcurrent, ABufferedOutputPlaysWhatItsWorkerRenderedAhead) {
    // The same engine rendered directly gives the expected frames.
    Output reference = Output::make(four_tracks(nullptr, true), false);
    static_cast<Logged&>(*reference.renderer.engine().tracks()[0].instrument).sounding = true;
    Channels expected(128);
    // Two blocks of 64, the same block size and count that the worker is configured with below.
    reference.renderer.render_slices(std::span(expected.left).first(64), std::span(expected.right).first(64));
    reference.renderer.render_slices(std::span(expected.left).subspan(64), std::span(expected.right).subspan(64));

    std::vector<std::string> log;
    Output out = Output::make(four_tracks(&log, true), false, false, &pcm::HostInstant::now);
    static_cast<Logged&>(*out.renderer.engine().tracks()[0].instrument).sounding = true;
    auto clock = out.renderer.attach_clock(48000, {std::chrono::seconds(1), std::chrono::seconds(1)});
    ASSERT_TRUE(clock);
    // One second ahead, far enough from the present that the value can be recognised in the
    // snapshot.
    const pcm::HostInstant playback = *pcm::add_nanos(pcm::HostInstant::now(), 1'000'000'000);
    out.renderer.set_pending_device_instant(playback);
    {
        // Blocks of 64 frames, two ahead, give a window of 128 frames. Opening returns once that
        // window has been rendered, so the read below finds all its audio ready.
        auto source = OutputEngineRenderer::into_output(std::move(out.renderer), RenderAheadConfig{0, 64, 2});
        ASSERT_TRUE(source) << source.error().message();
        EXPECT_EQ(source->direct(), nullptr);
        ASSERT_NE(source->render_ahead(), nullptr);
        EXPECT_GE(source->render_ahead()->produced.load(), 128u) << "opened once the window was rendered";

        Channels ch(128, 0.0f);
        // Reads both worker blocks in a single call. The clock then reports the reader's block of
        // 128 frames and not the worker's 64.
        source->render(ch.left, ch.right);
        EXPECT_EQ(ch.left, expected.left);
        EXPECT_EQ(ch.right, expected.right);
        auto snapshot = clock->snapshot();
        ASSERT_TRUE(snapshot) << pcm::message(snapshot.error());
        EXPECT_EQ(snapshot->block_frames, 128u);
        EXPECT_EQ(snapshot->playback_instant, playback);
        EXPECT_EQ(source->failure_text(), "");
    }  // the worker has stopped: its log can be read
    // Only track 0 was marked as sounding, so the idle tracks leave no entry, and the latch in the
    // instrument reduces its two blocks to one.
    EXPECT_EQ(log, (std::vector<std::string>{"t0 offline"})) << "offline workers render on the offline path";
}

TEST(OutputSourceConcurrent, RenderAheadRefusalsComeBackAsTheirText) {
    // A single block ahead is below the minimum of 2, so the settings are refused with a text that
    // states both ranges.
    Output bad = Output::make(four_tracks(), false);
    EXPECT_EQ(OutputEngineRenderer::into_output(std::move(bad.renderer), RenderAheadConfig{std::nullopt, 64, 1})
                  .error()
                  .message(),
              "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks");

    // A worker whose first block is refused ends before it prepared any audio.
    Output refused = Output::make(four_tracks(), true, false, &pcm::HostInstant::now);
    // The offending note is queued before opening, so it meets the worker's very first block and
    // the failure is returned by into_output() itself.
    refused.reserve(3);
    ASSERT_TRUE(refused.live->push_one(note(3, 60)));
    EXPECT_EQ(OutputEngineRenderer::into_output(std::move(refused.renderer), RenderAheadConfig{std::nullopt, 64, 2})
                  .error()
                  .message(),
              "render-ahead source refused the remaining audio");
}

TEST(OutputSourceConcurrent, ABufferedOutputReportsTheProgramFailureThatEndedItsWorker) {
    Output out = Output::make(four_tracks(), true, false, &pcm::HostInstant::now);
    out.reserve(3);
    auto source = OutputEngineRenderer::into_output(std::move(out.renderer), RenderAheadConfig{std::nullopt, 64, 2});
    ASSERT_TRUE(source);
    // Pushed only after the source has opened, so the failure hits a running worker. The queue is
    // shared and still reaches the renderer that was moved away.
    ASSERT_TRUE(out.live->push_one(note(3, 60)));
    // The worker renders ahead as the reader moves on; the refused block ends it.
    Channels ch(64);
    // An upper bound so that a worker that never ends fails the test instead of hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each read makes room in the window, which lets the worker render another block and thereby
    // meet the queued note. Without the reads it could stay on a full window and never look at its
    // input.
    while (source->render_ahead()->state.load() != pcm::RenderAheadState::Ended &&
           std::chrono::steady_clock::now() < limit) {
        source->render(ch.left, ch.right);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(source->render_ahead()->state.load(), pcm::RenderAheadState::Ended);
    // The specific cause is reported here, unlike the general text returned when the worker fails
    // during opening.
    EXPECT_EQ(source->failure_text(), "legacy input attempted to mutate a track reserved by source programs");
}

TEST(OutputEngineRenderer, RenderAheadFaultsMarkEveryBlockOfTheRecording) {
    // The block itself completes in every case, so the gap flag can come only from the shared
    // status. An underrun or an ended worker marks the recording; a deliberately stopped one does
    // not.
    const struct {
        std::string name;
        std::uint64_t underruns;
        pcm::RenderAheadState state;
        std::uint32_t gaps;
    } cases[] = {
        {"running", 0, pcm::RenderAheadState::Prepared, 0},
        {"stopped", 0, pcm::RenderAheadState::Stopped, 0},
        {"underrun", 1, pcm::RenderAheadState::Prepared, kGapBlockRefused},
        {"ended", 0, pcm::RenderAheadState::Ended, kGapBlockRefused},
    };
    for (const auto& c : cases) {
        Output out = Output::make(four_tracks(), false);
        auto consumer = out.renderer.start_recording(48000, 64);
        // The status is filled in by hand and no worker runs, so each state can be set without
        // depending on thread timing.
        pcm::RenderAheadShared status(*sync::RingSlots<pcm::RenderAheadFrame>::allocate(16));
        status.underrun_blocks = c.underruns;
        status.state = c.state;
        Channels ch(64);
        const RenderAheadBlock block = out.renderer.render_ahead(&status, ch.left, ch.right);
        EXPECT_EQ(block.completed, 64u) << c.name;
        EXPECT_FALSE(block.incomplete) << c.name;
        EXPECT_EQ(consumer->gap_flags(), c.gaps) << c.name;
    }
}

}  // namespace
}  // namespace orrin::synth
