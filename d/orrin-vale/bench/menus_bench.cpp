// Frames with the application's menus open: the File menu with its preview
// rate submenu, and the Sound menu's factory library, beside the same frame
// with every menu closed (the peer); and the whole title bar row with the
// factory library open.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "app/app_state_fixtures.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"
#include "orrin/vale/views/toolbar/title_bar.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;

// Drives an application menu bar through a headless harness and times it in a chosen state. open
// works the menus with pointer events, finding its targets in the element list that the previous
// frame recorded, and run then repeats plain frames and reports the counters. Because frame clears
// the elements and actions at its start, the lists describe the latest frame only.
struct MenuBench {
    app::testing::HeadlessApp headless;
    // Taken from headless, so headless has to be declared first: members are initialised in
    // declaration order.
    app::AppState state = headless.state();
    Harness h{{1440, 900}};
    app::FrameView view;
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    std::uint32_t passes = 0;
    bool title_row = false;  // the bar inside the title bar row

    void frame(std::vector<gui::Event> events = {}) {
        const gui::FullOutput& out = h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            elements.clear();
            actions.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {1440, 900}});
            app::MenuContext menu{view, state, actions, elements};
            if (title_row) {
                bool close = false;
                gui::Ui row(root, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {1440, app::kTitleBarHeight}}});
                app::title_bar_drag_area(row, {.menu = &menu, .close_requested = &close});
                // Leaves the draw callback here, so the plain bar below is not drawn a second time
                // beside the title row.
                return;
            }
            gui::menu::bar(
                root, [&](gui::Ui& bar) { kit::menu_bar(bar, [&](gui::Ui& b) { app::menu_bar_headings(b, menu); }); });
        });
        passes = out.passes;
    }
    void open(const char* heading, const char* submenu) {
        // A first frame is needed to record the heading's rectangle; the lookup that follows is
        // dereferenced unchecked, so the name must be one that the bar records.
        frame();
        const gui::Pos2 at = elements.find(heading)->rect.center();
        // Press and release go into separate frames to form a click, with the move placed first so
        // that the pointer is already over the heading.
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        if (submenu) {
            // Draws the opened menu once more, so that the submenu's entry is in the list before
            // it is looked up.
            frame();
            const gui::Pos2 sub = elements.find(submenu)->rect.center();
            // Moving the pointer onto the entry is enough here; no press is sent.
            frame({Harness::move(sub)});
        }
        for (int i = 0; i < 4; ++i) frame();
    }
};

void run(benchmark::State& state, MenuBench& b) {
    const std::uint64_t before = bench_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        b.frame();
        ++frames;
    }
    state.counters["passes"] = b.passes;
    // The divisor falls back to 1 when no iteration ran, which avoids dividing by zero.
    state.counters["allocs/frame"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(frames > 0 ? frames : 1);
    state.counters["elements"] = static_cast<double>(b.elements.size());
}

void BM_FileMenuWithPreviewRateOpen(benchmark::State& state) {
    MenuBench b;
    b.open("menu-file", "preview-rate");
    run(state, b);
}
BENCHMARK(BM_FileMenuWithPreviewRateOpen)->Unit(benchmark::kMicrosecond);

void BM_FactoryLibraryOpen(benchmark::State& state) {
    MenuBench b;
    b.open("menu-sound", "factory-library");
    run(state, b);
}
BENCHMARK(BM_FactoryLibraryOpen)->Unit(benchmark::kMicrosecond);

void BM_TitleBarRowWithFactoryLibraryOpen(benchmark::State& state) {
    MenuBench b;
    // Must be set before open, which draws frames and clicks at the positions found in them.
    b.title_row = true;
    b.open("menu-sound", "factory-library");
    run(state, b);
}
BENCHMARK(BM_TitleBarRowWithFactoryLibraryOpen)->Unit(benchmark::kMicrosecond);

// Peer: the bar with every menu closed.
void BM_MenuBarClosedPeer(benchmark::State& state) {
    MenuBench b;
    b.frame();
    run(state, b);
}
BENCHMARK(BM_MenuBarClosedPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
