/*
 * Copies at most 15 bytes into a zeroed 16-byte buffer, so pthread receives a terminated string.
 */
#include "orrin/pcm/os/thread_name.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>

namespace orrin::pcm {

void name_current_thread(std::string_view name) noexcept {
    char cut[16] = {};
    std::memcpy(cut, name.data(), std::min<std::size_t>(name.size(), 15));
    pthread_setname_np(pthread_self(), cut);
}

}  // namespace orrin::pcm
