/*
 * Drives an echo effect through its settings calls, its per-frame form, its run form and the
 * effect graph, and checks the timing, levels and stored state that result. An EchoState is built
 * from a capacity, a sample rate and settings; frames then go through it one at a time, and later
 * settings or offset calls move targets that the state glides or jumps to. Whether a frame has
 * already been processed decides how such a change lands, so several tests push one silent frame
 * first. The last test keeps two states in step, one fed by frames and one by runs, and compares
 * them bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orrin/fx/delay/echo.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr float kRate = 48000.0f;
constexpr std::uint64_t kCapacity = 48004;  // 1000 ms at 48 kHz

// Mix 1, feedback 0, damping at its top, no glide unless asked.
EchoSettings dry_free(double delay_ms, double feedback = 0.0, double slew_ms = 0.0) {
    // The order is delay in ms, feedback, mix, damping in Hz, slew in ms, ping-pong. With mix at 1
    // the output holds no dry signal, so whatever comes out has been through a delay line.
    return {delay_ms, feedback, 1.0, 21600.0, slew_ms, false};
}

TEST(Echo, ZeroDelayIsOneSample) {
    EchoState echo = echo_new(kCapacity, kRate, dry_free(0.0));
    // A delay of 0 ms is raised to one sample, so the impulse comes out on the second frame and
    // not the first.
    EXPECT_EQ(echo.delay_target, 1.0);
    EXPECT_EQ(echo_process(echo, 1.0, 0.0).left, 0.0);
    EXPECT_EQ(echo_process(echo, 0.0, 0.0).left, 1.0);
    EXPECT_EQ(echo_process(echo, 0.0, 0.0).left, 0.0);
}

TEST(Echo, DelayChangesGlideAtMostHalfASamplePerFrame) {
    EchoState gliding = echo_new(kCapacity, kRate, dry_free(10.0, 0.0, 80.0));
    // This silent frame marks the echo as started; without it the next change would land at once
    // and there would be no glide to measure.
    echo_process(gliding, 0.0, 0.0);
    echo_apply_settings(gliding, dry_free(10.0 + 100.0 / 48.0, 0.0, 80.0));
    EXPECT_NEAR(gliding.delay_target - gliding.delay_samples, 100.0, 1e-9);
    // At half a sample per frame, 199 frames cover at most 99.5 of the 100 samples, so at least
    // 0.5 must remain.
    for (int n = 0; n < 199; ++n) echo_process(gliding, 0.0, 0.0);
    EXPECT_GT(gliding.delay_target - gliding.delay_samples, 0.4);

    EchoState jumping = echo_new(kCapacity, kRate, dry_free(10.0));
    echo_process(jumping, 0.0, 0.0);
    echo_apply_settings(jumping, dry_free(10.0 + 100.0 / 48.0));
    echo_process(jumping, 0.0, 0.0);
    EXPECT_EQ(jumping.delay_samples, jumping.delay_target);

    // Before the first frame a change lands at once, whatever the glide.
    EchoState fresh = echo_new(kCapacity, kRate, dry_free(10.0, 0.0, 80.0));
    echo_apply_settings(fresh, dry_free(20.0, 0.0, 80.0));
    EXPECT_EQ(fresh.delay_samples, 960.0);
}

// The first echo of an impulse on each side: the frame it comes out at.
std::array<int, 2> first_echoes(EchoState& echo, int frames) {
    std::array<int, 2> at = {-1, -1};
    for (int n = 0; n < frames; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        const WideFrame out = echo_process(echo, x, x);
        // Frame 0 is the impulse itself and is skipped. A side that never rises above 0.5 keeps
        // its -1.
        if (n > 0 && at[0] < 0 && out.left > 0.5) at[0] = n;
        if (n > 0 && at[1] < 0 && out.right > 0.5) at[1] = n;
    }
    return at;
}

TEST(Echo, StereoOffsetDelaysOneSide) {
    EchoState set_first = echo_new(kCapacity, kRate, dry_free(10.0));
    echo_set_offset(set_first, 10.0);
    // 10 ms is 480 samples at 48 kHz, so the left side answers at 480 and the right at 480 + 480 =
    // 960.
    EXPECT_EQ(first_echoes(set_first, 1500), (std::array<int, 2>{480, 960}));

    EchoState glided = echo_new(kCapacity, kRate, dry_free(10.0));
    echo_process(glided, 0.0, 0.0);
    echo_set_offset(glided, 10.0);
    echo_process(glided, 0.0, 0.0);
    // The offset glides even though the slew here is 0 ms, which makes a delay change jump: one
    // frame moves it by no more than a quarter sample.
    EXPECT_LE(glided.offset, 0.25);
    // Silence lets the offset settle without putting anything in the lines, so the impulse sent
    // afterwards is the only thing that can echo.
    for (int n = 0; n < 48000; ++n) echo_process(glided, 0.0, 0.0);
    EXPECT_NEAR(glided.offset, 480.0, 1e-9);
    EXPECT_EQ(first_echoes(glided, 1500), (std::array<int, 2>{480, 960}));

    // A non-finite offset is ignored and the former target stays.
    echo_set_offset(glided, std::nan(""));
    EXPECT_EQ(glided.offset_target, 480.0);
}

TEST(Echo, PingPongSendsTheFeedbackAcross) {
    EchoSettings s = dry_free(1.0, 0.5);
    s.ping_pong = true;
    EchoState echo = echo_new(kCapacity, kRate, s);
    echo_process(echo, 1.0, 0.0);
    // With frame 0 already sent, these 47 frames bring the count to frame 48, which is the 1 ms
    // delay.
    for (int n = 1; n < 48; ++n) echo_process(echo, 0.0, 0.0);
    const WideFrame first = echo_process(echo, 0.0, 0.0);  // frame 48
    EXPECT_GT(first.left, 0.9);
    EXPECT_EQ(first.right, 0.0);
    // At frame 48 the left line's echo is written into the right line. The left line gets nothing
    // back, because the right line's output is still zero.
    EXPECT_EQ(echo.left_history.nonzero_count(), 1u);   // the impulse only
    EXPECT_EQ(echo.right_history.nonzero_count(), 1u);  // its fed-back copy
}

TEST(Echo, NonFiniteSettingsTakeTheirDefaults) {
    const double nan = std::nan("");
    EchoState echo = echo_new(kCapacity, kRate, {nan, nan, nan, nan, nan, false});
    EXPECT_EQ(echo.delay_target, 350.0 * 48.0);
    EXPECT_EQ(echo.feedback.value, 0.35);
    EXPECT_EQ(echo.mix.value, 0.25);
    // The default glide time is 80 ms, turned into a one-pole coefficient per sample; the damping
    // coefficient below is built the same way from 4500 Hz.
    EXPECT_DOUBLE_EQ(echo.slew_coefficient, 1.0 - std::exp(-1.0 / (0.08 * 48000.0)));
    EXPECT_DOUBLE_EQ(echo.damping_coefficient, 1.0 - std::exp(-2.0 * 3.141592653589793 * 4500.0 / 48000.0));
}

// Validation keeps documents at 1 ms or more; the sizing itself takes 0.5 ms as 1.
TEST(Echo, SmallestCapacityAtTheLowestRate) {
    const EffectKind kind = EffectKind::echo(0.5f);
    auto shape = node_storage_shape(kind, 8000.0f);
    ASSERT_TRUE(shape);
    // The first value asks for 1000 ms, or 8000 samples at this rate, far beyond the line. The
    // delay is held to 14, two below the capacity of 16.
    const double values[] = {1000.0, 0.0, 1.0, 3600.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    NodeProcessor processor = build_node_processor({kind, *shape, values, 8000.0f});
    EchoState& echo = std::get<EchoProcessor>(processor).held->echo;
    EXPECT_EQ(echo.left_history.capacity(), 16u);
    EXPECT_EQ(echo.right_history.capacity(), 16u);
    EXPECT_EQ(echo.delay_samples, 14.0);
    // 64 frames take the 16-sample lines round four times at the longest delay they allow.
    for (int n = 0; n < 64; ++n) echo_process(echo, 1.0, -1.0);
    // The 128 bytes are two lines of 16 four-byte samples.
    EXPECT_EQ(std::get<EchoProcessor>(processor).allocation(), (StorageSize{sizeof(EchoNode) + 128, 3}));
}

// A low sine burst returns at n x delay, each repeat lower by the feedback.
TEST(Echo, RepeatsFallByTheFeedback) {
    const int delay = 4800;
    EchoState echo = echo_new(kCapacity, kRate, dry_free(100.0, 0.5));
    std::vector<double> out;
    for (int n = 0; n < 4 * delay + 600; ++n) {
        // The burst is one full cycle of 100 Hz, 480 frames long, low enough that the damping in
        // the loop hardly lowers it.
        const double x = n < 480 ? std::sin(2.0 * 3.141592653589793 * 100.0 * n / 48000.0) : 0.0;
        out.push_back(echo_process(echo, x, x).left);
    }
    const auto peak = [&](int from) {
        double p = 0.0;
        for (int n = from; n < from + 600; ++n) p = std::max(p, std::fabs(out[static_cast<std::size_t>(n)]));
        return p;
    };
    EXPECT_NEAR(peak(0), 0.0, 1e-12);
    double expected = 1.0;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(peak(k * delay), expected, 1e-3 * expected) << k;
        // The quiet stretch after the fourth repeat would start at frame 19800, which is where the
        // recorded output ends.
        if (k < 4) {
            EXPECT_LT(peak(k * delay + 600), 1e-9) << k;
        }
        expected *= 0.5;
    }
}

TEST(Echo, RestsOnceTheHistoriesAndStatesClear) {
    EffectGraphRuntime runtime = built(single(EffectNodeSpec(1, EffectKind::echo(50.0f))
                                                  .with_parameter(P::Feedback, 0.0)
                                                  .with_parameter(P::LowCutHz, 100.0)));
    for (int n = 0; n < 100; ++n) process_effect_block(runtime, 0.5f, -0.5f);
    EXPECT_FALSE(effect_graph_at_rest(runtime));
    int frames = 0;
    // The frame limit ends the loop if the graph never comes to rest, so the test fails instead of
    // hanging.
    while (!effect_graph_at_rest(runtime) && frames < 480000) {
        process_effect_block(runtime, 0.0f, 0.0f);
        ++frames;
    }
    EXPECT_TRUE(effect_graph_at_rest(runtime));
    // 2400 frames are 50 ms at 48 kHz: the graph may not report rest while the last input is still
    // in the lines.
    EXPECT_GE(frames, 2400);
    process_effect_block(runtime, 0.5f, 0.5f);
    reset_effect_graph(runtime);
    EXPECT_TRUE(effect_graph_at_rest(runtime));
}

// Every value of an echo's state, as bits, its lines' samples included.
std::vector<std::uint64_t> echo_state_bits(const EchoState& e) {
    // Bits are compared instead of values so that 0.0 and -0.0 count as different.
    std::vector<std::uint64_t> bits = filter_state_bits(e.wet_filter);
    for (const double v : {e.delay_samples, e.offset, e.damped_left, e.damped_right, e.feedback.value, e.mix.value}) {
        bits.push_back(std::bit_cast<std::uint64_t>(v));
    }
    for (const HistoryBuffer* h : {&e.left_history, &e.right_history}) {
        bits.push_back(h->write_position());
        bits.push_back(h->nonzero_count());
        for (const float x : h->samples()) bits.push_back(std::bit_cast<std::uint32_t>(x));
    }
    // The two flags share one word: started adds 1 and offset_started adds 2, so their four
    // combinations stay distinct.
    bits.push_back(static_cast<std::uint64_t>(e.started) + 2 * static_cast<std::uint64_t>(e.offset_started));
    return bits;
}

// Runs through the echo's run form give the frame form's output bits and
// leave its state: held delays read a stretch ahead, delays reaching back
// fewer frames than a run, a line that wraps inside stretches, and after
// one change between runs each glide crossing run edges.
TEST(Echo, HeldRunsGiveTheFrameBits) {
    struct Case {
        const char* what;
        EchoSettings start;
        double offset_ms;
        EchoSettings after;
        double offset_after_ms;
        float scale = 1.0f;  // of the input: near the smallest normal, pushes and damping flush
    };
    // At 8 kHz a frame is 0.125 ms; the lines hold 203 frames.
    const Case cases[] = {
        {"feedback and mix glides",
         {12.0, 0.5, 0.4, 2000.0, 80.0, false},
         0.0,
         {12.0, 0.9, 1.0, 2000.0, 80.0, false},
         0.0},
        {"a delay glide", {3.0, 0.7, 0.6, 3000.0, 1.0, false}, 0.0, {20.0, 0.7, 0.6, 3000.0, 1.0, false}, 0.0},
        {"a delay jump", {20.0, 0.7, 0.6, 3000.0, 0.0, false}, 0.0, {4.0, 0.7, 0.6, 3000.0, 0.0, false}, 0.0},
        {"the shortest delays, ping-pong",
         {0.0, 0.6, 0.5, 2500.0, 0.0, true},
         0.3,
         {0.171, 0.6, 0.5, 2500.0, 0.0, true},
         0.3},
        {"an offset glide, ping-pong",
         {6.0, 0.8, 0.5, 1500.0, 80.0, true},
         -2.0,
         {6.0, 0.8, 0.5, 1500.0, 80.0, true},
         1.5},
        {"inputs near the smallest normal",
         {5.0, 0.9, 0.7, 2000.0, 0.0, false},
         1.0,
         {5.0, 0.4, 0.3, 2000.0, 0.0, true},
         1.0,
         3e-38f},
    };
    const float rate = 8000.0f;
    const std::uint64_t capacity = 203;
    std::vector<WideFrame> in(6000);
    std::uint32_t seed = 3;
    for (WideFrame& f : in) {
        // The unsigned product wraps, giving the same sequence on every run of the test; the top
        // 24 bits then map to -0.5 up to just below 0.5.
        seed = seed * 1664525u + 1013904223u;
        f.left = static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
        // The sides differ in sign and size, so a mix-up of left and right would show in the
        // output.
        f.right = static_cast<float>(f.left * -0.5);
    }
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        // The lengths go from single frames to runs of 1000, several times longer than the
        // 203-frame line.
        for (const std::size_t run : {1, 7, 64, 256, 1000}) {
            const std::string label = std::string(c.what) + ", runs of " + std::to_string(run);
            EchoState frames = echo_new(capacity, rate, c.start);
            EchoState runs = echo_new(capacity, rate, c.start);
            for (EchoState* e : {&frames, &runs}) {
                echo_set_offset(*e, c.offset_ms);
                e->wet_filter.set(150.0, 3000.0, 1.4);
            }
            std::vector<StereoFrame> out(in.size());
            std::vector<WideFrame> scaled(in.size());
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                // Since t moves in steps of the run length, exactly one start falls in this
                // window: 1505 for runs of 7, 1536 for runs of 64. Both states take the change
                // before the same frame.
                if (t >= 1500 && t < 1500 + run) {
                    for (EchoState* e : {&frames, &runs}) {
                        echo_apply_settings(*e, c.after);
                        echo_set_offset(*e, c.offset_after_ms);
                    }
                }
                // With a scale of 3e-38 the left input peaks near 1.5e-38, just above the smallest
                // normal float of about 1.18e-38, so many samples and their fed-back copies fall
                // below it.
                for (std::size_t i = t; i < t + n; ++i) scaled[i] = {in[i].left * c.scale, in[i].right * c.scale};
                echo_process_run(runs, std::span(scaled).subspan(t, n), std::span(out).subspan(t, n));
                for (std::size_t i = t; i < t + n; ++i) {
                    const WideFrame want = echo_process(frames, scaled[i].left, scaled[i].right);
                    // The frame form returns wider values, which are narrowed to float before the
                    // bits are compared.
                    ASSERT_EQ(bits(out[i].left), bits(static_cast<float>(want.left))) << label << ", frame " << i;
                    ASSERT_EQ(bits(out[i].right), bits(static_cast<float>(want.right))) << label << ", frame " << i;
                }
                // Checking the state after each run catches a difference still waiting in a line,
                // before it reaches the output.
                ASSERT_EQ(echo_state_bits(runs), echo_state_bits(frames)) << label << ", after frame " << t + n;
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
