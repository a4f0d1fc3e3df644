// The child window on a private Xvfb (its peer, libX11's XPutImage, is in
// xlib_peer_bench.cpp: Xlib's macros break these headers), the pixel
// conversion of a non-native visual, a poll of 512 motion events and key
// translation with compose.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "bench_server.hpp"
#include "orrin/ulvar/kit/child/frame.hpp"
#include "orrin/ulvar/kit/child/window.hpp"
#include "recording_transport.hpp"

namespace {

namespace child = orrin::ulvar::kit::child;
namespace bench = orrin::ulvar::kit::child::bench;

// A mapped top-level parent of the test's own, on its own connection.
struct Parent {
    xcb_connection_t* c = nullptr;
    std::uint32_t window = 0;
    Parent(std::uint16_t width, std::uint16_t height) {
        c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~Parent() { xcb_disconnect(c); }
};

// One frame presented and the server done with it, each iteration.
void BM_ChildPresent(benchmark::State& state) {
    if (!bench::server().ok()) return state.SkipWithError("Xvfb could not start");
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    Parent parent(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    auto w = child::ChildWindow::create(parent.window, width, height);
    if (!w) return state.SkipWithError(w.error().message().c_str());
    const auto pixels = bench::frame(std::size_t{width} * height);
    for (auto _ : state) {
        if (!w->present(pixels)) return state.SkipWithError("present failed");
        (void)w->state().connection->get_input_focus();
    }
    state.counters["requests"] = static_cast<double>(w->state().stats.requests);
    state.counters["bytes_copied"] = static_cast<double>(w->state().stats.bytes_copied);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_ChildPresent)->Args({1440, 900})->Args({8192, 2048})->Unit(benchmark::kMillisecond);

// A BGR visual's conversion of one megapixel, as a non-native present does it.
void BM_ConvertMegapixel(benchmark::State& state) {
    child::VisualFormat f;
    f.red_mask = 0x0000FF;
    f.blue_mask = 0xFF0000;
    const auto layout = child::derive_pixel_layout(f);
    const auto in = bench::frame(1 << 20);
    std::vector<std::uint32_t> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = child::convert_pixel(*layout, in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) << 20);
}
BENCHMARK(BM_ConvertMegapixel)->Unit(benchmark::kMicrosecond);

template <class T>
child::RawEvent raw(const T& e) {
    child::RawEvent r;
    std::memcpy(r.bytes.data(), &e, sizeof e);
    return r;
}

// 512 queued motion events (refilled in the loop) in one poll.
void BM_PollInput512Motion(benchmark::State& state) {
    auto transport = std::make_unique<child::RecordingTransport>();
    auto* t = transport.get();
    auto w = child::recorded_window(std::move(transport), 800, 600);
    std::deque<child::RawEvent> queue;
    for (int i = 0; i < 512; ++i) {
        xcb_motion_notify_event_t m{};
        m.response_type = XCB_MOTION_NOTIFY;
        m.event = w.window_id();
        m.event_x = static_cast<std::int16_t>(i);
        m.event_y = static_cast<std::int16_t>(i / 2);
        queue.push_back(raw(m));
    }
    for (auto _ : state) {
        t->events = queue;
        auto input = w.poll_input(1.0f);
        benchmark::DoNotOptimize(input);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_PollInput512Motion);

// Key press and release of 'e' through the server's keymap with a compose
// state (C.UTF-8), 64 keys a poll.
void BM_KeyTranslationWithCompose(benchmark::State& state) {
    if (!bench::server().ok()) return state.SkipWithError("Xvfb could not start");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    auto transport = std::make_unique<child::RecordingTransport>();
    transport->server_keyboard = true;
    auto* t = transport.get();
    auto w = child::recorded_window(std::move(transport), 800, 600);
    std::deque<child::RawEvent> queue;
    for (int i = 0; i < 64; ++i) {
        for (const std::uint8_t type : {std::uint8_t{XCB_KEY_PRESS}, std::uint8_t{XCB_KEY_RELEASE}}) {
            xcb_key_press_event_t k{};
            k.response_type = type;
            k.event = w.window_id();
            k.detail = 26;  // 'e' in the server's default keymap
            queue.push_back(raw(k));
        }
    }
    for (auto _ : state) {
        t->events = queue;
        auto input = w.poll_input(1.0f);
        if (!input) return state.SkipWithError(input.error().message().c_str());
        benchmark::DoNotOptimize(input);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 128);
}
BENCHMARK(BM_KeyTranslationWithCompose);

}  // namespace
