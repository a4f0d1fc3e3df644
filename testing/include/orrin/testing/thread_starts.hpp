// Counts the threads the process starts, so that a test which starts one
// without "Concurrent" in its full name fails: ThreadSanitizer runs only tests
// named so. The test binaries wrap pthread_create (std::thread, std::jthread
// and C libraries alike start threads through it) and register a GoogleTest
// listener that compares the count around each test. A thread started by a
// fixture shared between tests (SetUpTestSuite, an environment) is charged to
// the test it starts before. Under the sanitizers the sanitizer owns
// pthread_create: nothing is counted and nothing is checked.
#pragma once

#include <cstdint>
#include <string_view>

namespace orrin::testing {

inline constexpr std::string_view kThreadStartFailure =
    "starts a thread: put Concurrent in its name so ThreadSanitizer runs it";

// True when thread starts are counted in this build.
bool counts_thread_starts() noexcept;

// Threads started since the process began (0 when not counted).
std::uint64_t thread_starts() noexcept;

// Whether a test of this full name ("Suite.Name") may start threads.
bool may_start_threads(std::string_view full_name) noexcept;

}  // namespace orrin::testing
