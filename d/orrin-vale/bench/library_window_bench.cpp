// Settled frames of the library window and the sound rail over 4,096 saved
// sounds and of the variations window over 2,000 control rows, beside the
// library list's filter alone (the peer): a frame should cost little more
// than the filter, since only the visible rows are drawn.
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/views/library/library_window.hpp"
#include "orrin/vale/views/library/sound_rail.hpp"
#include "orrin/vale/views/variations/variations_window.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

// Times the drawing of three list-heavy views and, as a yardstick, a bare text filter. big_library
// builds the entries for the two library views and the peer, while the variations case builds its
// own modules. The three drawn cases pass a callback to settled_frames, which sets the theme, runs
// warm-up frames and then times one harness frame per iteration. Form and rail state live outside
// the callback, so they carry over from frame to frame, while the element list is cleared at the
// start of each draw.
infra::PresetLibrary big_library() {
    infra::PresetLibrary l;
    l.entries.reserve(4096);
    for (int i = 0; i < 4096; ++i) {
        infra::PresetEntry e;
        e.identity.file_name = "sound " + std::to_string(i) + ".bnpreset";
        // Indices divisible by 3 become pads, so 1,366 of the 4,096 titles contain "pad"; index 3
        // gives "Sound 3 pad" and index 4 gives "Sound 4 lead".
        e.metadata.title = "Sound " + std::to_string(i) + (i % 3 == 0 ? " pad" : " lead");
        e.metadata.favorite = i % 7 == 0;
        // Lower-cased here because the benchmarks query with the lower-case word "pad".
        e.search_text = unicode::lower_case(e.metadata.title);
        l.entries.push_back(std::move(e));
    }
    return l;
}

void settled_frames(benchmark::State& st, gui::testing::Harness& h, const std::function<void(gui::Context&)>& draw) {
    const auto frame = [&](gui::Context& ctx) {
        kit::set_theme(kit::Theme::dark_palette(), ctx);
        draw(ctx);
    };
    // These four frames run before the timed loop, so first-frame work such as initial layout
    // stays out of the result.
    for (int i = 0; i < 4; ++i) h.run_frame(frame);
    for (auto _ : st) benchmark::DoNotOptimize(h.run_frame(frame));
}

void BM_LibraryWindow4096(benchmark::State& st) {
    gui::testing::Harness h{{1440, 900}};
    const infra::PresetLibrary l = big_library();
    app::SoundMetadataForm form;
    form.window_open = true;
    form.search = "pad";
    // Index 3 is a multiple of 3, so the loaded entry passes the "pad" search and bears the same
    // title as the design_name given below.
    form.load(l.entries[3]);
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    // The input holds a pointer to l, so the library must outlive the frames drawn from it.
    const app::LibraryWindowInput input{.folder = "/sounds", .listing = &l, .design_name = "Sound 3 pad"};
    settled_frames(st, h, [&](gui::Context& ctx) {
        elements.clear();
        app::user_sound_library_window(ctx, input, form, {actions, elements});
    });
}
BENCHMARK(BM_LibraryWindow4096);

void BM_SoundRail4096(benchmark::State& st) {
    gui::testing::Harness h{{320, 900}};
    const infra::PresetLibrary l = big_library();
    app::SoundMetadataForm form;
    app::SoundRailState rail;
    rail.search = "pad";
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    const app::SoundRailInput input{.listing = &l, .design_name = "Sound 3 pad"};
    settled_frames(st, h, [&](gui::Context& ctx) {
        elements.clear();
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            app::sound_browser_rail(ui, input, rail, form, {actions, elements});
        });
    });
}
BENCHMARK(BM_SoundRail4096);

void BM_VariationPicker2000(benchmark::State& st) {
    gui::testing::Harness h{{1440, 900}};
    std::vector<app::VariationModule> modules;
    // Two controls per module over 1,000 modules give the 2,000 rows; the filter word "cutoff"
    // names only the first control of each pair.
    for (std::uint32_t m = 0; m < 1000; ++m) {
        modules.push_back(
            {{m, synth::NodeKindCode::Filter, {}},
             "Filter",
             {{synth::ParameterId(synth::ParameterCode::Cutoff), "cutoff", "Cutoff", 20.0f, 20000.0f, true},
              {synth::ParameterId(synth::ParameterCode::Level), "level", "Level", 0.0f, 1.0f, false}}});
    }
    app::VariationForm form;
    form.sync_controls(modules, 48000);
    form.open = true;
    form.filter = "cutoff";
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    const app::VariationsWindowInput input;
    settled_frames(st, h, [&](gui::Context& ctx) {
        elements.clear();
        app::variations_window(ctx, input, form, {actions, elements});
    });
}
BENCHMARK(BM_VariationPicker2000);

// The peer: the library list's filter over the same entries, nothing drawn.
void BM_LibraryFilter4096Peer(benchmark::State& st) {
    const infra::PresetLibrary l = big_library();
    for (auto _ : st) {
        // Splitting the query sits inside the timed loop, so its cost is part of the peer's
        // figure.
        const std::vector<std::string> terms = app::library_query_terms("pad");
        std::size_t shown = 0;
        for (const auto& e : l.entries) shown += app::library_entry_matches(e, terms, false) ? 1 : 0;
        // Using the count keeps the compiler from dropping the loop that computes it.
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_LibraryFilter4096Peer);

}  // namespace
