/*
 * Drives whole blocks through render_block with fake instruments and checks the audio, the order
 * of calls and the engine state left behind. Logged instruments write down what reaches them, so
 * the expected logs show where a block was cut and what came first. Fixtures set up a replaced
 * instrument that rings on, or a staged instrument that can stop a block at a chosen frame.
 * Further tests cover command checks, clipping, loops, effects, recording and the absence of
 * allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fake_effects.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/recording/hook.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Staged storage that keeps what it renders and reports at a chosen frame.
class FakeStaged final : public StagedBlockRender {
public:
    float level = 0.0f;
    std::optional<std::uint64_t> fire_at;  // counted over every kept frame
    StagedStatistics per_frame;
    std::uint64_t rendered = 0;
    int begins = 0, finishes = 0, rollbacks = 0;

    void begin(const TransportState&, std::size_t frames) override {
        // The arrays below hold 256 frames, so a longer sub-block would write past them.
        EXPECT_LE(frames, 256u);
        kept_ = 0;
        ++begins;
    }
    // The frame that reports is kept and counted like any other; it takes a roll_back() to undo
    // it. With fire_at 5, the sixth kept frame carries the report.
    StagedFrameReport render_frame() override {
        left_[kept_] = right_[kept_] = level;
        ++kept_;
        StagedFrameReport frame{std::nullopt, per_frame};
        if (fire_at && *fire_at == rendered) frame.report = StagedReport{1, 5, {}};
        ++rendered;
        return frame;
    }
    void finish() override { ++finishes; }
    // Takes back one frame. Since rendered drops too, a frame that fired and was rolled back fires
    // again on the next attempt unless the test clears fire_at.
    void roll_back() override {
        --kept_;
        --rendered;
        ++rollbacks;
    }
    // The spans point into this object and cover only the frames kept since begin().
    StagedOutput staged_output() const override {
        return {std::span(left_).first(kept_), std::span(right_).first(kept_), kept_, false};
    }

private:
    std::array<float, 256> left_{};
    std::array<float, 256> right_{};
    std::size_t kept_ = 0;
};

// Renders a constant level and logs what reaches it (when given a log).
class Logged final : public Instrument {
public:
    Logged(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}

    float level = 0.0f;
    bool idle = false;
    // Not owned. While it is null the instrument renders through render(); the tests set it to
    // send a track down the staged path.
    FakeStaged* staged = nullptr;
    int transports = 0;
    // Answers observation requests once its staged storage kept this many
    // frames, with that count as the note.
    std::uint64_t answers_from = ~std::uint64_t{0};

    StagedBlockRender* staged_render() override { return staged; }
    Status<ProbeError> probe_observation(const ProbeRequest&, ProbeObservation& out) override {
        if (staged == nullptr || staged->rendered < answers_from) {
            return std::unexpected(ProbeError::of(ProbeError::Kind::VoiceUnavailable));
        }
        out.note = staged->rendered;
        return {};
    }
    void note_on(std::uint8_t key, float, float) override { write("on " + std::to_string(key)); }
    void note_off(std::uint8_t key) override { write("off " + std::to_string(key)); }
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    // When set, frame i of everything rendered adds sweep[i % size] on the
    // left and its negation on the right instead of the level.
    const std::vector<float>* sweep = nullptr;

    // Adds to the buffers, as several instruments can share a bus, and logs the length so that a
    // test can see each sub-block.
    void render(std::span<float> left, std::span<float> right) override {
        write("render " + std::to_string(left.size()));
        if (sweep != nullptr) {
            for (std::size_t i = 0; i < left.size(); ++i, ++swept_) {
                left[i] += (*sweep)[swept_ % sweep->size()];
                right[i] += -(*sweep)[swept_ % sweep->size()];
            }
            return;
        }
        for (float& s : left) s += level;
        for (float& s : right) s += level;
    }
    // Logs its own entry and then calls render(), so an offline sub-block leaves two lines in the
    // log.
    void render_offline(std::span<float> left, std::span<float> right) override {
        write("offline");
        render(left, right);
    }
    void set_transport(const TransportState&) override { ++transports; }
    bool is_idle() const override { return idle; }
    std::size_t active_voice_count() const override { return idle ? 0 : 1; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    void write(std::string entry) {
        if (log_ != nullptr) log_->push_back(name_ + " " + entry);
    }
    std::vector<std::string>* log_;
    std::string name_;
    // Runs on across calls, so sub-blocks and blocks together read the sweep as one unbroken
    // signal.
    std::size_t swept_ = 0;
};

// The factory copies the log pointer, not the log, so the vector has to outlive the engine built
// from this spec.
TrackSpec logged_track(std::vector<std::string>* log, std::string name, float level = 0.0f,
                       std::optional<NoteSequence> sequence = std::nullopt, bool idle = false) {
    TrackSpec spec;
    spec.sequence = std::move(sequence);
    spec.instrument = [=](const dsp::SynthesisBudget*,
                          float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        auto i = std::make_unique<Logged>(log, name);
        i->level = level;
        i->idle = idle;
        return i;
    };
    return spec;
}

// The cast is unchecked and holds only for tracks made by logged_track() or replaced with another
// Logged.
Logged& logged(Engine& engine, std::size_t track) { return static_cast<Logged&>(*engine.tracks()[track].instrument); }

TimedCommand key_down(std::uint8_t key, std::uint64_t frame) {
    return {command::Note{0, note_command::NoteOn{key, 0.0f, 1.0f}}, frame};
}

// Filled with 9, a value no test here renders, so an untouched sample stands out. A right length
// of 0 stands for the same length as the left.
struct Channels {
    std::vector<float> left, right;
    explicit Channels(std::size_t l, std::size_t r = 0) : left(l, 9.0f), right(r == 0 ? l : r, 9.0f) {}
};

// Pins the cutting rules through the log. 1000 frames split into three runs of 256 and one of 232,
// and a command at 10 cuts 64 frames into 10 and 54. A command at the block length is applied
// after the audio, and an empty block still applies its commands.
TEST(BlockRender, CutsSubBlocksAtCommandsAndTheScratchSize) {
    const struct {
        std::string name;
        std::size_t frames;
        std::vector<TimedCommand> commands;
        std::vector<std::string> log;
    } cases[] = {
        {"no commands", 1000, {}, {"a render 256", "a render 256", "a render 256", "a render 232"}},
        {"commands at 0, 0, 10",
         64,
         {key_down(1, 0), key_down(2, 0), key_down(3, 10)},
         {"a on 1", "a on 2", "a render 10", "a on 3", "a render 54"}},
        {"command after the audio", 64, {key_down(1, 64)}, {"a render 64", "a on 1"}},
        {"empty channel", 0, {key_down(1, 0), key_down(2, 0)}, {"a on 1", "a on 2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        EngineSpec spec;
        spec.tracks.push_back(logged_track(&log, "a"));
        Engine engine = Engine::build_unlimited(std::move(spec), 48000);
        Channels out(c.frames);
        const auto outcome = render_block(engine, {.left = out.left, .right = out.right, .commands = c.commands});
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_TRUE(outcome->complete) << c.name;
        EXPECT_EQ(outcome->completed_host_frames, c.frames) << c.name;
        EXPECT_EQ(outcome->committed_commands, c.commands.size()) << c.name;
        EXPECT_EQ(engine.telemetry()->block_count.load(), 1u) << c.name;
        EXPECT_TRUE(engine.has_rendered()) << c.name;
        EXPECT_EQ(engine.last_outcome(), *outcome) << c.name;
    }
}

// The list is checked as a whole first: in the second case the command at frame 0 is fine, yet it
// is not applied either. Frame 65 lies beyond a block of 64, whereas 64 itself would be accepted.
// The error names the index of the command at fault, here 1, and the two numbers that clash.
TEST(BlockRender, RefusesABadCommandListBeforeTouchingAnything) {
    const struct {
        std::vector<TimedCommand> commands;
        CommandListError error;
    } cases[] = {
        {{key_down(1, 5), key_down(2, 3)}, {CommandListError::Kind::Unordered, 1, 5, 3}},
        {{key_down(1, 0), key_down(2, 65)}, {CommandListError::Kind::BeyondBlock, 1, 65, 64}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        EngineSpec spec;
        spec.tracks.push_back(logged_track(&log, "a", 0.25f));
        Engine engine = Engine::build_unlimited(std::move(spec), 48000);
        // Kept to show that a refused block does not even publish a new clock.
        const TelemetryClock clock = engine.telemetry()->clock.load();
        Channels out(64);
        const auto refused = render_block(engine, {.left = out.left, .right = out.right, .commands = c.commands});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(engine.has_rendered());
        EXPECT_EQ(engine.block_count(), 0u);
        EXPECT_EQ(engine.telemetry()->block_count.load(), 0u);
        EXPECT_EQ(engine.telemetry()->clock.load(), clock);
        EXPECT_EQ(out.left, std::vector<float>(64, 9.0f));
        EXPECT_EQ(engine.last_outcome(), RenderOutcome{});
    }
}

// Values up to 0.5 pass unchanged and non-finite ones become 0. Above that the excess is bent:
// 0.75 lies half way from 0.5 to 1, so it gives 0.5 + 0.5 * tanh(0.5), about 0.7311.
TEST(BlockRender, SoftClipsTheOutputIntoTheUnitRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in, out;
    } cases[] = {
        {0.5f, 0.5f},          {-0.5f, -0.5f},  {0.25f, 0.25f},
        {std::nanf(""), 0.0f}, {inf, 0.0f},     {-inf, 0.0f},
        {1e30f, 1.0f},         {-1e30f, -1.0f}, {0.75f, 0.5f + 0.5f * std::tanh(0.5f)},
    };
    for (const auto& c : cases) EXPECT_EQ(soft_clip(c.in), c.out) << c.in;
    EXPECT_NEAR(soft_clip(0.75f), 0.7311f, 1e-4f);
    // The fixed seed repeats the same draws on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
    for (int i = 0; i < 100000; ++i) EXPECT_LE(std::fabs(soft_clip(wide(random))), 1.0f);

    // Through a block: a track at 0.75 comes out clipped, the master gain
    // resting at 1.
    EngineSpec spec;
    spec.tracks.push_back(logged_track(nullptr, "a", 0.75f));
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    Channels out(8);
    ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
    EXPECT_EQ(out.left, std::vector<float>(8, soft_clip(0.75f)));
}

// The master gain and the soft clip over a sub-block against soft_clip of
// each frame times its step of the ramp: a track sweeping the clip's edges,
// its bends (short of and past where the tangent is 1), zeros, subnormals and
// non-finite values, the master gain moving, in blocks of several lengths.
TEST(BlockRender, TheMasterGainAndClipInRunsGiveEachFramesBits) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> sweep = {0.0f,  -0.0f,  0.5f,  -0.5f,        std::nextafter(0.5f, 1.0f),
                                0.75f, 1e-40f, 11.5f, 11.49f,       11.51f,
                                1e30f, inf,    -inf,  std::nanf("")};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> narrow(-3.0f, 3.0f), wide(-40.0f, 40.0f);
    // Every third value is drawn from the wide range, so most of the sweep lies near the bend and
    // the rest reaches deep into saturation.
    for (int i = 0; i < 700; ++i) sweep.push_back(i % 3 == 0 ? wide(random) : narrow(random));
    EngineSpec spec;
    spec.tracks.push_back(logged_track(nullptr, "a"));
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    logged(engine, 0).sweep = &sweep;
    std::size_t at = 0;
    // The lengths are odd, short, equal to and longer than the 256-frame scratch, so runs end at
    // many different places. The index at goes on from block to block, in step with the
    // instrument's own position.
    for (const std::size_t n : {300, 7, 256, 129, 512}) {
        if (n == 256) engine.apply_command(command::MasterGain{3.5f});
        if (n == 129) engine.apply_command(command::MasterGain{0.25f});
        // A copy taken before the block. Stepping it once per frame gives the gain the engine
        // should have used, without disturbing the engine's own ramp.
        filter::ParameterRamp ramp = engine.master_gain_smoother();
        Channels out(n);
        ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
        for (std::size_t i = 0; i < n; ++i, ++at) {
            const auto g = static_cast<float>(filter::parameter_ramp_step(ramp));
            // What reaches the master: the track's sample added to a zeroed bus.
            const float x = 0.0f + sweep[at % sweep.size()], y = 0.0f + -sweep[at % sweep.size()];
            // Bits are compared rather than values, so the sign of a zero counts. A sample of -0.0
            // becomes +0.0 when added to the zeroed bus, and the expected value repeats that
            // addition.
            ASSERT_TRUE(same_bits(out.left[i], soft_clip(x * g)) && same_bits(out.right[i], soft_clip(y * g)))
                << "frame " << at << " value " << x;
        }
        // The ramp must also end on the same bits, or the next block would start from a slightly
        // different gain.
        EXPECT_TRUE(same_bits(ramp.value, engine.master_gain_smoother().value));
    }
}

// The clock starts at 150 in a loop from 100 to 200. A block of 100 frames therefore plays 50 up
// to the loop end, wraps and plays 50 more, which brings it back to 150.
TEST(BlockRender, WrapsTheLoopReleasingHeldKeysOfEveryTrack) {
    std::vector<std::string> log;
    EngineSpec spec;
    spec.musical_clock = {MusicalClockStart::Kind::Loop, LoopRegion{100, 200}, 0};
    spec.tracks.push_back(logged_track(&log, "a", 0.0f, NoteSequence{{{150, 1000, 0.0f, 1.0f, 60}}, 1200}));
    // The muted track would start a note at 160 and cut the block there.
    spec.tracks.push_back(
        logged_track(&log, "m", 0.0f, NoteSequence{{{150, 1000, 0.0f, 1.0f, 61}, {160, 10, 0.0f, 1.0f, 62}}, 1200}));
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    engine.apply_command(command::Transport{transport::Seek{150}});
    engine.apply_command(command::Transport{transport::Play{}});
    Track& muted = engine.track(1);
    // Done before muting, because the test needs a held key on a muted track, and a muted track
    // starts no notes of its own.
    muted.sequencer.advance(150, *muted.instrument);  // holds key 61
    muted.muted = true;
    // Drops the note-on that the line above produced, so the log covers the rendered block alone.
    log.clear();

    Channels out(100);
    ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
    // Both tracks are released between the two halves, the muted one included. The note at 150 is
    // not started again, since the block ends exactly where it is due.
    EXPECT_EQ(log, (std::vector<std::string>{"a on 60", "a render 50", "m render 50", "a off 60", "m off 61",
                                             "a render 50", "m render 50"}));
    EXPECT_EQ(engine.musical_clock().position, 150u);
    for (const Track& t : engine.tracks()) {
        EXPECT_EQ(t.sequencer.held_count(), 0u);
        EXPECT_EQ(t.sequencer.cursor(), 0u) << "back at the loop start";
    }
    const TelemetryClock clock = engine.telemetry()->clock.load();
    EXPECT_EQ(clock.musical_position, 150u);
    EXPECT_TRUE(clock.clock_running);
}

// A note at 3 with length 4 starts at 3 and ends at 7, so 16 frames are cut into 3, 4 and 9.
TEST(BlockRender, SequencerBoundariesCutSubBlocks) {
    std::vector<std::string> log;
    EngineSpec spec;
    spec.musical_clock = {MusicalClockStart::Kind::Running, std::nullopt, 0};
    spec.tracks.push_back(logged_track(&log, "a", 0.0f, NoteSequence{{{3, 4, 0.0f, 1.0f, 60}}, 100}));
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    Channels out(16);
    ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
    EXPECT_EQ(log, (std::vector<std::string>{"a render 3", "a on 60", "a render 4", "a off 60", "a render 9"}));
}

// Only the 200 frames common to both channels are rendered. render_block leaves the other 100
// samples at 9, while render_direct fills them with zeros.
TEST(BlockRender, LeavesTheLongerChannelsTailToTheCallerUnlessDirect) {
    EngineSpec spec;
    spec.tracks.push_back(logged_track(nullptr, "a", 0.25f));
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    Channels out(300, 200);
    const auto outcome = render_block(engine, {.left = out.left, .right = out.right});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->completed_host_frames, 200u);
    EXPECT_EQ(std::vector<float>(out.left.begin() + 200, out.left.end()), std::vector<float>(100, 9.0f));
    EXPECT_EQ(out.left[199], 0.25f);

    render_direct(engine, out.left, out.right);
    EXPECT_EQ(std::vector<float>(out.left.begin() + 200, out.left.end()), std::vector<float>(100, 0.0f));
    EXPECT_EQ(out.right[199], 0.25f);
    EXPECT_EQ(engine.block_count(), 2u);
}

const testing::FakeEffectGraphs kGraphs;

Engine level_engine(float level) {
    EngineSpec spec;
    spec.tracks.push_back(logged_track(nullptr, "a", level));
    return Engine::build_unlimited(std::move(spec), 48000);
}

// The two latencies add up to 5, which is why five zeros come before the first 0.25.
TEST(BlockRender, RunsInsertChainsAndTheOutputEffectsBeforeTheMasterGain) {
    // Each fake chain delays by its latency: the insert by 2, the output by 3.
    auto made =
        Engine::install_effects(level_engine(0.25f), kGraphs,
                                testing::setup_of({{EffectBus::track(0), "echo 2"}, {EffectBus::master(), "gain 3"}}));
    ASSERT_TRUE(made) << made.error().message();
    Engine& engine = *made;
    engine.apply_command(command::MusicalTime{{std::nullopt, 90.0, false}});
    Channels out(8);
    ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
    EXPECT_EQ(out.left, (std::vector<float>{0, 0, 0, 0, 0, 0.25f, 0.25f, 0.25f}));
    // The tempo set by the command has to reach the output effects within the same block.
    EXPECT_EQ(engine.effects_stage()->master->tempo(), 90.0);
}

// A published replacement is taken by the block's own poll, which shows as a step of the
// generation. The skip flag holds for one block and falls back to Normal, so the second block
// takes the replacement that the first one left.
TEST(BlockRender, PollsTheEffectsHandOffOncePerBlockUnlessSkipped) {
    const auto setup = testing::setup_of({{EffectBus::master(), "gain 0"}});
    Engine engine =
        std::move(*EffectsHandoff::enable(std::move(*Engine::install_effects(level_engine(0.25f), kGraphs, setup)), 0));
    auto handle = EffectsHandoff::take(engine);
    ASSERT_TRUE(handle);
    const auto publish = [&] {
        auto prepared = handle->prepare_replacement(kGraphs, testing::setup_of({{EffectBus::master(), "gain 0"}}));
        ASSERT_TRUE(prepared);
        handle->publish(std::move(*prepared));
    };
    Channels out(16);
    // Published before the first block, so a poll that was not skipped would find something to
    // take and raise the generation.
    publish();
    engine.skip_next_effects_poll();
    ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
    EXPECT_EQ(handle->shared()->generation.load(), 0u) << "the caller polled this block itself";
    EXPECT_EQ(engine.effects_poll(), OneShotFlag::Normal);
    ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
    EXPECT_EQ(handle->shared()->generation.load(), 1u);
}

// A replaceable engine whose track instrument is swapped for a new one; the
// replaced one rings on in an old-tail slot.
struct TailFixture {
    // Declared before engine because build() hands its address to the old instrument while engine
    // is being constructed. The publisher in turn comes after the engine it is obtained from.
    std::vector<std::string> log;
    Engine engine;
    ReplacementPublisher publisher;
    Logged* old_instrument = nullptr;

    TailFixture()
        : engine(std::move(*Engine::enable_track_replacement(build(), 2, 64.0f))),
          publisher(std::move(*engine.replacement_publisher())) {
        // Fetched before any block runs. After the commit, logged(engine, 0) yields the new
        // instrument, and this pointer is the test's way to the old one.
        old_instrument = &logged(engine, 0);
        old_instrument->level = 0.25f;
        // Set only after replacement has been enabled, since that needs an idle instrument, while
        // the tests need one that still sounds.
        old_instrument->idle = false;
        const ReplacementStream& stream = publisher.stream.get();
        auto next = std::make_unique<Logged>(&log, "new");
        auto line = LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency);
        auto group = std::make_unique<ReplacementGroup>();
        group->members.push_back(ReplacementMember::replace(stream, 0, std::move(next), std::move(*line)));
        // The group only waits here; it takes effect when a block commits it.
        publisher.producer.publish(std::move(group));
    }

    Engine build() {
        EngineSpec spec;
        // Replacement is enabled only on a quiescent engine.
        spec.tracks.push_back(logged_track(&log, "old", 0.0f, std::nullopt, true));
        return Engine::build_unlimited(std::move(spec), 48000);
    }

    // Looking at the first slot is enough, as the fixture publishes a single replacement.
    bool tail_held() const { return engine.tracks()[0].old_tails[0].lease.has_value(); }
    // Reclaims what the engine has given back and reports whether there was anything. A returned
    // group must be marked as committed and carry the old instrument, which shows that the swap
    // handed it over rather than destroying it.
    bool returned() {
        bool back = false;
        publisher.producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
            back = true;
            EXPECT_EQ(g->members[0].status.code(), ReplacementStatus::kCommitted);
            EXPECT_EQ(g->members[0].instrument.get(), old_instrument);
        });
        return back;
    }
    void block(std::size_t frames = 64) {
        Channels out(frames);
        ASSERT_TRUE(render_block(engine, {.left = out.left, .right = out.right}));
    }
};

// Falling idle does not end the tail at once, because its delay line still holds sound. The first
// idle block keeps the slot and the group; the second lets both go.
TEST(BlockRender, KeepsAnIdleOldTailUntilItsLineHasRungOut) {
    TailFixture f;
    f.block();  // commits; the old instrument still sounds
    ASSERT_TRUE(f.tail_held());
    // The new instrument keeps the default level of 0 while the old one was set to 0.25, so the
    // level tells them apart.
    EXPECT_EQ(logged(f.engine, 0).level, 0.0f) << "the new instrument is in the track";
    // The new instrument renders in the very block that commits it, ahead of the old tail.
    EXPECT_EQ(f.log, (std::vector<std::string>{"new render 64", "old render 64"}));
    EXPECT_GE(f.old_instrument->transports, 1);

    f.old_instrument->idle = true;
    // The 96-sample line still holds 64 sounding samples after this block.
    f.block();
    EXPECT_TRUE(f.tail_held());
    EXPECT_FALSE(f.returned());
    f.block();
    EXPECT_FALSE(f.tail_held());
    EXPECT_TRUE(f.returned()) << "the group goes back to the producer";
    logged(f.engine, 0).idle = true;
    EXPECT_TRUE(f.engine.is_quiescent()) << "with the new instrument silent too";
}

// With a latency of 0 the delay is a bypass and holds no samples. There is nothing to ring out, so
// the tail goes in the same block in which the instrument turns idle.
TEST(BlockRender, DropsABypassedOldTailInTheSubBlockItFallsIdle) {
    TailFixture f;
    f.block();
    ASSERT_TRUE(f.tail_held());
    const ReplacementMember* m = f.engine.tracks()[0].old_tails[0].member();
    m->latency = std::move(*LatencyDelay::create(nullptr, 0.0f, 0.0f));
    ASSERT_EQ(m->latency->mode(), LatencyMode::Bypass);
    f.block();
    EXPECT_TRUE(f.tail_held()) << "still sounding";
    f.old_instrument->idle = true;
    f.block();
    EXPECT_FALSE(f.tail_held());
    EXPECT_TRUE(f.returned());
}

// The first block leaves the published group alone and resets the flag to Normal. The second block
// then commits it, which shows that skipping delays a replacement and does not lose it.
TEST(BlockRender, SkipsTheCommitOnceWhenTheCallerAlreadyDidIt) {
    TailFixture f;
    // The caller's own commit, then the flag that keeps the render from
    // committing again this block.
    f.engine.skip_next_commit();
    f.block();
    EXPECT_FALSE(f.tail_held()) << "skipped";
    EXPECT_EQ(f.engine.replacement_commit_flag(), OneShotFlag::Normal);
    f.block();
    EXPECT_TRUE(f.tail_held());
}

// Steps one staged frame at a time and follows a single counter: 9 plus 2 gives 11, and adding the
// maximum less 5 then overflows. The sum stays at the maximum and the totals are flagged as
// saturated.
TEST(StagedFrameStep, AddsStatisticsAndReportsSaturation) {
    Logged plain(nullptr, "p");
    StagedStatistics totals;
    totals.counters[3] = 9;
    EXPECT_EQ(staged_frame_step(plain, totals), std::nullopt);
    EXPECT_EQ(totals.counters[3], 9u) << "no staged storage leaves the totals alone";

    FakeStaged staged;
    Logged instrument(nullptr, "s");
    instrument.staged = &staged;
    staged.begin({}, 8);
    staged.per_frame.counters[3] = 2;
    EXPECT_EQ(staged_frame_step(instrument, totals), std::nullopt);
    EXPECT_EQ(totals.counters[3], 11u);
    EXPECT_FALSE(totals.saturated);

    staged.per_frame.counters[3] = std::numeric_limits<std::uint64_t>::max() - 5;
    const auto saturated = staged_frame_step(instrument, totals);
    EXPECT_EQ(totals.counters[3], std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(totals.saturated);
    ASSERT_TRUE(saturated);
    EXPECT_EQ(*saturated, (StagedReport{0, StagedReport::kSaturated, {}}));
    // The frames from here on add nothing, so the report that still comes back stems from the flag
    // kept in the totals.
    staged.per_frame = {};
    EXPECT_EQ(staged_frame_step(instrument, totals), (StagedReport{0, 17, {}})) << "every later frame";
    // Makes the very next frame report, because fire_at is compared with the count before it is
    // raised.
    staged.fire_at = staged.rendered;
    EXPECT_EQ(staged_frame_step(instrument, totals), (StagedReport{1, 5, {}})) << "a report of its own wins";

    // A flag that arrives with a frame must be carried over even when no counter overflows.
    StagedStatistics flagged;
    flagged.saturated = true;
    StagedStatistics sum;
    sum.accumulate(flagged);
    EXPECT_TRUE(sum.saturated) << "a frame's own flag";
}

// Holds one staged instrument with a note due at frame 0 and the clock running. The staged object
// is declared before the engine, so it is still alive when the engine with its pointer is
// destroyed.
struct StagedFixture {
    std::vector<std::string> log;
    FakeStaged staged;
    Engine engine;

    StagedFixture() : engine(build()) {
        staged.level = 0.25f;
        logged(engine, 0).staged = &staged;
    }
    Engine build() {
        EngineSpec spec;
        spec.musical_clock = {MusicalClockStart::Kind::Running, std::nullopt, 0};
        spec.tracks.push_back(logged_track(&log, "s", 0.0f, NoteSequence{{{0, 1000, 0.0f, 1.0f, 60}}, 2000}));
        return Engine::build_unlimited(std::move(spec), 48000);
    }
};

// The report comes with the first frame, after the command and the note at frame 0 were applied.
// That frame is rolled back, so no frame is completed but one command is, and the clock stays at
// 0. The command at 10 is not reached and is left for the caller to send again.
TEST(BlockRender, StopsAStagedBlockWhereTheProbeFires) {
    StagedFixture f;
    f.staged.fire_at = 0;
    const std::vector<TimedCommand> commands = {{command::TrackGain{0, 0.5f}, 0}, {command::Nop{}, 10}};
    Channels out(64);
    const auto stopped = render_block(f.engine, {.left = out.left, .right = out.right, .commands = commands});
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->complete);
    EXPECT_EQ(stopped->completed_host_frames, 0u);
    EXPECT_EQ(stopped->committed_commands, 1u);
    ASSERT_TRUE(stopped->observation);
    EXPECT_EQ(*stopped->observation, (StagedObservation{StagedObservation::Where::Track, 0, {1, 5, {}}, 0, 0, 0}));
    EXPECT_EQ(f.engine.telemetry()->early_stops.load(), 1u);
    EXPECT_EQ(f.engine.tracks()[0].gain, 0.5f);
    // The note-on has gone out although its frame was taken back.
    EXPECT_EQ(f.log, (std::vector<std::string>{"s on 60"}));
    EXPECT_EQ(f.staged.rollbacks, 1);
    EXPECT_EQ(f.engine.musical_clock().position, 0u);

    // The caller renders the stopped position again with what was left.
    f.staged.fire_at.reset();
    // Skips the one command that was committed; passing the full list would apply the track gain a
    // second time.
    const auto again =
        render_block(f.engine, {.left = out.left, .right = out.right, .commands = std::span(commands).subspan(1)});
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->complete);
    EXPECT_EQ(f.log, (std::vector<std::string>{"s on 60"})) << "no second note-on; staged audio is not re-rendered";
    // The frame rolled back in the stopped block was uncounted, so the total is 64 and not 65.
    EXPECT_EQ(f.staged.rendered, 64u);
    EXPECT_EQ(f.staged.finishes, 64) << "finished frame by frame";
    EXPECT_EQ(f.engine.telemetry()->early_stops.load(), 1u);
    EXPECT_EQ(f.engine.musical_clock().position, 64u);
}

// Five frames come before the report and are kept: they reach the output, and the clock moves to
// 5. The reporting frame itself is rolled back, which leaves sample 5 at its fill value.
TEST(BlockRender, KeepsTheStagedFramesBeforeTheReport) {
    StagedFixture f;
    f.staged.fire_at = 5;
    // Moves past the note at frame 0, so the log and the cuts come from the staged path alone.
    f.engine.track(0).sequencer.seek(1);  // nothing to play
    Channels out(64);
    const auto outcome = render_block(f.engine, {.left = out.left, .right = out.right});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->completed_host_frames, 5u);
    ASSERT_TRUE(outcome->observation);
    EXPECT_EQ(outcome->observation->frame, 5u);
    // The staged audio, aligned by the track's line (no latency here).
    EXPECT_EQ(std::vector<float>(out.left.begin(), out.left.begin() + 5), std::vector<float>(5, 0.25f));
    EXPECT_EQ(out.left[5], 9.0f) << "past the stop nothing is written";
    EXPECT_EQ(f.engine.musical_clock().position, 5u);
    EXPECT_EQ(logged(f.engine, 0).transports, 0) << "the probe begins staged instruments itself";
}

// While a request is set, each kept frame asks the instrument again and the last answer wins. The
// first block keeps 32 frames, so in the second a full 64 frames end with frame 63 and note 96. A
// report at count 37 leaves frame 4 as the last one, with note 37.
TEST(BlockRender, AReplaysRequestReadsTheStagedInstrumentsAfterEachFrame) {
    ObservationProbe probe;
    probe.request = ProbeRequest{};
    struct Case {
        std::optional<std::uint64_t> fire_at;
        std::uint64_t answers_from;
        std::optional<std::uint64_t> frame;  // of the last answer, within the block
    };
    // After the last kept frame; before a report; never while refused.
    for (const Case c :
         {Case{std::nullopt, 1, 63}, Case{32 + 5, 1, 4}, Case{std::nullopt, ~std::uint64_t{0}, std::nullopt}}) {
        StagedFixture f;
        f.staged.fire_at = c.fire_at;
        // The third case sets this to the largest value, which the count does not reach, so the
        // instrument refuses each time and no observation may appear.
        logged(f.engine, 0).answers_from = c.answers_from;
        f.engine.track(0).sequencer.seek(1);
        Channels out(32);
        // Two blocks: the second starts at frame 0 of its own block.
        ASSERT_TRUE(render_block(
            f.engine, {.left = out.left, .right = out.right, .how = InstrumentRender::Offline, .probe = probe}));
        Channels second(64);
        const auto outcome = render_block(
            f.engine, {.left = second.left, .right = second.right, .how = InstrumentRender::Offline, .probe = probe});
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->probe.request, probe.request);
        ASSERT_EQ(outcome->probe.observed.has_value(), c.frame.has_value());
        // Without an answer there is nothing to dereference below.
        if (!c.frame) continue;
        EXPECT_EQ(outcome->probe.observed->frame, *c.frame);
        EXPECT_EQ(outcome->probe.observed->where, StagedObservation::Where::Track);
        EXPECT_EQ(outcome->probe.observed->values.note, 32 + *c.frame + 1) << "read after that frame";
    }
    // Without a request nothing is asked.
    StagedFixture f;
    // The instrument would answer from the start, so an empty result can only mean that it was not
    // asked.
    logged(f.engine, 0).answers_from = 0;
    Channels out(16);
    const auto plain = render_block(
        f.engine,
        {.left = out.left, .right = out.right, .how = InstrumentRender::Offline, .probe = ObservationProbe{}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->probe.observed);
}

// Only counts, so that it adds no allocation of its own inside the allocation guard; LogRecorder
// builds strings and would.
class NullRecorder final : public BlockRecorder {
public:
    std::uint64_t events = 0;
    std::uint32_t sample_rate() const noexcept override { return 48000; }
    void record_event(std::uint64_t, const RecordedEvent&) noexcept override { ++events; }
    void advance(std::uint64_t, std::uint64_t) noexcept override {}
};

// Logs each recorded event as text, with the block's host frame.
class LogRecorder final : public BlockRecorder {
public:
    std::vector<std::string> events;
    std::uint32_t sample_rate() const noexcept override { return 48000; }
    // The start frame comes first in each entry, so a test can see which block an event was
    // recorded for.
    void record_event(std::uint64_t start, const RecordedEvent& event) noexcept override {
        if (const auto* applied = std::get_if<AppliedCommand>(&event)) {
            events.push_back(std::to_string(start) + " command at " + std::to_string(applied->offset));
        } else if (const auto* named = std::get_if<ReplacementEvent>(&event)) {
            events.push_back(std::to_string(start) + " snapshot " +
                             (named->present ? std::to_string(named->recording) + "/" + std::to_string(named->snapshot)
                                             : std::string("none")));
        } else {
            events.push_back(std::to_string(start) + " replacement");
        }
    }
    void advance(std::uint64_t, std::uint64_t) noexcept override {}
};

// The replacement is recorded before the commands, even before the one at offset 0. Offsets stay
// relative to the block, and the command at 64, the end of the block, is recorded as well.
TEST(BlockRender, RecordsTheCommitAndEveryAppliedCommandInOrder) {
    TailFixture f;
    LogRecorder recorder;
    const std::vector<TimedCommand> commands = {{command::Nop{}, 0}, {command::Nop{}, 30}, {command::Nop{}, 64}};
    Channels out(64);
    ASSERT_TRUE(render_block(
        f.engine,
        {.left = out.left, .right = out.right, .commands = commands, .recorder = &recorder, .host_frame = 1000}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"1000 replacement", "1000 command at 0", "1000 command at 30",
                                                         "1000 command at 64"}));

    // Behind the schedule's interface the host frame follows the frames done.
    EngineBlockRender engine(f.engine);
    EXPECT_EQ(engine.sample_rate(), 48000.0f);
    recorder.events.clear();
    // The replacement was committed in the block above, so these two renders record commands only.
    // Each block has 64 frames, which moves the host frame from 0 to 64 for the second one.
    ASSERT_TRUE(engine.render(out.left, out.right, std::span(commands).first(1), &recorder));
    ASSERT_TRUE(engine.render(out.left, out.right, std::span(commands).first(1), &recorder));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"0 command at 0", "64 command at 0"}));
}

// The same hand-off runs twice, first without and then with a snapshot attached. Both are stamped
// with the block's host frame 100; the second also names the numbers 5 and 9.
TEST(BlockRender, RecordsInstalledEffectsAsAReplacementEventAtTheBlockStart) {
    const auto setup = testing::setup_of({{EffectBus::master(), "gain 0"}});
    Engine engine =
        std::move(*EffectsHandoff::enable(std::move(*Engine::install_effects(level_engine(0.25f), kGraphs, setup)), 0));
    auto handle = EffectsHandoff::take(engine);
    const auto flag = std::make_shared<std::atomic<bool>>(false);
    LogRecorder recorder;
    Channels out(16);
    for (const bool attached : {false, true}) {
        auto prepared = handle->prepare_replacement(kGraphs, setup);
        ASSERT_TRUE(prepared);
        if (attached) (*prepared)->attach({flag, 5, 9});
        handle->publish(std::move(*prepared));
        ASSERT_TRUE(
            render_block(engine, {.left = out.left, .right = out.right, .recorder = &recorder, .host_frame = 100}));
    }
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"100 snapshot none", "100 snapshot 5/9"}));
    // The shared flag given with the snapshot is set once the engine has taken the replacement.
    EXPECT_TRUE(flag->load());
}

// Puts many paths into one engine so that each render call meets them: a loop, a staged track, a
// replacement with a ringing tail, commands inside the block, recorders and probes. The loop of
// 300 frames is shorter than the 512-frame block, so every full block wraps at least once.
TEST(BlockRender, AllocatesNothingInAnyMember) {
    EngineSpec spec;
    spec.musical_clock = {MusicalClockStart::Kind::Loop, LoopRegion{0, 300}, 0};
    for (int t = 0; t < 3; ++t) {
        spec.tracks.push_back(logged_track(
            nullptr, "t", 0.1f, NoteSequence{{{10, 50, 0.0f, 1.0f, 60}, {200, 20, 0.0f, 1.0f, 62}}, 300}, true));
    }
    Engine engine =
        std::move(*Engine::enable_track_replacement(Engine::build_unlimited(std::move(spec), 48000), 2, 64));
    // The tracks were built idle because replacement can only be enabled on a quiet engine. Now
    // they have to sound, and the old instrument of track 0 must keep sounding so that its tail
    // lasts.
    for (std::size_t t = 0; t < 3; ++t) logged(engine, t).idle = false;
    FakeStaged staged;
    logged(engine, 2).staged = &staged;
    engine.apply_command(command::Transport{transport::Play{}});
    auto publisher = std::move(*engine.replacement_publisher());
    const ReplacementStream& stream = publisher.stream.get();
    auto group = std::make_unique<ReplacementGroup>();
    auto next = std::make_unique<Logged>(nullptr, "n");
    group->members.push_back(
        ReplacementMember::replace(stream, 0, std::move(next), std::move(*LatencyDelay::create(nullptr, 0, 96))));
    publisher.producer.publish(std::move(group));

    const std::vector<TimedCommand> commands = {
        {command::TrackGain{1, 0.5f}, 0}, {command::MasterGain{0.8f}, 17}, {key_down(64, 100)}};
    // Allocated here, ahead of the guard, like everything else the loop uses.
    std::vector<float> left(512), right(512);
    NullRecorder recorder;
    ObservationProbe asking;
    asking.request = ProbeRequest{};
    logged(engine, 2).answers_from = 0;
    {
        // Counts from here to the end of the scope. The replacement is committed inside it, so the
        // swap itself has to manage without allocating or freeing.
        orrin::testing::AllocationGuard guard;
        // Four rounds let the loop, the tail and the staged track meet each way of calling from
        // different positions.
        for (int round = 0; round < 4; ++round) {
            ASSERT_TRUE(render_block(engine, {.left = left, .right = right, .commands = commands}));
            ASSERT_TRUE(render_block(
                engine, {.left = left, .right = right, .commands = commands, .how = InstrumentRender::Offline}));
            ASSERT_TRUE(render_block(engine, {.left = left,
                                              .right = right,
                                              .commands = commands,
                                              .recorder = &recorder,
                                              .host_frame = 512u * round}));
            ASSERT_TRUE(render_block(engine, {.left = left,
                                              .right = right,
                                              .commands = commands,
                                              .how = InstrumentRender::Offline,
                                              .probe = ObservationProbe{}}));
            ASSERT_TRUE(render_block(
                engine, {.left = left, .right = right, .commands = commands, .probe = ObservationProbe{}}));
            ASSERT_TRUE(render_block(engine, {.left = left,
                                              .right = right,
                                              .commands = commands,
                                              .how = InstrumentRender::Offline,
                                              .probe = asking}));
            render_direct(engine, left, right);
        }
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    EXPECT_TRUE(engine.tracks()[0].old_tails[0].lease.has_value()) << "the old tail rang through every member";
    // These two checks show that the recorder and the staged track took part, since a path that
    // was not reached would also count no allocations.
    EXPECT_GT(recorder.events, 0u);
    EXPECT_GT(staged.rendered, 0u);
}

}  // namespace
}  // namespace orrin::synth
