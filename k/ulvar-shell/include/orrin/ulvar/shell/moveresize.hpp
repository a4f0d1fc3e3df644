// The _NET_WM_MOVERESIZE message that asks an X11 window manager to move or
// resize a window with the pointer. Kept free of the GUI headers, which the
// X11 headers' macros would break.
#pragma once

#include <SDL.h>

#include <memory>

namespace orrin::ulvar::shell {

// Pointer position on the root window, the direction code (0 top-left,
// clockwise to 7 left; 8 move) and the button held.
struct MoveResizeMessage {
    long x_root = 0;
    long y_root = 0;
    long direction = 0;
    long button = 1;
    friend bool operator==(const MoveResizeMessage&, const MoveResizeMessage&) = default;
};

class MoveResizeSender {
public:
    virtual ~MoveResizeSender() = default;
    virtual void send(const MoveResizeMessage& message) = 0;
};

// The sender for an SDL window on X11: releases the pointer grab, then sends
// the message to the root window. None when the window is not on X11.
std::unique_ptr<MoveResizeSender> x11_moveresize_sender(SDL_Window* window);

}  // namespace orrin::ulvar::shell
