// Each reconstructed source against its point law, timed side by side in one
// loop so both see the same machine state: CPU nanoseconds per sample of each
// and their ratio. The wavetable pair reads the bank of one compiled
// `moment20` patch through the instrument's node resources.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "../tests/moment_pad_cases.hpp"
#include "orrin/dsp/periodic/taylor/tally.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace {

using namespace orrin::synth;

double cpu_seconds() noexcept {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr float kRate = 48000.0f;
constexpr int kRun = 64;  // samples of each source per turn

// Samples of the point law and of the reconstructed law, timed alternately.
template <class Point, class Reconstructed>
void side_by_side(benchmark::State& state, Point&& point, Reconstructed&& reconstructed) {
    double point_s = 0.0, reconstructed_s = 0.0;
    for (auto _ : state) {
        const double a = cpu_seconds();
        for (int n = 0; n < kRun; ++n) benchmark::DoNotOptimize(point());
        const double b = cpu_seconds();
        for (int n = 0; n < kRun; ++n) benchmark::DoNotOptimize(reconstructed());
        const double c = cpu_seconds();
        point_s += b - a;
        reconstructed_s += c - b;
    }
    const double samples = double(state.iterations()) * kRun;
    state.counters["point_ns_per_sample"] = point_s * 1e9 / samples;
    state.counters["reconstructed_ns_per_sample"] = reconstructed_s * 1e9 / samples;
    state.counters["ratio"] = reconstructed_s / point_s;
}

std::vector<float> defaults(NodeKind kind) {
    std::vector<float> rows;
    for (const auto& row : parameter_catalog::descriptors(parameter_catalog::key_of(kind))) {
        rows.push_back(row.default_value);
    }
    return rows;
}

void BM_FmReconstructedAgainstPoint(benchmark::State& state) {
    const PhaseResourceBlock plan = make_phase_resources(std::nullopt);
    FmSource point = FmSource::create(PhaseSourceLaw::LegacyPoint, 0.0f);
    FmSource reconstructed = FmSource::create(PhaseSourceLaw::Reconstructed20, 0.0f, &plan, kRate);
    const std::vector<float> p = defaults(NodeKind::with(NodeKindCode::FmOperator, {}));
    const float in[] = {440.0f, 0.0f, 0.0f, 0.3f};
    side_by_side(
        state, [&] { return point.next_sample(in, p, kRate); },
        [&] { return reconstructed.next_sample(in, p, kRate); });
}

void BM_MomentWavetableAgainstPoint(benchmark::State& state) {
    const moment_cases::Sources sources = moment_cases::moment_sources(moment_cases::sine_patch());
    WavetableSource point = WavetableSource::create(sources.bank, PhaseSourceLaw::LegacyPoint, 0.0);
    MomentWavetableSource& moment = *sources.moments[0];
    const std::vector<float> p = defaults(NodeKind::wavetable(1));
    const float in[] = {440.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const PhaseControls controls{440.0, 0.0, 1.0, 0.0};
    side_by_side(
        state, [&] { return point.next_point_sample(in, p, kRate); },
        [&] { return moment.next_sample(controls).value_or(0.0); });
}

// The three moment cases, each voice the case's wavetable nodes (the pad's
// detuned pair) on keys of a chord from 36, against the point law of the same
// bank with the same controls. Counters: each law as a multiple of real time
// (CPU time), and per sample of one source the panels, Taylor entries and
// harmonic visits of the moment law.
void BM_MomentCase(benchmark::State& state) {
    const auto c = static_cast<moment_cases::Case>(state.range(0));
    const auto voices = static_cast<std::size_t>(state.range(1));
    constexpr int kKeys[] = {36, 40, 43, 48, 52, 55, 60, 64};
    std::vector<moment_cases::Sources> moments;
    std::vector<WavetableSource> points;
    std::vector<int> keys;
    for (std::size_t v = 0; v < voices; ++v) {
        moments.push_back(moment_cases::moment_sources(c == moment_cases::Case::Sine ? moment_cases::sine_patch()
                                                                                     : moment_cases::pad_patch()));
        for (std::size_t k = 0; k < moments.back().moments.size(); ++k) {
            points.push_back(WavetableSource::create(moments.back().bank, PhaseSourceLaw::LegacyPoint, 0.0));
            keys.push_back(kKeys[v % std::size(kKeys)]);
        }
    }
    std::vector<MomentWavetableSource*> sources;
    for (auto& m : moments) {
        for (auto& s : m.moments) sources.push_back(s.get());
    }
    const std::vector<float> p = defaults(NodeKind::wavetable(1));
    const std::size_t per_voice = sources.size() / voices;
    long n = 0, point_n = 0;
    double point_s = 0.0, moment_s = 0.0;
    std::uint64_t panels = 0;
    const orrin::dsp::TaylorTally before = orrin::dsp::taylor_tally();
    // Samples of each source per turn: a moving pad's moment step takes
    // milliseconds, a point step nanoseconds, so the point law runs longer
    // turns to keep the clock's own cost out. Controls are made untimed.
    constexpr int kSteps = 4;
    constexpr int kPointSteps = 256;
    std::vector<PhaseControls> controls(kPointSteps * sources.size());
    for (auto _ : state) {
        for (int i = 0; i < kPointSteps; ++i) {
            for (std::size_t s = 0; s < sources.size(); ++s) {
                controls[std::size_t(i) * sources.size() + s] =
                    moment_cases::controls(c, int(s % per_voice), point_n + i, keys[s]);
            }
        }
        const double a = cpu_seconds();
        for (int i = 0; i < kPointSteps; ++i) {
            for (std::size_t s = 0; s < points.size(); ++s) {
                const PhaseControls& pc = controls[std::size_t(i) * sources.size() + s];
                const float in[] = {float(pc.frequency), 0.0f, 0.0f, 0.0f, float(pc.position)};
                benchmark::DoNotOptimize(points[s].next_point_sample(in, p, kRate));
            }
        }
        point_s += cpu_seconds() - a;
        point_n += kPointSteps;
        for (int i = 0; i < kSteps; ++i) {
            for (std::size_t s = 0; s < sources.size(); ++s) {
                controls[std::size_t(i) * sources.size() + s] =
                    moment_cases::controls(c, int(s % per_voice), n + i, keys[s]);
            }
        }
        const double b = cpu_seconds();
        for (int i = 0; i < kSteps; ++i) {
            for (std::size_t s = 0; s < sources.size(); ++s) {
                const auto out = sources[s]->next_sample(controls[std::size_t(i) * sources.size() + s]);
                if (!out) state.SkipWithError(out.error().message().c_str());
                panels += sources[s]->moment.work.candidate_panels;
            }
        }
        moment_s += cpu_seconds() - b;
        n += kSteps;
    }
    const double audio_s = double(n) / kRate;
    const double samples = double(n) * double(sources.size());
    const orrin::dsp::TaylorTally after = orrin::dsp::taylor_tally();
    state.counters["point_x_realtime"] = double(point_n) / kRate / point_s;
    state.counters["moment_x_realtime"] = audio_s / moment_s;
    state.counters["panels_per_sample"] = double(panels) / samples;
    state.counters["taylor_entries_per_sample"] = double(after.entries - before.entries) / samples;
    state.counters["harmonic_visits_per_sample"] = double(after.harmonic_visits - before.harmonic_visits) / samples;
}

BENCHMARK(BM_FmReconstructedAgainstPoint);
BENCHMARK(BM_MomentWavetableAgainstPoint);
// Case (0 sine, 1 static pad, 2 moving pad) x voices.
BENCHMARK(BM_MomentCase)->ArgsProduct({{0, 1, 2}, {1, 8}})->ArgNames({"case", "voices"})->Unit(benchmark::kMillisecond);

}  // namespace
