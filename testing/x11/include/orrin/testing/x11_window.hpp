// What the X server knows of the editor's window (apart from the test, whose
// GoogleTest headers Xlib's macros break).
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
// A primary-button click at a point of the window, through XTEST.
bool click_in_window(unsigned long window, int x, int y);
// The window manager's close request (WM_DELETE_WINDOW).
bool send_delete_window(unsigned long window);

}  // namespace orrin::testing
