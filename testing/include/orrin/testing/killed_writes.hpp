// Writes killed at random moments: a forked child repeats a write until it is
// killed with SIGKILL after a random delay, and the folder it wrote is then
// looked at as a user, or the next write, would find it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orrin::testing {

// `kills` times: forks a child that calls `write` (returning false on a
// failure, which ends the child with status 2) until it is killed within
// `longest`, then calls `after(kill)` in the parent. A child that ended by
// itself fails the test.
template <class Write, class After>
void kill_writes_at_random(int kills, std::uint32_t seed, std::chrono::microseconds longest, const Write& write,
                           const After& after) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> delay(0, longest.count());
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                if (!write()) ::_exit(2);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << WEXITSTATUS(status);
        after(kill);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The names in `folder` that `keep` accepts, sorted.
template <class Keep>
std::vector<std::string> names_in(const std::filesystem::path& folder, const Keep& keep) {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (keep(name)) out.push_back(std::move(name));
    }
    std::ranges::sort(out);
    return out;
}

// What a listing shows: every name without a leading dot.
inline std::vector<std::string> visible_names(const std::filesystem::path& folder) {
    return names_in(folder, [](const std::string& name) { return !name.starts_with('.'); });
}

}  // namespace orrin::testing
