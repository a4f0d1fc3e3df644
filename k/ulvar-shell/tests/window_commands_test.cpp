/*
 * Checks how GUI commands turn into window-manager messages, SDL hit-test results, clipboard
 * writes and opened links. Recording doubles take the place of the message sender, the window and
 * the clipboard, while a script found through PATH takes the place of the real link opener. The
 * output test joins the pieces: one PlatformOutput goes through an OutputApplier, and the doubles
 * are then read back. The opener fixture and the SDL test change environment variables of the
 * whole process, so these tests must run one after another.
 */
#include "orrin/ulvar/shell/window_commands.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace gui = orrin::ulvar::gui;
namespace shell = orrin::ulvar::shell;
using gui::ResizeDirection;
using shell::MoveResizeMessage;

namespace {

// The vector belongs to the test, because the sender itself is given away in a unique_ptr and
// can't be asked afterwards. It must outlive the window system that holds the sender.
struct RecordingSender final : shell::MoveResizeSender {
    std::vector<MoveResizeMessage>* sent;
    explicit RecordingSender(std::vector<MoveResizeMessage>* s) : sent(s) {}
    void send(const MoveResizeMessage& m) override { sent->push_back(m); }
};

struct FakeWindow final : shell::WindowSystem {
    std::vector<std::string> calls;
    void minimize() override { calls.push_back("minimize"); }
    void set_maximized(bool m) override { calls.push_back(m ? "maximize" : "restore"); }
    void begin_move_resize(std::optional<ResizeDirection> d) override {
        // The direction goes through the shell's own mapping, so East is recorded as "resize 3";
        // an empty optional means a move.
        calls.push_back(d ? "resize " + std::to_string(shell::moveresize_direction(*d)) : "move");
    }
    void set_cursor(gui::CursorIcon icon) override { calls.push_back("cursor " + std::to_string(int(icon))); }
    void set_ime(std::optional<gui::ImeOutput> ime) override { calls.push_back(ime ? "ime on" : "ime off"); }
};

struct FakeClipboard final : shell::Clipboard {
    std::optional<std::string> content;
    std::optional<std::string> text() override { return content; }
    // The view is copied into an owned string, since the text behind it may be gone once the call
    // returns.
    void set_text(std::string_view text) override { content = std::string(text); }
};

// A temporary folder holding a fake `xdg-open` that writes its arguments,
// one a line, to a file; PATH points there while the fixture lives.
class FakeOpener {
public:
    FakeOpener() {
        // The process id keeps test processes that run at the same time apart. Two openers in one
        // process would share the folder, so only one may live at a time.
        dir_ = std::filesystem::temp_directory_path() / ("ulvar-shell-opener-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const auto script = dir_ / "xdg-open";
        // The temporary stream closes at the end of the statement, so the script is complete
        // before anything runs it. Its redirection creates the log even for a call without
        // arguments, which makes the log's existence the sign that the opener ran.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << log().string()
                              << "\"\n";
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // Copied before setenv, which may invalidate the pointer getenv returned. The fake's
        // folder then goes in front, so it is found before an installed xdg-open.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }
    ~FakeOpener() {
        ::setenv("PATH", old_path_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path log() const { return dir_ / "args"; }
    std::string args() const {
        std::ifstream in(log());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path dir_;
    std::string old_path_;
};

// Blocks until the child has exited, so its log is complete when the caller reads it. A failed
// ASSERT leaves only this helper; the calling test goes on.
void wait_for(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST(MoveResizeTest, EachDirectionAndMoveCarryTheirCodeAndThePrimaryButton) {
    // clang-format off
    const std::vector<std::pair<std::optional<ResizeDirection>, long>> table = {
        {ResizeDirection::NorthWest, 0}, {ResizeDirection::North, 1}, {ResizeDirection::NorthEast, 2},
        {ResizeDirection::East, 3}, {ResizeDirection::SouthEast, 4}, {ResizeDirection::South, 5},
        {ResizeDirection::SouthWest, 6}, {ResizeDirection::West, 7}, {std::nullopt, 8},
    };
    // clang-format on
    for (const auto& [direction, code] : table) {
        // The root position passes through unchanged: East at 100, 200 gives {100, 200, 3, 1}.
        EXPECT_EQ(shell::moveresize_message(direction, 100, 200), (MoveResizeMessage{100, 200, code, 1}));
    }
}

TEST(MoveResizeTest, SdlWindowHandsResizeAndMoveToTheSender) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL picks its video driver here, so the variable has to be set before; the offscreen driver
    // needs no display server.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::vector<MoveResizeMessage> sent;
    {
        // The block ends the system's life before the window it was given is destroyed.
        shell::SdlWindowSystem system(window, std::make_unique<RecordingSender>(&sent));
        EXPECT_FALSE(system.uses_hit_test());
        system.begin_move_resize(ResizeDirection::SouthWest);
        system.begin_move_resize(std::nullopt);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].direction, 6);
    EXPECT_EQ(sent[1].direction, 8);
    EXPECT_EQ(sent[1].button, 1);
}

TEST(HitTestTest, CornersEdgesControlsAndMoveRectangles) {
    // A resizable 400 by 300 window: controls fill the top right 60 by 26, and a move strip covers
    // the top 40. The table fixes the precedence: {395, 5} lies in the controls, a corner and the
    // strip, and the controls win; at {5, 5} the corner beats the strip. Corners reach further
    // than edges: x = 10 is plain at y = 50 but resizes at y = 290.
    shell::HitZones zones{{400, 300}, true, gui::Rect{{340, 0}, {400, 26}}, {gui::Rect{{0, 0}, {400, 40}}}};
    // clang-format off
    const std::vector<std::pair<gui::Pos2, SDL_HitTestResult>> table = {
        {{5, 5}, SDL_HITTEST_RESIZE_TOPLEFT}, {{5, 50}, SDL_HITTEST_RESIZE_LEFT},
        {{10, 50}, SDL_HITTEST_NORMAL}, {{10, 290}, SDL_HITTEST_RESIZE_BOTTOMLEFT},
        {{395, 295}, SDL_HITTEST_RESIZE_BOTTOMRIGHT}, {{200, 296}, SDL_HITTEST_RESIZE_BOTTOM},
        {{395, 150}, SDL_HITTEST_RESIZE_RIGHT}, {{200, 3}, SDL_HITTEST_RESIZE_TOP},
        {{395, 5}, SDL_HITTEST_NORMAL},  // the window controls
        {{200, 30}, SDL_HITTEST_DRAGGABLE}, {{200, 150}, SDL_HITTEST_NORMAL},
    };
    // clang-format on
    for (const auto& [p, result] : table) EXPECT_EQ(shell::hit_test(zones, p), result) << p.x << "," << p.y;
    zones.resizable = false;  // maximised: no resize zone
    // With the corner gone, the point falls through to the move strip beneath it; {5, 50} lies
    // below the strip and becomes plain content.
    EXPECT_EQ(shell::hit_test(zones, {5, 5}), SDL_HITTEST_DRAGGABLE);
    EXPECT_EQ(shell::hit_test(zones, {5, 50}), SDL_HITTEST_NORMAL);
}

TEST(LinkTest, OnlyHttpAndHttpsAddressesPass) {
    for (const char* ok : {"https://example.org/a?b=c", "http://example.org", "HTTPS://EXAMPLE.ORG"})
        EXPECT_TRUE(shell::check_link(ok).has_value()) << ok;
    // Besides other schemes, this covers an address with nothing after the scheme, a leading dash
    // that a program could take for an option, and a space or newline inside.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://x", "-https://x",
                            "https://a b", "https://a\nb", "mailto:a@b", ""}) {
        const auto r = shell::check_link(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().kind(), shell::ShellError::Kind::LinkRefused);
    }
}

TEST(LinkTest, OpenerFromPathGetsTheLinkAsItsOneArgument) {
    FakeOpener opener;
    // A shell would split or run this; an argument vector passes it whole.
    const std::string url = "http://example.org/a;touch$IFS/tmp/x&b='c'";
    // Returns the child's process id without waiting for it, hence the wait before the log is
    // read.
    const auto pid = shell::open_link(url);
    ASSERT_TRUE(pid.has_value()) << pid.error().message();
    wait_for(*pid);
    // The script writes one line for each argument, so a link split in two would show up as an
    // extra line.
    EXPECT_EQ(opener.args(), url + "\n");
}

TEST(OutputTest, CommandsReachTheWindowClipboardAndOpener) {
    FakeOpener opener;
    FakeWindow window;
    FakeClipboard clipboard;
    shell::OutputApplier applier(window, clipboard);
    std::vector<std::string> errors;
    applier.on_error([&](const shell::ShellError& e) { errors.push_back(e.message()); });

    gui::PlatformOutput out;
    // Both links are refused, one for each value of the flag, and neither keeps the remaining
    // commands from being applied.
    out.commands = {gui::command::CopyText{"copied"}, gui::command::OpenUrl{"file:///etc/passwd", true},
                    gui::command::OpenUrl{"javascript:alert(1)", false}};
    out.viewport_commands = {gui::command::Minimize{}, gui::command::SetMaximized{true},
                             gui::command::SetMaximized{false}, gui::command::BeginResize{ResizeDirection::East},
                             gui::command::StartMove{}};
    out.cursor = gui::CursorIcon::ResizeHorizontal;
    out.ime = gui::ImeOutput{{{1, 2}, {30, 20}}, {{5, 2}, {6, 20}}};
    applier.apply(out);

    EXPECT_EQ(clipboard.content, "copied");
    // The comparison is exact, so it also fixes the order: viewport commands as listed, then the
    // cursor, then the input method.
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"minimize", "maximize", "restore", "resize 3", "move",
                                        "cursor " + std::to_string(int(gui::CursorIcon::ResizeHorizontal)), "ime on"}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "refused to open 'file:///etc/passwd': only http and https links open");
    EXPECT_FALSE(std::filesystem::exists(opener.log())) << "a refused link opens nothing";
    // No child is waiting to be reaped, so the missing log can't come from an opener that is
    // merely slow to start.
    EXPECT_EQ(applier.children().pending(), 0u);
}

TEST(CursorTest, ResizeCursorsFollowTheirAxis) {
    EXPECT_EQ(shell::system_cursor(gui::CursorIcon::ResizeNwSe), SDL_SYSTEM_CURSOR_SIZENWSE);
    // A cursor for a single corner gets the two-headed arrow of its diagonal.
    EXPECT_EQ(shell::system_cursor(gui::CursorIcon::ResizeNorthEast), SDL_SYSTEM_CURSOR_SIZENESW);
    EXPECT_EQ(shell::system_cursor(gui::CursorIcon::ResizeVertical), SDL_SYSTEM_CURSOR_SIZENS);
    EXPECT_EQ(shell::system_cursor(gui::CursorIcon::Text), SDL_SYSTEM_CURSOR_IBEAM);
}
