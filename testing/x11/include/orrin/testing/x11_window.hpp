// What the X server knows of the editor's window (apart from the test, whose
// GoogleTest headers Xlib's macros break).
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orrin::testing {

struct WindowFacts {
    unsigned long id = 0;
    std::string title, res_class;  // WM_NAME, WM_CLASS
    int width = 0, height = 0, min_width = 0, min_height = 0;
};

// The first window of the class on $DISPLAY.
std::optional<WindowFacts> find_window(std::string_view wm_class);
// Whether the window shows anything yet: a pixel other than black in it.
bool window_painted(unsigned long window);
// Keyboard focus to the window, or to no window (the keyboard's events are
// then dropped).
bool focus_window(unsigned long window);
bool focus_nowhere();
// A key pressed or released through XTEST, as a keyboard would; `keysym` is
// its X name ("z").
bool type_key(const char* keysym, bool press);
// A primary-button click at a point of the window, through XTEST; and its
// halves with the motions of a drag between them.
bool click_in_window(unsigned long window, int x, int y);
bool press_in_window(unsigned long window, int x, int y);
bool move_in_window(unsigned long window, int x, int y);
bool release_in_window(unsigned long window, int x, int y);
// The window manager's close request (WM_DELETE_WINDOW).
bool send_delete_window(unsigned long window);

// Top-level windows of a class made and destroyed one after another on a
// thread of its own with its own connection, until destroyed: windows that
// vanish while another client looks.
class WindowChurn {
public:
    explicit WindowChurn(std::string wm_class);
    ~WindowChurn();
    WindowChurn(const WindowChurn&) = delete;
    WindowChurn& operator=(const WindowChurn&) = delete;
    // Windows made so far.
    unsigned long made() const { return made_.load(); }

private:
    std::string class_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> made_{0};
    std::thread thread_;
};

// A client message sent to the root window, as a window manager receives them
// (_NET_WM_MOVERESIZE, _NET_WM_STATE).
struct RootMessage {
    unsigned long window = 0;  // the window it is about
    unsigned long type = 0;    // the message type's atom
    std::array<long, 5> data{};
};

// Watches the root window's substructure from its own connection, made when
// constructed: the messages sent there from then on.
class RootMessages {
public:
    RootMessages();
    ~RootMessages();
    RootMessages(const RootMessages&) = delete;
    RootMessages& operator=(const RootMessages&) = delete;
    bool ok() const { return display_ != nullptr; }
    unsigned long atom(const char* name) const;
    // The messages received since the last call.
    std::vector<RootMessage> take();

private:
    void* display_ = nullptr;
};

}  // namespace orrin::testing
