#include "orrin/testing/thread_starts.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

// A sanitizer intercepts pthread_create itself; wrapping it again would bypass it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORRIN_COUNT_THREAD_STARTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORRIN_COUNT_THREAD_STARTS 0
#endif
#endif
#ifndef ORRIN_COUNT_THREAD_STARTS
#define ORRIN_COUNT_THREAD_STARTS 1
#endif

namespace {

std::atomic<std::uint64_t> g_thread_starts{0};

}  // namespace

#if ORRIN_COUNT_THREAD_STARTS

// Replaces the C library's entry point for the whole process and forwards to
// it. Counted before the start, so the count has moved by the time the new
// thread runs.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    g_thread_starts.fetch_add(1, std::memory_order_relaxed);
    const int result = next(thread, attributes, start, argument);
    if (result != 0) g_thread_starts.fetch_sub(1, std::memory_order_relaxed);
    return result;
}

namespace {

// Charges every start since the previous test ended (or the program began) to
// the test that ends now.
class ThreadStartListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { seen_ = orrin::testing::thread_starts(); }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        const std::uint64_t now = orrin::testing::thread_starts();
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        if (now != seen_ && !orrin::testing::may_start_threads(name)) {
            ADD_FAILURE_AT(test.file(), test.line()) << orrin::testing::kThreadStartFailure;
        }
        seen_ = now;
    }

private:
    std::uint64_t seen_ = 0;
};

// Registered while the test binary loads; GoogleTest owns the listener.
[[maybe_unused]] const bool g_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadStartListener);
    return true;
}();

}  // namespace

#endif

namespace orrin::testing {

bool counts_thread_starts() noexcept { return ORRIN_COUNT_THREAD_STARTS != 0; }

std::uint64_t thread_starts() noexcept { return g_thread_starts.load(std::memory_order_relaxed); }

bool may_start_threads(std::string_view full_name) noexcept {
    return full_name.find("Concurrent") != std::string_view::npos;
}

}  // namespace orrin::testing
