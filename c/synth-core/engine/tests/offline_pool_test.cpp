/*
 * Checks how many workers an offline pool gets and that a batch runs each job exactly once on the
 * pool's own threads. Recorder is the job list: workers call its run() concurrently, and the test
 * reads its counters after the pool's run() has returned.
 */
#include "orrin/synth/offline/pool.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orrin::synth {
namespace {

TEST(OfflinePool, ResolvesTheWorkerCount) {
    struct Case {
        std::size_t requested;
        std::size_t hardware;
        std::size_t workers;
    };
    // A request of 0 takes the hardware count held within 1..16, so 32 gives 16 and 0 gives 1. An
    // explicit request is used as it stands, even 16 workers on 2 hardware threads.
    for (const Case& c : {Case{0, 32, 16}, Case{0, 4, 4}, Case{0, 0, 1}, Case{1, 32, 1}, Case{16, 2, 16}}) {
        const auto count = offline_thread_count(c.requested, c.hardware);
        ASSERT_TRUE(count);
        EXPECT_EQ(*count, c.workers) << c.requested << " of " << c.hardware;
    }
    const auto refused = offline_thread_count(17, 32);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "offline worker count must be 0 (automatic) or 1..=16");
    EXPECT_FALSE(RenderPool::build(17));
}

// Records which job ran and the name of the thread that ran it.
struct Recorder final : RenderJobs {
    explicit Recorder(std::size_t n) : runs(n) {}
    // Called from several workers at once, hence atomic counters and a mutex around the set of
    // names.
    void run(std::size_t index) noexcept override {
        runs[index].fetch_add(1);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard lock(mutex);
        names.insert(name);
    }
    std::vector<std::atomic<int>> runs;
    std::mutex mutex;
    std::set<std::string> names;
};

TEST(OfflinePool, RunsEveryJobOnceOnNamedWorkers) {
    auto pool = RenderPool::build(0, 12);
    ASSERT_TRUE(pool);
    ASSERT_EQ((*pool)->size(), 12u);
    // The same pool serves all three batches. Each Recorder is a local, so run() must be finished
    // with it before returning.
    for (int batch = 0; batch < 3; ++batch) {
        Recorder jobs(500);
        (*pool)->run(jobs, jobs.runs.size());
        for (const auto& r : jobs.runs) ASSERT_EQ(r.load(), 1);
        for (const std::string& name : jobs.names) {
            // "synth-offline-10" and "-11" are cut to 15 bytes by the system.
            EXPECT_EQ(name.rfind("synth-offline-", 0), 0u) << name;
            EXPECT_LE(name.size(), 15u);
        }
    }
    // An empty batch has to return too, rather than wait for a job that never comes.
    Recorder none(0);
    (*pool)->run(none, 0);
}

}  // namespace
}  // namespace orrin::synth
