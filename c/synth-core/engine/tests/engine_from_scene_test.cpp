/*
 * Turns scene descriptions into engines and checks the settings on the way. The first group calls
 * validate_scene_engine_settings() alone and compares refusal texts; the second runs
 * build_engine_from_scene() with a CountingFactory, whose call count shows whether a refusal came
 * before an instrument was asked for. Effects use FakeEffectGraphs, which records the sample rates
 * it is given, so the tests can see at which rate the effects were planned. The last group checks
 * an effects setup by its bus structure and by its size, without an engine.
 */
#include "orrin/synth/engine/from_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "fake_effects.hpp"
#include "fake_instrument.hpp"
#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth {
namespace {

// Compiles one preset at the given quality. Quality sets the instrument's latency, which the
// replacement cases below rely on: 0 for X1, 19 for X2 and 24.5 for X4.
InstrumentSpec modular(RenderQuality quality) {
    Patch patch = presets::warm_poly();
    patch.quality = quality;
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    return InstrumentSpec{ModularInstrumentSpec{std::move(*program)}, 8};
}

SceneTrack track(InstrumentSpec spec) { return SceneTrack{std::move(spec), std::nullopt, 1.0f}; }

SceneDescription scene(std::vector<SceneTrack> tracks, std::optional<MusicalTimeRecord> time = std::nullopt) {
    SceneDescription d;
    d.tracks = std::move(tracks);
    d.musical_time = time;
    return d;
}

// Folds the result into one string, so that a table row can hold either "ok" or the exact text of
// the refusal.
std::string refusal(const SceneEngineConfig& settings, const SceneDescription& description) {
    const auto checked = validate_scene_engine_settings(settings, description);
    return checked ? std::string("ok") : checked.error().message();
}

TEST(SceneEngineSettings, ChecksInOrderWithTheirTexts) {
    const SceneTrack pluck = track(InstrumentSpec{PluckConfig{}, 4});
    const SceneTrack x1 = track(modular(RenderQuality::X1));
    const SceneTrack x2 = track(modular(RenderQuality::X2));
    const SceneTrack x4 = track(modular(RenderQuality::X4));
    // 9007199254740992 is 2^53. Doubles above it are 2 apart, so this is 2^53 + 2, the first value
    // past the supported range.
    const double past_2_53 = std::nextafter(9007199254740992.0, INFINITY);
    const char* tempo_text = "invalid musical time: tempo must be finite and in (0, 1000000] BPM";
    const char* position_text = "invalid musical time: quarter-note position outside the supported finite range";

    SceneEngineConfig none;
    SceneEngineConfig mpe_on_pluck;
    // Input 0 with 15 lower and no upper members, on tracks 0 and 1. The second config holds the
    // same entry and differs only in being used with a one-track scene, where track 1 does not
    // exist.
    mpe_on_pluck.mpe_inputs = {MpeInputConfig{15, 0, 0, 0, 1}};
    SceneEngineConfig mpe_off_the_end;
    mpe_off_the_end.mpe_inputs = {MpeInputConfig{15, 0, 0, 0, 1}};
    SceneEngineConfig budgeted;
    // A budget with default limits. Setting one at all is what makes each track need a work model.
    budgeted.work_budget = WorkBudget{};
    const auto replacing = [](float reservation, std::uint64_t tails) {
        SceneEngineConfig c;
        c.replacement = ReplacementPolicy{reservation, tails};
        return c;
    };

    struct Case {
        const char* name;
        SceneEngineConfig settings;
        SceneDescription description;
        std::string expected;
    };
    // Bounds are tested on both sides. Tempo must be above 0, so the smallest subnormal passes,
    // and 1000000 is still allowed. Tails run from 1 to 64 and the reservation goes up to 65536.
    // The reservation is an inclusive ceiling for the tracks' latency: X4 with 24.5 fits 24.5 but
    // not 24, and X2 with 19 does not fit 18.9. A scene with several tracks is refused for the
    // first track that fails, which the text names.
    const Case cases[] = {
        {"tempo just past the bound", none, scene({}, MusicalTimeRecord{std::nullopt, 1'000'000.5, true}), tempo_text},
        {"tempo 0", none, scene({}, MusicalTimeRecord{std::nullopt, 0.0, false}), tempo_text},
        {"tempo NaN", none, scene({}, MusicalTimeRecord{std::nullopt, std::nan(""), false}), tempo_text},
        {"fastest tempo", none, scene({}, MusicalTimeRecord{std::nullopt, 1'000'000.0, false}), "ok"},
        {"subnormal tempo", none, scene({}, MusicalTimeRecord{std::nullopt, 4.9e-324, false}), "ok"},
        {"position 2^53", none, scene({}, MusicalTimeRecord{-9007199254740992.0, std::nullopt, false}), "ok"},
        {"position past 2^53", none, scene({}, MusicalTimeRecord{past_2_53, std::nullopt, false}), position_text},
        // The musical time is checked before the MPE entries.
        {"time before inputs", mpe_on_pluck, scene({pluck}, MusicalTimeRecord{std::nullopt, -1.0, false}), tempo_text},
        {"MPE zone on a built-in model", mpe_on_pluck, scene({pluck, x1}),
         "MPE input 0 track 0 does not support independent notes and global expression"},
        {"MPE zone past the tracks", mpe_off_the_end, scene({x1}),
         "MPE input 0 track 1 does not support independent notes and global expression"},
        {"MPE zones on modular tracks", mpe_on_pluck, scene({x1, x2}), "ok"},
        {"budget over a built-in model", budgeted, scene({x1, x1, x1, pluck}),
         "track 3 has no immutable graph work model"},
        {"budget over modular tracks", budgeted, scene({x1, x2}), "ok"},
        {"no tails", replacing(100.0f, 0), scene({}), "invalid replacement latency reservation or tail capacity"},
        {"65 tails", replacing(100.0f, 65), scene({}), "invalid replacement latency reservation or tail capacity"},
        {"NaN reservation", replacing(std::nanf(""), 1), scene({}),
         "invalid replacement latency reservation or tail capacity"},
        {"reservation past 65536", replacing(65536.5f, 1), scene({}),
         "invalid replacement latency reservation or tail capacity"},
        {"widest policy", replacing(65536.0f, 64), scene({x4}), "ok"},
        {"x4 over 24", replacing(24.0f, 1), scene({pluck, x4}),
         "instrument latency 24.5 exceeds reserved native ceiling 24"},
        {"x4 at 24.5", replacing(24.5f, 1), scene({pluck, x4}), "ok"},
        {"x2 over 18.9", replacing(18.9f, 1), scene({x2}),
         "instrument latency 19 exceeds reserved native ceiling 18.9"},
        {"x1 at 0", replacing(0.0f, 1), scene({x1, pluck}), "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.settings, c.description), c.expected) << c.name;
}

// Non-finite rates, infinity included, become 48000, while finite ones are clamped to 8000 and
// 384000 and rounded. So infinity does not end up at the upper bound as 500000 does.
TEST(SceneEngineSettings, RateIsClampedAndRounded) {
    const struct {
        float rate;
        float engine;
    } cases[] = {
        {std::nanf(""), 48000.0f}, {INFINITY, 48000.0f}, {500000.0f, 384000.0f}, {7999.0f, 8000.0f},
        {44100.4f, 44100.0f},      {44100.5f, 44101.0f}, {96000.0f, 96000.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(engine_rate(c.rate), c.engine) << c.rate;
}

// Builders of fake instruments; the factory counts what it was asked for.
struct CountingFactory {
    // Shared with the returned factory, which holds its own copy of the pointer. The test can
    // therefore read the count after the factory has been passed on.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    // Copied when factory() is called, so a change affects only factories made afterwards.
    std::uint64_t reserve_bytes = 0;
    SceneInstrumentFactory factory() const {
        return [calls = calls, bytes = reserve_bytes](const InstrumentSpec&) -> InstrumentBuilder {
            // Counts requests for a builder, not finished instruments. A count of 0 proves that a
            // refusal came before the tracks were looked at.
            ++*calls;
            return [bytes](const dsp::SynthesisBudget* budget,
                           float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
                if (budget != nullptr && bytes != 0) {
                    // Only asks whether the bytes fit; the instrument does not keep the
                    // reservation. A refusal becomes a resource error, which reaches the caller as
                    // Kind::Resource.
                    ORRIN_TRY_WITH(budget->reserve(bytes, 1), InstrumentBuildError::resource);
                }
                return std::make_unique<testing::FakeInstrument>();
            };
        };
    }
};

TEST(SceneEngineBuild, BuildsTracksSequencesAndSettings) {
    SceneDescription d = scene({track(InstrumentSpec{PluckConfig{}, 4}), track(InstrumentSpec{GuitarConfig{}, 2})});
    // The notes are out of order on purpose of the check below: the one at 100 lasts until 150,
    // the one at 10 only until 15.
    d.tracks[1].notes = std::vector<ScheduledNote>{{100, 50, 0.0f, 1.0f, 60}, {10, 5, 0.0f, 1.0f, 61}};
    d.voice_limit = 64;
    d.loop_region = LoopRegion{0, 1000};
    d.musical_time = MusicalTimeRecord{4.0, 90.0, true};
    SceneEngineConfig settings;
    settings.replacement = ReplacementPolicy{10.0f, 3};

    CountingFactory made;
    auto engine = build_engine_from_scene(settings, d, std::nullopt, 44100.4f, made.factory());
    ASSERT_TRUE(engine.has_value()) << engine.error().message();
    // One request for each of the two tracks.
    EXPECT_EQ(*made.calls, 2);
    EXPECT_EQ(engine->tracks().size(), 2u);
    EXPECT_EQ(engine->sample_rate(), 44100.0f);
    EXPECT_EQ(engine->voice_limit(), 64u);
    // The extent is the latest note end, 100 + 50 = 150, and not the end of the note listed last.
    // Track 0 has no notes and adds nothing.
    EXPECT_EQ(engine->sequence_extent(), 150u);
    EXPECT_EQ(engine->transport().tempo, 90.0);
    EXPECT_EQ(engine->musical_clock().loop, (LoopRegion{0, 1000}));
    EXPECT_EQ(engine->replacement_policy(), settings.replacement);
}

TEST(SceneEngineBuild, RefusalsComeBackBeforeOrAfterBuilding) {
    CountingFactory made;
    made.reserve_bytes = 1000;
    const SceneDescription two =
        scene({track(InstrumentSpec{PluckConfig{}, 4}), track(InstrumentSpec{PluckConfig{}, 4})});

    // Settings are refused before any instrument is asked for.
    SceneEngineConfig bad;
    // Zero tails is an invalid policy, so the settings check refuses it and the factory stays
    // unused.
    bad.replacement = ReplacementPolicy{1.0f, 0};
    EXPECT_EQ(build_engine_from_scene(bad, two, std::nullopt, 48000.0f, made.factory()).error().kind(),
              OutputRenderError::Kind::Replacement);
    EXPECT_EQ(*made.calls, 0);

    // An instrument does not fit the limits.
    const auto tight = build_engine_from_scene({}, two, dsp::ResourceLimits{500, 100}, 48000.0f, made.factory());
    ASSERT_FALSE(tight.has_value());
    EXPECT_EQ(tight.error().kind(), OutputRenderError::Kind::Resource);

    // The same scene with 1 << 20 bytes has room for both instruments, which shows that only the
    // limit caused the refusal.
    const auto roomy = build_engine_from_scene({}, two, dsp::ResourceLimits{1 << 20, 100}, 48000.0f, made.factory());
    EXPECT_TRUE(roomy.has_value());
}

TEST(SceneEngineBuild, EffectsAreCheckedPlannedAndInstalled) {
    const testing::FakeEffectGraphs graphs;
    const SceneDescription two =
        scene({track(InstrumentSpec{PluckConfig{}, 4}), track(InstrumentSpec{PluckConfig{}, 4})});
    const auto with = [](EffectsSetup setup) {
        SceneEngineConfig c;
        c.effects = std::move(setup);
        return c;
    };

    CountingFactory made;
    // The scene has tracks 0 and 1, so a bus on track 2 is unknown. This is found before an
    // instrument is requested, as the count of 0 shows.
    const auto unknown = build_engine_from_scene(with(testing::setup_of({{EffectBus::track(2), "echo 1"}})), two,
                                                 std::nullopt, 48000.0f, made.factory(), &graphs);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind(), OutputRenderError::Kind::Effects);
    EXPECT_EQ(unknown.error().message(), "invalid effect graph: unknown effect track");
    EXPECT_EQ(*made.calls, 0);

    const SceneEngineConfig echoes =
        with(testing::setup_of({{EffectBus::track(0), "echo 8"}, {EffectBus::master(), "gain 2"}}));
    // Never an engine without the effects its scene asks for.
    EXPECT_EQ(build_engine_from_scene(echoes, two, std::nullopt, 48000.0f, made.factory()).error().kind(),
              OutputRenderError::Kind::Effects);

    auto engine = build_engine_from_scene(echoes, two, std::nullopt, 48000.0f, made.factory(), &graphs);
    ASSERT_TRUE(engine.has_value()) << engine.error().message();
    EXPECT_NE(engine->tracks()[0].insert_chain, nullptr);
    // A track without an effect bus has no insert chain, so code that walks the tracks must allow
    // for null.
    EXPECT_EQ(engine->tracks()[1].insert_chain, nullptr);
    ASSERT_NE(engine->effects_stage(), nullptr);
    // Track latency and master latency add up: 8 from the echo on track 0 plus 2 from the master
    // graph.
    EXPECT_EQ(engine->effects_stage()->total_latency, 10.0f);

    // Each instrument's 1000 bytes fit the limits, the effects' 2232-byte
    // stage record and more do not.
    made.reserve_bytes = 1000;
    const auto tight =
        build_engine_from_scene(echoes, two, dsp::ResourceLimits{3000, 100}, 48000.0f, made.factory(), &graphs);
    ASSERT_FALSE(tight.has_value());
    EXPECT_EQ(tight.error().kind(), OutputRenderError::Kind::Resource);

    // The effects are planned at the engine's rate.
    for (const auto& [rate, planned] : {std::pair{std::numeric_limits<float>::quiet_NaN(), 48000.0f},
                                        std::pair{500000.0f, 384000.0f}, std::pair{44100.4f, 44100.0f}}) {
        // Forgets the rates of the previous build, which would otherwise be compared with this
        // row's rate.
        graphs.rates.clear();
        graphs.rates.reserve(8);
        ASSERT_TRUE(build_engine_from_scene(echoes, two, std::nullopt, rate, made.factory(), &graphs).has_value());
        // Without this the loop below could pass by comparing nothing.
        ASSERT_FALSE(graphs.rates.empty());
        for (float r : graphs.rates) EXPECT_EQ(r, planned) << rate;
    }
}

TEST(EffectsSetupPreparation, BusStructureNeedsNoLibrary) {
    const SceneDescription two =
        scene({track(InstrumentSpec{PluckConfig{}, 4}), track(InstrumentSpec{PluckConfig{}, 4})});
    EffectsSetup many;
    // These 258 buses are also duplicates of the master bus, but the expected text is that of the
    // size limit, so the limit is checked first.
    for (int i = 0; i < 258; ++i) many.buses.push_back({EffectBus::master(), "gain 1"});
    const struct {
        EffectsSetup setup;
        std::string text;
    } cases[] = {
        {testing::setup_of({{EffectBus::master(), "gain 1"}, {EffectBus::track(1), "gain 1"}}), "ok"},
        {testing::setup_of({{EffectBus::track(1), "x"}, {EffectBus::track(1), "x"}}),
         "invalid effect graph: duplicate effect bus"},
        {testing::setup_of({{EffectBus::master(), "x"}, {EffectBus::master(), "x"}}),
         "invalid effect graph: duplicate effect bus"},
        {testing::setup_of({{EffectBus::track(2), "x"}}), "invalid effect graph: unknown effect track"},
        {many, "effect graph exceeds its document/node/connection/history limit"},
    };
    for (const auto& c : cases) {
        SceneEngineConfig config;
        config.effects = c.setup;
        EXPECT_EQ(refusal(config, two), c.text);
    }
}

TEST(EffectsSetupPreparation, SizesTheSetupAtTheRateWithoutBuilding) {
    const testing::FakeEffectGraphs graphs;
    graphs.rates.reserve(8);
    const EffectsSetup setup = testing::setup_of(
        {{EffectBus::track(0), "echo 8"}, {EffectBus::track(1), "echo 2"}, {EffectBus::master(), "gain 3"}});
    // Sizes the setup without building it. The arguments are the same as for the plan below, since
    // the two results are compared.
    const auto sized = prepare_effects_setup(graphs, setup, 2, 44100.0f);
    ASSERT_TRUE(sized.has_value()) << sized.error().message();
    const auto plan = build_effects_stage(graphs, setup, 2, 44100.0f);
    ASSERT_TRUE(plan.has_value());
    // The sizes computed ahead must equal those of the real plan, in bytes, allocations and
    // history. Were they to differ, a reservation based on the first would not match what the
    // build uses.
    EXPECT_EQ(sized->storage.bytes, plan->total.bytes);
    EXPECT_EQ(sized->storage.allocations, plan->total.allocations);
    EXPECT_EQ(sized->history_bytes, plan->history_bytes);
    // Tracks run side by side, so only the longest counts: the larger of 8 and 2, plus 3 for the
    // master, gives 11.
    EXPECT_EQ(sized->total_latency, 11.0f);
    for (float r : graphs.rates) EXPECT_EQ(r, 44100.0f);

    // Here the graph itself is read, and its own error comes back under the common prefix.
    EXPECT_EQ(prepare_effects_setup(graphs, testing::setup_of({{EffectBus::master(), "cycle"}}), 2, 48000.0f)
                  .error()
                  .message(),
              "invalid effect graph: graph contains a cycle");
    // The bus check applies on this path too: with two tracks, track 3 is unknown.
    EXPECT_EQ(prepare_effects_setup(graphs, testing::setup_of({{EffectBus::track(3), "gain 1"}}), 2, 48000.0f)
                  .error()
                  .message(),
              "invalid effect graph: unknown effect track");
}

}  // namespace
}  // namespace orrin::synth
