/*
 * Runs one job at a time across a fixed set of worker threads, while the submitting thread sleeps
 * until every worker has reported back. A job is a range of items that workers claim in short runs
 * under the mutex and execute outside it. A rising job number tells each worker that new work has
 * arrived, and a pending count tells the submitter when all are through.
 */
#include "orrin/synth/offline/pool.hpp"

#include <algorithm>
#include <system_error>

#include "orrin/pcm/os/thread_name.hpp"

namespace orrin::synth {
namespace {

// Set once by each worker to its own pool, which lets run recognise a call made from inside a
// task.
thread_local const OfflineVoiceExecutor* tls_pool = nullptr;

}  // namespace

std::string OfflinePoolError::message() const {
    if (kind_ == Kind::InvalidThreads) return "offline worker count must be 0 (automatic) or 1..=16";
    return text_;
}

Result<std::size_t, OfflinePoolError> offline_thread_count(std::size_t requested, std::size_t hardware) {
    if (requested > kMaxOfflineThreads) return fail(OfflinePoolError::invalid_threads());
    if (requested != 0) return requested;
    // A hardware count of 0 means the platform could not tell, so one worker is used.
    return hardware == 0 ? std::size_t{1} : std::min(hardware, kMaxOfflineThreads);
}

Result<std::size_t, OfflinePoolError> offline_thread_count(std::size_t requested) {
    return offline_thread_count(requested, std::thread::hardware_concurrency());
}

Result<std::shared_ptr<OfflineVoiceExecutor>, OfflinePoolError> build_render_pool(std::size_t requested) {
    ORRIN_ASSIGN_OR_RETURN(auto count, offline_thread_count(requested));
    std::shared_ptr<OfflineVoiceExecutor> pool(new OfflineVoiceExecutor());
    pool->names_.reserve(count);
    // Names are complete before the first thread starts, because each worker reads its own entry
    // straight away without the lock.
    for (std::size_t i = 0; i < count; ++i) pool->names_.push_back("synth-offline-" + std::to_string(i));
    pool->threads_.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            pool->threads_.emplace_back([p = pool.get(), i] { p->work(i); });
        }
    } catch (const std::system_error& e) {
        return fail(OfflinePoolError::build(e.what()));  // the destructor joins the started ones
    }
    return pool;
}

OfflineVoiceExecutor::~OfflineVoiceExecutor() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so a worker cannot test the condition, miss the notification and
        // then sleep forever.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void OfflineVoiceExecutor::take_runs() noexcept {
    for (;;) {
        std::size_t begin = 0;
        {
            std::lock_guard lock(mutex_);
            if (next_ >= items_) return;
            begin = next_;
            next_ = std::min(items_, next_ + run_length_);
        }
        // The job fields are read here without the lock. That holds because run does not return,
        // and so cannot change them, until every worker has finished.
        task_(context_, begin, std::min(items_, begin + run_length_));
    }
}

void OfflineVoiceExecutor::work(std::size_t index) noexcept {
    pcm::name_current_thread(names_[index]);
    tls_pool = this;
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || job_ != seen; });
        if (stopping_) return;
        seen = job_;
        lock.unlock();
        take_runs();
        lock.lock();
        // Every worker counts down once per job, even one that found no items left; the last wakes
        // the submitter.
        if (--pending_ == 0) done_.notify_all();
    }
}

void OfflineVoiceExecutor::run(std::size_t items, Task task, void* context) noexcept {
    if (items == 0) return;
    // A nested call runs inline. Waiting would deadlock, since this worker could not count itself
    // down.
    if (tls_pool == this) {
        task(context, 0, items);
        return;
    }
    std::lock_guard one_job(submit_);
    std::unique_lock lock(mutex_);
    task_ = task;
    context_ = context;
    items_ = items;
    // About four runs per worker evens out uneven items. With 100 items and 4 threads the length
    // is 6, giving 17 runs, the last holding 4 items; with 10 items it is raised from 0 to 1.
    run_length_ = std::max<std::size_t>(1, items / (4 * threads_.size()));
    next_ = 0;
    pending_ = threads_.size();
    ++job_;
    wake_.notify_all();
    done_.wait(lock, [&] { return pending_ == 0; });
}

}  // namespace orrin::synth
