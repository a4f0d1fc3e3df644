/*
 * Reads a window's properties back from the X server, collects the requests clients send to a
 * window manager, and asks a window to close as a manager would. The two functions that take an
 * SDL window borrow SDL's own display connection, while the watcher opens a separate one, so
 * reading its queue takes no events away from SDL. Without X11 the results are empty or false, and
 * a property that is not set leaves its fields at their defaults.
 */
#include "x11_probe.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace orrin::ulvar::shell::testing {

std::optional<X11Facts> x11_facts(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to learn its layout, so it must be filled in before
    // the call.
    SDL_VERSION(&info.version);
    // The details are a union, and its x11 member means something only when the subsystem is X11.
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Display* d = info.info.x11.display;
    const Window w = info.info.x11.window;
    X11Facts facts;
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint) != 0) {
        facts.res_name = hint.res_name != nullptr ? hint.res_name : "";
        facts.res_class = hint.res_class != nullptr ? hint.res_class : "";
        // Xlib allocates both strings and leaves freeing them to the caller.
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, w, &attrs) != 0) {
        facts.width = attrs.width;
        facts.height = attrs.height;
    }
    XSizeHints hints{};
    long supplied = 0;
    // The flags tell which hints were set; without PMinSize the minimum fields carry no meaning.
    if (XGetWMNormalHints(d, w, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0) {
        facts.min_width = hints.min_width;
        facts.min_height = hints.min_height;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4096 bytes of title are read.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        facts.title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    // Cleared because the old pointer has been freed and the null check below must not see it.
    data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (count == 2) {
            // Xlib hands over 32-bit items as C longs, even where a long has 64 bits. Only the
            // first two are fetched, the width and height in front of the pixels.
            const auto* longs = reinterpret_cast<const long*>(data);
            facts.icon_width = longs[0];
            facts.icon_height = longs[1];
        }
        XFree(data);
    }
    return facts;
}

namespace {

std::string atom_name(Display* d, long atom) {
    // Zero is no atom; asking the server for its name would raise an X error, which by default
    // ends the process.
    if (atom == 0) return {};
    char* name = XGetAtomName(d, static_cast<Atom>(atom));
    std::string out = name != nullptr ? name : "";
    XFree(name);
    return out;
}

}  // namespace

RootWatcher::RootWatcher() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return;
    // From here on, map requests for top-level windows come to this client, which does not carry
    // them out, so a window has to be mapped before the watcher starts.
    XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask | SubstructureNotifyMask);
    // Waits until the server has handled the selection, so a request sent right after construction
    // is not missed.
    XSync(d, False);
    display_ = d;
}

RootWatcher::~RootWatcher() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

std::vector<WmRequest> RootWatcher::poll() {
    std::vector<WmRequest> out;
    auto* d = static_cast<Display*>(display_);
    if (d == nullptr) return out;
    // The round trip brings events the server already holds for this connection into the local
    // queue, which the loop then empties without blocking.
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        // The selected masks also deliver map, configure and similar events, which are dropped.
        if (e.type != ClientMessage) continue;
        const XClientMessageEvent& m = e.xclient;
        WmRequest r{atom_name(d, static_cast<long>(m.message_type)), m.data.l[0], {}, {}};
        if (r.type == "_NET_WM_STATE") {  // the only request here whose data words are atoms
            r.first = atom_name(d, m.data.l[1]);
            r.second = atom_name(d, m.data.l[2]);
        }
        out.push_back(std::move(r));
    }
    return out;
}

bool send_wm_delete_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here SDL itself. True means only that it was sent, not that the window has closed.
    const bool sent = XSendEvent(d, info.info.x11.window, False, NoEventMask, &e) != 0;
    // Xlib buffers requests, so the event is pushed out now.
    XFlush(d);
    return sent;
}

}  // namespace orrin::ulvar::shell::testing
