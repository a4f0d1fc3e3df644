// The transport toolbar with the docked 61-key piano below it, per frame
// (time, allocations once settled), beside a peer that paints a plain button
// and 61 plain key rectangles in the same space.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"
#include "panel_frames.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace gui = ulvar::gui;

constexpr gui::Vec2 kSize{1440.0f, 220.0f};

void BM_ToolbarAndPiano61Keys(benchmark::State& state) {
    std::vector<app::AppAction> actions;
    workbench::NamedElementList elements;
    service::PlaybackSnapshot snapshot;
    snapshot.audio_running = true;
    app::PianoDockState piano;
    piano.computer_keys = {60, 64, 67};
    const app::ToolbarContent content{.sound_header = [](gui::Ui& ui) { gui::label(ui, "Filter bank"); }};
    run_panel_frames(state, kSize, [&](gui::Ui& ui) {
        actions.clear();
        elements.clear();
        app::transport_toolbar(ui, snapshot, content, {actions, elements});
        app::piano_dock(ui, piano, {actions, elements});
    });
}
BENCHMARK(BM_ToolbarAndPiano61Keys);

// Peer: a button and 61 filled and outlined rectangles, no text on the keys.
void BM_PeerButtonAnd61Rects(benchmark::State& state) {
    run_panel_frames(state, kSize, [&](gui::Ui& ui) {
        gui::button(ui, "Start audio");
        const gui::Rect area = ui.allocate_space({ui.available_width(), 96.0f});
        const float w = area.width() / 61.0f;
        for (int i = 0; i < 61; ++i) {
            const gui::Rect key{{area.min.x + w * static_cast<float>(i), area.min.y},
                                {area.min.x + w * static_cast<float>(i + 1), area.max.y}};
            ui.painter().rect_filled(key, gui::CornerRadius::same(3), gui::Color32::grey(236));
            ui.painter().rect_stroke(key, gui::CornerRadius::same(3), gui::Stroke{1.0f, gui::Color32::grey(90)},
                                     gui::StrokeKind::Inside);
        }
    });
}
BENCHMARK(BM_PeerButtonAnd61Rects);

}  // namespace
