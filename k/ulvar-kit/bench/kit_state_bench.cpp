/*
 * Times small kit calls, two of them against a peer: catalog lookup beside a hash map, and message
 * formatting beside fmt's named arguments. Both sides of a pair get the same keys, or the same
 * template and values, so their times can be compared. The last benchmark runs whole gui frames
 * that repeat theme and transition calls.
 */
#include <string>
#include <string_view>
#include <unordered_map>

#include <benchmark/benchmark.h>
#include <fmt/args.h>
#include <fmt/format.h>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/i18n/kit_texts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace {

using namespace orrin::ulvar;

// Every kit key with Japanese active: linear scans of the static tables.
void BM_KitLookupJapanese(benchmark::State& state) {
    const kit::Catalog c = kit::KIT_CATALOG.with_active(kit::Language::Japanese);
    for (auto _ : state) {
        for (const kit::CatalogEntry& e : kit::KIT_CATALOG.english) benchmark::DoNotOptimize(c.lookup(e.key));
    }
}
BENCHMARK(BM_KitLookupJapanese);

// The peer of the scan above, asked for the same English keys. The map is filled before the loop,
// so building it is not timed.
void BM_KitLookupHashMap(benchmark::State& state) {
    std::unordered_map<std::string_view, std::string_view> map;
    // For a repeated key, emplace keeps the first text.
    for (const kit::CatalogEntry& e : kit::KIT_CATALOG.languages[2].entries) map.emplace(e.key, e.text);
    for (auto _ : state) {
        for (const kit::CatalogEntry& e : kit::KIT_CATALOG.english) benchmark::DoNotOptimize(map.find(e.key));
    }
}
BENCHMARK(BM_KitLookupHashMap);

// Shared by both formatting benchmarks, so a change must suit both parsers; fmt makes "Latest:
// 12.5  (min -3.25 · max 40.0)" of it.
constexpr std::string_view kTemplate = "Latest: {latest}  (min {min} · max {max})";

void BM_FormatMessage(benchmark::State& state) {
    const kit::MessageArg args[] = {{"latest", "12.5"}, {"min", "-3.25"}, {"max", "40.0"}};
    for (auto _ : state) benchmark::DoNotOptimize(kit::catalog_format::format_message(kTemplate, args));
}
BENCHMARK(BM_FormatMessage);

void BM_FmtNamedArguments(benchmark::State& state) {
    for (auto _ : state) {
        // fmt::runtime leaves the template to be parsed during the call, so parsing is part of the
        // measured time.
        benchmark::DoNotOptimize(fmt::format(fmt::runtime(kTemplate), fmt::arg("latest", "12.5"),
                                             fmt::arg("min", "-3.25"), fmt::arg("max", "40.0")));
    }
}
BENCHMARK(BM_FmtNamedArguments);

// The per-frame calls of a settled kit widget: its theme, an idle set_theme
// and a settled transition.
void BM_SettledWidgetFrame(benchmark::State& state) {
    gui::Context ctx;
    const kit::Theme theme = kit::Theme::with_accent(kit::Theme::dark_palette(), kit::Accent::Teal);
    gui::RawInput raw;
    gui::FullOutput out;
    const gui::Id id = gui::id_of("bench-transition");
    const auto frame = [&](gui::Context& c) {
        kit::set_theme(theme, c);
        gui::CentralPanel().show(c, [&](gui::Ui& ui) {
            for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(kit::theme_for_ui(ui));
        });
        for (int i = 0; i < 100; ++i) {
            benchmark::DoNotOptimize(kit::transition(kit::Easing::EaseOutCubic, c, id, false, true, 0.1f, 1.0f));
        }
    };
    // One untimed frame runs first, so the timed ones repeat a theme and a transition id the
    // context has already met.
    ctx.run(raw, frame, out);
    for (auto _ : state) ctx.run(raw, frame, out);
}
BENCHMARK(BM_SettledWidgetFrame);

}  // namespace
