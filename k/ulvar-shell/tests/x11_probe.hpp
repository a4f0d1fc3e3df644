// What the X server knows of an SDL window (kept apart from the GUI headers,
// which Xlib's macros break).
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace orrin::ulvar::shell::testing {

struct X11Facts {
    std::string res_name, res_class;  // WM_CLASS
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;     // WM_NORMAL_HINTS
    std::string title;                     // _NET_WM_NAME
    long icon_width = 0, icon_height = 0;  // the first image of _NET_WM_ICON
};

std::optional<X11Facts> x11_facts(SDL_Window* window);
// Asks the window to close as a window manager does: WM_DELETE_WINDOW in a
// WM_PROTOCOLS client message. False when the window is not on X11.
bool send_wm_delete_window(SDL_Window* window);

// A request the window sent to the window manager: the message type's atom
// name, the first data word and, for _NET_WM_STATE, the two state atoms.
struct WmRequest {
    std::string type;
    long action = 0;
    std::string first, second;
};

// Stands in for a window manager on a server that has none: it takes the
// requests clients send to the root window for the manager, so a test sees
// what reached the display server. Only one client can do this per server.
class RootWatcher {
public:
    RootWatcher();
    ~RootWatcher();
    RootWatcher(const RootWatcher&) = delete;
    RootWatcher& operator=(const RootWatcher&) = delete;

    bool ok() const noexcept { return display_ != nullptr; }
    // The requests that arrived since the last call.
    std::vector<WmRequest> poll();

private:
    void* display_ = nullptr;
};

}  // namespace orrin::ulvar::shell::testing
