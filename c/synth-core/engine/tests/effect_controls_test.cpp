/*
 * Checks how live parameter changes are bound to an effects setup and then applied to a running
 * engine. bind_effect_controls turns a list of bindings into a layout or refuses it; a
 * BoundEffectControls batch is built from that layout and a hand-off handle, and its preflight or
 * apply compares it with the engine. The engines come from session_engine because a batch needs
 * the handle that EffectsHandoff::take gives out. Effects are fakes described by short strings, so
 * a test can read the applied gain straight from the runtime.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fake_effects.hpp"
#include "orrin/synth/engine/effects/controls.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "source_test_instrument.hpp"

namespace orrin::synth {
namespace {

using testing::FakeEffectGraphs;
using testing::FakeEffectRuntime;
using testing::ImpulseInstrument;
using testing::setup_of;
using Kind = EffectControlError::Kind;

const FakeEffectGraphs kControlGraphs;
const EffectsSetup kSetup =
    setup_of({{EffectBus::track(0), "echo 4"}, {EffectBus::track(1), "echo 4"}, {EffectBus::master(), "gain 0"}});

// Node 1 exists in the fake graphs used here; node 7 serves as the example of one that does not.
EffectControlBinding bind(EffectBus bus, EffectParameter parameter, double value, std::uint32_t node = 1) {
    return {bus, {node, parameter}, value};
}

// Effects are installed before the hand-off is enabled, and the engine is moved through both
// steps. There are three tracks while kSetup gives chains to tracks 0 and 1, which leaves track 2
// as a real track without effects.
Engine session_engine(const EffectsSetup& setup) {
    EngineSpec spec;
    for (int t = 0; t < 3; ++t) {
        TrackSpec track;
        track.instrument = [](const dsp::SynthesisBudget*,
                              float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<ImpulseInstrument>();
        };
        spec.tracks.push_back(std::move(track));
    }
    auto installed = Engine::install_effects(Engine::build_unlimited(std::move(spec), 48000), kControlGraphs, setup);
    return std::move(*EffectsHandoff::enable(std::move(*installed), 0));
}

// Acceptance becomes nullopt, so one table column can hold both accepted and refused cases.
std::optional<Kind> bind_refusal(const EffectsSetup& setup, const std::vector<EffectControlBinding>& bindings) {
    auto layout = bind_effect_controls(kControlGraphs, setup, bindings);
    if (layout) return std::nullopt;
    return layout.error().kind();
}

TEST(EffectControls, BindingRefusals) {
    const EffectBus t0 = EffectBus::track(0);
    // These are 257 copies of one target, so they are duplicates too. The expected kind is still
    // InvalidCount, which means the count has to be judged before duplicates are looked for.
    const std::vector<EffectControlBinding> many(257, bind(t0, EffectParameter::Level, 1.0));
    const struct {
        EffectsSetup setup;
        std::vector<EffectControlBinding> bindings;
        std::optional<Kind> want;
    } cases[] = {
        {kSetup, {}, Kind::InvalidCount},
        {kSetup, many, Kind::InvalidCount},
        {kSetup,
         {bind(t0, EffectParameter::Level, 1.0), bind(t0, EffectParameter::Level, 2.0)},
         Kind::DuplicateParameter},
        // The same node and parameter on two tracks are two targets.
        {kSetup,
         {bind(t0, EffectParameter::Level, 1.0), bind(EffectBus::track(1), EffectParameter::Level, 2.0)},
         std::nullopt},
        {kSetup, {bind(EffectBus::track(2), EffectParameter::Level, 1.0)}, Kind::UnknownParameter},
        {kSetup, {bind(t0, EffectParameter::Level, 1.0, 7)}, Kind::UnknownParameter},
        {kSetup, {bind(t0, EffectParameter::Mix, 0.5)}, Kind::UnknownParameter},  // an absent entry
        {kSetup, {bind(EffectBus::master(), EffectParameter::PingPong, 1.0)}, Kind::UnknownParameter},
        {kSetup, {bind(t0, EffectParameter::Frequency, 20000.0)}, std::nullopt},
        {kSetup, {bind(t0, EffectParameter::Frequency, 20001.0)}, Kind::InvalidValue},
        {kSetup, {bind(t0, EffectParameter::PingPong, 1.0)}, std::nullopt},
        {kSetup, {bind(t0, EffectParameter::PingPong, 0.5)}, Kind::InvalidValue},
        {kSetup, {bind(t0, EffectParameter::Level, std::numeric_limits<double>::quiet_NaN())}, Kind::InvalidValue},
        {setup_of({{t0, "echo 1"}, {t0, "echo 1"}}), {bind(t0, EffectParameter::Level, 1.0)}, Kind::InvalidTopology},
    };
    // The row index is printed on failure because the cases carry no names.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bind_refusal(cases[i].setup, cases[i].bindings), cases[i].want) << i;
}

TEST(EffectControls, LayoutsCompareRoutingNotStoredValues) {
    const std::vector<EffectControlBinding> b{bind(EffectBus::track(0), EffectParameter::Level, 0.5)};
    // The lambda returns a copy of the layout, so the comparisons below look at contents and not
    // at addresses.
    const auto layout = [&](const char* graph) {
        return *bind_effect_controls(kControlGraphs, setup_of({{EffectBus::track(0), graph}}), b).value();
    };
    // The graphs differ in their third number alone, and the layouts still have to compare equal.
    EXPECT_EQ(layout("echo 4 1 0.25"), layout("echo 4 1 3"));
    EXPECT_NE(layout("echo 4 1"), layout("echo 4 0.5"));  // a connection gain
    EXPECT_NE(layout("echo 4"), layout("echo 5"));        // the echo's capacity field
    EXPECT_NE(layout("echo 4"), layout("chorus 4"));
    const auto other = *bind_effect_controls(kControlGraphs, setup_of({{EffectBus::track(0), "echo 4"}}),
                                             std::vector{bind(EffectBus::track(0), EffectParameter::Level, 0.75)})
                            .value();
    // The graph is the same but the bound value is 0.75 against 0.5, so the value held in a
    // binding does count towards equality.
    EXPECT_NE(layout("echo 4"), other);
}

TEST(EffectControls, BatchAppliesOnceToTheGenerationItWasMadeFor) {
    Engine engine = session_engine(kSetup);
    auto handle = EffectsHandoff::take(engine);
    const std::vector<EffectControlBinding> b{bind(EffectBus::track(1), EffectParameter::Level, 0.5),
                                              bind(EffectBus::master(), EffectParameter::Level, 3.0)};
    auto layout = bind_effect_controls(kControlGraphs, kSetup, b);
    ASSERT_TRUE(layout);

    // A batch remembers the generation current when it is constructed, which is 0 here because
    // nothing has been replaced yet.
    BoundEffectControls batch(*handle, *layout);
    {
        // The guard covers apply alone, since binding the layout and building the batch are free
        // to allocate.
        const orrin::testing::AllocationGuard guard;
        EXPECT_TRUE(batch.apply(engine));
        EXPECT_EQ(guard.counts().allocations, 0u);
    }
    EXPECT_EQ(static_cast<FakeEffectRuntime&>(*engine.tracks()[1].insert_chain).gain, 0.5);
    EXPECT_EQ(static_cast<FakeEffectRuntime&>(*engine.effect_target(EffectBus::master())).gain, 3.0);
    // A batch can be applied once. The second call is refused even though the engine and the
    // generation have not changed.
    auto again = batch.apply(engine);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "effect controls were already committed");

    // A batch made before the effects were replaced is stale.
    BoundEffectControls before(*handle, *layout);
    // Each publication is polled before the next one. Without the poll inside the loop the second
    // value would supersede the first, and one installation would take place, not two.
    for (int i = 0; i < 2; ++i) {
        handle->publish(std::move(*handle->prepare_replacement(kControlGraphs, kSetup)));
        ASSERT_TRUE(EffectsHandoff::poll(engine));
    }
    // Writing the counter directly gives the two numbers in the message known and distinct values:
    // the batch is made at 9 and checked at 7.
    handle->shared()->generation.store(9);
    BoundEffectControls stale(*handle, *layout);
    handle->shared()->generation.store(7);
    auto refused = stale.preflight(engine);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "effect control source generation 9 is stale; current is 7");
    // This batch was built ahead of both installations and still carries generation 0.
    EXPECT_EQ(before.preflight(engine).error(), EffectControlError::stale_generation(0, 7));

    // The batch is made while the counter reads 7, so it is current for its own session. What has
    // to refuse it is that the engine belongs to another one.
    Engine other = session_engine(kSetup);
    EXPECT_EQ(BoundEffectControls(*handle, *layout).preflight(other).error().kind(), Kind::WrongEngine);
}

TEST(EffectControls, PreflightChecksTheRunningTopology) {
    const std::vector<EffectControlBinding> b{bind(EffectBus::track(0), EffectParameter::Level, 0.5)};
    const EffectsSetup one = setup_of({{EffectBus::track(0), "echo 4"}});
    // The layout is made from a single setup and then checked against engines that run different
    // ones. Its binding touches track 0, but an extra chain on track 2 is still a mismatch,
    // because the whole topology is compared.
    auto layout = bind_effect_controls(kControlGraphs, one, b);
    ASSERT_TRUE(layout);
    const struct {
        EffectsSetup running;
        std::optional<Kind> want;
    } cases[] = {
        {one, std::nullopt},
        {setup_of({{EffectBus::track(0), "echo 4"}, {EffectBus::track(2), "echo 4"}}), Kind::InvalidTopology},
        {setup_of({{EffectBus::track(0), "chorus 4"}}), Kind::InvalidTopology},
        {setup_of({{EffectBus::track(1), "echo 4"}}), Kind::InvalidTopology},
    };
    for (const auto& c : cases) {
        // A new engine and handle per case rule out a stale generation or a wrong engine as the
        // cause of a refusal.
        Engine engine = session_engine(c.running);
        auto handle = EffectsHandoff::take(engine);
        auto checked = BoundEffectControls(*handle, *layout).preflight(engine);
        EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error().kind()), c.want);
    }
}

}  // namespace
}  // namespace orrin::synth
