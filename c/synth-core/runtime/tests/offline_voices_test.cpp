/*
 * Tests the offline worker pool and the renderer that spreads voices over it. A fake voice set
 * with a distinct signal per voice is rendered serially and with several worker counts, and the
 * results must match bit for bit. The renderer needs a scratch created for the same number of
 * voices, holding either a pool or a null pointer for serial work. Other tests cover the chunk
 * lengths, voices that end early and allocations on the calling thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "orrin/synth/offline/voices/voice_renderer.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

TEST(OfflinePool, ThreadCounts) {
    const struct {
        std::size_t requested, hardware;
        std::optional<std::size_t> want;
    } cases[] = {
        {0, 32, 16}, {0, 4, 4}, {0, 0, 1}, {1, 32, 1}, {16, 2, 16}, {17, 32, std::nullopt},
    };
    // A request of 0 follows the hardware count within 1 to 16, so 32 gives 16 and 0 gives 1. An
    // explicit request ignores the hardware, as 16 on 2 shows, and 17 is refused.
    for (const auto& c : cases) {
        auto count = offline_thread_count(c.requested, c.hardware);
        EXPECT_EQ(count ? std::optional(*count) : std::nullopt, c.want) << c.requested << " " << c.hardware;
    }
    EXPECT_EQ(offline_thread_count(17).error().message(), "offline worker count must be 0 (automatic) or 1..=16");
    EXPECT_FALSE(build_render_pool(17));
}

TEST(OfflinePoolConcurrent, RunsEveryItemOnceOnNamedWorkers) {
    auto pool = build_render_pool(12);
    ASSERT_TRUE(pool);
    ASSERT_EQ((*pool)->thread_count(), 12u);
    EXPECT_EQ((*pool)->thread_names()[0], "synth-offline-0");
    EXPECT_EQ((*pool)->thread_names()[11], "synth-offline-11");
    std::vector<std::atomic<int>> hits(1000);
    for (int round = 0; round < 3; ++round) {
        (*pool)->run(
            hits.size(),
            [](void* ctx, std::size_t b, std::size_t e) {
                // The callback captures nothing, so the counters arrive through the untyped
                // context. They are atomic because separate index ranges may run on different
                // workers.
                auto& h = *static_cast<std::vector<std::atomic<int>>*>(ctx);
                for (std::size_t i = b; i < e; ++i) h[i].fetch_add(1);
            },
            &hits);
    }
    // Three rounds on one pool add one each, so a skipped item would read below 3 and a repeated
    // one above it.
    for (const auto& h : hits) EXPECT_EQ(h.load(), 3);
}

// Voice v sounds for `lengths[v]` frames of a signal unique to it.
class Voices final : public OfflineVoices {
public:
    explicit Voices(std::vector<std::size_t> lengths) : left_(std::move(lengths)), done_(left_.size(), 0) {}

    std::vector<std::size_t> asked;  // chunk lengths asked of voice 0

    std::size_t voice_count() const noexcept override { return left_.size(); }
    bool sounding(std::size_t v) const noexcept override { return left_[v] > 0; }
    std::size_t render(std::size_t v, std::span<float> l, std::span<float> r) noexcept override {
        // Records only while reserved space is left, so rendering does not allocate. A test that
        // wants the lengths has to reserve room first, otherwise the list stays empty.
        if (v == 0 && asked.size() < asked.capacity()) asked.push_back(l.size());
        // A voice with 10 frames left writes 10 of a 256-frame chunk, leaves the rest untouched
        // and returns 10.
        const std::size_t n = std::min(l.size(), left_[v]);
        for (std::size_t j = 0; j < n; ++j) {
            // Time counts from the frames already rendered, so the signal runs on across chunk
            // borders.
            const double t = static_cast<double>(done_[v] + j);
            // Adds to the buffer instead of overwriting it. The 1/64 scale keeps the sum of 64
            // voices within 1.
            l[j] += static_cast<float>(std::sin(0.01 * t * static_cast<double>(v + 1)) / 64.0);
            r[j] += static_cast<float>(std::cos(0.013 * t * static_cast<double>(v + 3)) / 64.0);
        }
        left_[v] -= n;
        done_[v] += n;
        return n;
    }

private:
    // Must stay declared before done_: members initialise in declaration order, and the
    // constructor moves the lengths in here and then sizes done_ from this vector.
    std::vector<std::size_t> left_;
    std::vector<std::size_t> done_;
};

std::vector<std::size_t> voice_lengths(std::size_t count) {
    std::vector<std::size_t> out;
    for (std::size_t v = 0; v < count; ++v) out.push_back(v % 5 == 0 ? 100 + v : 10'000);  // some stop mid-chunk
    return out;
}

std::pair<std::vector<float>, std::vector<float>> render(std::size_t threads, std::size_t voices, std::size_t frames) {
    Voices v(voice_lengths(voices));
    std::shared_ptr<OfflineVoiceExecutor> pool;
    // With 0 threads the pool stays null, which gives the serial reference.
    if (threads != 0) pool = *build_render_pool(threads);
    OfflineVoiceScratch scratch(pool, voices);
    // Starting from non-zero samples also exposes any difference in how the serial and parallel
    // paths treat what the buffers already hold.
    std::vector<float> left(frames, 0.25f);
    std::vector<float> right(frames, -0.25f);
    OfflineVoiceRenderer::render(v, scratch, left, right);
    return {left, right};
}

TEST(OfflineVoiceRendererConcurrent, SameBitsWhateverTheWorkerCount) {
    const auto serial = render(0, 64, 700);
    // Float addition depends on order, so exact equality requires the voices to be mixed in an
    // order that does not vary with the worker count.
    for (std::size_t threads : {1, 2, 4, 16}) EXPECT_EQ(render(threads, 64, 700), serial) << threads;
    // Short blocks render serially.
    EXPECT_EQ(render(4, 64, 63), render(0, 64, 63));
}

TEST(OfflineVoiceRendererConcurrent, ChunksOf256AndTheRest) {
    Voices v({1000, 1000});
    v.asked.reserve(8);
    OfflineVoiceScratch scratch(*build_render_pool(2), 2);
    std::vector<float> left(300), right(300);
    OfflineVoiceRenderer::render(v, scratch, left, right);
    EXPECT_EQ(v.asked, (std::vector<std::size_t>{256, 44}));
    // A voice that stops inside a chunk leaves the rest of the chunk alone.
    Voices short_voice({10, 1000});
    std::vector<float> l(300), r(300), l2(300), r2(300);
    OfflineVoiceRenderer::render(short_voice, scratch, l, r);
    // Voice 0 is silent from the start here, while voice 1 plays the same signal as before. From
    // frame 10 on the two renders must agree, and frame 5 must differ because voice 0 was still
    // sounding there.
    Voices only_long({0, 1000});
    OfflineVoiceRenderer::render(only_long, scratch, l2, r2);
    for (std::size_t j = 10; j < 300; ++j) EXPECT_EQ(l[j], l2[j]) << j;
    EXPECT_NE(l[5], l2[5]);
}

TEST(OfflineVoiceRendererConcurrent, ParallelBlockAllocatesNothingOnTheCaller) {
    Voices v(voice_lengths(16));
    OfflineVoiceScratch scratch(*build_render_pool(4), 16);
    std::vector<float> left(512), right(512);
    // The guard starts after the pool, scratch and buffers exist, so it counts only what the
    // render call itself does.
    const orrin::testing::AllocationGuard guard;
    OfflineVoiceRenderer::render(v, scratch, left, right);
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_EQ(guard.counts().frees, 0u);
}

TEST(OfflineVoiceRendererConcurrentDeath, ScratchFollowsTheVoices) {
    // The pool is built inside the dying child, so no worker exists at the fork.
    const auto mismatched = [] {
        Voices v(voice_lengths(8));
        OfflineVoiceScratch scratch(*build_render_pool(2), 7);
        std::vector<float> left(128), right(128);
        OfflineVoiceRenderer::render(v, scratch, left, right);
    };
    EXPECT_DEATH(mismatched(), "cold scratch follows voice capacity");
}

}  // namespace
}  // namespace orrin::synth
