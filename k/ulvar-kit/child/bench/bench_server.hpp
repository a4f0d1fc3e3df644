// The benchmarks' private Xvfb (one for the executable, large enough for an
// 8192 x 2048 frame) and their test frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

#include "orrin/testing/xvfb.hpp"

namespace orrin::ulvar::kit::child::bench {

// A connection held open for the whole run: the server resets when its last
// client leaves, and a benchmark's next run would find it resetting.
struct Server {
    orrin::testing::Xvfb xvfb{"8192x4096x24"};
    xcb_connection_t* keeper = xvfb.ok() ? xcb_connect(nullptr, nullptr) : nullptr;
    bool ok() const { return keeper && !xcb_connection_has_error(keeper); }
};

inline Server& server() {
    static Server s;
    return s;
}

inline std::vector<std::uint32_t> frame(std::size_t pixels) {
    std::vector<std::uint32_t> f(pixels);
    for (std::size_t i = 0; i < pixels; ++i) f[i] = static_cast<std::uint32_t>(i * 2654435761u);
    return f;
}

}  // namespace orrin::ulvar::kit::child::bench
