// A private Xvfb server for the window tests: started on a free display
// number (-displayfd) with one screen of the given size and depth, DISPLAY set
// while it lives. Mesa renders on the calling thread and keeps no shader cache,
// so the tests start no thread.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "orrin/testing/child_process.hpp"

namespace orrin::testing {

class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1600x1200x24") {
        ::setenv("LP_NUM_THREADS", "0", 1);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        int fds[2];
        if (::pipe(fds) != 0) return;
        const bool started = server_.start(
            {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", screen}, {},
            -1);
        ::close(fds[1]);
        // The server writes its display number once it accepts clients.
        const std::string number = started ? read_line(fds[0], std::chrono::seconds(60)) : "";
        ::close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
            ::setenv("DISPLAY", display_.c_str(), 1);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !display_.empty(); }

private:
    ChildProcess server_;
    std::string display_;
};

}  // namespace orrin::testing
