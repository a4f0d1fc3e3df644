// One X11 tick of the editor view (input, UI pass, CPU render, PutImage into
// its child window on an Xvfb the bench starts) over the kit's busiest screen,
// at 1024 × 720 and 4096 × 4096; the peer is the window shell's
// BM_GlDrawBusyScreen (the same screen drawn with OpenGL on Mesa). And an
// idle embedded tick: one event read, no render.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "../tests/view_peek.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/plugin/view/plug_view.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/kit/testing/busy_screen.hpp"

namespace {

using namespace orrin::plugin;
namespace host = testing::host;
namespace kit = orrin::ulvar::kit;
namespace gui = orrin::ulvar::gui;

// Draws the busy screen through the view's normal UI callback. One screen object serves the whole
// run, so whatever it keeps between builds carries over from tick to tick.
class BusyCoordinator final : public view::ViewCoordinator {
public:
    void ui(gui::Context& ctx) override {
        // The pointer test makes font installation a once-per-context step: it holds on the first
        // call, and again only if another context is handed in. The theme is set on each call,
        // ahead of the build that uses it.
        if (fonted_ != &ctx) {
            kit::install_fonts(ctx);
            fonted_ = &ctx;
        }
        kit::set_theme(kit::Theme::dark_palette(), ctx);
        screen_.build(ctx);
    }

private:
    kit::testing::BusyScreen screen_;
    const gui::Context* fonted_ = nullptr;
};

void BM_X11Tick(benchmark::State& state) {
    const auto side_w = static_cast<std::int32_t>(state.range(0));
    const auto side_h = static_cast<std::int32_t>(state.range(1));
    orrin::testing::Xvfb xvfb("4200x4200x24");
    if (!xvfb.ok()) {
        state.SkipWithError("Xvfb could not start");
        return;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t parent = xcb_generate_id(c);
    // At 4100 a side the parent holds the largest view, 4096 a side, and still fits the 4200 root.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 4100, 4100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, parent);
    // Waiting for a reply is a round trip: the server has handled the create and map requests once
    // it answers, so the parent exists before the view attaches to it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    {
        // The inner block ends the loop and the frame before the connection closes, because
        // closing it destroys the parent window.
        testing::TestRunLoop loop;
        testing::TestPlugFrame frame(&loop);
        auto* v = reinterpret_cast<host::IPlugView*>(
            view::create_plug_view(std::make_shared<view::ViewHost>(), std::make_shared<BusyCoordinator>(), 1));
        host::ViewRect size{0, 0, side_w, side_h};
        v->onSize(&size);
        v->setFrame(&frame);
        if (v->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), view::kX11Type) !=
            host::kResultOk) {
            state.SkipWithError("attach failed");
        } else {
            std::uint64_t now = 0;
            // Twenty unmeasured ticks, up to 600 ms, take the start-up work out of the timing. The
            // measured loop goes on from the same `now`, so its first tick is at 630.
            for (int i = 0; i < 20; ++i) loop.set_clock(now += 30);
            for (auto _ : state) loop.set_clock(now += 30);
        }
        // A failed attach also comes through here, so the view is detached and its reference given
        // back on both paths.
        v->removed();
        v->release();
    }
    xcb_disconnect(c);
}
BENCHMARK(BM_X11Tick)->Args({1024, 720})->Args({4096, 4096})->Unit(benchmark::kMillisecond);

// Returning 0 reports no events on each read, which keeps the embedded view idle.
std::uint32_t no_events(void*, void*, std::uint32_t) { return 0; }
void no_present(void*, const std::uint32_t*, std::uint32_t, std::uint32_t) {}
void no_cursor(void*, std::uint8_t) {}

void BM_EmbeddedIdleTick(benchmark::State& state) {
    testing::TestRunLoop loop;
    testing::TestPlugFrame frame(&loop);
    auto* v = reinterpret_cast<host::IPlugView*>(
        view::create_plug_view(std::make_shared<view::ViewHost>(), view::minimal_coordinator(), 1));
    // The descriptor and the loop it points to are locals of this function, so they outlive the
    // `removed` call below.
    view::FrameSurfaceDescriptor d{1, 48, nullptr, &no_present, &no_events, &loop, &no_cursor};
    v->setFrame(&frame);
    v->attached(&d, view::kSurfaceType);
    std::uint64_t now = 0;
    // Warm-up ends at 320 ms, and the first measured tick is at 336.
    for (int i = 0; i < 20; ++i) loop.set_clock(now += 16);
    for (auto _ : state) loop.set_clock(now += 16);
    v->removed();
    v->release();
}
BENCHMARK(BM_EmbeddedIdleTick);

}  // namespace
