/*
 * Checks that prepare_and_install and the recording writer agree: a prepared effects setup is
 * stored under the writer's identity and an index, and a refused one leaves the writer as it was.
 * Both tests pass a Session's handle, a graph from master() and a writer to that call. The first
 * then publishes the result through the handle and polls the engine, because only after that poll
 * does it look the snapshot up as applied.
 */
#include "orrin/synth/recording/effects_replacement.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json_fake_effects.hpp"
#include "source_test_instrument.hpp"

namespace orrin::synth {
namespace {

using Kind = ReplacementRecordingError::Kind;

const testing::JsonFakeEffectGraphs kGraphs;

// Both numbers go into the JSON text unchecked: master(9, 0) gives schema_version 9 and output 0,
// the graph the refusal test expects kGraphs to reject.
EffectsSetup master(std::uint32_t schema, std::uint32_t latency) {
    const std::string graph = R"({"schema_version":)" + std::to_string(schema) +
                              R"(,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":)" +
                              std::to_string(latency) + "}";
    return EffectsSetup{{EffectBusSpec{EffectBus::master(), graph}}};
}

// A running engine at 48000 Hz with the hand-off enabled, and its handle.
struct Session {
    // Must stay declared before handle: members are initialized in declaration order, and handle
    // is taken from the finished engine.
    Engine engine;
    std::optional<EffectsHandoff> handle;

    Session() : engine(make()), handle(EffectsHandoff::take(engine)) {}

    static Engine make() {
        EngineSpec spec;
        TrackSpec track;
        track.instrument = [](const dsp::SynthesisBudget*,
                              float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<testing::ImpulseInstrument>();
        };
        spec.tracks.push_back(std::move(track));
        return std::move(*EffectsHandoff::enable(Engine::build_unlimited(std::move(spec), 48000), 0));
    }
};

std::shared_ptr<RecordingWriter> recording(std::uint32_t rate, std::uint64_t bytes = 1'000'000) {
    return RecordingWriter::create(rate, 8, bytes).value();
}

TEST(EffectsReplacementRecording, TheInstalledSetupIsStoredAppliedAndNamed) {
    Session s;
    const auto w = recording(48000);
    auto prepared = prepare_and_install(*s.handle, kGraphs, master(1, 0), *w);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
    ASSERT_TRUE((*prepared)->recorded);
    EXPECT_EQ((*prepared)->recorded->recording, w->identity());
    EXPECT_EQ((*prepared)->recorded->index, 0u);
    EXPECT_EQ(w->live_count(), 1u);

    // Moves the prepared value away, so its recorded identity and index have to be read before
    // this line.
    s.handle->publish(std::move(*prepared));
    const auto installed = EffectsHandoff::poll(s.engine);
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->present);
    EXPECT_EQ(installed->recording, w->identity());
    EXPECT_EQ(installed->snapshot, 0u);
    const auto applied = w->applied_snapshot(w->identity(), 0);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->content->kind(), SourceProgramKind::EffectsSource);

    // A value dropped before the render saw it is pruned at the next store,
    // and the index still moves on.
    auto dropped = prepare_and_install(*s.handle, kGraphs, master(1, 0), *w);
    ASSERT_TRUE(dropped.has_value());
    dropped->reset();
    auto next = prepare_and_install(*s.handle, kGraphs, master(1, 0), *w);
    ASSERT_TRUE(next.has_value());
    // Index 0 went to the installed setup and 1 to the dropped value, so this store gets 2; the
    // two live snapshots are 0 and 2.
    EXPECT_EQ((*next)->recorded->index, 2u);
    EXPECT_EQ(w->live_count(), 2u);
}

TEST(EffectsReplacementRecording, RefusalsStoreNothing) {
    Session s;
    // Needs a writer that has stored nothing, since both counts are compared with zero. An
    // unexpected success returns "ok" and so fails the text comparison.
    const auto refusal = [&](const std::shared_ptr<RecordingWriter>& w, const EffectsSetup& setup) {
        const auto answer = prepare_and_install(*s.handle, kGraphs, setup, *w);
        EXPECT_EQ(w->next_index(), 0u);
        EXPECT_EQ(w->live_count(), 0u);
        return answer.has_value() ? std::string("ok") : answer.error().message();
    };
    EXPECT_EQ(refusal(recording(44100), master(1, 0)),
              "replacement recording sample rate differs from the prepared engine");
    // The rate matches here, so the one-byte budget is what refuses the store.
    EXPECT_EQ(refusal(recording(48000, 1), master(1, 0)), "replacement snapshot capacity or byte budget is exhausted");

    const auto w = recording(48000);
    const auto unplanned = prepare_and_install(*s.handle, kGraphs, master(9, 0), *w);
    ASSERT_FALSE(unplanned.has_value());
    EXPECT_EQ(unplanned.error().kind(), Kind::Effects);
    EXPECT_EQ(unplanned.error().message(), "invalid effect graph: graph contains a cycle");
    EXPECT_EQ(w->next_index(), 0u);
}

}  // namespace
}  // namespace orrin::synth
