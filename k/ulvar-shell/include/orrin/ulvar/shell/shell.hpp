// The standalone window shell: opens a borderless, resizable SDL2 window with
// an OpenGL 3.3 core context, and runs the application's frames in it. The
// loop sleeps until events arrive or the earliest repaint is due; other
// threads wake it through the GUI context's repaint callback. Each frame
// translates the events, runs the application's update through
// `Context::run`, applies the output commands and draws.
//
// The store: the per-user data folder's store file is read at start; the GUI
// memory's text is loaded from it, and the save hook runs (followed by the
// memory's text and a flush) every auto-save interval and at exit. A store
// file that cannot be read is reported and the run has no store: nothing is
// read from it and nothing is written over it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/shell/error.hpp"
#include "orrin/ulvar/shell/gl_renderer.hpp"
#include "orrin/ulvar/shell/store.hpp"

namespace orrin::ulvar::shell {

struct WindowOptions {
    std::string application_name;  // names the per-user data folder
    std::string title;
    std::string application_id;  // X11 WM_CLASS and Wayland app id
    gui::Vec2 inner_size{1440, 900};
    gui::Vec2 min_inner_size{1000, 650};
    std::optional<gui::Image> icon;  // straight (not premultiplied) RGBA
    bool vsync = true;
};

// What the application may ask of the shell in a frame.
class ShellFrame {
public:
    // The store of this run; none when the store file could not be read or
    // there is no data folder.
    Store* store() noexcept { return store_; }
    const std::optional<std::filesystem::path>& data_folder() const noexcept { return data_folder_; }
    // The user asked to close the window in this frame; the application may
    // keep it open with `cancel_close`.
    bool close_requested() const noexcept { return close_requested_; }
    void cancel_close() noexcept { close_requested_ = false; }
    void close() noexcept { close_requested_ = true; }
    // Where dragging moves the window, and the window controls, which are
    // never a move or resize zone (used where the window is moved through
    // its hit test).
    void set_move_zones(std::vector<gui::Rect> move, std::optional<gui::Rect> controls) {
        move_zones_ = std::move(move);
        controls_ = controls;
    }

private:
    friend class ShellCore;
    friend class Window;
    Store* store_ = nullptr;
    std::optional<std::filesystem::path> data_folder_;
    bool close_requested_ = false;
    std::vector<gui::Rect> move_zones_;
    std::optional<gui::Rect> controls_;
};

// The application's hooks, in the shell's order.
class App {
public:
    virtual ~App() = default;
    virtual void logic(gui::Context&, ShellFrame&) {}  // before the UI pass
    virtual void update(gui::Context& ctx, ShellFrame& frame) = 0;
    virtual void save(Store* /*store*/) {}
    virtual void on_exit() {}
    virtual double auto_save_interval() const { return 30.0; }
    virtual ClearColor clear_color() const { return {}; }
    virtual bool persist_memory() const { return true; }
    virtual void raw_input_hook(gui::Context&, gui::RawInput&) {}
};

struct CreationContext {
    gui::Context& ctx;
    Store* store;
    const std::optional<std::filesystem::path>& data_folder;
};
using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// The window-independent half of the shell: context, store, hooks and the
// auto-save clock.
class ShellCore {
public:
    // Reads the store file of the application's data folder (a failure goes
    // to `report`, and the run has no store).
    ShellCore(std::string_view application_name, std::function<void(const ShellError&)> report);
    // With a store file already opened (or none).
    ShellCore(std::optional<StoreFile> store, std::optional<std::filesystem::path> data_folder,
              std::function<void(const ShellError&)> report);

    gui::Context& ctx() noexcept { return ctx_; }
    Store* store() noexcept { return store_ ? &store_->store() : nullptr; }
    App* app() noexcept { return app_.get(); }

    // Creates the application (the GUI memory is loaded first) and starts
    // the auto-save clock at `now` (seconds).
    void start(const AppCreator& creator, double now);
    // One frame at `now`; the output is the frame's. Saves when the interval
    // has passed. Returns false once the window is to close.
    bool frame(gui::RawInput& raw, double now, gui::FullOutput& out);
    // Seconds from `now` until the next auto-save.
    double until_save(double now) const;
    // The save hook, the GUI memory's text and a flush.
    void save();
    // The final save and the exit hook.
    void finish();
    ShellFrame& shell_frame() noexcept { return frame_; }

private:
    gui::Context ctx_;
    std::optional<StoreFile> store_;
    std::function<void(const ShellError&)> report_;
    std::unique_ptr<App> app_;
    ShellFrame frame_;
    double last_save_ = 0.0;
};

// Opens the window and runs the application until its window closes.
Status<ShellError> run(const WindowOptions& options, const AppCreator& creator);

}  // namespace orrin::ulvar::shell
