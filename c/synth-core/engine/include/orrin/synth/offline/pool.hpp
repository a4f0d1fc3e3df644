// The worker threads of offline rendering: how many there are (0 asks for
// one per hardware thread, at most 16) and a pool that runs one batch of
// indexed jobs at a time over them. The audio thread never waits for it; it
// locks and waits, and only offline rendering uses it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/offline/error.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxOfflineWorkers = 16;

// `hardware_threads` is what the system reports (0 when it cannot tell).
Result<std::size_t, OfflineExecutionError> offline_thread_count(std::size_t requested,
                                                                std::size_t hardware_threads) noexcept;
// The same with the system's own count.
Result<std::size_t, OfflineExecutionError> offline_thread_count(std::size_t requested) noexcept;

// A batch of jobs: `run(i)` for every index below the batch's count, each
// exactly once, on any worker.
class RenderJobs {
public:
    virtual ~RenderJobs() = default;
    virtual void run(std::size_t index) noexcept = 0;
};

class RenderPool {
public:
    // Workers named "synth-offline-{i}" (the system keeps the first 15 bytes;
    // a naming failure is ignored). A thread that cannot start is the pool
    // library's failure, with its text.
    static Result<std::unique_ptr<RenderPool>, OfflineExecutionError> build(std::size_t requested);
    static Result<std::unique_ptr<RenderPool>, OfflineExecutionError> build(std::size_t requested,
                                                                            std::size_t hardware_threads);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    std::size_t size() const noexcept { return workers_.size(); }
    // Runs the batch and returns when every job has run.
    void run(RenderJobs& jobs, std::size_t count);

private:
    RenderPool() = default;
    void work(std::size_t worker) noexcept;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    RenderJobs* jobs_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t unfinished_ = 0;
    std::size_t generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace orrin::synth
