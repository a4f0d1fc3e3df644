// A thousand number fields in a frame whose owner changes every frame (one
// map lookup per field after the drafts are dropped), and the compact number
// form beside std::to_chars' shortest form (the peer).
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;

// Times number entry fields under constant owner changes, and number formatting on its own. The
// field benchmark keeps one cache and raises the owner before each timed frame, so a frame never
// meets drafts from its own owner. The two formatting benchmarks walk the same list from numbers,
// one value per iteration.
void BM_ThousandNumberFieldsAcrossAnOwnerChange(benchmark::State& state) {
    gui::testing::Harness h({1280, 820});
    workbench::NumberFieldCache cache;
    workbench::NamedElementList elements;
    std::vector<double> values(1000, 0.5);
    const auto settings = workbench::NumberFieldSettings::plain_double(0, 1);
    std::uint64_t owner = 0;
    const auto ui = [&](gui::Context& ctx) {
        elements.clear();
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            gui::ScrollArea::vertical().show_rows(
                u, 18.0f, values.size(), [&](gui::Ui& rows, std::size_t first, std::size_t end) {
                    for (std::size_t i = first; i < end; ++i) {
                        // Only rows inside the scrolled view reach this call. The key is a name
                        // plus the index, so these fields stay apart from the "graph-scale" ones
                        // below that share their indices.
                        workbench::number_field(rows, cache, owner, {"macro-value", i, {}}, values[i], settings,
                                                elements);
                    }
                });
            // The fields off the screen still keep their drafts.
            for (std::size_t i = 0; i < values.size(); ++i) {
                workbench::number_field(u, cache, owner, {"graph-scale", i, {}}, values[i], settings, elements);
            }
        });
    };
    // Run with owner 0 before timing, so the first timed frame already sees a change, from 0 to 1.
    h.run_frame(ui);
    for (auto _ : state) {
        ++owner;
        h.run_frame(ui);
    }
    state.counters["drafts"] = static_cast<double>(cache.drafts().size());
}

std::vector<double> numbers() {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> exponent(-9, 9);
    std::vector<double> out(4096);
    // The exponent is drawn evenly, not the value, so magnitudes spread from a billionth to a
    // billion, with either sign.
    for (double& v : out) v = std::pow(10.0, exponent(rng)) * (rng() % 2 ? -1 : 1);
    return out;
}

void BM_FormatCompactNumber(benchmark::State& state) {
    const auto all = numbers();
    std::size_t i = 0;
    // The index wraps around the list, so iterations beyond 4,096 start again at its beginning.
    for (auto _ : state) benchmark::DoNotOptimize(workbench::format_compact_number(all[i++ % all.size()], true));
}

void BM_PeerToCharsShortest(benchmark::State& state) {
    const auto all = numbers();
    std::size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        const auto r = std::to_chars(buffer, buffer + 64, all[i++ % all.size()]);
        // to_chars writes no terminating null, so the string is built from the range up to the
        // returned pointer.
        benchmark::DoNotOptimize(std::string(buffer, r.ptr));
    }
}

BENCHMARK(BM_ThousandNumberFieldsAcrossAnOwnerChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatCompactNumber);
BENCHMARK(BM_PeerToCharsShortest);

}  // namespace
