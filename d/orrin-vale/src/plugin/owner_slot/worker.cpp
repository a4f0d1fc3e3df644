/*
 * Raises a worker's cancel flag and names threads.
 */
#include "orrin/plugin/owner_slot/worker.hpp"

#include <pthread.h>

#include <algorithm>

namespace orrin::plugin {

void WorkerCancel::cancel() noexcept { flag_.store(true, std::memory_order_release); }

WorkerName worker_name(std::string_view name) noexcept {
    WorkerName made;
    // Longer names are cut, leaving the last byte for the terminator that pthread_setname_np
    // needs.
    name.copy(made.text, std::min<std::size_t>(name.size(), sizeof(made.text) - 1));
    return made;
}

void name_this_thread(const WorkerName& name) noexcept { (void)pthread_setname_np(pthread_self(), name.text); }

}  // namespace orrin::plugin
