/*
 * Tests a granular player from its storage plan to its rendered frames. A cloud takes a prepared
 * sample, storage made for a grain capacity, an optional window table and a seed base, and each
 * step then receives the settings, a gate, a trigger and a speed ratio. The tests read births,
 * refusals, cut grains, slots and the random state back from the cloud to check that step. Window
 * values may come from a memo, a cache or a table, and the output must equal direct calculation
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "orrin/synth/sample/grain/voices/cloud.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;

// The generator's seed is fixed, so two calls with the same arguments give the same sample and
// separately built clouds can be compared.
PreparedSampleHandle noise_sample(std::size_t frames, std::uint32_t rate = 48000) {
    std::mt19937 g(11);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = d(g);
        r[i] = d(g);
    }
    return PreparedSample::create(SampleDataHandle(std::nullopt, SampleData{l, r, rate, std::nullopt}),
                                  SampleEdge::Clamp, SampleReduction::OrderedF64)
        .value();
}

GrainStorage storage(std::uint64_t capacity) {
    return GrainStorage::allocate(GrainStorageLayout::create(capacity).value());
}

GrainCloud cloud(std::uint64_t capacity, std::uint32_t seed_base = 99, std::size_t frames = 4800) {
    return GrainCloud(noise_sample(frames), storage(capacity), std::nullopt, seed_base, 48000.0);
}

// A separate model of the cloud's random generator, advanced a given number of times. It lets a
// test count how many numbers a step has drawn. A state of 0 would stay 0 forever.
std::uint32_t xorshift(std::uint32_t x, int times) {
    for (int i = 0; i < times; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
    }
    return x;
}

TEST(GrainStorageLayout, PlansMemoAndCacheAboveThreeGrains) {
    struct Case {
        std::uint64_t capacity, memo, cache_entries, cache_size;
    };
    // bytes = next_power_of_two(64 × c) × 40 − 32 × c, in 16-byte entries
    for (const Case& c : {Case{1, 0, 0, 0}, Case{3, 0, 0, 0}, Case{4, 4, 632, 512}, Case{5, 5, 1270, 1024},
                          Case{64, 64, 10112, 8192}}) {
        const GrainStorageLayout l = GrainStorageLayout::create(c.capacity).value();
        EXPECT_EQ(l.capacity, c.capacity);
        EXPECT_EQ(l.memo_entries, c.memo);
        EXPECT_EQ(l.cache_entries, c.cache_entries);
        EXPECT_EQ(l.cache_size, c.cache_size);
        // Because the size is a power of two, size - 1 masks an index into range. Without a cache
        // there is no such mask to check.
        if (c.cache_size) {
            EXPECT_EQ(l.cache_mask, c.cache_size - 1);
        }
    }
    // The two values lie just outside the accepted capacities, 1 to 64.
    for (const std::uint64_t bad : {0u, 65u}) {
        EXPECT_EQ(GrainStorageLayout::create(bad).error(), orrin::dsp::StorageLayoutError::InvalidShape);
    }
}

TEST(GrainWindow, ShapesHaveZeroEndsAndFollowTheSkew) {
    for (std::uint8_t shape = 0; shape < 4; ++shape) {
        // With 2 samples the window consists of its ends alone, so it is zero throughout and must
        // not divide by an empty interior.
        for (const std::uint64_t n : {2u, 3u, 101u}) {
            const GrainWindow w = GrainWindow::create(n, 0.5f, 0.5f, shape);
            EXPECT_EQ(w.value(0), 0.0);
            EXPECT_EQ(w.value(n - 1), 0.0);
        }
    }
    const GrainWindow hann = GrainWindow::create(101, 0.5f, 0.5f, 0);
    for (std::uint64_t i = 0; i <= 100; ++i) EXPECT_NEAR(hann.value(i), hann.value(100 - i), 1e-15) << i;
    EXPECT_EQ(hann.value(50), 1.0);
    for (std::uint8_t shape : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        const GrainWindow skewed = GrainWindow::create(101, 0.3f, 0.2f, shape);
        std::uint64_t peak = 0;
        for (std::uint64_t i = 1; i < 100; ++i) {
            if (skewed.value(i) > skewed.value(peak)) peak = i;
        }
        // The skew of 0.2 places the peak at 0.2 × 100 = 20. The fourth shape is left out because
        // its flat top has no single peak.
        EXPECT_EQ(peak, 20u) << int(shape);
    }
    // Tukey is flat between its tapers.
    const GrainWindow tukey = GrainWindow::create(101, 0.5f, 0.5f, 3);
    EXPECT_EQ(tukey.value(30), 1.0);
    EXPECT_LT(tukey.value(10), 1.0);
    EXPECT_EQ(grain_window_value(101, 0.3f, 0.2f, 2, 37), GrainWindow::create(101, 0.3f, 0.2f, 2).value(37));
}

TEST(GrainCloud, DensityZeroBirthsOnlyOnTriggers) {
    GrainCloud c = cloud(4);
    GrainWindowSettings s;
    s.rate = 0.0f;
    for (int i = 0; i < 2000; ++i) c.step(s, true, false, 1.0);
    EXPECT_EQ(c.counters().births, 0u);
    // A trigger gives birth on its rising edge, even with the density at zero.
    EXPECT_EQ(c.step(s, true, true, 1.0).active, 1u);
    c.step(s, true, true, 1.0);  // held, not rising
    EXPECT_EQ(c.counters().births, 1u);

    // Density 1000 at 48 kHz births every 48 samples.
    GrainCloud d = cloud(16);
    s.rate = 1000.0f;
    s.grain_size = 10.0f;
    // Each 10 ms grain lasts 480 samples, so about 10 of them overlap. That stays below the 16
    // slots, and no birth is refused that would upset the count. Births fall on samples 0, 48 and
    // so on up to 4752.
    for (int i = 0; i < 4800; ++i) d.step(s, true, false, 1.0);
    EXPECT_EQ(d.counters().births, 100u);  // one at the gate rise, then every 48 samples
}

TEST(GrainCloud, FullSlotsReportOverflowAndStillDrawSevenNumbers) {
    GrainCloud c = cloud(2);
    GrainWindowSettings s;
    s.rate = 0.0f;
    c.step(s, true, true, 1.0);
    // The trigger has to drop for a step before it can rise again and start the second grain.
    c.step(s, true, false, 1.0);
    EXPECT_FALSE(c.step(s, true, true, 1.0).overflow);
    c.step(s, true, false, 1.0);
    const std::uint32_t before = c.random_state();
    const GrainCloudFrame f = c.step(s, true, true, 1.0);
    EXPECT_TRUE(f.overflow);
    EXPECT_EQ(f.active, 2u);
    EXPECT_EQ(c.counters().refused, 1u);
    EXPECT_EQ(c.counters().births, 2u);
    // A refused birth draws its seven numbers all the same. Later grains therefore get the same
    // random values whether or not a slot was free.
    EXPECT_EQ(c.random_state(), xorshift(before, 7));
    // Overflow describes a single frame and is not kept for the next.
    EXPECT_FALSE(c.step(s, true, false, 1.0).overflow);
}

TEST(GrainCloud, SameSeedRepeatsTheGrainsAfterARestart) {
    GrainCloud c = cloud(16);
    GrainWindowSettings s;
    s.rate = 200.0f;
    s.grain_timing_spread = 0.7f;
    s.grain_size_spread = 0.5f;
    s.grain_position_spread = 0.4f;
    s.grain_pitch_spread = 700.0f;
    s.grain_pan_spread = 1.0f;
    s.grain_gain_spread = 6.0f;
    s.grain_reverse_chance = 0.3f;
    s.random_seed = 1234;
    const auto take = [&] {
        std::vector<float> out;
        for (int i = 0; i < 3000; ++i) out.push_back(c.step(s, true, false, 1.0).left);
        return out;
    };
    const std::vector<float> first = take();
    // One step with the gate low prepares a new rise without ending the live grains. The next take
    // restarts the random stream and cuts those leftovers, which is why the cut counter equals
    // live. Otherwise their sound would leak into the second take.
    c.step(s, false, false, 1.0);
    const std::uint64_t live = c.active_count();
    EXPECT_GT(live, 0u);
    EXPECT_EQ(take(), first);
    EXPECT_EQ(c.counters().cut, live);

    GrainCloud other = cloud(16, 100);
    other.step(s, true, false, 1.0);
    // The stream starts from the base xor the seed setting, and the first birth draws seven
    // numbers. Base 99 would give the state on the right, and base 100 must not.
    EXPECT_NE(other.random_state(), xorshift(99u ^ 1234u, 7));  // another base, another stream
}

TEST(GrainCloud, ReverseChanceOneReversesEveryGrainAtTheSameSpeed) {
    GrainCloud c = cloud(8);
    GrainWindowSettings s;
    s.rate = 500.0f;
    s.grain_reverse_chance = 1.0f;
    for (int i = 0; i < 500; ++i) c.step(s, true, false, 1.0);
    for (const GrainSlot& g : c.slots()) {
        if (g.active) {
            // No pitch spread is set, so the magnitude stays 1 and only the sign turns. Free slots
            // are skipped, as they hold no current grain.
            EXPECT_EQ(g.ratio, -1.0);
        }
    }
}

TEST(GrainCloud, BoundaryModesKeepGrainsInTheRegion) {
    // Reflect on a one-frame region stays on that frame.
    GrainCloud one = cloud(4, 5, 10);
    GrainWindowSettings s;
    s.rate = 0.0f;
    // Start and end meet at 0.5 × 10 = frame 5, and the region still keeps one frame. Reflecting
    // in it leaves no distance to travel, so even a ratio of 3 must not move the grain.
    s.sample_start = 0.5f;
    s.sample_end = 0.5f;
    s.grain_boundary_mode = static_cast<std::uint8_t>(GrainBoundary::Reflect);
    one.step(s, true, true, 3.0);
    for (int i = 0; i < 20; ++i) {
        one.step(s, true, false, 3.0);
        EXPECT_EQ(one.slots()[0].position, 5.0);
    }

    // Wrap with a negative ratio runs backwards and wraps at the region start.
    GrainCloud wrap = cloud(4, 5, 100);
    s.sample_start = 0.1f;  // [10, 20)
    s.sample_end = 0.2f;
    s.position = 0.0f;
    s.grain_reverse_chance = 1.0f;
    s.grain_boundary_mode = static_cast<std::uint8_t>(GrainBoundary::Wrap);
    wrap.step(s, true, true, 1.0);
    // The position is read after the birth step, which has already advanced the grain once.
    EXPECT_EQ(wrap.slots()[0].position, 19.0);  // 10 − 1, wrapped into [10, 20)
    wrap.step(s, true, false, 1.0);
    EXPECT_EQ(wrap.slots()[0].position, 18.0);

    GrainCloud clamp = cloud(4, 5, 100);
    s.grain_boundary_mode = static_cast<std::uint8_t>(GrainBoundary::Clamp);
    s.grain_reverse_chance = 0.0f;
    s.position = 1.0f;
    clamp.step(s, true, true, 1.0);
    EXPECT_EQ(clamp.slots()[0].position, 19.0);  // birth at 19, held at V − 1
}

TEST(GrainCloud, MemoAndTableGiveTheDirectValues) {
    GrainWindowSettings s;
    s.rate = 300.0f;
    s.grain_size = 40.0f;
    s.grain_position_spread = 0.5f;
    s.grain_window_shape = static_cast<std::uint8_t>(GrainWindowShape::Gaussian);
    s.grain_window_width = 0.3f;
    s.grain_window_skew = 0.3f;
    const PreparedSampleHandle sample = noise_sample(4800);
    // Emptying the memo and the cache leaves the first cloud to calculate each window value
    // itself, as the reference for the other two.
    GrainStorage plain = storage(16);
    plain.memo.clear();
    plain.cache.clear();
    GrainCloud direct(sample, std::move(plain), std::nullopt, 7, 48000.0);
    // At 48 kHz a 40 ms grain has 1920 samples, which is the window length the table below is
    // built for. Its width, skew and shape must match the settings too, while it stores only 1000
    // values, so both the stored and the computed part of a window get used.
    GrainCloud memo(sample, storage(16), std::nullopt, 7, 48000.0);
    // A table shorter than the window: the rest is computed.
    GrainCloud table(sample, storage(16),
                     GrainWindowTableHandle(std::nullopt, GrainWindowTable::build(1920, 0.3f, 0.3f, 2, 1000)), 7,
                     48000.0);
    for (int i = 0; i < 4000; ++i) {
        const GrainCloudFrame a = direct.step(s, true, false, 1.0);
        const GrainCloudFrame b = memo.step(s, true, false, 1.0);
        const GrainCloudFrame c = table.step(s, true, false, 1.0);
        ASSERT_EQ(a.left, b.left) << i;
        ASSERT_EQ(a.right, b.right) << i;
        ASSERT_EQ(a.left, c.left) << i;
    }
    // At 300 births per second and 40 ms each, about 12 grains overlap. This confirms that the
    // comparison covered sums of several grains.
    EXPECT_GT(direct.active_count(), 3u);
}

TEST(GrainCloud, CopyFromContinuesIdentically) {
    GrainWindowSettings s;
    s.rate = 120.0f;
    s.grain_pitch_spread = 300.0f;
    s.scan_rate = 0.5f;
    GrainCloud a = cloud(8);
    // The different seed base makes b unlike a at first, so the later match depends on the copy
    // bringing over the random state as well as the grains.
    GrainCloud b = cloud(8, 1);
    for (int i = 0; i < 1000; ++i) a.step(s, true, false, 1.0);
    b.copy_from(a);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.step(s, true, false, 1.0).left, b.step(s, true, false, 1.0).left);
}

TEST(GrainCloud, CacheCoversARegularCloudOnly) {
    GrainWindowSettings s;
    s.rate = 40.0f;
    // span = 48000 × 4 / 40 = 4800 > 512
    EXPECT_EQ(GrainCloud::cache_covers(4, s, 48000.0), std::make_pair(false, 4800.0));
    s.rate = 1000.0f;
    EXPECT_EQ(GrainCloud::cache_covers(4, s, 48000.0), std::make_pair(true, 192.0));
    EXPECT_EQ(GrainCloud::cache_covers(4, s, NAN), std::make_pair(true, 192.0));
    s.grain_size_spread = 0.1f;
    EXPECT_EQ(GrainCloud::cache_covers(4, s, 48000.0), std::make_pair(false, 0.0));
}

TEST(GrainCloudDeathTest, StorageMustMatchItsLayout) {
    GrainStorage bad = storage(4);
    // One slot fewer than the layout states must stop the constructor, since the cloud relies on
    // the two agreeing.
    bad.slots.pop_back();
    EXPECT_DEATH(GrainCloud(noise_sample(10), std::move(bad), std::nullopt, 1, 48000.0),
                 "consumed grain storage layout");
}

TEST(GrainCloud, StepsAllocateNothing) {
    GrainCloud c = cloud(64);
    GrainWindowSettings s;
    s.rate = 1000.0f;
    s.grain_size = 80.0f;
    s.grain_pitch_spread = 1200.0f;
    s.grain_position_spread = 1.0f;
    // The guard starts after the cloud is built, as construction may allocate and only stepping
    // must not.
    orrin::testing::AllocationGuard guard;
    float sum = 0.0f;
    // The trigger at step 3000 takes the triggered birth through the guard as well. Grains of 80
    // ms at 1000 per second would overlap 80 deep, more than the 64 slots, so refused births are
    // covered too.
    for (int i = 0; i < 6000; ++i) sum += c.step(s, true, i == 3000, 1.0).left;
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_GT(c.active_count(), 40u);
}

}  // namespace
