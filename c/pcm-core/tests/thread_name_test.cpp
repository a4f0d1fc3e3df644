/*
 * Sets a thread's name and checks that the system reports it cut to its first 15 characters, with
 * shorter names unchanged.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "orrin/pcm/os/thread_name.hpp"

namespace orrin::pcm {
namespace {

std::string name_seen_by_the_system(std::string_view name) {
    std::string seen;
    // A short-lived thread is renamed, so the thread running the tests keeps its own name.
    std::thread([&] {
        name_current_thread(name);
        char buffer[64] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen = buffer;
    }).join();
    return seen;
}

TEST(ThreadNameConcurrent, LongNamesAreCutForTheSystemOnly) {
    EXPECT_EQ(name_seen_by_the_system("raver-uzad output worker"), "raver-uzad outp");
    EXPECT_EQ(name_seen_by_the_system("audio-render-ahead"), "audio-render-ah");
    EXPECT_EQ(name_seen_by_the_system("short"), "short");
}

}  // namespace
}  // namespace orrin::pcm
