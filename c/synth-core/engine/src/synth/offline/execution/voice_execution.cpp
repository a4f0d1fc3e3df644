/*
 * Owns the worker pool that instruments share for offline rendering. Configuring fixes the worker
 * count and builds the pool only if one is wanted now; otherwise the first instrument that asks
 * for workers triggers the build. A mutex guards the pool, the count and the configured flag.
 */
#include "orrin/synth/offline/execution/voice_execution.hpp"

namespace orrin::synth {
namespace {

OfflineExecutionError execution_error(const OfflinePoolError& e) {
    if (e.kind() == OfflinePoolError::Kind::InvalidThreads) return OfflineExecutionError::invalid_threads();
    return OfflineExecutionError::workers(e.text());
}

}  // namespace

Status<OfflineExecutionError> VoiceExecution::configure(std::size_t requested, bool build_now) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto count, offline_thread_count(requested), execution_error);
    std::shared_ptr<OfflineVoiceExecutor> pool;
    std::unique_lock lock(mutex_);
    // The same count reuses the running pool. A new count without build_now leaves pool null, so
    // the swap drops the old pool and the next registration builds one.
    if (configured_ && workers_ == count && pool_) {
        pool = pool_;
    } else if (build_now) {
        // A failed build returns here, before any member has changed, so the earlier configuration
        // stays in force.
        ORRIN_ASSIGN_OR_RETURN_WITH(auto built, build_render_pool(count), execution_error);
        pool = std::move(built);
    }
    configured_ = true;
    workers_ = count;
    std::swap(pool_, pool);
    lock.unlock();  // the replaced pool joins its workers outside the lock
    return {};
}

Result<OfflineRegistration, OfflineExecutionError> VoiceExecution::register_instrument(Instrument& instrument) {
    if (!instrument.wants_offline_workers()) return OfflineRegistration{};
    std::shared_ptr<OfflineVoiceExecutor> pool;
    {
        std::lock_guard lock(mutex_);
        // Before configuration there is no worker count to build with, so the instrument is left
        // without workers and reported as not registered.
        if (!configured_) return OfflineRegistration{};
        if (!pool_) {
            ORRIN_ASSIGN_OR_RETURN_WITH(auto built, build_render_pool(workers_), execution_error);
            pool_ = std::move(built);
        }
        pool = pool_;
    }
    // Read before the pointer is moved away below. The local copy keeps the pool alive outside the
    // lock, even if configure swaps it out meanwhile.
    const std::uint64_t threads = pool->thread_count();
    const std::uint64_t bytes = instrument.attach_offline_workers(std::move(pool));
    return OfflineRegistration{threads, true, bytes};
}

bool VoiceExecution::configured() const {
    std::lock_guard lock(mutex_);
    return configured_;
}

std::uint64_t VoiceExecution::workers() const {
    std::lock_guard lock(mutex_);
    return workers_;
}

std::shared_ptr<OfflineVoiceExecutor> VoiceExecution::pool() const {
    std::lock_guard lock(mutex_);
    return pool_;
}

}  // namespace orrin::synth
