/*
 * Checks the frame loop of Context: how passes are run, discarded and limited, what each leaves in
 * the output, and how plug-ins, repaint requests, layers and styles take part. A frame runs the ui
 * callback once per pass, and a pass that asks for a discard is run again until the pass limit is
 * reached. Commands and memory survive a discarded pass, while its shapes, cursor and
 * accessibility nodes do not. Further tests hold the context to its locking rules, which end the
 * process when broken, and to making no allocations once frames have settled.
 */
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

// The position is the only thing that varies, so comparing shapes tells which pass drew them.
ClippedShape shape(float x) {
    return {{Order::Middle, id_of("layer")}, {{0, 0}, {100, 100}}, Shape{RectShape{{{x, 0}, {x + 1, 1}}, {}, {}, {}}}};
}

// Pass 0 writes one of each kind of output and asks for a discard; pass 1 writes only a shape and
// asks again. Whatever pass 0 left in the result therefore survived its discard, and the second
// request meets the limit of two passes.
TEST(Passes, ADiscardedPassLeavesItsCommandsAndDropsItsLooks) {
    Harness h;
    struct PassView {
        std::uint32_t index;
        std::size_t events;
        bool will_discard;
        std::uint32_t completed;
        std::uint32_t max;
    };
    std::vector<PassView> passes;
    const FullOutput& out = h.run_frame({Harness::key(Key::A)}, [&](Context& ctx) {
        const std::uint32_t index = ctx.pass_index();
        ctx.add_shape(shape(static_cast<float>(index)));
        if (index == 0) {
            // Only pass 0 issues the command. It must still reach the output, because the events
            // that caused it are not delivered again.
            ctx.copy_text("once");
            ctx.set_cursor(CursorIcon::Text);
            ctx.set_ime_output({});
            ctx.report_access(id_of("row"), Role::Button, "Row", true, false, std::nullopt);
            ctx.memory().insert_temp<int>(id_of("written"), 7);
            ctx.request_discard("align menu row widths");
        } else {
            ctx.request_discard("measure the newly hovered menu");
        }
        // Recorded after the requests above, so that will_discard already takes them into account.
        passes.push_back({index, ctx.input([](const InputState& in) { return in.events.size(); }), ctx.will_discard(),
                          ctx.completed_passes(), ctx.max_passes()});
    });
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].events, 1u);
    EXPECT_EQ(passes[1].events, 0u);  // the frame's events went to the first pass only
    EXPECT_TRUE(passes[0].will_discard);
    EXPECT_FALSE(passes[1].will_discard);  // the last allowed pass is shown
    EXPECT_EQ(passes[1].completed, 1u);
    EXPECT_EQ(passes[1].max, 2u);
    EXPECT_EQ(out.passes, 2u);
    // Each record holds the pass number, the reason and whether the request was refused. Numbers
    // start at 1 while pass_index starts at 0.
    const std::vector<DiscardRecord> discards = {{1, "align menu row widths", false},
                                                 {2, "measure the newly hovered menu", true}};
    EXPECT_EQ(out.discards, discards);
    EXPECT_EQ(out.platform.commands, std::vector<OutputCommand>{command::CopyText{"once"}});
    // Only the shape at x = 1, drawn by pass 1, is left; the one at x = 0 went with its pass.
    EXPECT_EQ(out.shapes, std::vector<ClippedShape>{shape(1)});
    EXPECT_EQ(out.platform.cursor, CursorIcon::Default);
    EXPECT_FALSE(out.platform.ime);
    EXPECT_TRUE(out.platform.accessibility.empty());
    // Memory is not rolled back, so code that runs in a discarded pass must tolerate finding its
    // own writes in the next one.
    EXPECT_EQ(h.ctx().memory().get_temp<int>(id_of("written")), 7);

    // Pass numbers go on counting; a limit of one refuses every request.
    h.ctx().set_max_passes(1);
    std::uint64_t pass_number = 0;
    const FullOutput& next = h.run_frame([&](Context& ctx) {
        pass_number = ctx.pass_number();
        ctx.request_discard("again");
    });
    // The first frame used numbers 1 and 2, so this frame's only pass is 3.
    EXPECT_EQ(pass_number, 3u);
    EXPECT_EQ(next.passes, 1u);
    EXPECT_EQ(next.discards, (std::vector<DiscardRecord>{{3, "again", true}}));
}

// The press and the key event reach pass 0 only, but the held button and Ctrl are state rather
// than events. If they were lost between passes, the shown pass would draw the button as released.
TEST(Passes, ALaterPassKeepsThePointerAndModifiersOfThePreviousOne) {
    Harness h;
    std::vector<std::pair<bool, Modifiers>> seen;
    h.run_frame({Harness::key(Key::S, Modifiers::ctrl_key()), Harness::press({5, 5})}, [&](Context& ctx) {
        seen.emplace_back(ctx.input([](const auto& in) { return in.pointer.button_down(PointerButton::Primary); }),
                          ctx.modifiers());
        if (ctx.pass_index() == 0) ctx.request_discard("measure");
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_TRUE(seen[1].first);
    EXPECT_TRUE(seen[1].second.ctrl);
}

// Ordinary commands and window commands go to separate lists, each in the order of the calls.
TEST(Output, CommandsAndRepaints) {
    Harness h;
    const FullOutput& out = h.run_frame([](Context& ctx) {
        ctx.open_url("https://example.org/", true);
        ctx.viewport_command(command::BeginResize{ResizeDirection::NorthWest});
        ctx.viewport_command(command::SetMaximized{false});
        ctx.request_repaint_after(0.5);
        ctx.request_repaint_after(0.25);
    });
    const std::vector<OutputCommand> commands = {command::OpenUrl{"https://example.org/", true}};
    EXPECT_EQ(out.platform.commands, commands);
    const std::vector<ViewportCommand> window = {command::BeginResize{ResizeDirection::NorthWest},
                                                 command::SetMaximized{false}};
    EXPECT_EQ(out.platform.viewport_commands, window);
    // The earliest request wins: 0.25 replaces 0.5, whatever the order of the calls.
    EXPECT_EQ(out.repaint_delay, 0.25);
    // A delay belongs to the frame that asked for it; a frame with no request reports none.
    EXPECT_EQ(h.run_frame([](Context&) {}).repaint_delay, std::nullopt);
}

TEST(OutputConcurrent, ARepaintFromAnotherThreadWakesTheShell) {
    Harness h;
    // Atomic, because the callback can run on the thread that asks for the repaint.
    std::atomic<int> wakes{0};
    h.ctx().set_repaint_callback([&](const RepaintRequest& r) {
        EXPECT_EQ(r.viewport, kRootViewport);
        wakes.fetch_add(1);
    });
    std::thread worker([&] { h.ctx().request_repaint(); });
    // Joining first makes sure that the request is complete before the count is read.
    worker.join();
    EXPECT_EQ(wakes.load(), 1);
    // A request made between frames is not lost: the next frame reports it as a delay of zero.
    EXPECT_EQ(h.run_frame([](Context&) {}).repaint_delay, 0.0);
}

// Writes each hook call to a log, so a test can compare the whole order at once. The log is
// borrowed and must stay alive while hooks can run.
struct Recorder final : Plugin {
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    std::string_view debug_name() const override { return "recorder"; }
    void setup(Context&) override { log->push_back("setup"); }
    void on_begin_pass(Context&) override { log->push_back("begin"); }
    void on_end_pass(Context&) override { log->push_back("end"); }
    void input_hook(Context& ctx, RawInput& raw) override {
        // Logs the number of events before adding one, so the count shows what the frame delivered
        // to this pass.
        log->push_back("input " + std::to_string(ctx.pass_number()) + " " + std::to_string(raw.events.size()));
        // Hooks may rewrite the pass's events and modifiers.
        raw.events.push_back(Harness::key(Key::Enter));
        raw.modifiers.shift = true;
    }
    void output_hook(Context&, FullOutput& out) override { log->push_back("output " + std::to_string(out.passes)); }
};

// Input, begin and end hooks run for each pass, the output hook once for the whole frame, and
// setup once when the plug-in is added. The second pass starts with no events but still sees
// Enter, because the input hook adds it again.
TEST(Plugins, HooksRunAroundEveryPass) {
    Harness h;
    std::vector<std::string> log;
    h.ctx().add_plugin(std::make_unique<Recorder>(&log));
    // The second Recorder is not kept; otherwise each hook would show up twice in the log.
    h.ctx().add_plugin(std::make_unique<Recorder>(&log));  // one per type
    h.run_frame({Harness::key(Key::A)}, [&](Context& ctx) {
        const bool enter = ctx.consume_key({}, Key::Enter);
        log.push_back(std::string("ui") + (enter && ctx.modifiers().shift ? " enter+shift" : ""));
        if (ctx.pass_index() == 0) ctx.request_discard("again");
    });
    const std::vector<std::string> expected = {"setup", "input 1 1",      "begin", "ui enter+shift", "end", "input 2 0",
                                               "begin", "ui enter+shift", "end",   "output 2"};
    EXPECT_EQ(log, expected);
    ASSERT_TRUE(h.ctx().plugin<Recorder>());
    // Outside a hook the lock is free, so it can be taken here.
    EXPECT_EQ(h.ctx().plugin<Recorder>()->lock()->debug_name(), "recorder");
}

// A plug-in's lock is held while its hook runs, so taking it again on the same thread could never
// succeed. The context stops with a message instead of hanging. EXPECT_DEATH runs the statement in
// a child process and matches the message on its error output.
TEST(Plugins, TakingAPluginsLockInsideItsHookStops) {
    struct Greedy final : Plugin {
        std::string_view debug_name() const override { return "greedy"; }
        void on_end_pass(Context& ctx) override { (void)ctx.plugin<Greedy>()->lock(); }
    };
    Harness h;
    h.ctx().add_plugin(std::make_unique<Greedy>());
    EXPECT_DEATH(h.run_frame([](Context&) {}), "gui plug-in lock taken again on the thread that holds it");
}

TEST(Passes, AFrameInsideAFrameStops) {
    Harness h;
    // The inner frame uses the same context as the outer one, which is what triggers the stop.
    EXPECT_DEATH(h.run_frame([](Context& ctx) { testing::run_frame(ctx, RawInput{}, [](Context&) {}); }),
                 "gui frame started inside a frame");
}

TEST(Passes, UsingTheContextInsideAnInputReadStops) {
    Harness h;
    // The callback runs under the context's lock, and input_time needs that lock too. Callers
    // should read from the InputState they are given, or return the value and use the context
    // afterwards.
    EXPECT_DEATH(h.run_frame([](Context& ctx) { ctx.input([&](const InputState&) { return ctx.input_time(); }); }),
                 "gui context used again while its lock is held");
}

// Uses a bare Context and reuses the same input and output objects, so that their storage carries
// over from frame to frame. The callback covers the calls a typical frame makes: memory, focus,
// shapes, keys, paths, shape lists and styles.
TEST(Passes, SteadyFramesAllocateNothing) {
    Context ctx;
    RawInput raw;
    FullOutput out;
    const Id a = id_of("a"), b = id_of("b");
    const auto ui = [&](Context& c) {
        for (int i = 0; i < 100; ++i) (void)c.memory().get_temp<float>(a);
        c.memory().insert_temp<float>(a, 1.0f);
        c.memory().update<std::int64_t>(b, [](std::int64_t& v) { ++v; });
        c.interested_in_focus(a, {{0, 0}, {10, 10}});
        c.add_shape(shape(0));
        (void)c.consume_key({}, Key::Escape);
        // Paths and shape lists take the storage of the frame before's.
        Painter p = c.painter(LayerId::background(), {{0, 0}, {50, 50}});
        std::vector<Pos2> points = p.spare_points();
        for (int i = 0; i < 40; ++i) points.push_back({static_cast<float>(i), 1.0f});
        p.path(std::move(points), false, {}, {1.0f, {1, 2, 3, 255}});
        ShapeList list = p.spare_shape_list();
        list.push_back(Shape{RectShape{{{0, 0}, {5, 5}}, {}, {9, 9, 9, 255}, {}}});
        list.push_back(Shape{CircleShape{{3, 3}, 2, {8, 8, 8, 255}, {}}});
        p.add(Shape{std::move(list)});
        // A region that sets its spacing each frame shares one changed style.
        Ui region(c, id_of("region"), LayerId::background(), {{0, 0}, {50, 50}});
        region.set_item_spacing({3.0f, 1.0f});
    };
    // Warm-up frames, in which buffers may still grow to the size they need.
    for (int frame = 0; frame < 3; ++frame) {
        raw.time = frame * 0.1;
        ctx.run(raw, ui, out);
    }
    raw.time = 0.5;
    // Counts from here on, so it has to come after the warm-up and directly before the measured
    // frame.
    orrin::testing::AllocationGuard guard;
    ctx.run(raw, ui, out);
    EXPECT_EQ(guard.counts().allocations, 0u);
}

// Each frame one path brings a list of its own ahead of paths that take kept
// lists, so the kept lists come one place off; and long values are reported
// out of their ids' order. Neither allocates once
// settled, and a changed value still reports the value its id had.
TEST(Passes, SteadyFramesKeepBuffersWhereTheirOrderShifts) {
    Context ctx;
    RawInput raw;
    FullOutput out;
    // Made up front so that handing one over allocates nothing during the measured frames. Each
    // run takes one and the test makes nine runs (4 + 4 + 1), so 16 are enough; taking from an
    // empty vector would be undefined.
    std::vector<std::vector<Pos2>> brought(16, std::vector<Pos2>(2));
    // In id order but the first last: a kept value moving to its id's
    // place would go round all the slots, one a frame, to the longer values.
    std::vector<Id> ids;
    std::vector<std::string> values;
    for (std::uint64_t i = 0; i < 24; ++i) ids.push_back(Id::from_raw(i + 1));
    // The ids become 2, 3, ..., 24, 1.
    std::ranges::rotate(ids, ids.begin() + 1);
    // Lengths run from 20 to 204 characters, and id 1, reported last, has the longest. A value
    // written to the buffer of a shorter one would have to grow it, which the guard would count.
    for (std::size_t i = 0; i < ids.size(); ++i) values.push_back(std::string(20 + 8 * i, 'x'));
    const auto ui = [&](Context& c) {
        Painter p = c.painter(LayerId::background(), {{0, 0}, {50, 50}});
        p.path(std::move(brought.back()), false, {}, {1.0f, {1, 2, 3, 255}});
        brought.pop_back();
        for (std::size_t i = 0; i < 8; ++i) {
            // Long and short paths alternate, so a kept list that moves one place meets the other
            // size. Passing n to spare_points lets the painter choose a list by the room needed.
            const std::size_t n = i % 2 == 0 ? 40 : 3;
            std::vector<Pos2> points = p.spare_points(n);
            for (std::size_t k = 0; k < n; ++k) points.push_back({static_cast<float>(k), 1.0f});
            p.path(std::move(points), false, {}, {1.0f, {1, 2, 3, 255}});
        }
        for (std::size_t i = 0; i < ids.size(); ++i) c.report_access(ids[i], Role::Slider, "v", true, false, values[i]);
    };
    for (int frame = 0; frame < 4; ++frame) ctx.run(raw, ui, out);
    {
        orrin::testing::AllocationGuard guard;
        for (int frame = 0; frame < 4; ++frame) ctx.run(raw, ui, out);
        EXPECT_EQ(guard.counts().allocations, 0u);
    }
    // A copy, because the event must carry the old text after the entry is overwritten.
    const std::string before = values[2];
    values[2] = "changed";
    ctx.run(raw, ui, out);
    // The other 23 values are unchanged and must report nothing.
    ASSERT_EQ(out.platform.access_events.size(), 1u);
    EXPECT_EQ(out.platform.access_events[0], (AccessEvent{ids[2], AccessEventKind::ValueChanged, "changed", before}));
}

}  // namespace
}  // namespace orrin::ulvar::gui

namespace orrin::ulvar::gui {
namespace {

// The layers are painted out of order, with the background last, to show that the output is sorted
// by layer and not by time of painting. Within a layer, shapes keep the order in which their
// places were taken.
TEST(Output, ShapesComeInLayerOrderWithPlaceholdersFilled) {
    Harness h;
    const LayerId card{Order::Foreground, id_of("card")}, menu{Order::Foreground, id_of("menu")};
    auto ui = [&](Context& ctx) {
        ctx.note_layer_rect(card, {{0, 0}, {50, 50}});
        ctx.note_layer_rect(menu, {{0, 0}, {20, 20}});
        Painter top = ctx.painter(card, {{0, 0}, {50, 50}});
        // Reserves the place below the card's rectangle. The shape is set last, once everything
        // else is drawn, and still comes out first in its layer.
        const ShapeIdx shadow = top.add_placeholder();
        top.rect_filled({{1, 1}, {9, 9}}, {}, {1, 1, 1, 255});
        ctx.painter(menu, {{0, 0}, {20, 20}}).circle({5, 5}, 2, {2, 2, 2, 255}, {});
        ctx.painter(LayerId::background(), {{0, 0}, {99, 99}}).line_segment({0, 0}, {9, 9}, {1, {3, 3, 3, 255}});
        top.set(shadow, Shape{RectShape{{{0, 0}, {10, 10}}, {}, {0, 0, 0, 145}, {}, {}, 34}});
    };
    const FullOutput& out = h.run_frame(ui);
    ASSERT_EQ(out.shapes.size(), 4u);
    EXPECT_EQ(out.shapes[0].layer, LayerId::background());
    EXPECT_EQ(std::get<RectShape>(out.shapes[1].shape.kind).blur, 34.0f);
    EXPECT_EQ(out.shapes[3].layer, menu);
    // Both layers cover this point; the menu is the upper one.
    EXPECT_EQ(h.ctx().layer_under({5, 5}), menu);
    h.ctx().move_layer_to_top(card);
    h.ctx().set_layer_transform(card, {1.0f, {100, 0}});
    const FullOutput& moved = h.run_frame(ui);
    // With the card on top, the order is background, menu, then the card's two shapes.
    EXPECT_EQ(moved.shapes[1].layer, menu);
    // The transform scales by 1 and shifts by 100 to the right, so a left edge of 1 becomes 101.
    EXPECT_EQ(std::get<RectShape>(moved.shapes[3].shape.kind).rect, (Rect{{101, 1}, {109, 9}}));
    // The card is now on top but has moved away to x = 100 to 150, so hit testing follows the
    // transform and finds the menu here.
    EXPECT_EQ(h.ctx().layer_under({5, 5}), menu);
    EXPECT_EQ(h.ctx().layer_under({105, 5}), card);
}

// An explicit preference wins over the desktop's theme, and without one the desktop decides.
TEST(Styles, ThePreferenceOrTheDesktopPicksTheStyle) {
    Context ctx;
    RawInput raw;
    FullOutput out;
    const auto frame = [&](std::optional<SystemTheme> desktop) {
        raw.system_theme = desktop;
        ctx.run(
            raw, [](Context&) {}, out);
        return ctx.dark_mode();
    };
    EXPECT_TRUE(frame(std::nullopt));  // dark while the desktop says nothing
    EXPECT_FALSE(frame(SystemTheme::Light));
    ctx.set_theme_preference(ThemePreference::Dark);
    EXPECT_TRUE(frame(SystemTheme::Light));
    ctx.set_theme_preference(ThemePreference::Light);
    const auto mine = std::make_shared<const Style>(Style::light());
    // The flag says which of the two styles to replace: false for the light one, true for the dark
    // one.
    ctx.set_style(false, mine);
    // Compares pointers, so the context has to hand back the very object it was given. No frame is
    // needed for the preference or the style to take effect.
    EXPECT_EQ(ctx.style(), mine);
    EXPECT_NE(ctx.styles().dark, mine);
    EXPECT_NE(Style::dark(), Style::light());
}

}  // namespace
}  // namespace orrin::ulvar::gui
