/*
 * Opens an SDL window with an OpenGL context and runs the application's frames in it until a close
 * is requested. Window::run sets SDL up in the order it needs and owns the session, the renderer
 * and the ShellCore. Window::loop then sleeps, drains events into a RawInput, runs one core frame,
 * applies its platform output and draws its shapes. Repaint requests reach the loop through Waker,
 * whose mutex-guarded deadline limits the next sleep. Frame times and save times are both counted
 * in seconds from the start of the loop.
 */
#include "orrin/ulvar/shell/shell.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/shell/appearance.hpp"
#include "orrin/ulvar/shell/translate.hpp"
#include "orrin/ulvar/shell/window_commands.hpp"

namespace orrin::ulvar::shell {

namespace {

// Copied into a string at once, because a later SDL failure overwrites the buffer SDL_GetError
// points to.
std::string sdl_error() { return SDL_GetError(); }

void report_error(const ShellError& e) { std::fprintf(stderr, "%s\n", e.message().c_str()); }

// Repaint requests from any thread: the earliest deadline, and a wake-up
// event that ends the loop's wait.
class Waker {
public:
    explicit Waker(Uint32 event_type) : event_type_(event_type) {}

    // Only a sooner deadline ends the loop's wait: a later one is met by the
    // wait already under way, and waking for it would draw a frame that asks
    // again (a frame asking for a repaint in an hour each time spun the loop).
    void request(double delay) {
        bool sooner = false;
        {
            std::lock_guard lock(mutex_);
            // The delay is held to 0 to 3600 seconds before the cast, so an infinite or huge one
            // cannot overflow the clock's integer duration. Negative delays and NaN fail the
            // comparison and become 0.
            const auto at = std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(delay > 0.0 ? std::min(delay, 3600.0) : 0.0));
            if (!deadline_ || at < *deadline_) {
                deadline_ = at;
                sooner = true;
            }
        }
        if (!sooner) return;
        // Pushed after the lock is released. The event carries only its type; the loop reads the
        // time itself from the deadline.
        SDL_Event e{};
        e.type = event_type_;
        SDL_PushEvent(&e);
    }
    // Seconds until the earliest request (none when there is none).
    std::optional<double> until() {
        std::lock_guard lock(mutex_);
        if (!deadline_) return std::nullopt;
        // Negative once the deadline has passed, which the loop treats as no wait at all.
        return std::chrono::duration<double>(*deadline_ - std::chrono::steady_clock::now()).count();
    }
    // Drops the deadline only when it has been reached. One still ahead stays, so an unrelated
    // event that wakes the loop early does not lose the pending repaint.
    void clear_due() {
        std::lock_guard lock(mutex_);
        if (deadline_ && *deadline_ <= std::chrono::steady_clock::now()) deadline_.reset();
    }
    Uint32 event_type() const noexcept { return event_type_; }

private:
    Uint32 event_type_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Releases in dependency order: the context before its window, and SDL itself last. Null members
// are skipped, so it also serves a set-up that stopped half-way.
struct SdlSession {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ~SdlSession() {
        if (gl != nullptr) SDL_GL_DeleteContext(gl);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

void set_icon(SDL_Window* window, const gui::Image& icon) {
    // The pixel count must match the size exactly, since SDL reads width * height pixels from the
    // buffer: a 32 by 32 icon needs 1024. The product is taken in size_t so that large sizes do
    // not wrap in 32 bits.
    if (icon.width == 0 || icon.height == 0 || icon.pixels.size() != std::size_t{icon.width} * icon.height) return;
    // SDL wants a writable pointer, and the surface borrows this buffer rather than copying it, so
    // the vector has to outlive the surface. Each row is width * 4 bytes, 128 for a 32-pixel icon.
    std::vector<gui::Color32> pixels = icon.pixels;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), static_cast<int>(icon.width), static_cast<int>(icon.height),
                                           32, static_cast<int>(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The window half of the shell.
class Window {
public:
    static Status<ShellError> run(const WindowOptions& options, const AppCreator& creator) {
        // SDL 2.26 takes the window class and app id only from the
        // environment, read when video starts.
        if (!options.application_id.empty()) {
            ::setenv("SDL_VIDEO_X11_WMCLASS", options.application_id.c_str(), 1);
            ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.application_id.c_str(), 1);
        }
        // In order: long input-method compositions arrive as extended text events, the X11
        // compositor is not asked to step aside, and the click that focuses the window is also
        // delivered as a click.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(ShellError::window(sdl_error()));
        // Created only after SDL_Init has succeeded, and before the renderer, core and window
        // object. Those are therefore destroyed first, while the GL context still exists, on early
        // returns too.
        SdlSession session;
        // SDL applies GL attributes when it creates the window and context, so they have to be set
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
        const auto points = [](float v) { return static_cast<int>(std::lround(v)); };
        // Without a system border, moving and resizing rely on the hit zones that the loop
        // refreshes after each frame. With high DPI allowed, the drawable can hold more pixels
        // than the window size says.
        session.window = SDL_CreateWindow(
            options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, points(options.inner_size.x),
            points(options.inner_size.y),
            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
        if (session.window == nullptr) return fail(ShellError::window(sdl_error()));
        SDL_SetWindowMinimumSize(session.window, points(options.min_inner_size.x), points(options.min_inner_size.y));
        if (options.icon) set_icon(session.window, *options.icon);
        session.gl = SDL_GL_CreateContext(session.window);
        if (session.gl == nullptr) return fail(ShellError::gl(sdl_error()));
        if (options.vsync) SDL_GL_SetSwapInterval(1);  // without vsync when the driver refuses
        // Needs a current GL context, which SDL_GL_CreateContext has just made.
        ORRIN_ASSIGN_OR_RETURN(GlRenderer renderer, GlRenderer::create());

        ShellCore core(options.application_name, report_error);
        Window w(session.window, core, renderer);
        return w.loop(creator);
    }

private:
    Window(SDL_Window* window, ShellCore& core, GlRenderer& renderer)
        : window_(window),
          core_(core),
          renderer_(renderer),
          system_(window),
          applier_(system_, clipboard_),
          translator_(clipboard_),
          waker_(SDL_RegisterEvents(1)) {
        applier_.on_error(report_error);
    }

    Status<ShellError> loop(const AppCreator& creator) {
        const auto start = std::chrono::steady_clock::now();
        // The callback holds this, while the core outlives the Window; loop therefore clears it
        // again before returning.
        core_.ctx().set_repaint_callback([this](const gui::RepaintRequest& r) { waker_.request(r.delay); });
        core_.start(creator, 0.0);
        gui::RawInput raw;
        gui::FullOutput out;
        std::vector<gui::ClippedPrimitive> primitives;
        gui::Tessellator tessellator;
        bool running = true;
        bool first = true;
        while (running) {
            // Sleep until an event, the earliest repaint or the next save.
            double wait = core_.until_save(seconds_since(start));
            // A due time already passed makes the wait negative, and the loop then polls instead
            // of sleeping.
            if (const auto due = waker_.until()) wait = std::min(wait, *due);
            // The portal's changes are read between frames, at least once a second.
            if (appearance_.connected()) wait = std::min(wait, 1.0);
            // The first frame is drawn without waiting for an event.
            if (first) wait = 0.0;
            first = false;
            SDL_Event e;
            bool got = false;
            if (wait > 0.0) {
                // Rounded up, so that a wait of 0.0004 s becomes 1 ms and not a 0 ms timeout that
                // would spin until the deadline. The cap of 60000 ms keeps the value within int.
                got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min(std::ceil(wait * 1000.0), 60000.0))) == 1;
            } else {
                got = SDL_PollEvent(&e) == 1;
            }
            bool close = false;
            // Everything queued goes into a single frame. The waker's own event has done its work
            // by ending the wait and is not translated.
            while (got) {
                if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                    close = true;
                } else if (e.type != waker_.event_type()) {
                    translator_.translate(e, raw);
                }
                got = SDL_PollEvent(&e) == 1;
            }
            // Cleared before the frame runs: done afterwards, it would also drop a zero-delay
            // repaint requested during the frame.
            waker_.clear_due();
            appearance_.poll();
            // The frame still runs after a close. The core looks at the request once the
            // application's update has returned, and its false result ends the loop after this
            // last frame is drawn.
            if (close) core_.shell_frame().close();
            fill_window_state(raw, seconds_since(start));
            // What input changed may show only in the frame after (a menu's
            // first, measuring pass): input wakes that frame at once.
            const bool had_input = !raw.events.empty();
            running = core_.frame(raw, seconds_since(start), out);
            // Emptied so that events are not delivered twice; fill_window_state sets the window's
            // state anew each time round.
            raw = gui::RawInput{};
            applier_.apply(out.platform);
            update_hit_zones();
            if (had_input) waker_.request(0.0);
            if (out.repaint_delay) waker_.request(*out.repaint_delay);
            int pw = 0, ph = 0;
            SDL_GL_GetDrawableSize(window_, &pw, &ph);
            // Uses the same scale that the frame was given in raw, so shapes land on the pixels
            // they were laid out for.
            tessellator.run(out.shapes, ppp_, primitives);
            renderer_.render(primitives, out.textures_delta, ppp_, static_cast<std::uint32_t>(std::max(pw, 0)),
                             static_cast<std::uint32_t>(std::max(ph, 0)), core_.app()->clear_color());
            SDL_GL_SwapWindow(window_);
        }
        // Saves and calls the application's exit hook while the GL context and window are still
        // alive.
        core_.finish();
        core_.ctx().set_repaint_callback({});
        return {};
    }

    void fill_window_state(gui::RawInput& raw, double now) {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GL_GetDrawableSize(window_, &pw, &ph);
        // A drawable 2880 pixels wide over a window 1440 wide gives 2.0. When a size is reported
        // as zero the last scale is kept, which also avoids dividing by zero.
        if (w > 0 && h > 0 && pw > 0) ppp_ = static_cast<float>(pw) / static_cast<float>(w);
        raw.screen_rect = gui::Rect{{0, 0}, {static_cast<float>(w), static_cast<float>(h)}};
        raw.pixels_per_point = ppp_;
        raw.time = now;
        const Uint32 flags = SDL_GetWindowFlags(window_);
        raw.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        raw.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
        raw.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
        raw.modifiers = modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()));
        raw.system_theme = appearance_.theme();
        size_ = {static_cast<float>(w), static_cast<float>(h)};
        resizable_ = !*raw.maximized && !*raw.fullscreen;
    }

    // Runs after the frame, pairing the size stored by fill_window_state with the controls and
    // move zones the frame has just left in the ShellFrame.
    void update_hit_zones() {
        if (!system_.uses_hit_test()) return;
        const ShellFrame& f = core_.shell_frame();
        system_.set_hit_zones(HitZones{size_, resizable_, f.controls_, f.move_zones_});
    }

    SDL_Window* window_;
    ShellCore& core_;
    GlRenderer& renderer_;
    // Members are initialised in declaration order: the clipboard and system_ must stay above
    // applier_ and translator_, whose constructors receive them.
    SdlClipboard clipboard_;
    SdlWindowSystem system_;
    OutputApplier applier_;
    Translator translator_;
    Waker waker_;
    DesktopAppearance appearance_;
    float ppp_ = 1.0f;
    gui::Vec2 size_;
    bool resizable_ = true;
};

Status<ShellError> run(const WindowOptions& options, const AppCreator& creator) {
    return Window::run(options, creator);
}

}  // namespace orrin::ulvar::shell
