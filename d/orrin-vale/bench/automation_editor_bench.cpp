// The automation plot's curve walk over a 4096-point lane at 2048 samples
// beside a per-sample search of the enclosing points, the tempo plot's 2048
// samples through the tempo map, and the automation window's settled frame,
// built and tessellated, over a performance's 4096-point lane with its
// allocations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "performance_fixture.hpp"

#include "allocation_count.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/automation/editing/window.hpp"
#include "orrin/vale/views/automation/points/selection.hpp"
#include "orrin/vale/views/automation/tempo/plot.hpp"

namespace orrin::vale::views {
namespace {

// Frames rise by 100 from 0 to 409,500, so the points are in frame order, which the per-sample
// search depends on. Values cycle through 1 to 17 and curves through codes 0, 1 and 2; since 17
// and 3 share no factor, a value and curve pair comes back only after 51 points.
std::vector<synth::AutomationPoint> long_lane() {
    std::vector<synth::AutomationPoint> points;
    for (std::uint64_t i = 0; i < 4096; ++i) {
        const auto curve = static_cast<synth::AutomationCurve>(i % 3);
        points.push_back({i * 100, synth::MappingValue::binary32(static_cast<float>(i % 17) + 1.0f), curve});
    }
    return points;
}

void BM_AutomationPlotWalk4096Points(benchmark::State& state) {
    const auto points = long_lane();
    std::vector<double> samples(2048);
    // Ends at the last point's frame, the same 409,500 the peer uses as its span, so both cover
    // the whole lane with 2048 samples, about two segments per sample.
    const LaneRange range{0, points.back().frame};
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample_lane(points, range, samples));
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_AutomationPlotWalk4096Points);

// Peer: each sample searches its segment from the start, samples × points.
void BM_AutomationPlotSearchPerSamplePeer(benchmark::State& state) {
    const auto points = long_lane();
    std::vector<double> samples(2048);
    const double span = static_cast<double>(points.back().frame);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Dividing by 2047 puts sample 0 on frame 0 and sample 2047 on the last frame. Sample
            // 1 comes to about 200.05 and is cut to frame 200, for which the search below stops at
            // point 2.
            const auto frame = static_cast<std::uint64_t>(span * static_cast<double>(i) / 2047.0);
            // Starting again at 0 is what makes this the slow peer. The bound of at + 2 keeps
            // points[at + 1] inside the vector: the last sample stops at 4094 and uses the segment
            // from 4094 to 4095.
            std::size_t at = 0;
            while (at + 2 < points.size() && points[at + 1].frame <= frame) ++at;
            samples[i] = segment_value(points[at], points[at + 1], frame);
        }
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_AutomationPlotSearchPerSamplePeer);

void BM_TempoPlot2048Samples(benchmark::State& state) {
    app::TempoForm form;
    form.enabled = true;
    form.rows.clear();
    for (int i = 0; i < 64; ++i) {
        // The second text runs from "90" to "129" and starts over at row 40, while the third field
        // cycles through 0, 1 and 2.
        form.rows.push_back({std::to_string(i), std::to_string(90 + i % 40), static_cast<std::uint8_t>(i % 3)});
    }
    // The result is dereferenced without a test, so the rows built above must stay ones that
    // tempo_preview_points accepts.
    const auto points = *tempo_preview_points(form);
    const TempoPlotRange range = tempo_plot_range(points);
    std::vector<double> samples(2048);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample_tempo(points, range.x_max, samples));
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_TempoPlot2048Samples);

void BM_AutomationWindow4096PointLane(benchmark::State& state) {
    namespace gui = ulvar::gui;
    service::PerformanceState performance;
    performance.stream = service::EngineStream{};
    const synth::ParameterId cutoff = synth::ParameterId::parse("cutoff").value();
    synth::AutomationLane lane{{0, 0, 4, cutoff.code_byte(), cutoff.index()}, {}};
    for (std::uint64_t i = 0; i < 4096; ++i) {
        // The last point lands on frame 40000 + 4095 × 64 = 302,080, below the 384,000 handed to
        // chord_project. Values run from 200 to 296.
        lane.points.push_back({40000 + i * 64, synth::MappingValue::binary32(200.0f + static_cast<float>(i % 97)),
                               static_cast<synth::AutomationCurve>(i % 3)});
    }
    if (auto adopted =
            service::adopt_recorded_performance(performance, service::performance_test::chord_project(48000 * 8));
        !adopted) {
        state.SkipWithError(adopted.error().c_str());
        return;
    }
    auto& authoring = *performance.authoring;
    // The lane enters as an authored edit and not by writing to the project. It is moved into the
    // edit here, so lane must not be read afterwards.
    auto entry = sound_design::author_performance_entry(authoring.request("Curve"),
                                                        {sound_design::performance_edits::AddLane{std::move(lane)}});
    if (!entry || !authoring.consume(std::move(*entry)).value()) {
        state.SkipWithError("the lane was refused");
        return;
    }
    // Taken after the edit is consumed, so that refresh_document finds the new lane.
    const service::PerformanceView view = service::performance_view(performance);
    AutomationEditorState editor;
    editor.refresh_document(view);
    // Without this check a missing or shorter lane would still give a timing, but for a smaller
    // window than the benchmark's name promises.
    if (!editor.lane || editor.lane->points.size() != 4096) {
        state.SkipWithError("the lane did not open");
        return;
    }
    const service::PlaybackSnapshot snapshot;
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    gui::testing::Harness h{{1440, 900}};
    const auto frame = [&](gui::Context& ctx) {
        // The list outlives the frame, so it is emptied before each drawing to hold one frame's
        // elements.
        elements.clear();
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            automation_window_body(ui, editor, {snapshot, view}, actions, elements);
        });
    };
    for (int i = 0; i < 4; ++i) h.run_frame(frame);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // The two readings enclose run_frame alone. The tessellation below is part of the measured
        // time but not of the allocation counter.
        const std::uint64_t before = bench_allocations();
        const gui::FullOutput& out = h.run_frame(frame);
        allocations += bench_allocations() - before;
        // The mesh is a fresh vector each time: counted apart from the frame.
        benchmark::DoNotOptimize(gui::tessellate(out.shapes, 1.0f).size());
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AutomationWindow4096PointLane)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::vale::views
