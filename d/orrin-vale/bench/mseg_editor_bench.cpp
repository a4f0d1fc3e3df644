// The multi-segment envelope editor of a 64-segment function generator during
// a drag (the view rebuilt, 1537 overview points, the segment's curve, the
// handles and the exact fields, and the frame tessellated), beside the same
// overview polyline painted and tessellated alone.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_count.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/mseg_editor/editor.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;
using gui::testing::Harness;

// Compares an envelope editor in the middle of a pointer drag with the bare painting of its
// overview line. sixty_four_segments prepares the patch for both, and module_of_kind picks the
// node to edit. The editor case goes through counted_frame, starts a drag with scripted pointer
// events and keeps the pointer moving while it is timed. The peer computes its points once and
// then only paints and tessellates them.
synth::Patch sixty_four_segments() {
    synth::Patch patch = synth::presets::function_motion(synth::FunctionMode::OneShot);
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() != synth::NodeKindCode::FunctionGenerator) continue;
        node.kind = synth::NodeKind::function_generator(64, synth::FunctionMode::OneShot);
        for (std::uint8_t i = 0; i < 64; ++i) {
            // Time grows by one per segment from 20, value alternates between 0.9 and 0.2, and
            // curve cycles from -4 to 4. Segment 10 gets 30, 0.9 and -3, since 10 % 9 is 1.
            node.parameters.set({synth::ParameterCode::SegmentTime, i}, synth::MappingValue::binary32(20.0f + i));
            node.parameters.set({synth::ParameterCode::SegmentValue, i},
                                synth::MappingValue::binary32((i % 2) ? 0.2f : 0.9f));
            node.parameters.set({synth::ParameterCode::SegmentCurve, i},
                                synth::MappingValue::binary32(static_cast<float>(i % 9) - 4.0f));
        }
    }
    return patch;
}

// Returns a reference into the patch, which must outlive it.
const synth::NodeSpec& module_of_kind(const synth::Patch& patch, synth::NodeKindCode code) {
    for (const synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == code) return node;
    }
    // With no match the first node is returned, so a caller cannot take the kind for granted; the
    // patch must hold at least one node.
    return patch.nodes.front();
}

// A frame of `body` in the central panel; its allocations are added up.
template <class Body>
auto counted_frame(workbench::NamedElementList& elements, std::uint64_t& allocations, Body body) {
    return [&elements, &allocations, body](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            elements.clear();
            // Read after the clear, so that emptying the list is not counted.
            const std::uint64_t before = bench_allocations();
            body(u);
            allocations += bench_allocations() - before;
        });
    };
}

void BM_MsegEditorFrameDuringDrag(benchmark::State& state) {
    Harness h({1280, 820});
    auto session = std::move(sound_design::EditSession::from_patch(sixty_four_segments(), 64, 1u << 24)).value();
    // A copy of the document, so the module reference below points into this local patch and not
    // into the session.
    const synth::Patch design = session.current().patch()->document;
    const synth::NodeSpec& module = module_of_kind(design, synth::NodeKindCode::FunctionGenerator);
    workbench::MsegEditorState editor;
    editor.selected = 10;
    workbench::NamedElementList elements;
    std::uint64_t allocations = 0;
    const auto ui = counted_frame(elements, allocations, [&](gui::Ui& u) {
        const auto out = workbench::mseg_editor(u, {module, session, false}, editor, elements);
        benchmark::DoNotOptimize(out.commit.has_value());
    });
    // Frames without events come first, because the handle's position is looked up in the recorded
    // elements.
    h.run_frame(ui);
    h.run_frame(ui);
    const gui::Pos2 at = elements.find("mseg:5:point")->interact_rect.center();
    h.run_frame({Harness::move(at), Harness::press(at)}, ui);
    // Two moves in separate frames, 6 and then 12 to the right and up, carry the pressed pointer
    // away from its starting point.
    h.run_frame({Harness::move({at.x + 6.0f, at.y - 6.0f})}, ui);
    h.run_frame({Harness::move({at.x + 12.0f, at.y - 12.0f})}, ui);
    // Without an active drag the loop would time an idle editor, so the benchmark is reported as
    // failed instead.
    if (!editor.drag) state.SkipWithError("the drag did not start");
    allocations = 0;
    float dx = 0.0f;
    for (auto _ : state) {
        // dx runs from 1 to 21 and then restarts at 1, so the pointer changes position in each
        // timed frame and stays near the handle.
        dx = dx > 20.0f ? 1.0f : dx + 1.0f;
        const gui::FullOutput& frame = h.run_frame({Harness::move({at.x + dx, at.y - dx})}, ui);
        benchmark::DoNotOptimize(gui::tessellate(frame.shapes, 1.0f).size());
    }
    // Covers only the editor call inside counted_frame; tessellation is timed but its allocations
    // are not in this figure.
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The yardstick: the 1537-point overview polyline painted alone each frame.
void BM_PeerOverviewPolylineAlone(benchmark::State& state) {
    Harness h({1280, 820});
    const synth::Patch design = sixty_four_segments();
    workbench::MsegView view;
    // A failed read ends the benchmark here, before the overview range is dereferenced.
    if (!workbench::MsegView::from_node_into(module_of_kind(design, synth::NodeKindCode::FunctionGenerator), view)) {
        state.SkipWithError("no function generator");
        return;
    }
    const gui::Rect inner{{20, 20}, {1200, 60}};
    std::vector<gui::Pos2> points;
    // Computed once outside the loop, so the timed part has no envelope evaluation in it.
    view.envelope_points(points, inner, *view.overview_range());
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) { u.painter().path(points, false, {}, {1.4f, {}}); });
    };
    h.run_frame(ui);
    for (auto _ : state) benchmark::DoNotOptimize(gui::tessellate(h.run_frame(ui).shapes, 1.0f).size());
}

}  // namespace

BENCHMARK(BM_MsegEditorFrameDuringDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerOverviewPolylineAlone)->Unit(benchmark::kMicrosecond);
