// Revealing the downloaded installer: a file manager mocked on a private
// session bus, and a fake xdg-open found on PATH in a child process.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "orrin/update/testing/files.hpp"
#include "orrin/update/ui/driver.hpp"

// POSIX leaves the declaration of this variable to the program. Child copies the inherited
// environment from it.
extern char** environ;

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A python-dbusmock template that offers ShowItems on the session bus. Its signature takes an
// array of strings and one string and returns nothing.
constexpr std::string_view kFileManagerTemplate = R"(BUS_NAME = 'org.freedesktop.FileManager1'
MAIN_OBJ = '/org/freedesktop/FileManager1'
MAIN_IFACE = 'org.freedesktop.FileManager1'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [('ShowItems', 'ass', '', '')])
)";

// A process started by this test with extra environment, stopped when dropped.
class Child {
public:
    Child(std::vector<std::string> args, std::vector<std::string> extra_env) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The extra entries go in front of the inherited ones, so a lookup that stops at the first
        // match finds them. The list is filled completely before pointers into it are taken,
        // because growing it could move the strings.
        env_ = std::move(extra_env);
        for (char** v = environ; *v != nullptr; ++v) env_.emplace_back(*v);
        std::vector<char*> envp;
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        // The command is looked up on PATH. A failed spawn leaves -1, which both started and the
        // destructor understand.
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Child() {
        // This guard matters: kill with -1 would signal every process the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting reaps the process, so no zombie remains and it has ended before the temporary
        // folder declared ahead of it is removed.
        waitpid(pid_, &status, 0);
    }
    // A copy would stop and wait for the same process a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    std::vector<std::string> env_;
};

bool name_owned(const std::string& address, const char* name) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this function alone, so it has to be closed before the last
    // reference is dropped. It must also register with the bus before it can ask about names.
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    bool owned = false;
    if (c != nullptr) {
        if (dbus_bus_register(c, &error)) owned = dbus_bus_name_has_owner(c, name, &error);
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
    dbus_error_free(&error);
    return owned;
}

template <class F>
bool wait_for(F&& done) {
    // Up to 200 tries with pauses of 25 ms allow about five seconds, plus the time the condition
    // itself takes.
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST(Reveal, RefusesWhatIsNotAnExistingRegularFile) {
    TempDir dir;
    EXPECT_EQ(reveal_in_file_manager(dir.path() / "missing").error().message(),
              fmt::format("No such file or directory at path \"{}\"", (dir.path() / "missing").string()));
    EXPECT_EQ(reveal_in_file_manager(dir.path()).error().message(), "The downloaded installer is not a regular file.");
}

TEST(Reveal, AsksTheFileManagerOnTheSessionBus) {
    TempDir dir;
    const std::string address = "unix:path=" + (dir.path() / "bus").string();
    // With --nofork the daemon stays the process that was spawned, so the destructor stops the
    // right one.
    Child bus({"dbus-daemon", "--session", "--nofork", "--address=" + address}, {});
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir.path() / "bus"); }));
    write_file(dir.path() / "file_manager.py", kFileManagerTemplate);
    Child mock({"/usr/bin/python3", "-m", "dbusmock", "-t", (dir.path() / "file_manager.py").string(), "-l",
                (dir.path() / "calls.log").string()},
               {"DBUS_SESSION_BUS_ADDRESS=" + address});
    ASSERT_TRUE(mock.started());
    // A successful spawn says nothing about readiness. The reveal may only start once the mock
    // owns the name, or there would be no file manager to ask.
    ASSERT_TRUE(wait_for([&] { return name_owned(address, "org.freedesktop.FileManager1"); }));

    // The blank in the folder name is there to show that the path is percent-encoded in the URI.
    fs::create_directories(dir.path() / "up dates");
    const fs::path file = dir.path() / "up dates" / "orrin-vale-0.2.0-linux-x64.AppImage";
    write_file(file, "installer");
    // Through a relative-looking detour: the reveal resolves it first.
    const fs::path detour = dir.path() / "up dates" / ".." / "up dates" / file.filename();
    auto r = reveal_in_file_manager(detour, {address});
    ASSERT_TRUE(r) << r.error().message();
    // The expected URI is built from the canonical folder, since the temporary folder may itself
    // lie behind a link. The detour through ".." must be gone from it and the blank must read %20.
    const std::string uri =
        "file://" + fs::canonical(dir.path()).string() + "/up%20dates/orrin-vale-0.2.0-linux-x64.AppImage";
    // The log is written by another process, so the entry may appear a little later than the
    // reply.
    ASSERT_TRUE(wait_for([&] { return read_file(dir.path() / "calls.log").find("ShowItems") != std::string::npos; }));
    const std::string log = read_file(dir.path() / "calls.log");
    EXPECT_NE(log.find(uri), std::string::npos) << log;
}

TEST(RevealChild, OpensTheFolderWithXdgOpen) {
    const char* bus = std::getenv("UPDATE_KIT_CHILD_BUS");
    const char* file = std::getenv("UPDATE_KIT_CHILD_FILE");
    // In an ordinary run the variables are unset and the test skips itself; it does its work only
    // as a child of the test below.
    if (bus == nullptr || file == nullptr) GTEST_SKIP() << "started by Reveal.FallsBackToXdgOpenOnPath";
    auto r = reveal_in_file_manager(file, {std::string(bus)});
    ASSERT_TRUE(r) << r.error().message();
}

TEST(Reveal, FallsBackToXdgOpenOnPath) {
    TempDir dir;
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    const fs::path log = dir.path() / "xdg-open.log";
    // The fake records the number of its arguments and then each one on its own line, so a path
    // wrongly split in two would be visible.
    write_file(bin / "xdg-open", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '{}'\n", log.string()));
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    fs::create_directories(dir.path() / "cache");
    const fs::path file = dir.path() / "cache" / "orrin-vale-0.2.0-linux-x64.AppImage";
    write_file(file, "installer");
    // The test program starts itself again with just the one test. A process of its own allows
    // another PATH, with the fake first, and a bus address where nothing listens, which forces the
    // fallback.
    const int status =
        testing::run_test_program(fs::read_symlink("/proc/self/exe").string(), "RevealChild.OpensTheFolderWithXdgOpen",
                                  {"PATH=" + bin.string() + ":/usr/bin:/bin", "UPDATE_KIT_CHILD_FILE=" + file.string(),
                                   "UPDATE_KIT_CHILD_BUS=unix:path=" + (dir.path() / "no-bus").string()});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // One argument is expected, the resolved folder and not the file in it. A child that skipped
    // its test would also exit with 0, but it would leave no log to read.
    EXPECT_EQ(read_file(log), "1\n" + fs::canonical(dir.path() / "cache").string() + "\n");
}

}  // namespace
}  // namespace orrin::update
