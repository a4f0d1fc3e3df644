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

std::string import_worker_failure(const std::exception* thrown) {
    if (thrown == nullptr) return "import worker failed";
    return "import worker failed: " + std::string(thrown->what());
}

void name_worker_thread(std::thread& thread, std::string_view name) noexcept {
    char text[16] = {};  // Linux takes 15 bytes and the zero
    name.copy(text, std::min<std::size_t>(name.size(), sizeof(text) - 1));
    pthread_setname_np(thread.native_handle(), text);
}

}  // namespace orrin::plugin
