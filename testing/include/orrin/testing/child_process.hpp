// Processes a test starts (a private D-Bus daemon, a mocked service, a
// virtual X server): started with an argument vector, ended by their own id
// when the test ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orrin::testing {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { end(); }

    // argv[0] is a path; `extra_env` ("NAME=value") goes before the test's
    // environment. Standard output goes to `stdout_fd`, or nowhere when it is
    // negative; standard error goes nowhere.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, int stdout_fd) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> env_storage(extra_env);
        for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
        std::vector<char*> env;
        for (auto& e : env_storage) env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdout_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }

    // SIGTERM, then SIGKILL after two seconds.
    void end() {
        using namespace std::chrono_literals;
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Reads one line from fd within the limit; empty when none came.
inline std::string read_line(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return {};
}

// Starts a private session bus daemon; returns its address (empty on failure).
// `listen` (a D-Bus address such as "unix:path=<folder>/bus") replaces the
// session configuration's own.
inline std::string start_private_session_bus(ChildProcess& daemon, const std::string& listen = {}) {
    using namespace std::chrono_literals;
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::vector<std::string> argv{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"};
    if (!listen.empty()) argv.push_back("--address=" + listen);
    const bool started = daemon.start(argv, {}, fds[1]);
    ::close(fds[1]);
    std::string address = started ? read_line(fds[0], 60s) : std::string();
    ::close(fds[0]);
    return address;
}

}  // namespace orrin::testing
