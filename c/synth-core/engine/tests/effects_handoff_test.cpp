/*
 * Checks how replacement effects travel from the control side to a running engine and back. A
 * handle prepares a PreparedEffects value and publishes it to a mailbox; EffectsHandoff::poll,
 * called with the engine, installs or refuses it, and reclaim hands the value back with its status
 * and, after an installation, the effects it replaced. Both sides share a generation counter that
 * goes up with an installation and stays put on a refusal. Because poll may neither allocate nor
 * free, old effects are released on the control side.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fake_effects.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/render/tracks.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "source_test_instrument.hpp"

namespace orrin::synth {
namespace {

using testing::FakeEffectGraphs;
using testing::FakeEffectRuntime;
using testing::ImpulseInstrument;
using testing::setup_of;

const FakeEffectGraphs kHandoffGraphs;

// Builds an engine without effects. Installing them and enabling the hand-off is left to Session.
Engine handoff_engine(std::size_t tracks) {
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackSpec track;
        track.instrument = [](const dsp::SynthesisBudget*,
                              float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<ImpulseInstrument>();
        };
        spec.tracks.push_back(std::move(track));
    }
    return Engine::build_unlimited(std::move(spec), 48000);
}

// An engine with `setup` installed and the hand-off enabled, and its handle.
struct Session {
    // The engine has to be declared before the handle: members are initialised in declaration
    // order, and the handle is taken from the finished engine.
    Engine engine;
    std::optional<EffectsHandoff> handle;
    std::vector<float> left = std::vector<float>(256);
    std::vector<float> right = std::vector<float>(256);
    std::vector<float> scratch_left = std::vector<float>(256);
    std::vector<float> scratch_right = std::vector<float>(256);

    // Install comes first, then enable, then take. The handle can be taken once, so a later take
    // on the same engine yields nothing.
    explicit Session(const EffectsSetup& setup, std::size_t tracks = 2)
        : engine(std::move(*EffectsHandoff::enable(
              std::move(*Engine::install_effects(handoff_engine(tracks), kHandoffGraphs, setup)), 0))),
          handle(EffectsHandoff::take(engine)) {}

    // The value is built against the session's current state but changes nothing in the engine
    // until it is published and polled.
    std::unique_ptr<PreparedEffects> prepare(const EffectsSetup& setup) {
        auto prepared = handle->prepare_replacement(kHandoffGraphs, setup);
        EXPECT_TRUE(prepared) << prepared.error().message();
        return std::move(*prepared);
    }

    // Renders `n` frames of every track (sub-blocks of at most 256) and
    // returns track output's left channel.
    std::vector<float> render(std::size_t n) {
        std::vector<float> out;
        while (n > 0) {
            const std::size_t m = std::min<std::size_t>(n, 256);
            // Tracks are summed into these buffers, so they have to be cleared before every
            // sub-block. Otherwise the previous block would be heard again.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            for (std::size_t i = 0; i < engine.tracks().size(); ++i) {
                render_track_with_inserts(i, engine.track(i), engine.effects_stage(), SourceRender::Plain,
                                          {scratch_left, scratch_right},
                                          {std::span(left).first(m), std::span(right).first(m)}, 120.0);
            }
            // The last sub-block may be short: 300 frames render as 256 and then 44, and just the
            // first m samples are kept.
            out.insert(out.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(m));
            n -= m;
        }
        return out;
    }

    // The unchecked cast holds because handoff_engine gives every track an ImpulseInstrument. A
    // prepared replacement changes effects, not instruments, so it stays valid after a poll.
    ImpulseInstrument& impulse(std::size_t track) {
        return static_cast<ImpulseInstrument&>(*engine.tracks()[track].instrument);
    }

    // Statuses are copied out inside the callback, so the result does not depend on how long the
    // reclaimed values live.
    std::vector<PreparedEffectsStatus> reclaimed() {
        std::vector<PreparedEffectsStatus> seen;
        handle->reclaim([&](const PreparedEffects& p) { seen.push_back(p.status); });
        return seen;
    }
};

const EffectsSetup kEchoes = setup_of({{EffectBus::track(0), "echo 100"}, {EffectBus::master(), "gain 0"}});

TEST(EffectsHandoff, NewestPublicationWinsAndTheOldEffectsComeBack) {
    Session s(kEchoes);
    const EffectRuntime* running = s.engine.tracks()[0].insert_chain.get();
    auto first = s.prepare(kEchoes);
    auto second = s.prepare(setup_of({{EffectBus::track(0), "echo 100"}, {EffectBus::track(1), "echo 3"}}));
    // The address is read before publish takes ownership. Finding the same address in the engine
    // later proves that the chain itself was moved in, not rebuilt.
    const EffectRuntime* second_chain = second->chains[0].get();
    // The mailbox was empty, so there is no earlier value to report on.
    EXPECT_EQ(s.handle->publish(std::move(first)).previous, std::nullopt);
    // No poll ran in between, so the second publication pushes the first out and returns its
    // status at once. It was not installed, and its refusal says why.
    const auto published = s.handle->publish(std::move(second));
    ASSERT_TRUE(published.previous);
    EXPECT_EQ(published.previous->installed, std::nullopt);
    EXPECT_EQ(message(published.previous->refusal), "prepared effects were superseded before installation");

    const auto installed = EffectsHandoff::poll(s.engine);
    ASSERT_TRUE(installed);
    EXPECT_FALSE(installed->present);              // no snapshot attached
    EXPECT_FALSE(EffectsHandoff::poll(s.engine));  // nothing new
    EXPECT_EQ(s.engine.tracks()[0].insert_chain.get(), second_chain);
    EXPECT_NE(s.engine.tracks()[1].insert_chain, nullptr);
    // The new setup names no master chain, so the old one has to leave the engine with the swap.
    EXPECT_EQ(s.engine.effects_stage()->master, nullptr);
    EXPECT_EQ(s.handle->shared()->generation.load(), 1u);
    // Track 0 has a latency of 100 frames and track 1 of 3, so track 1 needs a line of 100 - 3 =
    // 97. The fake chains count 8 bytes of history per frame, which gives 100 * 8 = 800 and 3 * 8
    // = 24.
    const std::uint64_t line = LatencyPlan::create(0.0f, 97.0f)->history_bytes;
    EXPECT_EQ(s.engine.telemetry()->effects_history_bytes.load(), 800u + 24u + line);

    // The value came back holding the replaced chain and stage.
    std::vector<const EffectRuntime*> returned;
    s.handle->reclaim([&](const PreparedEffects& p) {
        EXPECT_EQ(p.status.installed, std::optional<std::uint64_t>(1));
        returned.push_back(p.chains[0].get());
        EXPECT_NE(p.stage->master, nullptr);
    });
    // One value comes back here. The superseded one was already answered for by publish.
    EXPECT_EQ(returned, std::vector<const EffectRuntime*>{running});
}

TEST(EffectsHandoff, AnAttachedSnapshotIsMarkedAppliedAndNamedByTheInstallation) {
    Session s(kEchoes);
    auto earlier = std::make_shared<std::atomic<bool>>(false);
    auto stored = std::make_shared<std::atomic<bool>>(false);
    auto prepared = s.prepare(kEchoes);
    prepared->attach({earlier, 1, 2});
    // A value holds one snapshot. The flag is followed by the recording number and the snapshot
    // number, which come back below as 7 and 3.
    prepared->attach({stored, 7, 3});
    EXPECT_EQ(earlier.use_count(), 1);  // the replaced snapshot is released
    EXPECT_EQ(stored.use_count(), 2);

    // A refused value leaves its snapshot unapplied.
    auto refused = s.prepare(setup_of({{EffectBus::track(0), "chorus 100"}}));
    refused->attach({earlier, 1, 2});
    s.handle->publish(std::move(refused));
    // The refused value went in first and changed nothing, so the value prepared before it can
    // still be installed afterwards.
    EXPECT_FALSE(EffectsHandoff::poll(s.engine));
    EXPECT_FALSE(earlier->load());

    s.handle->publish(std::move(prepared));
    // Declared outside the guarded block so that the event can be examined once counting has
    // ended.
    std::optional<ReplacementEvent> installed;
    {
        const orrin::testing::AllocationGuard guard;
        installed = EffectsHandoff::poll(s.engine);
        EXPECT_EQ(guard.counts().allocations, 0u);
        // No frees means that the replaced chains and stage are still owned by the published value
        // when poll returns.
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->present);
    EXPECT_EQ(installed->recording, 7u);
    EXPECT_EQ(installed->snapshot, 3u);
    EXPECT_TRUE(stored->load());
    // The snapshot stays referenced until the control side frees the value.
    EXPECT_EQ(stored.use_count(), 2);
    s.handle->reclaim();
    EXPECT_EQ(stored.use_count(), 1);
}

TEST(EffectsHandoff, RefusalsLeaveTheRunningEffects) {
    Session s(kEchoes);
    Session other(kEchoes);
    const EffectRuntime* running = s.engine.tracks()[0].insert_chain.get();
    // The second row keeps the number 100 and changes the kind of effect. The third keeps track 0
    // as it was but asks for a master latency of 5 frames where the running one has 0.
    const struct {
        std::unique_ptr<PreparedEffects> value;
        EffectsHandoffError code;
    } cases[] = {
        {other.prepare(kEchoes), EffectsHandoffError::ForeignSession},
        {s.prepare(setup_of({{EffectBus::track(0), "chorus 100"}})), EffectsHandoffError::IncompatibleState},
        {s.prepare(setup_of({{EffectBus::track(0), "echo 100"}, {EffectBus::master(), "gain 5"}})),
         EffectsHandoffError::IncompatibleState},
    };
    for (const auto& c : cases) {
        // This asks the question without installing anything, so one engine can serve all the
        // rows.
        auto answer = EffectsHandoff::check_compatible(s.engine, *c.value);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.code);
    }
    // Through the mailbox the refusal is written into the value.
    s.handle->publish(s.prepare(setup_of({{EffectBus::track(0), "chorus 100"}})));
    EXPECT_FALSE(EffectsHandoff::poll(s.engine));
    EXPECT_EQ(s.engine.tracks()[0].insert_chain.get(), running);
    EXPECT_EQ(s.reclaimed(),
              (std::vector<PreparedEffectsStatus>{{std::nullopt, EffectsHandoffError::IncompatibleState}}));
    EXPECT_EQ(s.handle->shared()->generation.load(), 0u);

    // At the largest 64-bit value the next generation would wrap to 0 and could be mistaken for an
    // old one, so preparing has to fail.
    s.handle->shared()->generation.store(std::numeric_limits<std::uint64_t>::max());
    auto exhausted = s.handle->prepare_replacement(kHandoffGraphs, kEchoes);
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error().message(), "invalid effect graph: effect generation identities exhausted");
    // The session at the limit can no longer prepare anything, so the value comes from the other
    // one. Pointing its shared state at this session gets it past the foreign-session check and on
    // to the generation check.
    auto late = other.prepare(kEchoes);
    late->shared = s.handle->shared();
    EXPECT_EQ(EffectsHandoff::check_compatible(s.engine, *late).error(), EffectsHandoffError::GenerationsExhausted);
}

// Swapping in the same effects mid-tail sounds exactly like never swapping:
// the chain's line and track 1's compensation line carry on.
TEST(EffectsHandoff, IdenticalSetupKeepsTailsSounding) {
    // Track 1 has no chain, so its signal passes through a compensation line of 100 frames.
    const EffectsSetup setup = setup_of({{EffectBus::track(0), "echo 100"}});
    Session swapped(setup);
    Session kept(setup);
    for (Session* s : {&swapped, &kept}) {
        s->impulse(0).impulses = 1;
        s->impulse(1).impulses = 1;
    }
    const std::vector<float> head = swapped.render(50);
    EXPECT_EQ(kept.render(50), head);
    // The swap happens at frame 50, when both impulses are still inside their lines. If the new
    // effects started with empty history, neither would ever reach the output.
    swapped.handle->publish(swapped.prepare(setup));
    ASSERT_TRUE(EffectsHandoff::poll(swapped.engine));
    const std::vector<float> tail = swapped.render(100);
    EXPECT_EQ(kept.render(100), tail);
    // The tail starts at frame 50, so index 50 is frame 100. Each impulse adds 1.0 there.
    EXPECT_EQ(tail[50], 2.0f);  // both impulses arrive at frame 100
}

TEST(EffectsHandoff, EnablesOnceAndClosesWithTheEngine) {
    Session s(kEchoes);
    EXPECT_FALSE(EffectsHandoff::take(s.engine));
    // Prepared while the session is open, because preparing is refused once it has closed.
    auto prepared = s.prepare(kEchoes);
    auto again = EffectsHandoff::enable(std::move(s.engine), 4);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "invalid effect graph: effect handoff must be enabled before rendering");

    // The refused engine is gone: its session has closed.
    auto closed = s.handle->prepare_replacement(kHandoffGraphs, kEchoes);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "invalid effect graph: audio effects session has closed");
    // Publishing into a closed session is reported through the non-null closed member.
    EXPECT_NE(s.handle->publish(std::move(prepared)).closed, nullptr);
}

TEST(EffectsHandoff, PollAllocatesNothing) {
    Session s(kEchoes);
    s.handle->publish(s.prepare(kEchoes));
    bool installed = false;
    {
        const orrin::testing::AllocationGuard guard;
        // The event is reduced to a bool within the guard, so its destruction is counted as well.
        installed = EffectsHandoff::poll(s.engine).has_value();
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    EXPECT_TRUE(installed);
}

}  // namespace
}  // namespace orrin::synth
