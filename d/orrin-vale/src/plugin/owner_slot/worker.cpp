#include "orrin/plugin/owner_slot/worker.hpp"

#include <pthread.h>

#include <algorithm>

namespace orrin::plugin {

void WorkerCancel::cancel() noexcept {
    {
        // Under the mutex, so that a worker between its check and its wait
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

bool WorkerCancel::park_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, limit, [this] { return cancelled(); });
}

WorkerName worker_name(std::string_view name) noexcept {
    WorkerName made;
    name.copy(made.text, std::min<std::size_t>(name.size(), sizeof(made.text) - 1));
    return made;
}

void name_this_thread(const WorkerName& name) noexcept { (void)pthread_setname_np(pthread_self(), name.text); }

}  // namespace orrin::plugin
