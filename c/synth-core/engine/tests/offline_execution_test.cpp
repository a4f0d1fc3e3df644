/*
 * Checks how the worker pool for offline rendering is created, kept, replaced and handed to
 * instruments. VoiceExecution is tested alone first, then through an engine that registers its
 * instruments during preparation. Pooled stands in for a real instrument: it stores the pool it is
 * given and reports a scratch size that follows from its voice count, so the expected totals can
 * be worked out by hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"

namespace orrin::synth {
namespace {

// Wants workers when it has more than one voice; attaching keeps the pool and
// answers 2056 bytes per voice.
class Pooled final : public Instrument {
public:
    // The voice count decides everything the fake reports: 1 voice declines workers, while 4
    // voices accept them and answer 4 * 2056 = 8224 bytes.
    explicit Pooled(std::size_t voices) : voices_(voices) {}

    std::shared_ptr<OfflineVoiceExecutor> pool;

    bool wants_offline_workers() const override { return voices_ > 1; }
    std::size_t attach_offline_workers(std::shared_ptr<OfflineVoiceExecutor> executor) override {
        pool = std::move(executor);
        return voices_ * 2056;
    }
    OfflineWorkBuffer offline_work_buffer() override {
        // Until a pool is attached there is no buffer to describe and no thread count to read, so
        // the empty value is returned.
        if (!pool) return {};
        return {nullptr, true, voices_ * 2056, pool->thread_count()};
    }
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float>, std::span<float>) override {}
    bool is_idle() const override { return true; }
    std::size_t active_voice_count() const override { return 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    std::size_t voices_;
};

TEST(VoiceExecutionConcurrent, ConfigureKeepsOrReplacesThePool) {
    VoiceExecution execution;
    Pooled early(4);
    EXPECT_EQ(*execution.register_instrument(early), OfflineRegistration{});  // not configured yet
    EXPECT_EQ(early.pool, nullptr);

    ASSERT_TRUE(execution.configure(2, true));
    const auto first = execution.pool();
    ASSERT_NE(first, nullptr);
    // A refused count must leave the earlier configuration in force: the same pool object and
    // still 2 workers.
    auto refused = execution.configure(17, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "offline worker count must be 0 (automatic) or 1..=16");
    EXPECT_EQ(execution.pool(), first);
    EXPECT_EQ(execution.workers(), 2u);

    ASSERT_TRUE(execution.configure(2, false));
    EXPECT_EQ(execution.pool(), first);  // same count: kept even without building
    ASSERT_TRUE(execution.configure(3, false));
    EXPECT_EQ(execution.pool(), nullptr);  // built on the first registration
    Pooled late(4);
    EXPECT_EQ(*execution.register_instrument(late), (OfflineRegistration{3, true, 4 * 2056}));
    EXPECT_EQ(late.pool->thread_count(), 3u);
    // A pool exists by now, but one voice does not want workers, so registration succeeds with an
    // empty result.
    Pooled single(1);
    EXPECT_EQ(*execution.register_instrument(single), OfflineRegistration{});
}

TEST(VoiceExecutionConcurrent, EnginePreparesEveryInstrumentThatWantsWorkers) {
    EngineSpec spec;
    for (std::size_t voices : {4, 1, 2}) {
        TrackSpec track;
        // voices is captured by value because the factory runs after the loop variable is gone.
        track.instrument = [voices](const dsp::SynthesisBudget*,
                                    float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<Pooled>(voices);
        };
        spec.tracks.push_back(std::move(track));
    }
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    EXPECT_EQ(engine.offline_demand(), OfflineDemand{});
    EXPECT_EQ(engine.prepare_offline_execution(17).error().kind(), OfflineExecutionError::Kind::InvalidThreads);
    auto demand = engine.prepare_offline_execution(2);
    ASSERT_TRUE(demand);
    // The tracks with 4 and 2 voices take part and the single-voice one does not: 2 workers, 2
    // instruments and (4 + 2) * 2056 = 12336 bytes.
    const OfflineDemand want{2, 2, 6 * 2056};
    EXPECT_EQ(*demand, want);
    EXPECT_EQ(engine.offline_demand(), want);
    // Both instruments must hold the same pool object, not one pool each.
    EXPECT_EQ(static_cast<Pooled&>(*engine.tracks()[0].instrument).pool,
              static_cast<Pooled&>(*engine.tracks()[2].instrument).pool);
}

}  // namespace
}  // namespace orrin::synth
