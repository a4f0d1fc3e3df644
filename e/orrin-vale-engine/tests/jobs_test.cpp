/*
 * Exercises the background job starter: its limit of four running jobs, how results and failures
 * reach join, the wake sent per job, thread names and lifetimes. Jobs are mostly held on a shared
 * future, so a test decides when they may finish, and then waits for the wake count or the active
 * thread count to reach its expected value.
 */
#include "orrin/service/performance/jobs.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace orrin::service {
namespace {

using namespace std::chrono_literals;

// Gives each test a fresh starter whose wake callback counts into an atomic. The callback holds
// its own share of that counter, so a late wake does not touch a fixture that is already gone.
struct JobsConcurrent : ::testing::Test {
    std::shared_ptr<WakeListener> wake = std::make_shared<WakeListener>();
    // Shared with the callback: a job may wake after its join returned.
    std::shared_ptr<std::atomic<int>> wake_count = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& wakes = *wake_count;
    std::shared_ptr<JobStarter> starter;

    void SetUp() override {
        wake->install([count = wake_count] { count->fetch_add(1); });
        starter = JobStarter::create(wake);
    }
    // No job of this test may still be running into the next one.
    void TearDown() override {
        // The last test drops the starter itself, so there may be none left to ask.
        if (starter) {
            EXPECT_TRUE(eventually([&] { return starter->active_threads() == 0; }));
        }
    }

    // Polls as the GUI would; gives up after a few seconds.
    template <class Condition>
    static bool eventually(Condition condition) {
        // 5000 rounds of 1 ms make at least 5 seconds before a condition counts as failed.
        for (int i = 0; i < 5000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

TEST_F(JobsConcurrent, AFifthJobIsRefusedAtOnceAndTheNextStartReapsTheFinished) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::vector<JobHandle<int>> running;
    for (int i = 0; i < 4; ++i) {
        // Each job blocks on the gate, so all four places stay taken until the promise is
        // fulfilled.
        running.push_back(spawn_background_job(starter, "library", [gate, i]() -> JobResult<int> {
            gate.wait();
            return i;
        }));
    }
    auto fifth = spawn_background_job(starter, "design", []() -> JobResult<int> { return 99; });
    // The refused job comes back as a finished handle that holds the busy text, and its wake has
    // already been counted, so a caller can treat it like any other finished job.
    EXPECT_TRUE(fifth.is_finished());
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(std::move(fifth).join(), JobResult<int>(std::unexpected(std::string(kJobsBusyText))));
    for (const auto& handle : running) EXPECT_FALSE(handle.is_finished());

    // join waits for a job still running.
    std::thread opener([&] {
        // The delay lets the joins below begin while the gate is still closed, so that they really
        // have to wait.
        std::this_thread::sleep_for(20ms);
        release.set_value();
    });
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::move(running[i]).join(), JobResult<int>(i));
    opener.join();
    // Each job wakes after it stored its result, so the last wake may trail the join.
    EXPECT_TRUE(eventually([&] { return wakes.load() == 5; }));

    ASSERT_TRUE(eventually([&] { return starter->active_threads() == 0; }));
    // Finished threads stay on record until another job is started. The next start clears these 4
    // and adds its own, which leaves 1.
    EXPECT_EQ(starter->recorded_threads(), 4u);
    auto next = spawn_background_job(starter, "library", []() -> JobResult<int> { return 5; });
    EXPECT_EQ(starter->recorded_threads(), 1u);
    EXPECT_EQ(std::move(next).join(), JobResult<int>(5));
}

// A returned error keeps its own text, but an exception is replaced by the fixed kJobFailedText,
// so the message of the exception does not reach the caller.
TEST_F(JobsConcurrent, FailuresAndAbnormalEndsBecomeFailureTexts) {
    auto value = spawn_background_job(starter, "variations", []() -> JobResult<std::string> { return "done"; });
    auto failed = spawn_background_job(starter, "variations",
                                       []() -> JobResult<std::string> { return std::unexpected("Variation refused"); });
    auto thrown = spawn_background_job(starter, "variations", []() -> JobResult<std::string> {
        throw std::runtime_error("the job's own message is not kept");
    });
    EXPECT_EQ(std::move(value).join(), JobResult<std::string>("done"));
    EXPECT_EQ(std::move(failed).join().error(), "Variation refused");
    EXPECT_EQ(std::move(thrown).join().error(), kJobFailedText);
}

TEST_F(JobsConcurrent, ADroppedHandleStillLetsTheJobFinishAndWakeOnce) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // Captured by reference, so it has to outlive the job. The wait for zero active threads below
    // ensures that before the test returns.
    std::atomic<bool> ran{false};
    {
        auto handle = spawn_background_job(starter, "performance-file", [gate, &ran]() -> JobResult<int> {
            gate.wait();
            ran = true;
            return 1;
        });
    }
    release.set_value();
    ASSERT_TRUE(eventually([&] { return starter->active_threads() == 0; }));
    EXPECT_TRUE(ran.load());
    // Read without waiting: the test relies on a job having sent its wake before it leaves the
    // active count.
    EXPECT_EQ(wakes.load(), 1);
}

TEST_F(JobsConcurrent, ThreadsAreNamedAfterTheirKindCutToFifteenBytes) {
    // clang-format off
    const std::array<std::pair<const char*, const char*>, 4> kinds{{
        {"library", "orrin-library"},
        {"design", "orrin-design"},
        {"performance-edit", "orrin-performan"},
        {"saved-controls", "orrin-saved-con"},
    }};
    // clang-format on
    for (const auto& [kind, expected] : kinds) {
        auto handle = spawn_background_job(starter, kind, []() -> JobResult<std::string> {
            // 15 bytes and the terminator, the limit for a thread name on Linux. The prefix takes
            // 6 of them, so "performance-edit" keeps its first 9 letters.
            std::array<char, 16> name{};
            if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0) return std::unexpected("no name");
            return std::string(name.data());
        });
        EXPECT_EQ(std::move(handle).join(), JobResult<std::string>(expected)) << kind;
    }
}

TEST_F(JobsConcurrent, AStarterDroppedWhileAJobRunsLeavesTheJobToFinish) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // Shared with the job and not captured by reference, because the thread can no longer be
    // waited for once the starter is gone.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto handle = spawn_background_job(starter, "preview-export", [gate, finished]() -> JobResult<int> {
            gate.wait();
            finished->store(true);
            return 0;
        });
    }
    starter.reset();  // the last share: its records are let go, not joined
    release.set_value();
    // With no starter to ask, the stored flag and the wake are the remaining signs that the job
    // has ended.
    EXPECT_TRUE(eventually([&] { return finished->load() && wakes.load() == 1; }));
}

}  // namespace
}  // namespace orrin::service
