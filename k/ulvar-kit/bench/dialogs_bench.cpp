// A frame of the workspace with an open dialog over it, and how many frames a
// dialog's entrance asks for, with the allocations of a frame.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace {

using namespace orrin::ulvar;

constexpr gui::Rect kScreen{{0, 0}, {1280, 820}};

gui::RawInput frame_input(double time) {
    gui::RawInput raw;
    raw.screen_rect = kScreen;
    raw.time = time;
    return raw;
}

// A panel of 40 rows of labels and buttons beneath the dialog.
void panel(gui::Context& ctx) {
    // Fills the screen on the background layer with an id of its own, so the dialogs can lie above
    // it.
    gui::Ui ui(ctx, gui::id_of("panel"), gui::LayerId::background(), kScreen);
    for (int i = 0; i < 40; ++i) {
        ui.horizontal([&](gui::Ui& row) {
            gui::label(row, "Oscillator");
            kit::flat_button(row, {.label = "Edit"});
            kit::button(row, {.tooltip = "Mute", .icon = kit::KitIcon::Settings});
        });
    }
}

// Has the plain signature void(gui::Context&), as modal() does, so that either can be the template
// argument of the entrance benchmark.
void sheet(gui::Context& ctx) {
    kit::sheet::show(
        {.header =
             kit::SheetTitled{
                 .icon = kit::KitIcon::Save, .status = 3, .title = "Save changes?", .subtitle = "Warm Pad"},
         .id = gui::id_of("bench-sheet"),
         .close_label = "Close",
         .width = 440.0f},
        ctx,
        [](gui::Ui& ui) {
            gui::label(ui, "Your edits will be permanently lost if you continue without saving.");
            // Default flags: the body asks nothing of the sheet.
            return kit::SheetFlags{};
        },
        [](gui::Ui& ui) { kit::flat_button(ui, {.label = "Save", .variant = kit::ControlVariant::Primary}); });
}

void modal(gui::Context& ctx) {
    kit::modal::show(
        ctx, {.id = gui::id_of("bench-modal"), .title = "Unsaved changes", .close_label = "Close", .width = 420.0f},
        [](gui::Ui& ui) { gui::label(ui, "Your edits will be permanently lost."); },
        [](gui::Ui& ui) { kit::flat_button(ui, {.label = "Save"}); });
}

// A settled frame with an open sheet over the panel (argument 1) or the panel
// alone (0): time, passes, allocations.
void BM_SheetOverPanelFrame(benchmark::State& state) {
    // One context for the whole run; the sheet therefore opens in the warm-up and stays open
    // through the loop.
    gui::Context ctx;
    const bool open = state.range(0) != 0;
    const auto build = [&](gui::Context& c) {
        // The theme is set ahead of the widgets in each build, since they are drawn with it.
        kit::set_theme(kit::Theme::dark_palette(), c);
        panel(c);
        if (open) sheet(c);
    };
    double time = 0.0;
    // 40 frames at 60 Hz are about 0.67 s, longer than the 348 ms used below as the sheet's
    // entrance, so the loop starts after the animation.
    for (int i = 0; i < 40; ++i) gui::testing::run_frame(ctx, frame_input(time += 1.0 / 60.0), build);
    std::uint32_t passes = 0;
    std::uint64_t allocations = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // The count is taken around each iteration and covers both the frame and its tessellation,
        // including the fresh output and primitives, which are not reused here.
        const std::uint64_t before = bench_allocations();
        const gui::FullOutput out = gui::testing::run_frame(ctx, frame_input(time += 1.0 / 60.0), build);
        const auto primitives = gui::tessellate(out.shapes, 1.0f);
        allocations += bench_allocations() - before;
        passes += out.passes;
        ++frames;
        benchmark::DoNotOptimize(primitives.data());
    }
    // Both counters are averages per frame, so runs with different iteration counts can be
    // compared.
    state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(frames);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_SheetOverPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Frames at 60 Hz for one second from the opening: how many asked for another
// frame during the entrance and after it.
template <void (*Dialog)(gui::Context&)>
void BM_EntranceRepaints(benchmark::State& state) {
    // The argument is the entrance length in milliseconds: 348 becomes 0.348 s. It only divides
    // the frames into two groups and does not set how long the dialog animates, so it has to
    // follow the dialog's real duration.
    const double entrance = state.range(0) / 1000.0;
    std::int64_t during = 0, after = 0, runs = 0;
    for (auto _ : state) {
        // A new context each time, so that the dialog opens afresh; a kept one would show the
        // entrance in the first iteration only.
        gui::Context ctx;
        double time = 1.0;
        const double start = time;
        for (int i = 0; i < 60; ++i) {
            const gui::FullOutput out = gui::testing::run_frame(ctx, frame_input(time), [](gui::Context& c) {
                kit::set_theme(kit::Theme::dark_palette(), c);
                Dialog(c);
            });
            // The conditional picks the counter to increment. With 348 ms, frames 0 to 20 fall in
            // the entrance, as 20/60 is 0.333 and 21/60 is 0.35, so at most 21 repaints count as
            // during and 39 as after.
            if (out.repaint_delay) ++(time - start < entrance ? during : after);
            time += 1.0 / 60.0;
        }
        ++runs;
    }
    // Per opening, not per frame: the divisor is the number of runs of 60 frames.
    state.counters["repaints_during"] = static_cast<double>(during) / static_cast<double>(runs);
    state.counters["repaints_after"] = static_cast<double>(after) / static_cast<double>(runs);
}
BENCHMARK_TEMPLATE(BM_EntranceRepaints, sheet)
    ->Name("BM_SheetEntranceRepaints")
    ->Arg(348)
    ->Unit(benchmark::kMillisecond);
// At 220 ms the split is 14 frames during the entrance and 46 after it.
BENCHMARK_TEMPLATE(BM_EntranceRepaints, modal)
    ->Name("BM_ModalEntranceRepaints")
    ->Arg(220)
    ->Unit(benchmark::kMillisecond);

}  // namespace
