/*
 * Measures two loads on the kit's controls: a frame full of mixed controls, built and tessellated,
 * and a keystroke in a search field that filters a list. Both keep one context across iterations
 * and run a few frames before timing, so the loops measure a screen in use rather than its first
 * appearance. Simulated time moves on by a sixtieth of a second per iteration, and state such as
 * texts and toggle values lives outside the build callbacks.
 */
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"

#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/components/text_field.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace {

using namespace orrin::ulvar;

constexpr gui::Rect kScreen{{0, 0}, {1600, 1000}};

// Takes the events by value and moves them into the input; without them the frame has only a
// screen and a time.
gui::RawInput frame_input(double time, std::vector<gui::Event> events = {}) {
    gui::RawInput raw;
    raw.screen_rect = kScreen;
    raw.time = time;
    raw.events = std::move(events);
    return raw;
}

// 200 controls: 80 icon buttons, 60 flat buttons, 20 search fields, 20 text
// fields and 20 toggles, built in one frame and tessellated. The galleys are
// warm after the first frame.
void BM_ControlsGalleryFrame(benchmark::State& state) {
    gui::Context ctx;
    // The first 20 strings belong to the search fields and the last 20 to the text fields, so no
    // two fields edit the same text.
    std::vector<std::string> texts(40, "text");
    bool values[20] = {};
    const auto build = [&](gui::Context& c) {
        gui::Ui ui(c, gui::id_of("bench"), gui::LayerId::background(), kScreen);
        ui.horizontal_wrapped([&](gui::Ui& row) {
            for (int i = 0; i < 80; ++i) {
                // Cycles through 40 icon values, so each is drawn twice by the 80 buttons.
                kit::button(row, {.tooltip = "Settings", .icon = static_cast<kit::KitIcon>(i % 40)});
            }
            for (int i = 0; i < 60; ++i) {
                // Odd buttons get the icon, 30 of the 60, and each of the five variants comes up
                // 12 times.
                kit::flat_button(row, {.label = "Apply",
                                       .leading_icon = i % 2 ? kit::KitIcon::Save : kit::kNoIcon,
                                       .variant = static_cast<kit::ControlVariant>(i % 5)});
            }
            for (std::uint64_t i = 0; i < 20; ++i) {
                kit::search_field(row, {.width = 160, .id_salt = i, .text = texts[i], .placeholder = "Search"});
                // Salts 100 to 119 keep these fields apart from the search fields, which use 0 to
                // 19 in the same row.
                kit::text_field(row, {.width = 160, .id_salt = 100 + i, .text = texts[20 + i]});
                kit::toggle_switch(row, {.label = "On", .value = values[i]});
            }
        });
    };
    // The input, output and meshes are kept from frame to frame, as a shell does.
    double time = 0.0;
    gui::RawInput raw = frame_input(time);
    gui::FullOutput out;
    gui::Tessellator tessellator;
    std::vector<gui::ClippedPrimitive> primitives;
    // Two unmeasured frames let the reused buffers grow before the allocation counter is read.
    for (int warm = 0; warm < 2; ++warm) {
        // The time is advanced first and then copied to the input, so both hold the new value.
        raw.time = time += 1.0 / 60.0;
        ctx.run(raw, build, out);
        tessellator.run(out.shapes, 1.0f, primitives);
    }
    std::size_t shapes = 0;
    // Building and tessellating are counted together, as both run inside the loop.
    const std::uint64_t allocations = bench_allocations();
    for (auto _ : state) {
        raw.time = time += 1.0 / 60.0;
        ctx.run(raw, build, out);
        tessellator.run(out.shapes, 1.0f, primitives);
        shapes = out.shapes.size();
        benchmark::DoNotOptimize(primitives.data());
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_allocations() - allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ControlsGalleryFrame)->Unit(benchmark::kMicrosecond);

// One letter typed into a focused search field whose text filters 1,000
// entries; the query is lower-cased once per filter.
void BM_SearchTypingFilters1000(benchmark::State& state) {
    gui::Context ctx;
    std::vector<std::string> labels, secondary;
    for (int i = 0; i < 1000; ++i) {
        // Every third entry, starting with 0, ends in " Bass" and the others in " Pad", which
        // gives the filter both hits and misses to work through.
        labels.push_back("Preset " + std::to_string(i) + (i % 3 ? " Pad" : " Bass"));
        secondary.push_back(i % 7 ? "Warm strings" : "Dark pad");
    }
    std::vector<std::size_t> kept;
    // Room for every entry, so refilling the list never allocates, however many match.
    kept.reserve(labels.size());
    std::string text;
    gui::Id input = gui::Id::from_raw(1);
    const auto build = [&](gui::Context& c) {
        gui::Ui ui(c, gui::id_of("bench"), gui::LayerId::background(), kScreen);
        // The field runs before the query is read, so a letter typed in this frame filters in the
        // same frame. Its id is kept for the focus request below.
        input = kit::search_field(ui, {.id_salt = 1, .text = text, .placeholder = "Search"}).response.id;
        const std::string query = orrin::unicode::lower_case(text);
        kept.clear();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (kit::matches_search(query, {labels[i], secondary[i]})) kept.push_back(i);
        }
    };
    double time = 0.0;
    gui::testing::run_frame(ctx, frame_input(time), build);
    // The id is known only once a frame has built the field, hence one frame before the request
    // and one after it, ahead of the typing.
    ctx.request_focus(input);
    gui::testing::run_frame(ctx, frame_input(time += 0.1), build);
    for (auto _ : state) {
        // Emptied each time, so the query stays one letter long; otherwise it would grow with
        // every iteration and the work would change.
        text.clear();
        time += 1.0 / 60.0;
        gui::testing::run_frame(ctx, frame_input(time, {gui::event::Text{"b"}}), build);
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["kept"] = static_cast<double>(kept.size());
}
BENCHMARK(BM_SearchTypingFilters1000)->Unit(benchmark::kMicrosecond);

}  // namespace
