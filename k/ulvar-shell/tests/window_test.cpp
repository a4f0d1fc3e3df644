// The shell's window on a private Xvfb server: options, keys, clipboard and
// the store across runs, driven by events pushed into SDL's queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/shell/shell.hpp"
#include "temp_dir.hpp"
#include "x11_probe.hpp"

namespace gui = orrin::ulvar::gui;
namespace kit = orrin::ulvar::kit;
namespace shell = orrin::ulvar::shell;

namespace {

// Runs `step(frame)` in each frame's update until it returns false, then
// closes the window; frames follow one another at once.
struct ScriptedApp final : shell::App {
    std::function<bool(int, gui::Context&)> step;
    int frame = 0;
    void update(gui::Context& ctx, shell::ShellFrame& f) override {
        // Without this the loop would sleep after a frame, and a script that waits for a later
        // frame would depend on outside input.
        ctx.request_repaint();
        // The step runs first and sees frame numbers from 0. The counter has already moved on when
        // it is compared, so step 200 is the last one: a script that never finishes closes its
        // window instead of hanging the test.
        if (!step(frame++, ctx) || frame > 200) f.close();
    }
};

// The tests compare these values with what the X server reports, and the name "Shell Test" is also
// the store's folder under the data home, so a change here has to be carried into them.
shell::WindowOptions options() {
    shell::WindowOptions o;
    o.application_name = "Shell Test";
    o.title = "Shell Test";
    o.application_id = "org.example.shell-test";
    o.inner_size = {640, 400};
    o.min_inner_size = {320, 200};
    // The pixel count must match the size: 2 by 2 needs four colours.
    o.icon = gui::Image{2, 2, std::vector<gui::Color32>(4, {255, 0, 0, 255})};
    return o;
}

// Blocks until the window has closed. The factory runs inside shell::run, so the fonts are
// installed before the first update. A failed ASSERT returns only from this helper, so callers
// still check their own results.
void run_script(std::function<bool(int, gui::Context&)> step, bool kit_fonts = false) {
    const auto done = shell::run(options(), [&](shell::CreationContext& cc) {
        if (kit_fonts) kit::install_fonts(cc.ctx);
        auto app = std::make_unique<ScriptedApp>();
        app->step = step;
        return app;
    });
    ASSERT_TRUE(done.has_value()) << done.error().message();
}

// Call it from within a frame's update, where the window's GL context is current; elsewhere there
// is no current window to take the id from. Down and up are queued together so that no key stays
// held, and a later frame sees them.
void push_key(SDL_Keycode code, Uint16 mod = KMOD_NONE) {
    for (const Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        e.key.keysym.sym = code;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
}

// Looks only at the input of the present frame, so a caller has to ask in each frame until the
// paste arrives.
bool has_paste(gui::Context& ctx, const std::string& text) {
    return ctx.input([&](const gui::InputState& in) {
        for (const auto& e : in.events) {
            if (const auto* p = std::get_if<gui::event::Paste>(&e); p && p->text == text) return true;
        }
        return false;
    });
}

class WindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body. The data folder is set before a test calls
    // shell::run, which keeps the store out of the user's own data.
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << "Xvfb could not start (package xvfb)";
        ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    }
    // GoogleTest builds a new fixture for each test, so each has its own server and an empty data
    // folder. Two runs inside one test share both, which the restart test relies on.
    orrin::testing::Xvfb xvfb_;
    shell::testing::TempDir data_{"ulvar-shell-window"};
};

}  // namespace

TEST_F(WindowTest, OpensWithItsSizeMinimumClassTitleAndIcon) {
    std::optional<shell::testing::X11Facts> facts;
    run_script([&](int frame, gui::Context&) {
        // Two frames pass first, so the window has been shown before its properties are read. The
        // probe runs inside the update because that is where the current GL window is known.
        if (frame < 2) return true;
        facts = shell::testing::x11_facts(SDL_GL_GetCurrentWindow());
        return false;
    });
    // Stays empty when the window is not on X11 or the script never got to frame 2.
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->res_class, "org.example.shell-test");
    EXPECT_EQ(facts->width, 640);
    EXPECT_EQ(facts->height, 400);
    EXPECT_EQ(facts->min_width, 320);
    EXPECT_EQ(facts->min_height, 200);
    EXPECT_EQ(facts->title, "Shell Test");
    EXPECT_EQ(facts->icon_width, 2);
    EXPECT_EQ(facts->icon_height, 2);
}

// Xvfb runs no window manager, so the window's state never changes; what can
// be seen is that each command reached the display server as the request a
// manager acts on (EWMH's _NET_WM_STATE, ICCCM's WM_CHANGE_STATE).
TEST_F(WindowTest, MinimiseMaximiseAndRestoreReachTheDisplayServer) {
    std::optional<shell::testing::RootWatcher> watcher;
    std::vector<shell::testing::WmRequest> requests;
    run_script([&](int frame, gui::Context& ctx) {
        if (frame == 2) watcher.emplace();  // after the window is mapped: a manager would take its map request
        if (frame == 3) ctx.viewport_command(gui::command::SetMaximized{true});
        if (frame == 4) ctx.viewport_command(gui::command::SetMaximized{false});
        if (frame == 5) ctx.viewport_command(gui::command::Minimize{});
        // Polled in each frame from 2 on. Each command has a frame of its own, and the script runs
        // through frame 8, which leaves time for the last request to arrive.
        if (watcher && watcher->ok()) {
            for (auto& r : watcher->poll()) requests.push_back(std::move(r));
        }
        return frame < 8;
    });
    // Checked first, because without a watcher the list is empty and the failures below would
    // wrongly point at the shell.
    ASSERT_TRUE(watcher && watcher->ok());
    // An empty `first` matches whatever the request carries, as needed for WM_CHANGE_STATE, which
    // has no state atoms. Otherwise only the first of the two atoms is compared, so their order
    // counts.
    const auto has = [&](const std::string& type, long action, const std::string& first) {
        return std::ranges::any_of(requests, [&](const shell::testing::WmRequest& r) {
            return r.type == type && r.action == action && (first.empty() || r.first == first);
        });
    };
    EXPECT_TRUE(has("_NET_WM_STATE", 1, "_NET_WM_STATE_MAXIMIZED_VERT")) << "maximise: add";
    EXPECT_TRUE(has("_NET_WM_STATE", 0, "_NET_WM_STATE_MAXIMIZED_VERT")) << "restore: remove";
    EXPECT_TRUE(has("WM_CHANGE_STATE", 3, "")) << "minimise: iconic state";
}

TEST_F(WindowTest, TabMovesKeyboardFocusThroughTheLoop) {
    std::optional<gui::Id> first;
    std::optional<gui::Id> focused;
    run_script([&](int frame, gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            first = gui::button(ui, "One").id;
            gui::button(ui, "Two");
        });
        // Pushed after frame 0 has laid out both buttons, so there is something to focus; the
        // focus is read in frame 4, once the key has been handled.
        if (frame == 1) push_key(SDLK_TAB);
        if (frame < 4) return true;
        focused = ctx.focused();
        return false;
    });
    EXPECT_EQ(focused, first);
}

// A small kit application: a menu bar with a File menu, and later a modal.
// Tab focuses the heading, arrow down opens its menu on the first row, Escape
// closes the menu, and once the modal shows Escape closes it.
TEST_F(WindowTest, KitMenuOpensFromTheKeyboardAndEscapeClosesAModal) {
    // Each value names what the script does or waits for next. Steps advance on what the interface
    // shows, not on fixed frame numbers, and by at most one in a frame.
    enum class Step { Tab, Down, MenuOpen, MenuEscaped, Modal, ModalEscaped, Done };
    Step step = Step::Tab;
    std::vector<Step> reached;
    run_script(
        [&](int frame, gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            // Fresh in each frame: while the menu is closed its rows are not built, and first_row
            // keeps its default.
            gui::Response file, first_row;
            gui::Ui root(ctx, gui::id_of("app"), gui::LayerId::background(), ctx.screen_rect());
            gui::menu::bar(root, [&](gui::Ui& bar) {
                kit::menu_bar(bar, [&](gui::Ui& headings) {
                    file = kit::menu_bar_menu(
                               headings, "File",
                               [&](gui::Ui& m, const kit::MenuIds& ids, const kit::HoverSwitch&, const kit::Theme&) {
                                   kit::menu_content(m, ids, [&](gui::Ui& rows) {
                                       first_row = kit::menu_item(rows, kit::MenuItem::from_label("New sound"));
                                       kit::menu_item(rows, kit::MenuItem::from_label("Open…"));
                                   });
                               })
                               .response;
                });
            });
            // Has to match the id the kit menu gives its popup, a child named "popup" of the
            // heading's id.
            const bool menu_open = gui::popup::is_open(ctx, gui::child_id(file.id, "popup"));
            kit::ModalResponse modal;
            // The modal is still shown while Escape is under way; it must be drawn in that frame
            // to take the key and report that it closed.
            if (step == Step::Modal || step == Step::ModalEscaped) {
                modal = kit::modal::show(ctx, {.id = gui::id_of("unsaved"), .title = "Unsaved changes"},
                                         [](gui::Ui& ui) { gui::label(ui, "Discard the edits?"); });
            }
            const Step before = step;
            switch (step) {
                case Step::Tab:
                    // Pushed once only, since a second Tab could carry the focus past the heading.
                    if (frame == 1) push_key(SDLK_TAB);
                    if (ctx.focused() == file.id) step = Step::Down;
                    break;
                case Step::Down:
                    push_key(SDLK_DOWN);
                    // Moving on at once keeps the arrow key from being pushed again in the next
                    // frame.
                    step = Step::MenuOpen;
                    break;
                case Step::MenuOpen:
                    // Both conditions count: the arrow must open the menu and also put the focus
                    // on its first row.
                    if (menu_open && ctx.focused() == first_row.id) {
                        push_key(SDLK_ESCAPE);
                        step = Step::MenuEscaped;
                    }
                    break;
                case Step::MenuEscaped:
                    if (!menu_open) step = Step::Modal;
                    break;
                case Step::Modal:
                    // Escape waits until the modal has a width, so the key can't arrive before
                    // there is a modal to take it.
                    if (modal.rect.width() > 0.0f) {
                        push_key(SDLK_ESCAPE);
                        step = Step::ModalEscaped;
                    }
                    break;
                case Step::ModalEscaped:
                    if (modal.closed) step = Step::Done;
                    break;
                case Step::Done: break;
            }
            // Records the step just entered, so Tab, where the script starts, is not in the
            // expected list. If the script stalls, frame 60 ends it and the last entry shows how
            // far it came.
            if (step != before) reached.push_back(step);
            return step != Step::Done && frame < 60;
        },
        true);
    const std::vector<Step> want{Step::Down,  Step::MenuOpen,     Step::MenuEscaped,
                                 Step::Modal, Step::ModalEscaped, Step::Done};
    EXPECT_EQ(reached, want);
}

TEST_F(WindowTest, CopyPutsTextOnTheClipboardAndPasteBringsItBack) {
    // The characters outside ASCII check that the text survives the round trip as UTF-8.
    const std::string text = "copied 音色";
    bool pasted = false;
    run_script([&](int frame, gui::Context& ctx) {
        if (frame == 1) ctx.copy_text(text);
        // Frame 2 lies between the copy and the paste, so the copied text can reach the clipboard
        // before it is asked for.
        if (frame == 3) push_key(SDLK_v, KMOD_LCTRL);
        if (frame > 3 && has_paste(ctx, text)) pasted = true;
        return !pasted && frame < 12;
    });
    EXPECT_TRUE(pasted);
}

TEST_F(WindowTest, KitLanguageSelectionSurvivesARestart) {
    // One frame is enough: the choice has to be saved when the window closes.
    run_script([&](int, gui::Context& ctx) {
        kit::set_kit_language(ctx, kit::Language::German);
        return false;
    });
    std::optional<std::string> selection;
    run_script([&](int, gui::Context& ctx) {
        // The second run has a context of its own, so the value can only come from the store, and
        // it must be there by the first frame.
        selection = ctx.memory().get_persisted<std::string>(kit::fixed_id(kit::kLanguageSelectionKey));
        return false;
    });
    EXPECT_EQ(selection, "de");
}

// Another instance flushes the store while the window is open; the close a
// window manager asks for saves this instance's memory without losing the
// other's entries.
TEST_F(WindowTest, AnotherInstancesFlushSurvivesTheCloseAskedByTheWindowManager) {
    const auto path = data_.path() / "Shell Test" / "store.json";
    // JSON text kept as an ordinary string value; it has to come back unchanged.
    const std::string preferences = R"({"version":1,"appearance":"light","language":"zh-CN"})";
    int frames = 0;
    run_script([&](int frame, gui::Context&) {
        frames = frame;
        if (frame == 2) {
            // A second StoreFile on the same path plays the other instance. It goes out of scope
            // before the close is requested.
            auto other = shell::StoreFile::open(path);
            EXPECT_TRUE(other.has_value());
            // ASSERT can't be used in a lambda that returns bool, so the script is ended by hand.
            if (!other) return false;
            other->store().set("orrin-vale.preferences.v1", preferences);
            other->store().set("other.entry", "theirs");
            EXPECT_TRUE(other->flush().has_value());
        }
        // Closing one frame after the flush makes the shell save over a file that has changed
        // since the shell opened it.
        if (frame == 3) {
            EXPECT_TRUE(shell::testing::send_wm_delete_window(SDL_GL_GetCurrentWindow()));
        }
        return true;
    });
    // The script never ends by itself. If the close request were ignored, ScriptedApp would stop
    // it after step 200 and frames would be 200, so a smaller number shows that the request
    // worked.
    EXPECT_LT(frames, 200) << "the window did not close on WM_DELETE_WINDOW";
    const auto stored = shell::StoreFile::open(path);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->store().get("orrin-vale.preferences.v1"), preferences);
    EXPECT_EQ(stored->store().get("other.entry"), "theirs");
    // Shows that closing did save this instance's memory; the other's entries would also survive
    // if nothing had been written.
    EXPECT_TRUE(stored->store().get(shell::kGuiMemoryKey));
}

// A frame that asks for a repaint far ahead each time leaves the loop asleep:
// only the first request wakes it. A repaint asked from another thread a
// second later draws the next frame.
TEST_F(WindowTest, ARepaintAskedForLaterDoesNotWakeTheLoopAgainConcurrent) {
    std::atomic<int> frames{0};
    std::atomic<bool> asked{false};
    int frames_before_ask = 0;
    // Declared after the atomics it uses, so its destructor joins the thread before they are
    // destroyed.
    std::jthread asker;
    const auto done = shell::run(options(), [&](shell::CreationContext& cc) {
        // A local class can't use the variables of the function around it, so it is given pointers
        // to them.
        struct LaterApp final : shell::App {
            std::atomic<int>* frames;
            std::atomic<bool>* asked;
            int* before;
            void update(gui::Context& ctx, shell::ShellFrame& f) override {
                frames->fetch_add(1);
                // The present frame is already counted, so it is taken off again: if the third
                // frame is the first to see the flag, 2 came before it.
                if (asked->load()) {
                    *before = frames->load() - 1;
                    f.close();
                    return;
                }
                // Asked anew in each frame. If each request woke the loop, frames would pile up
                // during the asker's second and exceed the bound of 3.
                ctx.request_repaint_after(100.0);
            }
        };
        auto app = std::make_unique<LaterApp>();
        app->frames = &frames;
        app->asked = &asked;
        app->before = &frames_before_ask;
        asker = std::jthread([&ctx = cc.ctx, &asked] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Set before the repaint is requested; otherwise the woken frame could miss the flag
            // and the loop would go back to sleep.
            asked.store(true);
            ctx.request_repaint();
        });
        return app;
    });
    ASSERT_TRUE(done.has_value()) << done.error().message();
    // The first frame, the one its own request woke, and at most one more.
    EXPECT_LE(frames_before_ask, 3);
    EXPECT_GE(frames_before_ask, 1);
}

// An application that asks for no repaint: input draws its own frame and,
// at once, the one after it (where what the input opened first shows), and
// then the loop sleeps again.
TEST_F(WindowTest, InputDrawsItsFrameAndTheNextOneConcurrent) {
    std::atomic<int> frames{0};
    // Frames are numbered from 1 here, so 0 means that no input was seen.
    std::atomic<int> input_frame{0};
    std::atomic<int> after_input{0};
    std::atomic<bool> done{false};
    std::atomic<Uint32> window{0};
    std::jthread user;
    const auto ran = shell::run(options(), [&](shell::CreationContext& cc) {
        struct QuietApp final : shell::App {
            std::atomic<int>* frames;
            std::atomic<int>* input_frame;
            std::atomic<bool>* done;
            std::atomic<Uint32>* window;
            void update(gui::Context& ctx, shell::ShellFrame& f) override {
                // The current GL window is known per thread, so the loop's thread stores the id
                // for the thread that pushes the event.
                window->store(SDL_GetWindowID(SDL_GL_GetCurrentWindow()));
                const int frame = frames->fetch_add(1) + 1;
                // Events in the first frame, such as those from the window opening, do not count
                // as the user's input.
                if (ctx.input([](const gui::InputState& in) { return !in.events.empty(); }) && frame > 1) {
                    input_frame->store(frame);
                }
                if (done->load()) f.close();
            }
        };
        auto app = std::make_unique<QuietApp>();
        app->frames = &frames;
        app->input_frame = &input_frame;
        app->done = &done;
        app->window = &window;
        user = std::jthread([&ctx = cc.ctx, &frames, &input_frame, &after_input, &done, &window] {
            // The loop is asleep once no frame came for half a second.
            for (int seen = -1; frames.load() != seen;) {
                // Two readings half a second apart must agree. Starting from -1 forces at least
                // one wait: with 3 frames drawn, the first pass notes 3 and the second check ends
                // the loop if it is still 3.
                seen = frames.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = window.load();
            e.motion.x = 40;
            e.motion.y = 30;
            SDL_PushEvent(&e);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // Taken before the closing repaint, so that frame is not counted: input in frame 3 and
            // a last frame 4 give 1.
            after_input.store(frames.load() - input_frame.load());
            done.store(true);
            ctx.request_repaint();
        });
        return app;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().message();
    // With no input frame the difference would just be the total number of frames.
    ASSERT_GT(input_frame.load(), 0);
    // 0 would mean the follow-up frame is missing, 2 or more that the loop stayed awake.
    EXPECT_EQ(after_input.load(), 1);
}
