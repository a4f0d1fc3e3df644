// The output scope's decisions and painting, and the signal plot's dots.
#include "orrin/vale/workbench/signals/scope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

constexpr float kScopeNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kScopeInf = std::numeric_limits<float>::infinity();

// A usable block by default, with constant channels of opposite sign, so both have the same peak:
// block(1.5f) goes beyond one on either side.
pcm::CaptureBlock block(float value, std::uint64_t sequence = 1, std::uint32_t rate = 48000) {
    pcm::CaptureBlock b{};
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        b.left[i] = value;
        b.right[i] = -value;
    }
    b.generation = 1;
    b.sequence = sequence;
    b.sample_rate = rate;
    b.stride = 1;
    return b;
}

gui::Rect sized(float w, float h) { return {{0.0f, 0.0f}, {w, h}}; }

TEST(OutputScope, TheBottomLineAndWindowLengthFollowTheSamplesAndTheWidth) {
    pcm::CaptureBlock nan = block(0.5f);
    nan.left[7] = kScopeNaN;
    // Holds both faults at once, to show that an invalid sample takes precedence over clipping.
    pcm::CaptureBlock both = block(1.5f);
    both.right[3] = kScopeNaN;
    // The peak line needs a width of 240, but the clipping and invalid warnings stay in narrower
    // scopes, even where the window length is dropped, as at 139. A height of 52 leaves no room
    // for the plot and still keeps both texts.
    const struct {
        const char* name;
        pcm::CaptureBlock frame;
        float width, height;
        ScopeBottomLine bottom;
        bool window_text;
    } cases[] = {
        {"unit samples", block(1.0f), 300, 180, ScopeBottomLine::Peak, true},
        {"over one", block(1.5f), 300, 180, ScopeBottomLine::Clipping, true},
        {"infinity clips and is invalid", block(kScopeInf), 300, 180, ScopeBottomLine::Invalid, true},
        {"nan", nan, 300, 180, ScopeBottomLine::Invalid, true},
        {"nan and over one", both, 300, 180, ScopeBottomLine::Invalid, true},
        {"silence at 240", block(0.0f), 240, 180, ScopeBottomLine::Peak, true},
        {"silence at 239", block(0.0f), 239, 180, ScopeBottomLine::None, true},
        {"narrow warns", block(1.5f), 139, 180, ScopeBottomLine::Clipping, false},
        {"narrow nan", nan, 40, 100, ScopeBottomLine::Invalid, false},
        {"flat but wide", block(0.5f), 300, 52, ScopeBottomLine::Peak, true},
    };
    for (const auto& c : cases) {
        // An age of 0.1 s is well within the deadline, so every case is live and differs only in
        // samples and size.
        const ScopeLayout l = scope_layout({c.frame, true}, sized(c.width, c.height), 0.1);
        EXPECT_EQ(l.bottom, c.bottom) << c.name;
        EXPECT_EQ(l.window_text, c.window_text) << c.name;
        EXPECT_EQ(l.state, ScopeState::Live) << c.name;
    }
    // The peak is given in decibels relative to 1: 1.0 gives 0.0 and 0.5 gives 20 * log10(0.5),
    // about -6.02. Silence has no finite level and gets a text of its own.
    EXPECT_EQ(scope_peak_value(scope_sample_checks(block(1.0f)).peak), "0.0");
    EXPECT_EQ(scope_peak_value(scope_sample_checks(block(0.0f)).peak), "\xe2\x88\x92\xe2\x88\x9e");
    EXPECT_EQ(scope_peak_value(0.5f), "-6.0");
    // The window is 256 samples long: 256 / 48000 s is 5.3 ms and 256 / 8000 s is 32.0 ms. A rate
    // of 0 counts as 1, which avoids dividing by zero and gives 256 s.
    EXPECT_EQ(scope_window_text(48000), "5.3 ms");
    EXPECT_EQ(scope_window_text(8000), "32.0 ms");
    EXPECT_EQ(scope_window_text(0), "256000.0 ms");
}

TEST(OutputScope, BrokenBlocksAreUnusableAndTheStateFollowsRunningAndAge) {
    // Starts from a usable block and applies one change, so each entry below breaks a single rule.
    // The two rates lie just outside the accepted 8000 to 384000.
    const auto with = [](auto change) {
        pcm::CaptureBlock b = block(0.25f);
        change(b);
        return std::optional<pcm::CaptureBlock>(b);
    };
    const std::optional<pcm::CaptureBlock> broken[] = {
        std::nullopt,
        with([](pcm::CaptureBlock& b) { b.sample_rate = 7999; }),
        with([](pcm::CaptureBlock& b) { b.sample_rate = 384001; }),
        with([](pcm::CaptureBlock& b) { b.stride = 2; }),
        with([](pcm::CaptureBlock& b) { b.generation = 0; }),
        with([](pcm::CaptureBlock& b) { b.sequence = 0; }),
    };
    for (const auto& frame : broken) {
        EXPECT_FALSE(scope_frame_usable(frame));
        // Without a key there is no progress to follow, so an unusable block cannot become stale;
        // it is waiting or stopped.
        EXPECT_FALSE(scope_progress_key(frame));
        const ScopeLayout running = scope_layout({frame, true}, sized(300, 180), 0.0);
        EXPECT_EQ(running.state, ScopeState::Waiting);
        EXPECT_EQ(running.status_key, "scope.waiting");
        EXPECT_FALSE(running.traces);
        EXPECT_EQ(running.bottom, ScopeBottomLine::None);
        EXPECT_EQ(scope_layout({frame, false}, sized(300, 180), 0.0).status_key, "scope.stopped");
    }
    // Both ends of the rate range are themselves accepted.
    EXPECT_TRUE(scope_frame_usable(with([](pcm::CaptureBlock& b) { b.sample_rate = 384000; })));
    EXPECT_TRUE(scope_frame_usable(with([](pcm::CaptureBlock& b) { b.sample_rate = 8000; })));

    // Just past the deadline. A stale block keeps its status text but loses the traces and the
    // bottom line, so old samples are not shown as current.
    const ScopeLayout stale = scope_layout({block(0.5f), true}, sized(300, 180), 0.36);
    EXPECT_EQ(stale.state, ScopeState::Stale);
    EXPECT_EQ(stale.status_key, "scope.stale");
    EXPECT_FALSE(stale.traces);
    EXPECT_EQ(stale.bottom, ScopeBottomLine::None);
    const ScopeLayout stopped = scope_layout({block(0.5f), false}, sized(300, 180), 0.2);
    EXPECT_EQ(stopped.state, ScopeState::Stopped);
    EXPECT_TRUE(stopped.traces);  // a fresh frame still shows while stopped
    // No room for the plot at 42 wide or 52 high; the status stays.
    for (const gui::Rect r : {sized(42, 200), sized(300, 52), sized(0, 0)}) {
        const ScopeLayout l = scope_layout({std::nullopt, true}, r, 0.0);
        EXPECT_FALSE(l.plot_drawn);
        EXPECT_EQ(l.status_key, "scope.waiting");
        // Even a fresh block gets no traces at these sizes, so the size decides here and not the
        // missing block.
        EXPECT_FALSE(scope_layout({block(0.5f), true}, r, 0.0).traces);
    }
    // One point more in each direction than the sizes above is enough for the plot.
    EXPECT_TRUE(scope_layout({block(0.5f), true}, sized(43, 53), 0.0).traces);
}

// Line segments of the colour and width in the frame's shapes.
std::size_t segments(const gui::FullOutput& out, gui::Color32 colour, float width) {
    std::size_t n = 0;
    for (const gui::ClippedShape& s : out.shapes) {
        const auto* line = std::get_if<gui::LineSegmentShape>(&s.shape.kind);
        // Colour and width must match exactly, which keeps a trace apart from its wider, dimmer
        // glow and from the other channel.
        if (line && line->stroke.color == colour && line->stroke.width == width) ++n;
    }
    return n;
}

TEST(OutputScope, AnUnchangedSequenceTurnsStaleAfterTheDeadlineAndANewOneIsLiveAtOnce) {
    Harness h({400.0f, 300.0f}, 0.1);
    constexpr gui::Color32 kLeft{83, 201, 208, 255};
    ScopeInput input{block(0.5f, 1), true};
    // The lambda returns by value, so each call gives a copy that later frames do not change.
    // input is captured by reference, so a new sequence set below reaches the next frame.
    const auto frame = [&] {
        return h.run_frame([&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::id_of("scope-test"), gui::LayerId::background(), sized(400, 300));
            output_scope(ui, input, 320, 180);
        });
    };
    const gui::FullOutput first = frame();
    // 256 finite samples are joined by 255 segments; equal neighbours are not merged.
    EXPECT_EQ(segments(first, kLeft, 1.5f), 255u);
    ASSERT_TRUE(first.repaint_delay);
    // With no input arriving, nothing else would wake the window, so a live frame asks for a
    // repaint by the time it turns stale.
    EXPECT_LE(*first.repaint_delay, kScopeStaleAfter + 0.01);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(segments(frame(), kLeft, 1.5f), 255u) << i;  // 0.3 s
    const gui::FullOutput stale = frame();                                             // 0.4 s
    EXPECT_EQ(segments(stale, kLeft, 1.5f), 0u);
    EXPECT_FALSE(stale.repaint_delay && *stale.repaint_delay < 1.0);  // nothing changes: no repaint asked
    // The samples stay the same: a new sequence number alone makes the block live again.
    input.frame->sequence = 2;
    EXPECT_EQ(segments(frame(), kLeft, 1.5f), 255u);
}

TEST(OutputScope, ASettledLiveFrameAllocatesNothing) {
    // With a time step of 0 the block never ages, so each frame stays live and takes the same
    // path.
    Harness h({400.0f, 300.0f}, 0.0);
    const ScopeInput input{block(0.5f, 1), true};
    // Returns nothing, unlike the lambda in the test above, because copying the frame's output
    // would add allocations to the count.
    const auto frame = [&] {
        h.run_frame([&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::id_of("scope-test"), gui::LayerId::background(), sized(400, 300));
            output_scope(ui, input, 320, 180);
        });
    };
    for (int i = 0; i < 4; ++i) frame();  // settled: fonts and galleys cached
    const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(orrin::testing::thread_heap_counts().allocations - before, 0u);
}

TEST(OutputScope, ATraceBreaksAtSamplesThatAreNotFiniteAndSitsOnTheEdgeBeyondOne) {
    Harness h({400.0f, 300.0f});
    std::vector<float> samples(256, 0.0f);
    // Neither value can be placed, so each breaks the two segments that touch it: 255 - 2 * 2
    // leaves 251. The huge values at 100 and 101 are finite, so they keep their segments and are
    // held at the plot's edges.
    samples[10] = kScopeNaN;
    samples[200] = kScopeInf;
    samples[100] = 1e38f;
    samples[101] = -1e38f;
    const gui::Rect plot{{30, 30}, {288, 158}};
    const gui::Color32 colour{83, 201, 208, 255};
    const gui::FullOutput& out = h.run_frame([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("trace-test"), gui::LayerId::background(), sized(400, 300));
        draw_scope_trace(ui.painter(), plot, std::span<const float, 256>(samples.data(), 256), colour, true);
    });
    EXPECT_EQ(segments(out, colour, 1.5f), 251u);
    // The glow is a second pass, 3.4 wide in a dimmed colour, and has to break at the same samples
    // as the line.
    EXPECT_EQ(segments(out, scope_scaled(colour, 0.22f), 3.4f), 251u);
    for (const gui::ClippedShape& s : out.shapes) {
        const auto* line = std::get_if<gui::LineSegmentShape>(&s.shape.kind);
        // Only the trace is drawn here, so any other kind of shape is an error, and the line is
        // dereferenced next.
        ASSERT_NE(line, nullptr);
        for (const gui::Pos2 p : {line->a, line->b}) {
            EXPECT_GE(p.y, plot.min.y);
            EXPECT_LE(p.y, plot.max.y);
        }
    }
    // Alpha is scaled along with the colours: 255 * 0.22 is 56.1, which becomes 56, and 100 * 0.22
    // is 22.
    EXPECT_EQ(scope_scaled({255, 100, 0, 255}, 0.22f), (gui::Color32{56, 22, 0, 56}));
}

// ---- Signal plot ----

struct History {
    std::vector<std::optional<SignalFrameView>> frames;
    std::optional<float> rate = 48000.0f;
    void add(std::uint64_t position, std::optional<double> value) {
        SignalFrameView f;
        f.position = position;
        // Differs from the history's own 48000, so the time in the label shows which rate was
        // used.
        f.sample_rate = 44100;
        // Slot 2 is the one model() plots; without a value the frame exists but its slot is empty.
        if (value) f.slots[2] = SignalSlotValue{*value, true};
        frames.emplace_back(f);
    }
    // The caller supplies the point buffer, and the tests finish reading one model before they
    // build the next in the same buffer.
    SignalPlotModel model(std::vector<SignalPlotPoint>& points) const {
        return signal_plot_model({frames, rate}, 2, points);
    }
};

TEST(SignalPlot, OneSampleSitsAtTheLeftHalfwayUpAndAConstantOnTheMiddleLine) {
    std::vector<SignalPlotPoint> points;
    History one;
    one.add(100, 0.25);
    const SignalPlotModel m = one.model(points);
    ASSERT_EQ(m.points.size(), 1u);
    // A single position spans no time and a single value no range, so both coordinates are fixed
    // rather than divided by zero.
    EXPECT_EQ(m.points[0].s, 0.0);
    EXPECT_EQ(m.points[0].t, 0.5);
    EXPECT_EQ(m.label, "0.25 \xe2\x80\xa6 0.25 \xc2\xb7 0.0 ms");

    History constant;
    // The positions run from 0 to 1920, and 1920 / 48000 s gives the 40.0 ms in the label.
    for (std::uint64_t p = 0; p < 5; ++p) constant.add(p * 480, 3.0);
    const SignalPlotModel c = constant.model(points);
    ASSERT_EQ(c.points.size(), 5u);
    for (const auto& p : c.points) EXPECT_EQ(p.t, 0.5);
    EXPECT_EQ(c.points.back().s, 1.0);
    EXPECT_EQ(c.label, "3 \xe2\x80\xa6 3 \xc2\xb7 40.0 ms");
}

TEST(SignalPlot, TheRangeIsPaddedGapsAreSkippedAndHugeOrBackwardValuesStayInside) {
    std::vector<SignalPlotPoint> points;
    History spread;
    spread.add(0, 0.0);
    spread.add(10, std::nullopt);              // empty slot
    spread.frames.emplace_back(std::nullopt);  // empty frame
    spread.add(20, std::numeric_limits<double>::quiet_NaN());
    spread.add(30, std::numeric_limits<double>::infinity());
    spread.add(40, 1.0);
    const SignalPlotModel m = spread.model(points);
    ASSERT_EQ(m.points.size(), 2u);
    // The range 0 to 1 is padded by 0.08 at each end, so it runs from -0.08 to 1.08, 1.16 in all:
    // 0 lands at 0.08 / 1.16 and 1 at 1.08 / 1.16.
    EXPECT_DOUBLE_EQ(m.points[0].t, 8.0 / 116.0);
    EXPECT_DOUBLE_EQ(m.points[1].t, 108.0 / 116.0);
    EXPECT_EQ(m.points[1].s, 1.0);

    History huge;
    // The difference of these two values, 2e308, is beyond the largest double, so a plain range
    // would be infinite and spoil the heights.
    huge.add(0, -1.0e308);
    huge.add(1, 1.0e308);
    huge.add(2, 0.0);
    for (const auto& p : huge.model(points).points) {
        EXPECT_TRUE(std::isfinite(p.t));
        EXPECT_GT(p.t, 0.0);
        EXPECT_LT(p.t, 1.0);
    }

    History backwards;
    backwards.add(1000, 1.0);
    // Position 500 follows 1000, and an unsigned 500 - 1000 would wrap to a huge number; the point
    // is held at the left edge instead.
    backwards.add(500, 2.0);
    backwards.add(2000, 3.0);
    const SignalPlotModel b = backwards.model(points);
    ASSERT_EQ(b.points.size(), 3u);
    EXPECT_EQ(b.points[1].s, 0.0);
    EXPECT_EQ(b.points[2].s, 1.0);

    History missing;
    missing.add(0, std::nullopt);
    missing.frames.emplace_back(std::nullopt);
    // The buffer was last used for three points, and a history without values must still give none
    // of them and no label.
    EXPECT_FALSE(missing.model(points).label);
    EXPECT_TRUE(missing.model(points).points.empty());

    // Without a rate of its own the history takes its latest frame's.
    History latest;
    latest.rate.reset();
    latest.add(0, 1.0);
    // 441 / 44100 s is 10.0 ms; at 48000 the label would read 9.2.
    latest.add(441, 2.0);
    EXPECT_EQ(latest.model(points).label, "1 \xe2\x80\xa6 2 \xc2\xb7 10.0 ms");
}

}  // namespace
}  // namespace orrin::vale::workbench
