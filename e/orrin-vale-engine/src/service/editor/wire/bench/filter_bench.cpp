// One frame of the host import panel's control list: every editable control
// of the factory sound with the most targets through the filter, with a
// one-letter and a ten-letter search, beside the floor of any search that
// lower-cases Unicode names: lower-casing the names alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "orrin/base/unicode/case.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/service/editor/wire/filter.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/synth/effect/parameter.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"

namespace orrin::service::editor {
namespace {

// A static list of named controls is built at first use, from the factory sound whose catalog
// gives the most targets, and the benchmarks run over that one list. The filter benchmark
// lower-cases the search text once per pass and then asks the filter about each entry; its peer
// only lower-cases the entry names. Both report the number of controls, so their times can be
// compared for the same amount of names.
std::string control_name(const HostTarget& target) {
    switch (target.kind()) {
        case synth_host::HostTargetKind::Parameter: return std::string(target.parameter_key().parameter.text().view());
        case synth_host::HostTargetKind::Macro: return "Macro " + std::to_string(target.macro_id());
        case synth_host::HostTargetKind::OutputEffect:
            return std::string(synth::effect_parameter_name(target.effect_key().parameter));
        case synth_host::HostTargetKind::Global:
            return std::string(synth::ControlLaw::of(*synth::global_control(target.global_id())).label);
    }
    // Each case above returns, so control gets here only for a kind without a case, and the
    // control then has an empty name.
    return {};
}

const std::vector<HostControlEntry>& largest_sound_controls() {
    static const std::vector<HostControlEntry> entries = [] {
        std::vector<synth_host::HostTarget> largest;
        // The index is cast straight to FactorySound, so the sounds must be numbered from 0
        // without gaps. The std::uint8_t index also needs a count of at most 255, or it would wrap
        // to 0 and the loop would not end.
        for (std::uint8_t i = 0; i < sound_design::kFactorySoundCount; ++i) {
            const synth::Patch patch =
                sound_design::current_factory_document(static_cast<sound_design::FactorySound>(i), std::nullopt);
            std::vector<synth_host::HostTarget> targets = synth_host::LiveCatalog::targets(patch, fx::EffectDocument{});
            // Only a strictly longer list replaces the kept one, so the first sound wins a tie.
            if (targets.size() > largest.size()) largest = std::move(targets);
        }
        std::vector<HostControlEntry> out;
        // Names are made once here, for the winning sound alone, so that the timed loops find them
        // ready.
        for (const HostTarget& target : largest) out.push_back({control_name(target), target});
        return out;
    }();
    return entries;
}

void BM_HostControlFilterFrame(benchmark::State& state, const char* search) {
    const auto& entries = largest_sound_controls();
    std::size_t shown = 0;
    for (auto _ : state) {
        // One frame of the panel: the text lower-cased once, every entry filtered.
        const std::string query = control_query(search);
        // Starting again from zero makes the counter the matches of one frame: 5 matches over 1000
        // passes are reported as 5, not 5000.
        shown = 0;
        for (const HostControlEntry& entry : entries) {
            if (host_control_filter(ControlScope::All, std::nullopt, query, entry)) ++shown;
        }
        // Without this use of the count the compiler could drop the filter calls as dead work.
        benchmark::DoNotOptimize(shown);
    }
    state.counters["controls"] = static_cast<double>(entries.size());
    state.counters["shown"] = static_cast<double>(shown);
}
// The middle argument becomes part of the benchmark's name and the last one is passed on as its
// search text.
BENCHMARK_CAPTURE(BM_HostControlFilterFrame, one_letter, "a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostControlFilterFrame, ten_letters, "oscillator")->Unit(benchmark::kMicrosecond);

void BM_HostControlFilterFrame_LowerCaseNamesPeer(benchmark::State& state) {
    const auto& entries = largest_sound_controls();
    for (auto _ : state) {
        for (const HostControlEntry& entry : entries) {
            std::string lowered = unicode::lower_case(entry.name);
            // Handing over the buffer's address keeps the lower-casing from being optimised away.
            // The string is made and destroyed inside the loop, so both are part of the measured
            // time.
            benchmark::DoNotOptimize(lowered.data());
        }
    }
    state.counters["controls"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_HostControlFilterFrame_LowerCaseNamesPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::service::editor
