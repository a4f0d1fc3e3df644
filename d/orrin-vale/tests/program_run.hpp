// Runs a built program the way a user's shell would: standard input empty,
// in a given folder, its standard output and error captured through files
// there (removed afterwards).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Spawns a program with posix_spawn, waits for it to end and hands back its exit status with the
// text it printed. The child's streams go to files instead of pipes, so nothing has to drain them
// while it runs. Those files are read after the wait, when the child has finished writing, and
// then removed.
extern char** environ;

namespace orrin::vale::testing {

struct ProgramRun {
    // Stays -1 when the program could not be spawned, and is also -1 when it ended by a signal
    // instead of exiting.
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string, the same as an empty file.
inline std::string program_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// With `out` set the standard output goes to that file and is not captured;
// `environment` entries ("NAME=value") replace the test's own of that name.
inline ProgramRun run_program_in(const std::filesystem::path& cwd, const std::string& program,
                                 const std::vector<std::string>& args, const std::filesystem::path& out = {},
                                 const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const auto out_path = cwd / ".stdout";
    const auto err_path = cwd / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so the folder change comes first and a
    // relative `out` is resolved inside `cwd`.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.empty() ? out_path.c_str() : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    std::vector<std::string> env_texts;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& mine) {
            // The '=' stays in the compared prefix: "PATH=/x" drops the inherited "PATH=..." but
            // leaves "PATHEXT=..." alone.
            return entry.starts_with(mine.substr(0, mine.find('=') + 1));
        });
        if (!replaced) env_texts.emplace_back(entry);
    }
    env_texts.insert(env_texts.end(), environment.begin(), environment.end());
    // Pointers are taken once env_texts is complete, since a later insertion could move the
    // strings and leave them dangling.
    std::vector<char*> env;
    for (auto& e : env_texts) env.push_back(e.data());
    env.push_back(nullptr);
    const int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun result;
    if (rc != 0) return result;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (out.empty()) result.out = program_file_bytes(out_path);
    result.err = program_file_bytes(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}

}  // namespace orrin::vale::testing
