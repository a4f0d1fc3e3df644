// Only SDL and Xlib here: Xlib's macros (None, Status, Bool) clash with the
// GUI's and the base library's names.
#include <SDL_syswm.h>

#include "orrin/ulvar/shell/moveresize.hpp"

namespace orrin::ulvar::shell {

namespace {

class X11Sender final : public MoveResizeSender {
public:
    X11Sender(Display* display, Window window) : display_(display), window_(window) {}

    void send(const MoveResizeMessage& m) override {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window_;
        ev.xclient.message_type = XInternAtom(display_, "_NET_WM_MOVERESIZE", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = m.x_root;
        ev.xclient.data.l[1] = m.y_root;
        ev.xclient.data.l[2] = m.direction;
        ev.xclient.data.l[3] = m.button;
        ev.xclient.data.l[4] = 1;  // a normal application
        // The window manager takes the pointer only once no client holds it.
        SDL_CaptureMouse(SDL_FALSE);
        XUngrabPointer(display_, CurrentTime);
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &ev);
        XFlush(display_);
    }

private:
    Display* display_;
    Window window_;
};

}  // namespace

std::unique_ptr<MoveResizeSender> x11_moveresize_sender(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return std::make_unique<X11Sender>(info.info.x11.display, info.info.x11.window);
}

}  // namespace orrin::ulvar::shell
