// The update dialog in a real window: a small kit application on the window
// shell under a private Xvfb, its menu entry clicked and the dialog's buttons
// pressed through XTEST, the release fed and served by the loopback HTTPS
// server (it runs a thread).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/plugin.hpp"
#include "orrin/ulvar/shell/shell.hpp"
#include "orrin/update/error.hpp"
#include "orrin/update/release/feed.hpp"
#include "orrin/update/testing/files.hpp"
#include "orrin/update/testing/loopback_server.hpp"
#include "orrin/update/ui/driver.hpp"

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
namespace gui = ulvar::gui;
namespace shell = ulvar::shell;
namespace x11 = orrin::testing;
using testing::LoopbackServer;
using testing::ScriptedResponse;
using testing::TempDir;
using testing::TestPki;
using Clock = std::chrono::steady_clock;

// Serves both as the window's application id and as the key find_window looks for; if the two
// differed, the flow would stay in Stage::Find until the deadline.
constexpr std::string_view kWindowClass = "com.breniksoftware.update-kit-window-test";
constexpr std::string_view kServedFile = "orrin-vale-0.2.0-linux-x64.AppImage";

// An AppImage the installation accepts: the ELF and type 2 magics, then filler.
std::string served_appimage() {
    // The literal is split because a hex escape takes in every hex digit after it: the E of ELF
    // and the A of AI would otherwise join the escape before them. The length of 11 is given
    // because the string holds a zero byte, at which a plain C string would end.
    std::string s(
        "\x7f"
        "ELF\x02\x01\x01\x00"
        "AI\x02",
        11);
    // Large enough to be sent in ten pieces of 200,000 bytes each.
    s.resize(2'000'000, 'n');
    // Starts after the 11 header bytes and stores the low byte of the index at every 89th place:
    // s[100] gets 100, s[278] gets 22 (278 - 256). The pieces thus differ from one another, and a
    // misplaced one changes the hash.
    for (std::size_t i = 11; i < s.size(); i += 89) s[i] = static_cast<char>(i);
    return s;
}

// The release in pieces a little apart, so that the dialog shows the download
// under way.
ScriptedResponse download_response(const std::string& body) {
    // Content-Length counts the whole body, although it is handed over piece by piece below.
    ScriptedResponse r{
        fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", body.size()), {}, true};
    // 2,000,000 bytes give a step of 200,000, hence ten pieces and roughly 800 ms in all. The body
    // must have at least ten bytes, since a step of 0 would never advance the loop. A size that is
    // no multiple of ten adds a shorter last piece, which substr clips.
    const std::size_t step = body.size() / 10;
    for (std::size_t at = 0; at < body.size(); at += step) {
        r.body.push_back({body.substr(at, step), std::chrono::milliseconds(80)});
    }
    return r;
}

// The feed's answer naming the release on the download server.
ScriptedResponse feed_response(const std::string& download_host, const std::string& body) {
    // Size and hash are computed from the very body the download server sends, so the feed's
    // description always matches the served file.
    const Download release{"0.2.0",
                           std::string(kServedFile),
                           body.size(),
                           testing::sha256_hex(body),
                           fmt::format("https://{}/downloads/orrin-vale/{}", download_host, kServedFile),
                           "linux-x64",
                           "x86_64",
                           "appimage"};
    return testing::respond(200, "OK", write_reply({"orrin-vale", "0.1.7", "0.2.0", "stable", true, release}),
                            "Content-Type: application/json\r\n");
}

// The names of the last frame's accessibility records, with their ids.
class AccessRecords final : public gui::Plugin {
public:
    std::string_view debug_name() const override { return "Update window test records"; }
    // Keeps a copy, because the step reads the records during the next frame's update, before that
    // frame has any of its own.
    void output_hook(gui::Context&, gui::FullOutput& out) override { nodes = out.platform.accessibility; }
    std::vector<gui::AccessNode> nodes;
};

struct FlowSetup {
    std::string feed_host;
    std::string download_host;
    std::string ca_file;
    fs::path prefs_file;
};

// What the flow saw, filled in by KitWindow while it runs. The flags only ever turn from false to
// true.
struct FlowResult {
    bool window_found = false;
    bool dialog_opened = false;
    bool saw_new_version = false;
    bool saw_progress = false;  // a download phase with some bytes in
    bool saw_downloaded = false;
    // Stays empty when the deadline ends the flow before Stage::Settle is through; the tests
    // assert on it before looking at the phase.
    std::optional<UpdatePhase> last;  // after the installation
    std::vector<std::string> names;   // the last frame's records
};

bool shows_name(const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The kit's application: the menu entry in the central panel, the kit's frame
// after it, and the test's step after each frame.
class KitWindow final : public shell::App {
public:
    KitWindow(gui::Context& ctx, const FlowSetup& setup, FlowResult& result)
        : result_(result), records_(ctx.add_plugin(std::make_unique<AccessRecords>())) {
        UpdateEndpoints endpoints;
        endpoints.feed_host = setup.feed_host;
        endpoints.download_host = setup.download_host;
        endpoints.ca_file = setup.ca_file;
        // Well below the 80 ms between two pieces, so that progress can show while the download is
        // still running.
        endpoints.progress_interval = std::chrono::milliseconds(10);
        kit_ = UpdateKitSetup{setup.prefs_file, default_update_services(endpoints)};
    }

    void update(gui::Context& ctx, shell::ShellFrame& frame) override {
        // Keeps frames coming without any input: the stages count frames, and the deadline is
        // looked at only inside one.
        ctx.request_repaint();
        // Asked for again on each frame until press() finds the focus in place and clears the
        // request.
        if (pending_focus_) ctx.request_focus(*pending_focus_);
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            open_update_dialog(ui);
            // The area the entry takes up in the panel; its center is where Stage::ClickEntry
            // clicks.
            entry_ = ui.min_rect();
        });
        update_kit_frame(ctx, "orrin-vale", "0.1.7", [&] { return kit_; });
        if (!step(ctx)) frame.close();
    }

private:
    enum class Stage { Find, ClickEntry, Check, Download, Install, Settle };

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const gui::AccessNode& n : records_.lock()->nodes) out.push_back(n.name);
        return out;
    }
    // Labels are passed over because one may carry the same text as the control that is to be
    // pressed.
    std::optional<gui::Id> control(std::string_view name) {
        for (const gui::AccessNode& n : records_.lock()->nodes) {
            if (n.name == name && n.role != gui::Role::Label) return n.id;
        }
        return std::nullopt;
    }
    // Keyboard focus to the named control, then Space typed on the X server.
    bool press(gui::Context& ctx, std::string_view name) {
        const auto id = control(name);
        if (!id) return false;
        // A press takes at least two calls. The first only notes the focus wish, which update()
        // passes on in the next frame; a later call finds the focus there and types. With calls at
        // frames 5 and 35 of a stage, the focus is requested after the first and Space goes out at
        // the second.
        if (!ctx.has_focus(*id)) {
            pending_focus_ = id;
            return false;
        }
        // Without this, update() would keep pulling the focus back to this control.
        pending_focus_.reset();
        return x11::type_key("space", true) && x11::type_key("space", false);
    }
    // Copies the phase under the state's mutex, so that the rest of the step works on one
    // consistent value. The state must exist; step() checks that first.
    UpdatePhase phase(gui::Context& ctx) {
        const auto state = update_kit_state(ctx);
        std::lock_guard lock(state->mutex);
        return state->phase;
    }
    // Restarts the frame count, so the frame numbers tested in step() are relative to the stage.
    void enter(Stage next) {
        stage_ = next;
        frames_ = 0;
    }

    // Runs once per frame and advances the flow by at most one stage; false closes the window.
    bool step(gui::Context& ctx) {
        ++frames_;
        // Comes before the wait for the kit's state, so that a state that never appears still ends
        // the flow.
        if (Clock::now() > deadline_) return false;
        if (!update_kit_state(ctx)) return true;
        const UpdatePhase now = phase(ctx);
        // Noted in every stage and not just where a phase is awaited, because a phase may last
        // only a few frames.
        result_.saw_new_version |= std::holds_alternative<phase::NewVersion>(now);
        if (const auto* d = std::get_if<phase::Downloading>(&now)) result_.saw_progress |= d->received > 0;
        result_.saw_downloaded |= std::holds_alternative<phase::Downloaded>(now);
        const std::vector<std::string> shown = names();
        switch (stage_) {
            case Stage::Find:
                if (const auto found = x11::find_window(kWindowClass)) {
                    window_ = found->id;
                    // Typed keys go to the window that has the X focus, so this must precede the
                    // first press. A failure is recorded, and the flow goes on.
                    result_.window_found = x11::focus_window(window_);
                    enter(Stage::ClickEntry);
                }
                return true;
            case Stage::ClickEntry:
                // The entry shows from the kit's second frame; the dialog is
                // measured in its first frame and drawn from the next.
                if (shows_name(shown, "Check for updates")) {
                    // The dialog's own button among the records is the sign that it is open.
                    result_.dialog_opened = true;
                    enter(Stage::Check);
                } else if (frames_ % 60 == 10 && shows_name(shown, "Software Update")) {
                    x11::click_in_window(window_, static_cast<int>(entry_.center().x),
                                         static_cast<int>(entry_.center().y));
                }
                return true;
            case Stage::Check:
                if (std::holds_alternative<phase::NewVersion>(now)) {
                    enter(Stage::Download);
                } else if (std::holds_alternative<phase::Idle>(now) && frames_ % 30 == 5) {
                    press(ctx, "Check for updates");
                }
                return true;
            case Stage::Download:
                if (std::holds_alternative<phase::Downloaded>(now)) {
                    enter(Stage::Install);
                } else if (std::holds_alternative<phase::NewVersion>(now) && frames_ % 30 == 5) {
                    press(ctx, "Download update");
                }
                return true;
            case Stage::Install:
                // A download without an error has yet to be installed, so the button is pressed
                // until the phase changes. One with an error means the installation was refused:
                // it passes both conditions and goes on to Stage::Settle, as does phase::Ready.
                if (const auto* d = std::get_if<phase::Downloaded>(&now); d != nullptr && !d->error) {
                    if (frames_ % 30 == 5) press(ctx, "Install update");
                    return true;
                }
                if (std::holds_alternative<phase::Installing>(now)) return true;
                enter(Stage::Settle);
                return true;
            case Stage::Settle:
                // A few frames so that the final phase is drawn.
                if (frames_ < 10) return true;
                // Set only here, so a value means the flow ran through all its stages.
                result_.last = now;
                result_.names = shown;
                return false;
        }
        return false;
    }

    // Owned by run_flow, which outlives the window.
    FlowResult& result_;
    gui::PluginHandle<AccessRecords> records_;
    UpdateKitSetup kit_;
    Stage stage_ = Stage::Find;
    int frames_ = 0;
    unsigned long window_ = 0;
    gui::Rect entry_{};
    std::optional<gui::Id> pending_focus_;
    // Counted from the window's construction, and shorter than the 120 seconds given to the
    // servers.
    Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(90);
};

FlowResult run_flow(const FlowSetup& setup) {
    FlowResult result;
    shell::WindowOptions options;
    options.application_name = "update-kit-window-test";
    options.title = "Update kit window test";
    options.application_id = std::string(kWindowClass);
    options.inner_size = {1000, 700};
    options.min_inner_size = {800, 600};
    const auto ran = shell::run(
        options, [&](shell::CreationContext& cc) { return std::make_unique<KitWindow>(cc.ctx, setup, result); });
    // The message is evaluated only when the expectation fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(ran.has_value()) << ran.error().message();
    return result;
}

// The checks off, so that only the dialog's button starts one.
void write_quiet_prefs(const fs::path& file) {
    // The config folder does not exist yet in the fresh temporary folder, and the file cannot be
    // written without it.
    fs::create_directories(file.parent_path());
    testing::write_file(file, R"({"automatic":false,"last_check":0,"pending":null})");
}

// Uses EXPECT throughout, so one run reports every step that was missed.
void expect_through_download(const FlowResult& r) {
    EXPECT_TRUE(r.window_found);
    EXPECT_TRUE(r.dialog_opened);
    EXPECT_TRUE(r.saw_new_version);
    EXPECT_TRUE(r.saw_progress);
    EXPECT_TRUE(r.saw_downloaded);
}

class UpdateWindowConcurrent : public ::testing::Test {
protected:
    // Points the cache and data folders into the temporary folder, which keeps the flow's files
    // out of the user's own.
    void SetUp() override {
        ::setenv("XDG_CACHE_HOME", (dir_.path() / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
        write_quiet_prefs(prefs_);
    }
    void TearDown() override {
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    TempDir dir_;
    // Built from dir_, which must therefore be declared before it.
    fs::path prefs_ = dir_.path() / "config" / "updates.json";
    TestPki pki_;
    std::string body_ = served_appimage();
};

// The two servers: the feed's answer names the download server's address.
struct Servers {
    // Members are initialized in the order of their declaration: downloads has to stay ahead of
    // feed, whose answer contains its host.
    Servers(const TestPki& pki, const std::string& body)
        : downloads(pki, {download_response(body)}, std::chrono::seconds(120)),
          feed(pki, {feed_response(downloads.host(), body)}, std::chrono::seconds(120)) {}
    LoopbackServer downloads;
    LoopbackServer feed;
};

// A process not started from an AppImage downloads the release, and its
// installation asks for the installed AppImage instead, still offering it.
TEST_F(UpdateWindowConcurrent, OutsideAnAppImageTheInstallationAsksForTheAppImage) {
    x11::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    Servers servers(pki_, body_);
    const FlowResult r = run_flow({servers.feed.host(), servers.downloads.host(), pki_.ca_file(), prefs_});
    expect_through_download(r);
    ASSERT_TRUE(r.last.has_value());
    const auto* downloaded = std::get_if<phase::Downloaded>(&*r.last);
    ASSERT_NE(downloaded, nullptr) << "phase " << r.last->index();
    EXPECT_EQ(downloaded->error, std::string(text::kNotInstalled));
    // The refused installation must leave the downloaded file whole, as the dialog still offers
    // it.
    EXPECT_EQ(testing::read_file(downloaded->path), body_);
    EXPECT_TRUE(shows_name(r.names, "Update did not complete"));
    EXPECT_TRUE(shows_name(r.names, text::kNotInstalled));
    EXPECT_TRUE(shows_name(r.names, "Install update"));
}

// The child half of the next test: runs only inside the copy it starts.
TEST_F(UpdateWindowConcurrent, ChildInsideAnAppImageEndsReady) {
    const char* feed = std::getenv("UPDATE_KIT_WINDOW_FEED");
    const char* downloads = std::getenv("UPDATE_KIT_WINDOW_DOWNLOADS");
    // In an ordinary run of the whole program these variables are unset and the test is skipped.
    if (feed == nullptr || downloads == nullptr) {
        GTEST_SKIP() << "started by UpdateWindowConcurrent.InsideAnAppImageTheInstallationReplacesIt";
    }
    // Takes the parent's CA file: this process's fixture has a pki_ of its own, which did not sign
    // the certificates of the parent's servers.
    const FlowResult r = run_flow({feed, downloads, std::getenv("UPDATE_KIT_WINDOW_CA"), prefs_});
    expect_through_download(r);
    ASSERT_TRUE(r.last.has_value());
    EXPECT_TRUE(std::holds_alternative<phase::Ready>(*r.last)) << "phase " << r.last->index();
    EXPECT_TRUE(shows_name(r.names, "Update ready. Save your work, quit the app normally, then reopen it."));
    // The parent needs this file as proof, since a skipped test also exits with 0.
    if (!::testing::Test::HasFailure()) testing::write_file(std::getenv("UPDATE_KIT_CHILD_OUT"), "ready");
}

// The test program copied into an AppDir's usr/bin and started with APPIMAGE
// naming a fake AppImage: the same flow replaces that file with the served one.
TEST_F(UpdateWindowConcurrent, InsideAnAppImageTheInstallationReplacesIt) {
    x11::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << "Xvfb did not start";
    const fs::path bin = dir_.path() / "AppDir" / "usr" / "bin";
    fs::create_directories(bin);
    const fs::path image = dir_.path() / "apps" / "Orrin.AppImage";
    fs::create_directories(image.parent_path());
    std::string old_image = served_appimage();
    // Cut to 300,000 bytes, the old image keeps its valid header but cannot equal the served body,
    // so the comparison at the end proves the replacement.
    old_image.resize(300'000);
    testing::write_file(image, old_image);
    // Set explicitly so that the last check can tell whether the replaced file has the same mode.
    fs::permissions(image, static_cast<fs::perms>(0755));
    const std::string program = (bin / "orrin-vale").string();
    // Copies the running test binary itself, so the child holds the same tests.
    fs::copy_file("/proc/self/exe", program);
    fs::permissions(program, fs::perms::owner_all);

    Servers servers(pki_, body_);
    const int status = testing::run_test_program(
        program, "UpdateWindowConcurrent.ChildInsideAnAppImageEndsReady",
        {"APPIMAGE=" + image.string(), "APPDIR=" + (dir_.path() / "AppDir").string(),
         "UPDATE_KIT_WINDOW_FEED=" + servers.feed.host(), "UPDATE_KIT_WINDOW_DOWNLOADS=" + servers.downloads.host(),
         "UPDATE_KIT_WINDOW_CA=" + pki_.ca_file(), "UPDATE_KIT_CHILD_OUT=" + (dir_.path() / "out").string()});
    // The exit status means something only after a normal exit, hence the order of the two checks.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testing::read_file(dir_.path() / "out"), "ready");
    EXPECT_EQ(testing::read_file(image), body_);
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

}  // namespace
}  // namespace orrin::update
