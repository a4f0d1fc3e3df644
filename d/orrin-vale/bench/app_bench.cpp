// The frame's action collector, the element list and the shortcut consumers,
// each beside the plain container work it does (the peer).
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "headless_app.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/state/frame.hpp"
#include "orrin/vale/ui/chrome.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
namespace a = app::actions;

// 200 actions of which 50 repeat earlier ones: edits, tempo changes, notes.
std::vector<app::AppAction> frame_actions() {
    // The loop gives 50 edits, 50 tempo changes and 50 notes, each with its own value: edits use i
    // = 0, 3, ... 147, tempos run from 61 to 208, and the notes do not collide after the wrap at
    // 128.
    std::vector<app::AppAction> out;
    for (std::uint32_t i = 0; i < 150; ++i) {
        switch (i % 3) {
            case 0:
                out.push_back(
                    a::CommitEditList{"Adjust sound control", {workbench::ControlValue{4, i * 0.01, i, 1}}, 1, 0});
                break;
            case 1: out.push_back(a::SetMusicalTime{{std::nullopt, 60.0 + i, true}}); break;
            default: out.push_back(a::PianoKey{static_cast<std::uint8_t>(i % 128), true});
        }
    }
    // The indices 0, 3, ... 147 are all edits, so only edits are repeated. The close request then
    // makes 201 actions, and dropping the last one, the copy of edit 147, brings the list back to
    // 200 with 49 copies in it.
    for (std::size_t i = 0; i < 50; ++i) out.push_back(out[i * 3]);
    out.insert(out.begin() + 10, a::RequestClose{});
    out.pop_back();
    return out;
}

void BM_TakeActions(benchmark::State& state) {
    gui::testing::Harness h;
    const std::vector<app::AppAction> actions = frame_actions();
    app::LogicalFrame lf;
    std::size_t taken = 0;
    // The whole benchmark loop runs inside one harness frame, because the context is handed out
    // only there. The cost of the frame itself stays outside the loop.
    h.run_frame([&](gui::Context& ctx) {
        for (auto _ : state) {
            // The same LogicalFrame serves every iteration, so the committed view is reset and a
            // new pass begun before any actions are pushed.
            lf.committed_view().reset();
            lf.begin_pass(ctx);
            // This copy is part of the timed work, and the peer below makes the same one.
            std::vector<app::AppAction> recorded = actions;
            lf.push_actions(recorded);
            taken = lf.take_actions(ctx, 1)->size();
        }
    });
    // Holds the count from the last iteration, to be read against the 200 actions pushed.
    state.counters["taken"] = static_cast<double>(taken);
}
BENCHMARK(BM_TakeActions);

// Peer: the same copy and stable sort by priority, without duplicates dropped.
void BM_CopyAndSortActionsPeer(benchmark::State& state) {
    const std::vector<app::AppAction> actions = frame_actions();
    for (auto _ : state) {
        std::vector<app::AppAction> out = actions;
        // The sort is stable so that actions of equal priority keep the order in which they were
        // recorded.
        std::stable_sort(out.begin(), out.end(), [](const app::AppAction& x, const app::AppAction& y) {
            return app::action_priority(x) < app::action_priority(y);
        });
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CopyAndSortActionsPeer);

std::vector<std::string> element_names() {
    std::vector<std::string> names;
    // Each name is at least 32 characters long, beyond the small-string buffer of the common
    // standard libraries, so a fresh std::string copy of one needs the heap.
    for (int i = 0; i < 1000; ++i) names.push_back("module-inspector-parameter-row:" + std::to_string(i));
    return names;
}

void BM_RecordThousandElements(benchmark::State& state) {
    const std::vector<std::string> names = element_names();
    workbench::NamedElementList list;
    gui::Response r;
    const auto frame = [&] {
        list.clear();
        for (const std::string& name : names) list.record(name, r);
    };
    // One frame runs before the counter is read, so the list's first growth is left out and
    // allocs/frame shows the steady state of a reused list.
    frame();
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(list.entries().data());
    }
    // The counter is read as a difference over the loop, then divided by the iterations: 3000
    // allocations over 1000 iterations would show as 3.
    state.counters["allocs/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordThousandElements);

// Peer: a fresh vector of the same records every frame.
void BM_FreshElementVectorPeer(benchmark::State& state) {
    const std::vector<std::string> names = element_names();
    gui::Response r;
    const std::uint64_t before = bench_allocations();
    for (auto _ : state) {
        // The vector starts empty without a reserve and dies with the iteration, so its regrowth
        // is counted every time. That is the cost the reused list is compared with.
        std::vector<workbench::ElementRecord> list;
        for (const std::string& name : names) list.push_back({name, r.id, r.rect, r.rect});
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["allocs/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FreshElementVectorPeer);

// 64 events: pointer moves and key presses, none of them a shortcut.
std::vector<gui::Event> busy_events() {
    // The list holds 32 pointer moves and 32 presses of A without modifiers. A is not among the
    // fourteen keys the peer counts either, so there each count is 0 after a look through the
    // events.
    std::vector<gui::Event> events;
    for (int i = 0; i < 64; ++i) {
        if (i % 2 == 0) {
            events.push_back(gui::event::PointerMoved{{static_cast<float>(i), 10.0f}});
        } else {
            events.push_back(gui::event::KeyEvent{gui::Key::A, true, false, {}});
        }
    }
    return events;
}

// Runs the benchmark loop inside a single frame that received the events, so all iterations work
// on the same input. A consumer that removed an event would leave less work for the iterations
// after it.
template <class F>
void over_frame_events(benchmark::State& state, F&& consumers) {
    gui::testing::Harness h;
    const std::vector<gui::Event> events = busy_events();
    h.run_frame(events, [&](gui::Context& ctx) {
        for (auto _ : state) consumers(ctx);
    });
}

void BM_ShortcutConsumers(benchmark::State& state) {
    over_frame_events(state, [](gui::Context& ctx) {
        benchmark::DoNotOptimize(workbench::consume_file_shortcuts(ctx));
        benchmark::DoNotOptimize(workbench::consume_history_shortcut(ctx));
        benchmark::DoNotOptimize(workbench::consume_settings_shortcut(ctx));
        benchmark::DoNotOptimize(workbench::keyboard_nudge(ctx));
    });
}
BENCHMARK(BM_ShortcutConsumers);

// Peer: counting the presses of the same fourteen keys, removing nothing.
void BM_CountPressesPeer(benchmark::State& state) {
    // S and Z are listed twice and so are counted twice, which gives fourteen separate lookups per
    // iteration.
    constexpr gui::Key keys[] = {gui::Key::S,         gui::Key::S,         gui::Key::O,       gui::Key::Z,
                                 gui::Key::Z,         gui::Key::Comma,     gui::Key::ArrowUp, gui::Key::ArrowRight,
                                 gui::Key::ArrowDown, gui::Key::ArrowLeft, gui::Key::PageUp,  gui::Key::PageDown,
                                 gui::Key::Home,      gui::Key::End};
    over_frame_events(state, [&](gui::Context& ctx) {
        for (gui::Key key : keys) {
            benchmark::DoNotOptimize(ctx.input([key](const gui::InputState& in) { return in.count_presses(key); }));
        }
    });
}
BENCHMARK(BM_CountPressesPeer);

// One idle 1440 x 900 frame of everything the application draws.
void BM_FrameUpdateIdle(benchmark::State& state) {
    gui::testing::Harness h({1440.0f, 900.0f});
    HeadlessApp app;
    // The setup is applied to the context before the first frame, and the peer below does the
    // same, so both draw under the same settings.
    ui::setup_gui(h.ctx());
    const auto ui = [&](gui::Context& ctx) { app::frame_update(app.state, ctx); };
    // Settling comes before the allocation counter is read, so the work of the first frames is not
    // charged to the idle frame.
    h.settle(ui);
    std::uint32_t passes = 0;
    const std::uint64_t before = bench_allocations();
    // A frame may take more than one pass, so the passes are summed: 300 passes over 200 frames
    // would show as 1.5.
    for (auto _ : state) passes += h.run_frame(ui).passes;
    state.counters["allocs/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
    state.counters["passes/frame"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameUpdateIdle);

// Peer: the bare status bar in a frame of its own.
void BM_BareStatusBarPeer(benchmark::State& state) {
    // The window size matches BM_FrameUpdateIdle, so the difference between the two is what the
    // application draws and does beyond this bar.
    gui::testing::Harness h({1440.0f, 900.0f});
    ui::setup_gui(h.ctx());
    const auto ui = [&](gui::Context& ctx) {
        gui::BottomPanel(gui::id_of("peer-status")).show(ctx, [](gui::Ui& bar) {
            ui::main_status_bar(bar, "Start audio to play and edit your sound live.", std::nullopt);
        });
    };
    h.settle(ui);
    for (auto _ : state) h.run_frame(ui);
}
BENCHMARK(BM_BareStatusBarPeer);

// A key's note to the engine's command channel (drained by the "worker").
void BM_NoteToCommandChannel(benchmark::State& state) {
    HeadlessApp app;
    // Live input is switched on before the loop here and in the peer, so both send under the same
    // session state.
    app.session->shared().live_input.store(true);
    bool released = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::send_note(app.state, 60, 60, released));
        // The flag flips each time, so presses and releases of the same key alternate, starting
        // with a press.
        released = !released;
        // One receive follows each send, so commands do not pile up in the channel over the
        // iterations.
        benchmark::DoNotOptimize(app.headless.receivers.commands.try_recv());
    }
}
BENCHMARK(BM_NoteToCommandChannel);

// Peer: the same command sent straight to the session.
void BM_SendCommandPeer(benchmark::State& state) {
    HeadlessApp app;
    app.session->shared().live_input.store(true);
    // The command is built once outside the loop, so only the send and the receive are timed.
    // Unlike the benchmark above, it sends the same note-on each time and no release.
    const orrin::synth::EngineCommand command =
        orrin::synth::command::Note{0, orrin::synth::NoteCommand(orrin::synth::note_command::NoteOn{60, 0.0f, 0.8f})};
    for (auto _ : state) {
        benchmark::DoNotOptimize(app.session->send_command(command));
        benchmark::DoNotOptimize(app.headless.receivers.commands.try_recv());
    }
}
BENCHMARK(BM_SendCommandPeer);

}  // namespace
