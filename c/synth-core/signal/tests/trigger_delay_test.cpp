/*
 * Checks trigger delays in three layers: the conversion of milliseconds to whole samples, the
 * rules by which a single job is armed, and a bank that runs one job per channel, frame by frame.
 * An input edge arms a job, the job waits out its delay, fires an event and then holds its gate
 * for the width. The conversion is compared with exact integer arithmetic. Bank tests depend on
 * frame order, since edges are found against earlier frames and jobs live on between calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "orrin/synth/trigger_delay/bank.hpp"
#include "orrin/synth/trigger_delay/clock/fraction.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TriggerClock, ConvertsMillisecondsExactly) {
    struct Case {
        float rate, time, offset;
        std::uint64_t samples;
    };
    // The result is (time + offset) × rate / 1000, rounded up, with the sum held between 0 and
    // 60000 ms. So 1 ms at 44100 Hz is 44.1 and gives 45, and the smallest positive time still
    // gives 1. A NaN offset counts as 0, a NaN rate as 48000, and a rate of 100 is raised to 8000.
    const Case cases[] = {
        {48000, 10, 0, 480},
        {48000, 10.5f, 0, 504},
        {48000, 0.001f, 0, 1},
        {48000, 0, 0, 0},
        {48000, 10, -20, 0},
        {48000, 10, -10, 0},
        {48000, 60000, 5, 2880000},
        {48000, 60000, kInf, 2880000},
        {48000, 10, kNaN, 480},
        {44100, 1, 0, 45},
        {48000, 1e-45f, 0, 1},
        {1536000, 60000, 60000, 92160000},
        {kNaN, 1, 0, 48},
        {100, 1, 0, 8},
        {48000, 20, -10, 480},
        // 0.1 is not a binary32 value: a hair above 0.1, so 4.8 + a bit -> 5.
        {48000, 0.1f, 0, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriggerClock(c.rate).samples(c.time, c.offset), c.samples)
            << c.rate << " " << c.time << " " << c.offset;
    }
    // A binary32 rate that is not a whole number is used exactly: 1 ms at
    // 44100.5 Hz is 44.1005 -> 45, and 1000 ms is 44100.5 -> 44101.
    EXPECT_EQ(TriggerClock(44100.5f).samples(1000, 0), 44101u);
}

// Exact reference: a binary32 value is m × 2^e with a 24-bit m, so sums and
// products of a few of them are exact in 128-bit integers over a common
// power-of-two denominator.
struct Dyadic {
    __int128 m = 0;
    int e = 0;
};

Dyadic dyadic(float f) {
    int e = 0;
    // frexp gives a fraction from 0.5 up to 1, and scaling it by 2^24 makes it a whole number
    // without loss: 1.0 is 0.5 × 2^1, so m = 2^23 and e = -23. The input must be finite.
    const float fraction = std::frexp(f, &e);
    return {static_cast<__int128>(static_cast<std::int64_t>(std::ldexp(fraction, 24))), e - 24};
}

Dyadic times(Dyadic a, Dyadic b) { return {a.m * b.m, a.e + b.e}; }

// a and b over the denominator 2^-min(e).
std::pair<__int128, __int128> aligned(Dyadic a, Dyadic b, int& e) {
    // Taking the smaller exponent means both values shift left only, so no bits are dropped. The
    // shifted values still have to fit in 128 bits.
    e = std::min(a.e, b.e);
    return {a.m << (a.e - e), b.m << (b.e - e)};
}

std::uint64_t reference_samples(float rate, float time, float offset) {
    const Dyadic r = dyadic(rate);
    const Dyadic p = times(dyadic(time), r);
    const Dyadic q = times(dyadic(offset), r);
    int e = 0;
    auto [pm, qm] = aligned(p, q, e);
    __int128 s = pm + qm;
    // An offset that cancels the time or outweighs it gives no delay, never a negative one.
    if (s <= 0) return 0;
    int ec = 0;
    // The cap of 60000 ms applies to the sum of time and offset, not to each. Both sides are
    // brought to one exponent first, so that min compares like with like.
    auto [sm, cm] = aligned(Dyadic{s, e}, times(dyadic(60000.0f), r), ec);
    s = std::min(sm, cm);
    if (ec >= 0) {
        const __int128 v = s << ec;
        return static_cast<std::uint64_t>((v + 999) / 1000);
    }
    // For a negative exponent the power of two goes into the divisor, which keeps the numerator
    // exact. Adding den - 1 rounds up: s = 5 with ec = -1 is 2.5 / 1000, and (5 + 1999) / 2000
    // gives 1.
    const __int128 den = static_cast<__int128>(1000) << -ec;
    return static_cast<std::uint64_t>((s + den - 1) / den);
}

TEST(TriggerClock, MatchesExactRationalArithmetic) {
    // The fixed seed makes a failing case repeat on the next run.
    std::mt19937 rng(5123);
    std::uniform_real_distribution<float> rates(8000.0f, 1536000.0f);
    std::uniform_real_distribution<float> times(0.0f, 60000.0f);
    std::uniform_real_distribution<float> offsets(-60000.0f, 60000.0f);
    std::uniform_real_distribution<float> small(0.0f, 2.0f);
    for (int i = 0; i < 20000; ++i) {
        const float rate = rates(rng);
        const float time = i % 3 == 0 ? small(rng) : times(rng);
        // The cycles of 3 and 4 share no factor, so each kind of time meets each kind of offset.
        // The wide offsets often push the sum below zero and so reach the lower clamp.
        const float offset = i % 4 == 0 ? 0.0f : i % 4 == 1 ? -small(rng) : offsets(rng);
        ASSERT_EQ(TriggerClock(rate).samples(time, offset), reference_samples(rate, time, offset))
            << rate << " " << time << " " << offset;
    }
}

TEST(TriggerChannelSettings, SanitizesEveryField) {
    // NaN fields take their defaults, while finite values out of range move to the nearest bound.
    // The policy byte passes through unchanged, even 7.
    const TriggerChannelSettings nan{kNaN, kNaN, kNaN, kNaN, kNaN, 7};
    EXPECT_EQ(nan.sanitize(), (TriggerChannelSettings{0, 10, 0.5f, 0, 1, 7}));
    const TriggerChannelSettings wide{90000, -5, -20, 40, 20, 0};
    EXPECT_EQ(sanitize_trigger_channel(wide), (TriggerChannelSettings{60000, 0, -16, 32, 16, 0}));
}

TEST(TriggerJob, ArmsByPolicy) {
    const TriggerJob idle;
    const TriggerJob waiting{5, 10, 0, true, false};
    const TriggerJob pulsing{0, 10, 4, false, true};
    struct Case {
        TriggerJob before;
        std::uint8_t policy;
        std::uint64_t delay, width;
        TriggerJob after;
    };
    // Policy 0 leaves a busy job alone and 1 starts it over. Policy 2, like the 9 here, only
    // extends: a waiting job takes the larger width, max(10, 20) = 20, and a pulsing job the
    // larger remainder, max(4, 20) = 20, with its stored width still 10. A shorter width changes
    // nothing.
    const Case cases[] = {
        {idle, 0, 3, 7, {3, 7, 0, true, true}},
        {waiting, 0, 1, 20, waiting},
        {pulsing, 0, 1, 20, pulsing},
        {waiting, 1, 1, 2, {1, 2, 0, true, true}},
        {pulsing, 1, 1, 2, {1, 2, 0, true, true}},
        {waiting, 2, 1, 20, {5, 20, 0, true, false}},
        {waiting, 2, 1, 3, waiting},
        {pulsing, 9, 1, 20, {0, 10, 20, false, true}},
        {pulsing, 2, 1, 2, pulsing},
    };
    for (const Case& c : cases) {
        TriggerJob job = c.before;
        job.arm(c.delay, c.width, true, c.policy);
        EXPECT_EQ(job, c.after) << int(c.policy);
    }
}

// Samples at 8000 Hz as milliseconds.
constexpr float ms(float samples) { return samples / 8.0f; }

// Keeps one bank alive across frames, while settings and coupling stay open to change between
// calls.
struct BankRun {
    TriggerDelayBank bank;
    std::array<TriggerChannelSettings, kTriggerChannels> settings{};
    TriggerCoupling coupling = TriggerCoupling::Independent;

    BankRun(std::uint8_t channels) : bank(channels, 8000.0f) {}

    // Each call builds a new request in which channels not listed in `high` read 0. Listing a
    // channel in two calls running therefore makes one edge, and a second edge needs a call
    // without it in between.
    TriggerDelayFrame frame(std::vector<int> high, bool enabled = true, float reset = 0.0f) {
        TriggerDelayRequest r;
        r.trigger_present.fill(true);
        for (const int c : high) r.trigger[c] = 1.0f;
        r.reset_present = true;
        r.reset = reset;
        r.enabled = enabled;
        return bank.render_frame(settings, coupling, r);
    }
};

TEST(TriggerDelayBank, ZeroDelayAndWidthFireInTheTriggerFrame) {
    BankRun run(2);
    run.settings[0] = {0, 0, 0.5f, 0, 1, 1};
    const TriggerDelayFrame f = run.frame({0});
    EXPECT_TRUE(f.event[0]);
    EXPECT_TRUE(f.any_event);
    EXPECT_EQ(f.gate[0], 0.0f);
    EXPECT_FALSE(f.gate_high[0]);
    EXPECT_FALSE(f.busy[0]);
    EXPECT_FALSE(f.any_busy);
}

TEST(TriggerDelayBank, DelaysThenPulsesAndNeedsTheInputToFall) {
    BankRun run(1);
    // The band of 0.4 is centred on 0.5, so the input must fall below 0.3 to re-arm and rise past
    // 0.7 to fire. Policy 1 restarts a busy job, so a false second edge at frame 3 would show in
    // the gates.
    run.settings[0] = {ms(2), ms(3), 0.5f, 0.4f, 0.75f, 1};
    std::vector<float> gates;
    std::vector<bool> events;
    const float inputs[] = {1, 1, 0.4f, 1, 1, 1, 1, 1, 0.2f, 0.69f, 0.71f, 0, 0, 0, 0, 0};
    for (const float v : inputs) {
        TriggerDelayRequest r;
        r.trigger_present[0] = true;
        r.trigger[0] = v;
        const TriggerDelayFrame f = run.bank.render_frame(run.settings, run.coupling, r);
        gates.push_back(f.gate[0]);
        events.push_back(f.event[0]);
    }
    // Edge at frame 0 (event at 2, pulse 2..4); 0.4 is not below 0.3, so the
    // input has not fallen until 0.2 at frame 8; 0.69 is below 0.7, 0.71 rises
    // (edge at 10, event at 12, pulse 12..14).
    const std::vector<float> want_gates{0, 0, 0.75f, 0.75f, 0.75f, 0, 0, 0, 0, 0, 0, 0, 0.75f, 0.75f, 0.75f, 0};
    EXPECT_EQ(gates, want_gates);
    EXPECT_TRUE(events[2]);
    EXPECT_TRUE(events[12]);
    EXPECT_EQ(std::count(events.begin(), events.end(), true), 2);
}

TEST(TriggerDelayBank, BusyPoliciesActOnASecondTrigger) {
    struct Case {
        std::uint8_t policy;
        std::vector<float> gates;
    };
    // Delay 1, width 4 (first) then width 6: trigger at 0 and again at 3
    // (during the pulse 1..4).
    const Case cases[] = {
        {0, {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},  // ignored
        {1, {0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0}},  // restarted: delay again, new width
        {2, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},  // extended to 6 from frame 3
    };
    for (const Case& c : cases) {
        BankRun run(1);
        run.settings[0] = {ms(1), ms(4), 0.5f, 0, 1, c.policy};
        std::vector<float> gates;
        for (int i = 0; i < 11; ++i) {
            // The new width arrives together with the second trigger. Under policy 0 the pulse
            // still ends at frame 4, so a running job keeps the width it was armed with.
            if (i == 3) run.settings[0].width = ms(6);
            gates.push_back(run.frame(i == 0 || i == 3 ? std::vector<int>{0} : std::vector<int>{}).gate[0]);
        }
        EXPECT_EQ(gates, c.gates) << int(c.policy);
    }
}

TEST(TriggerDelayBank, CouplingParallelAndSeries) {
    BankRun parallel(3);
    parallel.coupling = TriggerCoupling::Parallel;
    for (auto& s : parallel.settings) s = {0, ms(1), 0.5f, 0, 1, 1};
    parallel.settings[2].delay = ms(2);
    // Only channel 0 gets an edge. Parallel coupling passes it to the other channels, and each one
    // applies its own delay, so channel 2 is still waiting here.
    TriggerDelayFrame f = parallel.frame({0});
    EXPECT_TRUE(f.event[0] && f.event[1] && !f.event[2]);
    EXPECT_TRUE(f.busy[2]);
    parallel.frame({});
    EXPECT_TRUE(parallel.frame({}).event[2]);
    // Another channel's own trigger still arms it.
    EXPECT_TRUE(parallel.frame({1}).event[1]);

    BankRun series(32);
    series.coupling = TriggerCoupling::Series;
    for (auto& s : series.settings) s = {0, ms(1), 0.5f, 0, 1, 1};
    // Each event triggers the next channel within the same frame, so with zero delays one call
    // carries the edge through all of the channels.
    f = series.frame({0});
    for (std::size_t c = 0; c < kTriggerChannels; ++c) EXPECT_TRUE(f.event[c]) << c;
    // A delay in the chain holds the rest back until its event.
    BankRun held(4);
    held.coupling = TriggerCoupling::Series;
    for (auto& s : held.settings) s = {0, ms(1), 0.5f, 0, 1, 1};
    held.settings[1].delay = ms(1);
    f = held.frame({0});
    EXPECT_TRUE(f.event[0] && !f.event[1] && !f.event[2]);
    f = held.frame({});
    EXPECT_TRUE(!f.event[0] && f.event[1] && f.event[2] && f.event[3]);
}

TEST(TriggerDelayBank, ResetAndPauseFreezeOrClearJobs) {
    BankRun run(2);
    run.settings[0] = {0, ms(5), 0.5f, 0, 1, 1};
    run.settings[1] = {ms(3), ms(5), 0.5f, 0, 1, 1};
    run.frame({0, 1});
    // While disabled, the gate reads 0 although channel 0 is in the middle of its pulse. The jobs
    // stay busy and don't count down.
    TriggerDelayFrame f = run.frame({}, false);
    EXPECT_EQ(f.gate[0], 0.0f);
    EXPECT_TRUE(f.busy[0] && f.busy[1] && f.any_busy);
    const auto frozen = run.bank.jobs();
    run.frame({}, false);
    EXPECT_EQ(run.bank.jobs(), frozen);
    // An edge during the pause is consumed: resuming with the input high
    // arms nothing.
    f = run.frame({0}, false);
    f = run.frame({0});
    EXPECT_FALSE(f.event[0]);
    // A reset edge clears running pulses and arms nothing, even with a fresh
    // trigger edge in that frame.
    f = run.frame({1}, true, 1.0f);
    EXPECT_FALSE(f.any_busy || f.any_event);
    EXPECT_EQ(run.bank.jobs()[0], TriggerJob{});
    EXPECT_EQ(run.bank.jobs()[1], TriggerJob{});
    // A held reset is no new edge.
    f = run.frame({}, true, 1.0f);
    // The reset input is still high, but channel 0 was low in the frame before, so its new edge
    // fires at once with its zero delay.
    f = run.frame({0}, true, 1.0f);
    EXPECT_TRUE(f.event[0]);
}

TEST(TriggerDelayBank, RendersWithoutAllocating) {
    BankRun run(32);
    run.coupling = TriggerCoupling::Series;
    for (auto& s : run.settings) s = {ms(1), ms(3), 0.5f, 0, 1, 2};
    // The request is built once, ahead of the guard, because the frame() helper takes a vector and
    // would allocate by itself.
    TriggerDelayRequest request;
    request.trigger_present.fill(true);
    orrin::testing::AllocationGuard guard;
    for (int i = 0; i < 200; ++i) {
        // An edge comes every third frame. The one at frame 3 lands in the pulse of frames 1 to 3,
        // so the run covers extending a busy job as well as arming an idle one.
        request.trigger[0] = static_cast<float>(i % 3 == 0);
        run.bank.render_frame(run.settings, run.coupling, request);
    }
}

}  // namespace
