// What the X server knows of an SDL window (kept apart from the GUI headers,
// which Xlib's macros break).
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace orrin::ulvar::shell::testing {

struct X11Facts {
    std::string res_name, res_class;  // WM_CLASS
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;     // WM_NORMAL_HINTS
    std::string title;                     // _NET_WM_NAME
    long icon_width = 0, icon_height = 0;  // the first image of _NET_WM_ICON
};

std::optional<X11Facts> x11_facts(SDL_Window* window);

}  // namespace orrin::ulvar::shell::testing
