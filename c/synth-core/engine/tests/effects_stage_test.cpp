/*
 * Checks how an effects setup becomes the chains, compensation lines and scratch buffers of an
 * engine, and how tracks render through them. build_effects_stage computes sizes and latencies
 * without an engine; Engine::install_effects puts the stage into one and pays for it from the
 * engine's budget, if it has one. Tracks with shorter chains are delayed to match the longest, so
 * that simultaneous impulses leave together. The tests feed single impulses and look at where they
 * come out, at what is still held inside, and at the memory accounted for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fake_effects.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/tracks.hpp"
#include "orrin/synth/replacement/group.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "source_test_instrument.hpp"

namespace orrin::synth {
namespace {

using testing::FakeEffectGraphs;
using testing::FakeEffectRuntime;
using testing::ImpulseInstrument;
using testing::setup_of;

// With a budget the engine is built through the call that can fail, and the result is dereferenced
// unchecked. The limits passed in must therefore be large enough for the bare engine.
Engine impulse_engine(std::size_t tracks, const dsp::SynthesisBudget* budget = nullptr) {
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackSpec track;
        track.instrument = [](const dsp::SynthesisBudget*,
                              float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<ImpulseInstrument>();
        };
        spec.tracks.push_back(std::move(track));
    }
    if (budget != nullptr) return std::move(*Engine::build(std::move(spec), budget, 48000));
    return Engine::build_unlimited(std::move(spec), 48000);
}

ImpulseInstrument& impulse(Engine& engine, std::size_t track) {
    return static_cast<ImpulseInstrument&>(*engine.tracks()[track].instrument);
}

// Returns null for a track without a chain, so callers use it on tracks their setup names.
FakeEffectRuntime* chain(Engine& engine, std::size_t track) {
    return static_cast<FakeEffectRuntime*>(engine.tracks()[track].insert_chain.get());
}

// Renders one sub-block of every track into fresh buffers.
struct Mix {
    std::vector<float> left;
    std::vector<float> right;
    // Scratch holds 256 frames, the largest sub-block, so a Mix should not be made longer than
    // that.
    std::vector<float> scratch_left = std::vector<float>(256);
    std::vector<float> scratch_right = std::vector<float>(256);

    // Left and right start at zero and are not cleared between renders, and tracks add into them.
    // Tests that compare samples therefore render once per Mix.
    explicit Mix(std::size_t frames) : left(frames), right(frames) {}

    void render(Engine& engine, double tempo = 120.0) {
        for (std::size_t i = 0; i < engine.tracks().size(); ++i) {
            render_track_with_inserts(i, engine.track(i), engine.effects_stage(), SourceRender::Plain,
                                      {scratch_left, scratch_right}, {left, right}, tempo);
        }
    }
};

const FakeEffectGraphs kStageGraphs;

// The longest track chain has 64 frames. Track 0 lacks all 64, track 1 lacks none and is bypassed,
// and the master's 10 frames come on top for a total of 74. Scratch is 256 frames of 4-byte
// samples, or 1024 bytes per channel.
TEST(EffectsStage, PlanSizesChainsLinesAndScratch) {
    const EffectsSetup setup =
        setup_of({{EffectBus::track(0), "echo 0"}, {EffectBus::track(1), "echo 64"}, {EffectBus::master(), "gain 10"}});
    auto plan = build_effects_stage(kStageGraphs, setup, 3, 48000.0f);
    ASSERT_TRUE(plan) << plan.error().message();
    const LatencyPlan line = *LatencyPlan::create(0.0f, 64.0f);
    ASSERT_EQ(plan->delays.size(), 3u);
    EXPECT_EQ(plan->delays[0], line);
    EXPECT_EQ(plan->delays[1].mode, LatencyMode::Bypass);
    EXPECT_EQ(plan->delays[2], line);  // a track without a bus lines up with the largest chain
    EXPECT_EQ(plan->total_latency, 74.0f);
    EXPECT_EQ(plan->scratch_frames, 256u);
    EXPECT_EQ(plan->scratch_bytes_per_channel, 1024u);
    EXPECT_EQ(plan->delay_record_bytes, 3u * 336u);
    // The fake chains count 8 bytes per frame of latency: 64 * 8 = 512, 10 * 8 = 80, and nothing
    // for the zero-latency chain. The two active lines are added to that.
    EXPECT_EQ(plan->history_bytes, 512u + 80u + 2 * line.history_bytes);
    // A fake chain costs 100 bytes plus its history, giving 100, 612 and 180, and the two track
    // chains add 120 each. Three line records are charged although one line is a bypass.
    const std::uint64_t bytes = 2232 + (100 + 120) + (612 + 120) + 180 + 2 * line.history_bytes + 3 * 336;
    EXPECT_EQ(plan->total, (dsp::StorageSize{bytes, 3 + 3 + 3 + 2 + 2 + 1}));
}

TEST(EffectsStage, PlanRefusals) {
    // Tracks are numbered from 0, so with two tracks, track 2 is the first one out of range. In
    // the last row 16777217 is 2^24 + 1 frames.
    const struct {
        EffectsSetup setup;
        std::size_t tracks;
        const char* text;
    } cases[] = {
        {setup_of({{EffectBus::track(2), "echo 1"}}), 2, "invalid effect graph: unknown effect track"},
        {setup_of({{EffectBus::master(), "echo 1"}, {EffectBus::master(), "echo 1"}}), 2,
         "invalid effect graph: duplicate effect bus"},
        {setup_of({{EffectBus::master(), "cycle"}}), 2, "invalid effect graph: graph contains a cycle"},
        // 2^24 samples of history in the track 1 chain alone pass the
        // history limit.
        {setup_of({{EffectBus::track(0), "echo 16777217"}}), 1,
         "effect graph exceeds its document/node/connection/history limit"},
    };
    for (const auto& c : cases) {
        auto plan = build_effects_stage(kStageGraphs, c.setup, c.tracks, 48000.0f);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().message(), c.text);
    }
}

TEST(EffectsStage, MasterOnlyRendersTracksDirectly) {
    // A master chain delays the whole mix equally, so the tracks need no lines to stay together.
    // Scratch is set up all the same.
    auto made = Engine::install_effects(impulse_engine(2), kStageGraphs, setup_of({{EffectBus::master(), "gain 10"}}));
    ASSERT_TRUE(made);
    Engine& engine = *made;
    const EffectsStage& stage = *engine.effects_stage();
    EXPECT_TRUE(stage.delays.empty());
    EXPECT_EQ(stage.scratch_left.size(), 256u);
    EXPECT_NE(stage.master, nullptr);
    EXPECT_EQ(stage.total_latency, 10.0f);
    impulse(engine, 1).impulses = 1;
    Mix mix(16);
    mix.render(engine);
    EXPECT_EQ(mix.left[0], 1.0f);  // the master chain runs on the mix later, not here
    // The master's 10 frames at 8 bytes each are the sole history here.
    EXPECT_EQ(engine.telemetry()->effects_history_bytes.load(), 80u);
}

TEST(EffectsStage, CompensationLinesUpChainsOfDifferentLatency) {
    auto made = Engine::install_effects(impulse_engine(2), kStageGraphs,
                                        setup_of({{EffectBus::track(0), "echo 0"}, {EffectBus::track(1), "echo 64"}}));
    ASSERT_TRUE(made) << made.error().message();
    Engine& engine = *made;
    // Track 0's chain has no latency, so its line supplies the full 64 frames. Track 1 is already
    // the latest and needs none.
    EXPECT_EQ(engine.effects_stage()->delays[0].mode(), LatencyMode::Whole);
    EXPECT_EQ(engine.effects_stage()->delays[1].mode(), LatencyMode::Bypass);
    impulse(engine, 0).impulses = 1;
    impulse(engine, 1).impulses = 1;
    Mix mix(128);
    mix.render(engine);
    for (std::size_t j = 0; j < 128; ++j) {
        // Both impulses start at frame 0 and must meet at frame 64 exactly. The right channel
        // carries them with the opposite sign, and any other non-zero sample would mean a
        // misplaced copy.
        EXPECT_EQ(mix.left[j], j == 64 ? 2.0f : 0.0f) << j;
        EXPECT_EQ(mix.right[j], j == 64 ? -2.0f : 0.0f) << j;
    }
}

TEST(EffectsStage, ChainTempoTakesOnlyPositiveFiniteValues) {
    auto made = Engine::install_effects(impulse_engine(1), kStageGraphs, setup_of({{EffectBus::track(0), "echo 2"}}));
    ASSERT_TRUE(made);
    Mix mix(8);
    // A valid tempo goes first, so that the skipped values have something distinct to leave
    // untouched.
    mix.render(*made, 90.0);
    EXPECT_EQ(chain(*made, 0)->tempo(), 90.0);
    for (double skipped :
         {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        mix.render(*made, skipped);
        EXPECT_EQ(chain(*made, 0)->tempo(), 90.0) << skipped;
    }
}

TEST(EffectsStage, InstallsOnceAndPaysFromTheBudget) {
    auto made = Engine::install_effects(impulse_engine(1), kStageGraphs, setup_of({{EffectBus::track(0), "echo 2"}}));
    ASSERT_TRUE(made);
    // Even an empty setup counts as a second installation and is refused.
    auto again = Engine::install_effects(std::move(*made), kStageGraphs, {});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "invalid effect graph: effects must be installed once during cold construction");

    const dsp::SynthesisBudget budget(dsp::ResourceLimits{1 << 20, 64});
    // Read before the engine is built, so the later comparison also expects the bare engine to
    // retain nothing in this budget.
    const auto before = budget.retained();
    auto paid =
        Engine::install_effects(impulse_engine(1, &budget), kStageGraphs, setup_of({{EffectBus::track(0), "echo 2"}}));
    ASSERT_TRUE(paid);
    ASSERT_TRUE(paid->effects_reservation());
    // The lone track's line is a bypass, but its record is still paid for.
    EXPECT_EQ(paid->effects_reservation()->size(), (dsp::StorageSize{2232 + 116 + 120 + 336, 3 + 2 + 1 + 1}));
    EXPECT_EQ(budget.retained().bytes, before.bytes + 2232 + 116 + 120 + 336);

    // 2000 bytes are enough to build the bare engine but not for the 2804 the effects need, so the
    // refusal comes from the installation.
    const dsp::SynthesisBudget small(dsp::ResourceLimits{2000, 64});
    auto refused =
        Engine::install_effects(impulse_engine(1, &small), kStageGraphs, setup_of({{EffectBus::track(0), "echo 2"}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), EffectGraphError::Kind::Storage);
}

TEST(EffectsStage, CommandsAddressChainsAndQuiescenceWaitsForThem) {
    auto made = Engine::install_effects(impulse_engine(2), kStageGraphs,
                                        setup_of({{EffectBus::track(0), "echo 4"}, {EffectBus::master(), "gain 0"}}));
    ASSERT_TRUE(made);
    Engine& engine = *made;
    const EffectParameterKey level{1, EffectParameter::Level};
    engine.apply_command(command::EffectParameter{EffectBus::track(0), level, 9.0});
    EXPECT_EQ(chain(engine, 0)->gain, 4.0);  // clamped by the runtime
    // An unknown node and a NaN are both ignored, so the gain stays at the clamped 4.0.
    engine.apply_command(command::EffectParameter{EffectBus::track(0), {7, EffectParameter::Level}, 0.5});
    engine.apply_command(
        command::EffectParameter{EffectBus::track(0), level, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(chain(engine, 0)->gain, 4.0);
    // No chain on track 1, no track 3: nothing happens.
    engine.apply_command(command::EffectParameter{EffectBus::track(1), level, 0.5});
    engine.apply_command(command::EffectReset{EffectBus::track(3)});
    engine.apply_command(command::EffectParameter{EffectBus::master(), level, 0.5});
    EXPECT_EQ(static_cast<FakeEffectRuntime&>(*engine.effects_stage()->master).gain, 0.5);

    chain(engine, 0)->gain = 1.0;
    impulse(engine, 0).impulses = 1;
    // Two frames are fewer than the chain's latency of 4, so the instrument is finished while its
    // impulse is still on the way.
    Mix mix(2);
    mix.render(engine);
    EXPECT_TRUE(impulse(engine, 0).is_idle());
    EXPECT_FALSE(engine.is_quiescent());  // the impulse is inside the chain
    engine.apply_command(command::EffectReset{EffectBus::track(0)});
    EXPECT_EQ(chain(engine, 0)->resets, 1u);
    // Resetting the chain drops the impulse it held, and nothing else in the engine is sounding.
    EXPECT_TRUE(engine.is_quiescent());

    impulse(engine, 1).impulses = 1;
    mix.render(engine);
    EXPECT_FALSE(engine.is_quiescent());  // inside track 1's compensation line
    // With these two blocks six frames have been rendered since the impulse entered. It leaves the
    // 4-frame line in the last of them, so the line is silent again.
    for (int i = 0; i < 2; ++i) mix.render(engine);
    EXPECT_TRUE(engine.is_quiescent());
}

TEST(EffectsStage, RenderAllocatesNothing) {
    auto made = Engine::install_effects(impulse_engine(2), kStageGraphs,
                                        setup_of({{EffectBus::track(0), "echo 3"}, {EffectBus::master(), "gain 1"}}));
    ASSERT_TRUE(made);
    impulse(*made, 0).impulses = 2;
    impulse(*made, 1).impulses = 2;
    // The buffers are made before the guard starts, so just the rendering is counted. Track 0 goes
    // through its chain and track 1 through a 3-frame line.
    Mix mix(256);
    const orrin::testing::AllocationGuard guard;
    for (int i = 0; i < 3; ++i) mix.render(*made);
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_EQ(guard.counts().frees, 0u);
}

// A replaced instrument still ringing renders through its own line next to
// its successor, and leaves its slot once it is idle and its line silent.
TEST(EffectsStage, OldTailsRingOutAndLeave) {
    auto replaceable = Engine::enable_track_replacement(impulse_engine(1), 2, 0.0f);
    ASSERT_TRUE(replaceable);
    Engine engine = std::move(*replaceable);
    auto publisher = engine.replacement_publisher();
    ASSERT_TRUE(publisher);
    // Set before the commit, while this instrument still occupies the track. Afterwards the same
    // accessor would reach the successor.
    impulse(engine, 0).impulses = 1;
    impulse(engine, 0).level = 0.5f;
    const ReplacementStream& stream = *publisher->stream;
    auto group = std::make_unique<ReplacementGroup>();
    auto successor = std::make_unique<ImpulseInstrument>();
    successor->impulses = 1;
    // The successor reports no latency of its own, so its line covers the stream's whole
    // compensated latency. That makes its impulse land together with the old one's.
    group->members.push_back(ReplacementMember::replace(
        stream, 0, std::move(successor), *LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency)));
    publisher->producer.publish(std::move(group));
    ASSERT_TRUE(ReplacementGroup::commit(engine, nullptr, 0));
    // The commit moves the old instrument into the first tail slot, and a held lease marks that
    // slot as in use.
    ASSERT_TRUE(engine.tracks()[0].old_tails[0].lease);

    const auto delay = static_cast<std::size_t>(stream.compensated_latency);
    // Eight frames past the delay let the impulse leave the line, so the tail can go silent and
    // give up its slot within this one render.
    Mix mix(delay + 8);
    mix.render(engine);
    // The successor contributes 1.0 and the old instrument 0.5, the level set on it above.
    EXPECT_EQ(mix.left[delay], 1.5f);  // the successor's impulse and the tail's
    EXPECT_FALSE(engine.tracks()[0].old_tails[0].lease);
}

}  // namespace
}  // namespace orrin::synth
