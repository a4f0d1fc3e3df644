// Window commands of a frame: cursors, copy, links, minimise, maximise, and
// moving or resizing the borderless window.
//
// On X11 a move or resize is a _NET_WM_MOVERESIZE client message to the root
// window, sent after the press the GUI saw and once the pointer grab is
// released. Wayland gives SDL no seat serial for that, so there the window's
// hit test answers from the zones the application hands over each frame.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/output.hpp"
#include "orrin/ulvar/shell/clipboard.hpp"
#include "orrin/ulvar/shell/link.hpp"
#include "orrin/ulvar/shell/moveresize.hpp"

namespace orrin::ulvar::shell {

inline constexpr long kMoveResizeMove = 8;
long moveresize_direction(gui::ResizeDirection direction);
// A resize in the direction, or a move when there is none, by the primary button.
MoveResizeMessage moveresize_message(std::optional<gui::ResizeDirection> direction, long x_root, long y_root);

// Zones of the borderless window for the compositor (Wayland): corners 12
// points deep, edges 7, then the move rectangles; nothing while maximised or
// full screen. `exclude` (the window controls) is never a zone.
struct HitZones {
    gui::Vec2 size;  // the window's size in points
    bool resizable = true;
    std::optional<gui::Rect> exclude;
    std::vector<gui::Rect> move;
};
SDL_HitTestResult hit_test(const HitZones& zones, gui::Pos2 point);

SDL_SystemCursor system_cursor(gui::CursorIcon icon);

// What the output commands act on; the SDL form is `SdlWindowSystem`.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual void minimize() = 0;
    virtual void set_maximized(bool maximized) = 0;
    // A resize in the direction, or a move when there is none.
    virtual void begin_move_resize(std::optional<gui::ResizeDirection> direction) = 0;
    virtual void set_cursor(gui::CursorIcon icon) = 0;
    // The caret of the input method (starting text input), or none to stop it.
    virtual void set_ime(std::optional<gui::ImeOutput> ime) = 0;
};

class SdlWindowSystem final : public WindowSystem {
public:
    // Moves and resizes through the X11 sender when the window is on X11,
    // else through the hit test.
    explicit SdlWindowSystem(SDL_Window* window) : SdlWindowSystem(window, x11_moveresize_sender(window)) {}
    // With a given sender; none: the hit test.
    SdlWindowSystem(SDL_Window* window, std::unique_ptr<MoveResizeSender> sender);
    ~SdlWindowSystem() override;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    void minimize() override;
    void set_maximized(bool maximized) override;
    void begin_move_resize(std::optional<gui::ResizeDirection> direction) override;
    void set_cursor(gui::CursorIcon icon) override;
    void set_ime(std::optional<gui::ImeOutput> ime) override;

    // The zones the hit test answers from (used where no X11 sender exists).
    void set_hit_zones(HitZones zones);
    bool uses_hit_test() const noexcept { return !sender_; }

private:
    SDL_Window* window_;
    std::unique_ptr<MoveResizeSender> sender_;
    HitZones zones_;
    std::vector<SDL_Cursor*> cursors_;  // by SDL_SystemCursor, made on first use
    std::optional<gui::CursorIcon> cursor_;
    std::optional<gui::ImeOutput> ime_;
    // SDL starts with text input on; the first frame without a text field
    // turns it off.
    bool ime_applied_ = false;
};

// Applies a frame's platform output. Links that are refused or cannot start
// are reported to `on_error` and open nothing.
class OutputApplier {
public:
    OutputApplier(WindowSystem& window, Clipboard& clipboard, const char* opener = "xdg-open")
        : window_(&window), clipboard_(&clipboard), opener_(opener) {}
    template <class F>
    void on_error(F&& report) {
        report_ = std::forward<F>(report);
    }
    void apply(const gui::PlatformOutput& out);
    ChildReaper& children() noexcept { return children_; }

private:
    WindowSystem* window_;
    Clipboard* clipboard_;
    const char* opener_;
    ChildReaper children_;
    std::function<void(const ShellError&)> report_;
};

}  // namespace orrin::ulvar::shell
