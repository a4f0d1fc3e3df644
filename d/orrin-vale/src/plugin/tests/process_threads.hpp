// The number of threads this process runs, for tests that check a worker
// starts and ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <thread>

namespace orrin::plugin::testing {

// The thread sanitizer starts a thread of its own with the process's second
// one: one is started first, so that the count changes only with the
// program's threads.
inline std::size_t process_thread_count() {
    [[maybe_unused]] static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace orrin::plugin::testing
