/*
 * Runs complete gui frames with a large popup open: a menu, then a filtered select. Each benchmark
 * draws one frame with the popup closed, opens it by id instead of by a click, and lets a few
 * frames half a second apart go by before the timed loop steps at 1/60 s. The id passed to the
 * open call has to match the one the widget derives for its own popup.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/components/select.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace {

using namespace orrin::ulvar;

constexpr gui::Rect kScreen{{0, 0}, {1600, 1200}};

// Frames run on simulated time that the caller advances, so animation progress does not depend on
// how fast the machine is.
gui::RawInput frame_input(double time) {
    gui::RawInput raw;
    raw.screen_rect = kScreen;
    raw.time = time;
    return raw;
}

// A bar whose one menu is open with 40 rows (icons, shortcuts, a tick, a
// disabled row), built and tessellated each frame once settled.
void BM_Menu40RowsFrame(benchmark::State& state) {
    gui::Context ctx;
    std::vector<std::string> labels;
    for (int i = 0; i < 40; ++i) labels.push_back("Menu entry " + std::to_string(i));
    // A placeholder until the first build stores the real heading's id, which is why the popup is
    // opened after that frame and not before.
    gui::Id heading = gui::Id::from_raw(1);
    const auto build = [&](gui::Context& c) {
        gui::Ui ui(c, gui::id_of("bench"), gui::LayerId::background(), kScreen);
        gui::menu::bar(ui, [&](gui::Ui& bar) {
            kit::menu_bar(bar, [&](gui::Ui& b) {
                heading =
                    kit::menu_bar_menu(
                        b, "File",
                        [&](gui::Ui& m, const kit::MenuIds& ids, const kit::HoverSwitch&, const kit::Theme&) {
                            kit::menu_content(m, ids, [&](gui::Ui& rows) {
                                for (int i = 0; i < 40; ++i) {
                                    kit::MenuItem item{.label = labels[static_cast<std::size_t>(i)]};
                                    // The icons repeat after 30 rows, so row 30 has the icon of
                                    // row 0; shortcuts fall on rows 0, 4 and so on to 36, ten in
                                    // all.
                                    item.icon = static_cast<kit::KitIcon>(i % 30);
                                    item.ticked = i == 3;
                                    item.enabled = i != 7;
                                    if (i % 4 == 0) {
                                        item.shortcut = gui::KeyboardShortcut{gui::Modifiers::ctrl_key(), gui::Key::S};
                                    }
                                    kit::menu_item(rows, item);
                                }
                            });
                        })
                        .response.id;
            });
        });
    };
    double time = 0.0;
    gui::testing::run_frame(ctx, frame_input(time), build);
    gui::popup::open(ctx, gui::child_id(heading, "popup"));
    for (int i = 0; i < 3; ++i) gui::testing::run_frame(ctx, frame_input(time += 0.5), build);
    std::uint32_t passes = 0;
    std::uint64_t news = 0;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        const std::uint64_t before = bench_allocations();
        const gui::FullOutput out = gui::testing::run_frame(ctx, frame_input(time), build);
        const auto primitives = gui::tessellate(out.shapes, 1.0f);
        // Covers the frame and its tessellation. It is overwritten each time, so the counter shows
        // the last frame's allocations, not a total.
        news = bench_allocations() - before;
        passes = out.passes;
        benchmark::DoNotOptimize(primitives.data());
    }
    state.counters["passes"] = passes;
    state.counters["allocations"] = static_cast<double>(news);
}
BENCHMARK(BM_Menu40RowsFrame)->Unit(benchmark::kMicrosecond);

// An open searchable select of 1,000 options filtered by a query, one frame.
void BM_Select1000Filtered(benchmark::State& state) {
    gui::Context ctx;
    std::vector<std::string> labels, seconds;
    for (int i = 0; i < 1000; ++i) {
        // Option 0 becomes "Preset 0 Bass" with "Dark pad" beside it; 143 of the 1,000 options,
        // the multiples of 7, get that second text.
        labels.push_back("Preset " + std::to_string(i) + (i % 3 ? " Pad" : " Bass"));
        seconds.push_back(i % 7 ? "Warm strings" : "Dark pad");
    }
    std::vector<kit::SelectOption> list;
    for (std::size_t i = 0; i < labels.size(); ++i) list.push_back({.secondary = seconds[i], .label = labels[i]});
    std::string query;
    std::size_t chosen = 0;
    const auto build = [&](gui::Context& c) {
        gui::Ui ui(c, gui::id_of("bench"), gui::LayerId::background(), kScreen);
        kit::select::show(ui, {.id_salt = 1, .query = &query}, chosen, list);
    };
    double time = 0.0;
    gui::testing::run_frame(ctx, frame_input(time), build);
    // Repeats the select's id path: the Ui's "bench", then the salt 1 given in build, then
    // "popup". A change to either salt or name must be made in both places.
    gui::popup::open(ctx, gui::child_id(kit::id_with(gui::id_of("bench"), 1), "popup"));
    for (int i = 0; i < 2; ++i) gui::testing::run_frame(ctx, frame_input(time += 0.5), build);
    // The select holds a pointer to this string, so the next build sees the new query; that first
    // filtered frame stays outside the timing.
    query = "dark pad";
    gui::testing::run_frame(ctx, frame_input(time += 0.5), build);
    for (auto _ : state) {
        time += 1.0 / 60.0;
        const gui::FullOutput out = gui::testing::run_frame(ctx, frame_input(time), build);
        benchmark::DoNotOptimize(out.shapes.data());
    }
}
BENCHMARK(BM_Select1000Filtered)->Unit(benchmark::kMicrosecond);

}  // namespace
