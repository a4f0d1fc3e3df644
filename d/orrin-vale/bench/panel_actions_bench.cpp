// The typed-text checks over 10^6 texts beside the standard library's
// readers of the same texts (the peers: std::from_chars, strtod_l and
// strtof_l in the "C" locale), and the conversion of a panel's 64 actions.
#include <locale.h>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"
#include "orrin/vale/workbench/panels/text_checks.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace pa = workbench::panel_actions;

// One pass reads this many texts, so a pass of 1 ms means 1 ns per text.
constexpr std::size_t kTexts = 1'000'000;

// Typical typed values: integers, decimals, exponents, a few refusals.
const std::vector<std::string>& texts() {
    // Built on the first call and shared by every text benchmark after that, so the checks and
    // their peers read the very same strings.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        out.reserve(kTexts);
        // The fixed seed repeats the same texts on each run with the same standard library, which
        // keeps timings comparable.
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> value(-2000.0, 2000.0);
        char buffer[64];
        for (std::size_t i = 0; i < kTexts; ++i) {
            const double v = value(rng);
            switch (i % 4) {
                // The cast cuts toward zero: 1234.9 becomes "1234" and -0.5 becomes "0".
                case 0: out.push_back(std::to_string(static_cast<int>(v))); break;
                // to_chars writes no terminating zero, so the string ends at the returned pointer.
                // The plain overload writes the shortest text that reads back as the same double.
                case 1: out.push_back(std::string(buffer, std::to_chars(buffer, buffer + 64, v).ptr)); break;
                case 2:
                    // Six digits after the point: 1234.5 becomes "1.234500e+03".
                    out.push_back(std::string(
                        buffer, std::to_chars(buffer, buffer + 64, v, std::chars_format::scientific, 6).ptr));
                    break;
                // Here i % 4 is 3, so i % 8 is 3 or 7: "1,5" and "0.25" each make up an eighth of
                // the list, 125,000 texts.
                default: out.push_back(i % 8 == 3 ? "1,5" : "0.25");
            }
        }
        return out;
    }();
    return all;
}

// Check may take a std::string or a std::string_view, and must return something that tests as a
// bool and dereferences to a number. A refused text adds nothing to the sum.
template <class Check>
void run_member(benchmark::State& state, Check check) {
    // Fetched before the loop, so that building the list on first use is neither timed nor
    // counted.
    const auto& all = texts();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = bench_allocations();
        double sum = 0.0;
        for (const std::string& t : all) {
            if (auto v = check(t)) sum += *v;
        }
        allocations += bench_allocations() - before;
        // The sum depends on each accepted value, so keeping it alive stops the compiler from
        // dropping the reads.
        benchmark::DoNotOptimize(sum);
    }
    // kAvgIterations divides the total by the iterations: the counter is allocations per pass over
    // the million texts, not per text.
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}

// The -2000 and 2000 equal the limits the random texts are drawn from.
const synth::ParameterDescriptor kLinear{
    "Level", -2000.0f, 2000.0f, 0.0f, 0.0f, {}, synth::ParameterUnit::Hertz, synth::ParameterScale::Linear};

void BM_FiniteTextCheck(benchmark::State& s) {
    run_member(s, [](std::string_view t) { return workbench::finite_text_check(false, t); });
}
void BM_RangedTextCheckBinary32(benchmark::State& s) {
    run_member(s, [](std::string_view t) { return workbench::ranged_text_check(-1e6, 1e6, false, t); });
}
void BM_ControlLawTextCheck(benchmark::State& s) {
    // Looked up once outside the loop, so the timing covers the check alone.
    const auto& law = synth::ControlLaw::of(synth::GlobalControl::Attack);
    run_member(s, [&](std::string_view t) { return workbench::control_law_text_check(law, t); });
}
void BM_ClockTempoTextCheck(benchmark::State& s) { run_member(s, workbench::clock_tempo_text_check); }
void BM_CountTextCheck(benchmark::State& s) {
    run_member(s, [](std::string_view t) { return workbench::count_text_check(64, t); });
}
void BM_ParameterTextCheck(benchmark::State& s) {
    run_member(s, [](std::string_view t) { return workbench::parameter_text_check(kLinear, false, t); });
}

// Peers: the bare readers, without trimming or the grammar.
void BM_PeerFromCharsDouble(benchmark::State& s) {
    run_member(s, [](std::string_view t) -> std::optional<double> {
        double v = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // Both tests are needed: "1,5" reads as 1 without an error, and only the pointer left at
        // the comma refuses it.
        if (r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
        return v;
    });
}
void BM_PeerStrtodL(benchmark::State& s) {
    // An explicit "C" locale keeps the point as decimal separator whatever locale the process has
    // set. It must live until run_member returns.
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // Takes the std::string itself, since strtod_l needs the terminating zero that a string_view
    // does not promise.
    run_member(s, [&](const std::string& t) -> std::optional<double> {
        char* end = nullptr;
        const double v = strtod_l(t.c_str(), &end, c);
        if (end != t.c_str() + t.size()) return std::nullopt;
        return v;
    });
    freelocale(c);
}
void BM_PeerStrtofL(benchmark::State& s) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    run_member(s, [&](const std::string& t) -> std::optional<double> {
        char* end = nullptr;
        // Rounds to binary32 first; the return then widens the float to double for the shared sum.
        const float v = strtof_l(t.c_str(), &end, c);
        if (end != t.c_str() + t.size()) return std::nullopt;
        return v;
    });
    freelocale(c);
}

// 64 live values and staged lists of an effect page, with 32 elements.
void BM_ConvertSixtyFourActions(benchmark::State& state) {
    // Declared outside the loop because clear() keeps a vector's capacity, so later iterations
    // need not grow it again.
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    workbench::PanelOutput output;
    ulvar::gui::Response r;
    for (auto _ : state) {
        actions.clear();
        elements.clear();
        // Odd i adds a live value and an element, even i the end of a gesture: 32 of each. Filling
        // the output is timed together with the conversion.
        for (std::uint32_t i = 0; i < 64; ++i) {
            const workbench::ControlValue v{workbench::ControlValue::kEffectParameter, i * 0.5, 3, 1};
            if (i % 2) {
                output.actions.emplace_back(pa::LiveValue{v});
            } else {
                output.actions.emplace_back(pa::EndGesture{workbench::GestureTarget::effect_parameter(3, 1)});
            }
            if (i % 2) output.elements.record("effect-slider:3:Mix", r);
        }
        app::convert_effect_panel_output({actions, elements}, output, 9);
        benchmark::DoNotOptimize(actions.data());
    }
}

BENCHMARK(BM_FiniteTextCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangedTextCheckBinary32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControlLawTextCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockTempoTextCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountTextCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParameterTextCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFromCharsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerStrtodL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerStrtofL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSixtyFourActions);

}  // namespace
