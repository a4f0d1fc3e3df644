#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "orrin/synth/offline/pool.hpp"
#include "orrin/testing/thread_starts.hpp"

namespace orrin::synth {
namespace {

using orrin::testing::counts_thread_starts;
using orrin::testing::thread_starts;

// Under the sanitizers nothing is counted; the threads still start and end.
TEST(ThreadStartConcurrent, CountsEveryStart) {
    const std::uint64_t unit = counts_thread_starts() ? 1 : 0;
    const std::uint64_t before = thread_starts();
    std::thread([] {}).join();
    EXPECT_EQ(thread_starts() - before, 1 * unit);
    {
        auto pool = build_render_pool(3);
        ASSERT_TRUE(pool);
        EXPECT_EQ(thread_starts() - before, 4 * unit);
    }
    // Joining is no start.
    EXPECT_EQ(thread_starts() - before, 4 * unit);
}

TEST(ThreadStart, ATestStartingNoneIsUntouched) {
    const std::uint64_t before = thread_starts();
    auto refused = build_render_pool(17);
    EXPECT_FALSE(refused);
    EXPECT_EQ(thread_starts(), before);
}

// Probes for the check below: each starts a thread only when this binary runs
// again with ORRIN_THREAD_START_PROBE set, so they pass quietly otherwise.
bool probing() { return std::getenv("ORRIN_THREAD_START_PROBE") != nullptr; }

TEST(ThreadStartProbe, StartsOneWhenAsked) {
    if (probing()) std::thread([] {}).join();
}

// A suite-wide fixture's thread starts before the suite's first test.
class ThreadStartSuiteProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (probing()) std::thread([] {}).join();
    }
};

TEST_F(ThreadStartSuiteProbe, First) {}
TEST_F(ThreadStartSuiteProbe, Second) {}

struct ChildRun {
    int status = -1;
    std::string output;
};

// Runs this test binary again through the shell, `prefix` before its path.
ChildRun run_self(const std::string& prefix, const std::string& arguments) {
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return {};
    const std::string command =
        prefix + std::string(self.data(), static_cast<std::size_t>(length)) + " " + arguments + " 2>&1";
    ChildRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The listener in the test binary: a test without "Concurrent" in its name
// fails when a thread started since the previous test ended, and only then.
TEST(ThreadStartConcurrent, FailsTheTestThatStartsOneUnnamed) {
    if (!counts_thread_starts()) GTEST_SKIP() << "the sanitizer owns pthread_create";
    const std::string message(orrin::testing::kThreadStartFailure);
    const std::string filter = "--gtest_filter='ThreadStartProbe.*:ThreadStartSuiteProbe.*'";

    const ChildRun quiet = run_self("", filter);
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find(message), std::string::npos) << quiet.output;

    const ChildRun asked = run_self("ORRIN_THREAD_START_PROBE=1 ", filter);
    EXPECT_EQ(asked.status, 1) << asked.output;
    EXPECT_NE(asked.output.find(message), std::string::npos) << asked.output;
    EXPECT_NE(asked.output.find("[  FAILED  ] ThreadStartProbe.StartsOneWhenAsked"), std::string::npos) << asked.output;
    EXPECT_NE(asked.output.find("[  FAILED  ] ThreadStartSuiteProbe.First"), std::string::npos) << asked.output;
    EXPECT_NE(asked.output.find("[       OK ] ThreadStartSuiteProbe.Second"), std::string::npos) << asked.output;
    EXPECT_EQ(asked.output.find("[  FAILED  ] ThreadStartSuiteProbe.Second"), std::string::npos) << asked.output;
}

}  // namespace
}  // namespace orrin::synth
