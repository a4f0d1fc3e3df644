/*
 * Lets a test act on an X server from outside the program under test: it finds windows by class,
 * looks at their pixels, and sends focus, keys, pointer input and close requests. The free
 * functions share no connection; each call opens one to the display named by the environment,
 * works and closes it, and a failed open gives an empty or false result. RootMessages and the
 * thread of WindowChurn instead hold one connection for as long as they run. Window ids are
 * server-wide, so an id from find_window can be passed to the other functions.
 */
#include "orrin/testing/x11_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <utility>

namespace orrin::testing {

namespace {

// Windows come and go while a test looks (the program makes and drops
// windows of its own as it starts), so a request about one may meet a window
// that is gone; Xlib's default handler would then end the test process, and
// the children it started would hold the runner's output open. Each helper
// keeps this handler from its first request until its connection is closed,
// so an error only makes that request fail.
class IgnoringErrors {
public:
    // The handler is process-wide, not per connection, so the previous one is kept and put back;
    // lifetimes have to nest for the right one to return.
    IgnoringErrors() : previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoringErrors() { XSetErrorHandler(previous_); }
    IgnoringErrors(const IgnoringErrors&) = delete;
    IgnoringErrors& operator=(const IgnoringErrors&) = delete;

private:
    XErrorHandler previous_;
};

// Searches depth first and returns the first match. Only the windows below the given one are
// compared, never that window itself. A window that vanished before its query yields nothing, and
// the search goes on with its siblings.
std::optional<WindowFacts> find_under(Display* display, Window under, std::string_view wm_class) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<WindowFacts> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint) != 0) {
            if (hint.res_class != nullptr && wm_class == hint.res_class) {
                WindowFacts f;
                f.id = children[i];
                f.res_class = hint.res_class;
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                    f.title = name;
                    XFree(name);
                }
                XWindowAttributes attributes{};
                // On failure the attributes are reset, so a window lost midway is reported with
                // size 0 by 0.
                if (XGetWindowAttributes(display, children[i], &attributes) == 0) attributes = {};
                f.width = attributes.width;
                f.height = attributes.height;
                XSizeHints hints{};
                long supplied = 0;
                // The minimum size counts only when the window set PMinSize; otherwise the fields
                // keep their defaults.
                if (XGetWMNormalHints(display, children[i], &hints, &supplied) != 0 && (hints.flags & PMinSize)) {
                    f.min_width = hints.min_width;
                    f.min_height = hints.min_height;
                }
                found = f;
            }
            // XGetClassHint allocates both strings separately, so each is freed on its own, match
            // or not.
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
        }
        // A window manager may wrap a program's window in a frame, so a child that doesn't match
        // is searched too.
        if (!found) found = find_under(display, children[i], wm_class);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

std::optional<WindowFacts> find_window(std::string_view wm_class) {
    const IgnoringErrors ignoring;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    auto found = find_under(display, DefaultRootWindow(display), wm_class);
    XCloseDisplay(display);
    return found;
}

// True once a sampled pixel is not black, so a window painted wholly black counts as unpainted. A
// window that is gone or not viewable gives false.
bool window_painted(unsigned long window) {
    const IgnoringErrors ignoring;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    bool painted = false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable) {
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image != nullptr) {
            // Every fourth pixel of every fourth row is read: a 10 by 10 image is sampled at 0, 4
            // and 8 each way, nine pixels in all.
            for (int y = 0; y < image->height && !painted; y += 4) {
                for (int x = 0; x < image->width && !painted; x += 4)
                    painted = (XGetPixel(image, x, y) & 0xffffff) != 0;
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return painted;
}

namespace {
template <class F>
bool on_display(F&& f) {
    const IgnoringErrors ignoring;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool done = f(display);
    // Sends the buffered requests and collects their errors while the handler is still in place.
    // The result was taken before this, so true means the request was issued, not that the server
    // accepted it.
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}
}  // namespace

bool focus_window(unsigned long window) {
    return on_display([&](Display* d) { return XSetInputFocus(d, window, RevertToParent, CurrentTime) != 0; });
}

bool focus_nowhere() {
    // With the focus at None the server discards key events until a new focus is set.
    return on_display([](Display* d) { return XSetInputFocus(d, None, RevertToNone, CurrentTime) != 0; });
}

// Sends one half of a keystroke, so a full one takes a call with true and then one with false. The
// name is one XStringToKeysym knows, such as "Return"; an unknown name ends as key code 0 and
// gives false.
bool type_key(const char* keysym, bool press) {
    return on_display([&](Display* d) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (XTestQueryExtension(d, &event, &error, &major, &minor) == 0) return false;
        const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
        return code != 0 && XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime) != 0;
    });
}

namespace {
// The pointer moved to a point of the window, then the buttons pressed or
// released in order (true presses).
bool pointer_in_window(unsigned long window, int x, int y, std::initializer_list<bool> buttons) {
    return on_display([&](Display* d) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (XTestQueryExtension(d, &event, &error, &major, &minor) == 0) return false;
        int root_x = 0, root_y = 0;
        Window child = 0;
        // Fake motion takes root coordinates: with the window's origin at 100,50, the point 10,20
        // becomes 110,70.
        if (XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child) == 0) return false;
        bool ok = XTestFakeMotionEvent(d, -1, root_x, root_y, CurrentTime) != 0;
        // Once a step fails the rest are skipped, so no button is pressed after a failed move.
        for (const bool press : buttons) ok = ok && XTestFakeButtonEvent(d, 1, press ? True : False, CurrentTime) != 0;
        return ok;
    });
}
}  // namespace

bool click_in_window(unsigned long window, int x, int y) { return pointer_in_window(window, x, y, {true, false}); }
// A drag is built from this, move_in_window and release_in_window in that order; the button stays
// down between the calls.
bool press_in_window(unsigned long window, int x, int y) { return pointer_in_window(window, x, y, {true}); }
bool move_in_window(unsigned long window, int x, int y) { return pointer_in_window(window, x, y, {}); }
bool release_in_window(unsigned long window, int x, int y) { return pointer_in_window(window, x, y, {false}); }

RootMessages::RootMessages() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    // The round trip makes the selection take effect before the constructor returns, so messages
    // sent to the root with this mask afterwards are caught.
    XSync(d, False);
    display_ = d;
}

RootMessages::~RootMessages() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

unsigned long RootMessages::atom(const char* name) const {
    return display_ != nullptr ? XInternAtom(static_cast<Display*>(display_), name, False) : 0;
}

// Returns the messages that arrived since the last call, in order, and removes them from the
// queue.
std::vector<RootMessage> RootMessages::take() {
    std::vector<RootMessage> out;
    if (display_ == nullptr) return out;
    const IgnoringErrors ignoring;
    auto* d = static_cast<Display*>(display_);
    // Brings in what the server has already sent; False keeps the queued events instead of
    // discarding them.
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e{};
        XNextEvent(d, &e);
        // The mask also delivers window creation, mapping and the like, which are dropped here.
        // Only format 32 fills the five longs read below.
        if (e.type != ClientMessage || e.xclient.format != 32) continue;
        RootMessage m;
        m.window = e.xclient.window;
        m.type = e.xclient.message_type;
        for (int i = 0; i < 5; ++i) m.data[static_cast<std::size_t>(i)] = e.xclient.data.l[i];
        out.push_back(m);
    }
    return out;
}

WindowChurn::WindowChurn(std::string wm_class) : class_(std::move(wm_class)) {
    // Started in the body, once the members are initialised, because the thread uses them through
    // this; the object must stay in place until the destructor has joined.
    thread_ = std::thread([this] {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr) return;
        while (!stop_.load()) {
            const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
            XClassHint hint{};
            hint.res_name = class_.data();
            hint.res_class = class_.data();
            XSetClassHint(d, w, &hint);
            XStoreName(d, w, "churn");
            XMapWindow(d, w);
            // Makes the server process the mapped window before the destroy request goes out, so
            // other clients have a chance to meet it.
            XSync(d, False);
            XDestroyWindow(d, w);
            XSync(d, False);
            // Counts only finished rounds, after the server has handled the destroy; it stays 0 if
            // the display can't be opened.
            made_.fetch_add(1);
        }
        XCloseDisplay(d);
    });
}

WindowChurn::~WindowChurn() {
    // The flag must be set before the join, or the loop would never end; the thread finishes its
    // current round first.
    stop_.store(true);
    thread_.join();
}

// Asks the program to close the window through the WM_PROTOCOLS convention, leaving the decision
// to it. True means the event was sent, not that the window closed.
bool send_delete_window(unsigned long window) {
    const IgnoringErrors ignoring;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &close) != 0;
    XCloseDisplay(display);
    return sent;
}

}  // namespace orrin::testing
