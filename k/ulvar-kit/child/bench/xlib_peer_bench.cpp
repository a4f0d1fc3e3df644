// The peer of the child window's presentation: the same frame through Xlib's
// XPutImage, which cuts it to the request size itself, then XSync.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include "bench_server.hpp"

namespace {

namespace bench = orrin::ulvar::kit::child::bench;

// The peer: the same frame through Xlib's XPutImage, which cuts it to the
// request size itself, then XSync.
void BM_XlibPutImagePeer(benchmark::State& state) {
    if (!bench::server().ok()) return state.SkipWithError("Xvfb could not start");
    const auto width = static_cast<unsigned>(state.range(0));
    const auto height = static_cast<unsigned>(state.range(1));
    Display* d = XOpenDisplay(nullptr);
    if (!d) return state.SkipWithError("XOpenDisplay failed");
    const int screen = DefaultScreen(d);
    const Window win = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, width, height, 0, 0, 0);
    XMapWindow(d, win);
    XSync(d, False);
    GC gc = XCreateGC(d, win, 0, nullptr);
    auto pixels = bench::frame(std::size_t{width} * height);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                 width, height, 32, 0);
    for (auto _ : state) {
        XPutImage(d, win, gc, image, 0, 0, 0, 0, width, height);
        XSync(d, False);
    }
    image->data = nullptr;  // owned by the vector
    XDestroyImage(image);
    XFreeGC(d, gc);
    XCloseDisplay(d);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_XlibPutImagePeer)->Args({1440, 900})->Args({8192, 2048})->Unit(benchmark::kMillisecond);

}  // namespace
