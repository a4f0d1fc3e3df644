// The built program as a user starts it on a desktop: a private Xvfb, ALSA's
// null PCM as the default device and a temporary data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orrin/testing/build_path.hpp"
#include "orrin/testing/x11_window.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/shell/store.hpp"

namespace {

namespace fs = std::filesystem;
using orrin::testing::WindowFacts;
using namespace std::chrono_literals;

// The key and first-run record the program stores its preferences under.
constexpr std::string_view kPreferencesKey = "orrin-vale.preferences.v1";
constexpr std::string_view kFirstRun = R"({"version":1,"appearance":"dark","language":"en"})";

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_.ok()) GTEST_SKIP() << "Xvfb did not start";
        std::string pattern = (fs::temp_directory_path() / "orrin-vale-window-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "asound.conf") << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (HasFailure() && fs::exists(dir_ / "stderr")) {
            std::ifstream printed(dir_ / "stderr");
            std::cerr << "the program's standard error:\n" << printed.rdbuf() << '\n';
        }
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void start(std::vector<std::string> args,
               std::vector<std::string> argv = {orrin::testing::build_path(ORRIN_VALE_PROGRAM)}) {
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        std::vector<std::string> env{
            "XDG_DATA_HOME=" + (dir_ / "data").string(), "ALSA_CONFIG_PATH=" + (dir_ / "asound.conf").string(),
            "LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true", std::string("DISPLAY=") + std::getenv("DISPLAY")};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            if (!entry.starts_with("DISPLAY=") && !entry.starts_with("XDG_DATA_HOME=") &&
                !entry.starts_with("WAYLAND_DISPLAY=") && !entry.starts_with("ALSA_CONFIG_PATH=")) {
                env.emplace_back(entry);
            }
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Not the runner's: were this process to end early, the program would
        // hold the runner's output open until the test's time limit.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Its own process group, so make and the program it runs end together.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        ASSERT_EQ(::posix_spawnp(&pid_, raw[0], &actions, &attributes, raw.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The window as soon as it has its class, title and size hints: the
    // window system sets them one by one after the window appears.
    std::optional<WindowFacts> wait_for_window() {
        std::optional<WindowFacts> seen;
        for (int i = 0; i < 300; ++i) {
            seen = orrin::testing::find_window("com.breniksoftware.orrin-vale");
            if (seen && !seen->title.empty() && seen->min_width > 0 && seen->min_height > 0) return seen;
            std::this_thread::sleep_for(50ms);
        }
        return seen;
    }

    // The exit status, or none after `tries` waits of 20 ms.
    std::optional<int> wait_exit(int tries = 1000) {
        for (int i = 0; i < tries; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    fs::path app_folder() const { return dir_ / "data" / "Orrin Vale"; }
    std::optional<std::string> stored(std::string_view key) const {
        auto file = orrin::ulvar::shell::StoreFile::open(app_folder() / "store.json");
        EXPECT_TRUE(file.has_value());
        if (!file) return std::nullopt;
        const auto value = file->store().get(key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }

    orrin::testing::Xvfb xvfb_;
    fs::path dir_;
    pid_t pid_ = -1;
};

TEST_F(EditorWindow, HasItsNamesAndSizesAndClosesOnTheWindowManagersRequest) {
    start({});
    const auto window = wait_for_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Orrin Vale");
    EXPECT_EQ(window->res_class, "com.breniksoftware.orrin-vale");
    EXPECT_EQ(window->width, 1440);
    EXPECT_EQ(window->height, 900);
    EXPECT_EQ(window->min_width, 1000);
    EXPECT_EQ(window->min_height, 650);

    ASSERT_TRUE(orrin::testing::send_delete_window(window->id));
    EXPECT_EQ(wait_exit(), std::optional<int>(0));
    EXPECT_TRUE(fs::exists(app_folder() / "store.json"));
    EXPECT_TRUE(fs::is_directory(app_folder() / "presets"));
    // The first run's save writes the default preferences.
    EXPECT_EQ(stored(kPreferencesKey), std::optional<std::string>(kFirstRun));
}

// Another instance flushed its own preferences while this one ran: closing
// this window keeps them and that instance's other entries.
TEST_F(EditorWindow, AnotherInstancesWriteSurvivesTheClose) {
    start({});
    const auto window = wait_for_window();
    ASSERT_TRUE(window);
    const std::string other = R"({"version":1,"appearance":"light","language":"zh-CN"})";
    {
        fs::create_directories(app_folder());
        auto another = orrin::ulvar::shell::StoreFile::open(app_folder() / "store.json");
        ASSERT_TRUE(another.has_value());
        another->store().set(kPreferencesKey, other);
        another->store().set("another.instance.entry", "kept");
        ASSERT_TRUE(another->flush().has_value());
    }
    ASSERT_TRUE(orrin::testing::send_delete_window(window->id));
    EXPECT_EQ(wait_exit(), std::optional<int>(0));
    EXPECT_EQ(stored(kPreferencesKey), std::optional<std::string>(other));
    EXPECT_EQ(stored("another.instance.entry"), std::optional<std::string>("kept"));
}

TEST_F(EditorWindow, SigtermClosesTheWindowAfterTheSave) {
    start({"--open", "missing.bnpatch"});
    ASSERT_TRUE(wait_for_window());
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(wait_exit(), std::optional<int>(0));
    EXPECT_TRUE(fs::exists(app_folder() / "store.json"));
    EXPECT_TRUE(fs::is_directory(app_folder() / "presets"));
}

TEST_F(EditorWindow, ANamedLibraryFolderLeavesNoDefaultPresetsFolder) {
    start({"--open", "f", "--library", (dir_ / "library").string()});
    ASSERT_TRUE(wait_for_window());
    // The folder is listed in the background, and a close waits for that job:
    // asked again, as a user would, once it finished. Each ask waits long
    // enough for a close under the sanitizers, since a second signal while
    // the program exits would end it.
    std::optional<int> exited;
    for (int i = 0; i < 10 && !exited; ++i) {
        ::kill(pid_, SIGTERM);
        exited = wait_exit(250);
    }
    EXPECT_EQ(exited, std::optional<int>(0));
    EXPECT_FALSE(fs::exists(app_folder() / "presets"));
}

// Windows that vanish between the tree's query and the property reads only
// make those reads fail: the looking process goes on.
using EditorWindowConcurrent = EditorWindow;
TEST_F(EditorWindowConcurrent, LookingForTheWindowOutlivesWindowsThatGoAway) {
    const orrin::testing::WindowChurn churn("orrin-vale-churn");
    while (churn.made() < 20) std::this_thread::sleep_for(1ms);
    const auto start = churn.made();
    int looks = 0;
    while (churn.made() < start + 300 || looks < 300) {
        (void)orrin::testing::find_window("orrin-vale-churn");
        (void)orrin::testing::find_window("not-there");
        ++looks;
    }
    SUCCEED() << looks << " looks while " << churn.made() - start << " windows came and went";
}

// The front door: `make run` (without rebuilding) opens the window on a display.
TEST_F(EditorWindow, MakeRunOpensTheWindowOnADisplay) {
    // make runs the program of the source tree's build/ folder: only this build's.
    const fs::path made =
        fs::path(orrin::testing::build_path(ORRIN_VALE_ROOT)) / "build" / "d" / "orrin-vale" / "orrin-vale";
    std::error_code same;
    if (!fs::equivalent(made, orrin::testing::build_path(ORRIN_VALE_PROGRAM), same))
        GTEST_SKIP() << "another build tree";
    start({"-s", "-C", orrin::testing::build_path(ORRIN_VALE_ROOT), "-o", "build", "run"}, {"make"});
    ASSERT_TRUE(wait_for_window());
    ::kill(-pid_, SIGTERM);
    EXPECT_TRUE(wait_exit());
}

}  // namespace
