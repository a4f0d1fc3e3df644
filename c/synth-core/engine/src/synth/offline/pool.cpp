/*
 * Runs numbered render jobs on a fixed set of threads while the caller waits. build settles the
 * thread count and starts the workers; run publishes one batch under the mutex, and workers claim
 * indices one by one, render unlocked and count them off until the last wakes the caller. The
 * batch fields and the stop flag are shared under that mutex. A second run must not begin before
 * the first returns, because it would overwrite the batch.
 */
#include "orrin/synth/offline/pool.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "orrin/pcm/os/thread_name.hpp"

namespace orrin::synth {

Result<std::size_t, OfflineExecutionError> offline_thread_count(std::size_t requested,
                                                                std::size_t hardware_threads) noexcept {
    if (requested > kMaxOfflineWorkers) return fail(OfflineExecutionError::invalid_threads());
    if (requested != 0) return requested;
    // An unknown hardware count arrives as 0 and becomes one worker; a large one is lowered to the
    // cap, whereas an explicit request above the cap is refused.
    return std::clamp<std::size_t>(hardware_threads, 1, kMaxOfflineWorkers);
}

Result<std::size_t, OfflineExecutionError> offline_thread_count(std::size_t requested) noexcept {
    return offline_thread_count(requested, std::thread::hardware_concurrency());
}

Result<std::unique_ptr<RenderPool>, OfflineExecutionError> RenderPool::build(std::size_t requested) {
    return build(requested, std::thread::hardware_concurrency());
}

Result<std::unique_ptr<RenderPool>, OfflineExecutionError> RenderPool::build(std::size_t requested,
                                                                            std::size_t hardware_threads) {
    const auto count = offline_thread_count(requested, hardware_threads);
    if (!count) return fail(count.error());
    std::unique_ptr<RenderPool> pool(new RenderPool());
    pool->workers_.reserve(*count);
    try {
        for (std::size_t i = 0; i < *count; ++i) {
            // The pool is on the heap, so this address holds when the unique_ptr moves to the
            // caller.
            RenderPool* self = pool.get();
            pool->workers_.emplace_back([self, i] { self->work(i); });
        }
    } catch (const std::system_error& e) {
        // The destructor stops and joins the workers that did start.
        return fail(OfflineExecutionError::workers(e.what()));
    }
    return pool;
}

RenderPool::~RenderPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker between testing its condition and falling asleep cannot
        // miss the wake.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void RenderPool::run(RenderJobs& jobs, std::size_t count) {
    if (count == 0) return;
    std::unique_lock lock(mutex_);
    jobs_ = &jobs;
    count_ = count;
    next_ = 0;
    unfinished_ = count;
    ++generation_;
    wake_.notify_all();
    // Waiting releases the mutex and lets workers claim jobs. The count covers finished jobs, not
    // claimed ones, so jobs may be destroyed once run returns.
    done_.wait(lock, [&] { return unfinished_ == 0; });
    jobs_ = nullptr;
}

// An exception leaving a job ends the program, since this function is noexcept.
void RenderPool::work(std::size_t worker) noexcept {
    // Linux keeps 15 bytes: "synth-offline-10" and up are cut by the system only.
    pcm::name_current_thread(fmt::format("synth-offline-{}", worker));
    std::unique_lock lock(mutex_);
    for (;;) {
        // With 3 jobs and 5 workers, next_ reaches 3 after three claims and the other two sleep
        // on, even while jobs are unfinished.
        wake_.wait(lock, [&] { return stopping_ || (jobs_ != nullptr && next_ < count_); });
        if (stopping_) return;
        const std::size_t index = next_++;
        RenderJobs* jobs = jobs_;
        lock.unlock();
        jobs->run(index);
        lock.lock();
        if (--unfinished_ == 0) done_.notify_all();
    }
}

}  // namespace orrin::synth
