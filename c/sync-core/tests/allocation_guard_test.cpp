// The guard every real-time test relies on: it must see the C allocator and
// allocations on a thread other than the test's own.
#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace orrin::testing {
namespace {

// Called through volatile pointers so that the compiler cannot drop a pair.
void* (*volatile c_malloc)(std::size_t) = std::malloc;
void* (*volatile c_realloc)(void*, std::size_t) = std::realloc;
void (*volatile c_free)(void*) = std::free;
char* (*volatile c_strdup)(const char*) = ::strdup;

TEST(AllocationGuard, SeesTheCAllocator) {
    if (!counts_c_allocator()) GTEST_SKIP() << "the sanitizer owns the C allocator";
    void* block = nullptr;
    EXPECT_NONFATAL_FAILURE(
        {
            AllocationGuard guard;
            block = c_realloc(c_malloc(8), 64);
            EXPECT_EQ(guard.counts().allocations, 2u);
        },
        "heap allocations inside an allocation-free scope");
    EXPECT_NONFATAL_FAILURE(
        {
            AllocationGuard guard;
            c_free(block);
        },
        "heap frees inside an allocation-free scope");
    // An allocation made inside the C library itself.
    char* text = nullptr;
    EXPECT_NONFATAL_FAILURE(
        {
            AllocationGuard guard;
            text = c_strdup("inside the C library");
        },
        "heap allocations inside an allocation-free scope");
    c_free(text);
}

TEST(AllocationGuardConcurrent, GuardsAnotherThreadByItsHandle) {
    std::optional<ThreadHeap> heap;
    std::atomic<int> step{0};
    std::thread other([&] {
        heap = ThreadHeap::current();
        step.store(1);
        while (step.load() != 2) std::this_thread::yield();
        void* block = ::operator new(32);  // counted under every build
        step.store(3);
        // Nothing more happens on this thread until the guard has ended.
        while (step.load() != 4) std::this_thread::yield();
        ::operator delete(block);
    });
    while (step.load() != 1) std::this_thread::yield();
    ASSERT_TRUE(heap->own());
    EXPECT_NONFATAL_FAILURE(
        {
            AllocationGuard guard(*heap);
            step.store(2);
            while (step.load() != 3) std::this_thread::yield();
        },
        "heap allocations inside an allocation-free scope");
    step.store(4);
    other.join();
}

}  // namespace
}  // namespace orrin::testing
