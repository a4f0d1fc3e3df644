// Fails the current test when code inside the guard's scope allocates or frees
// heap memory on the guarded thread; HeapPeak measures the most heap bytes a
// scope held at once. The test binaries replace the global
// operator new/delete and the C allocator (malloc, calloc, realloc, free and
// the aligned forms) with counting versions, so allocations made by C
// libraries are seen too. Under AddressSanitizer and ThreadSanitizer the
// sanitizer owns the C allocator: there only operator new/delete are counted.
#pragma once

#include <cstdint>

namespace orrin::testing {

struct HeapCounts {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
};

// Counts of the calling thread since it started.
HeapCounts thread_heap_counts() noexcept;

// True when malloc/free and their relatives are counted in this build.
bool counts_c_allocator() noexcept;

namespace detail {
struct ThreadHeapBlock;
}

// The heap counters of one thread, readable from any thread. Take it on the
// thread to watch (inside a callback, say); it stays valid after that thread
// ends.
class ThreadHeap {
public:
    static ThreadHeap current() noexcept;
    HeapCounts counts() const noexcept;
    // False when the process ran out of counter blocks and this thread shares
    // an overflow block with others; a guard on it fails.
    bool own() const noexcept;

private:
    explicit ThreadHeap(const detail::ThreadHeapBlock* block) noexcept : block_(block) {}
    const detail::ThreadHeapBlock* block_;
};

// The highest count of heap bytes (usable block sizes) the calling thread held
// above what it held when the scope began: blocks it allocated minus blocks it
// freed, whichever thread allocated them. One at a time per thread: a second
// scope restarts the peak of the first.
class HeapPeak {
public:
    HeapPeak() noexcept;
    std::int64_t growth() const noexcept;

private:
    const detail::ThreadHeapBlock* block_;
    std::int64_t start_;
};

class AllocationGuard {
public:
    // Guards the calling thread.
    AllocationGuard() noexcept;
    // Guards another thread, from now until the guard ends (on any thread).
    explicit AllocationGuard(ThreadHeap thread) noexcept;
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    // Allocations and frees so far inside the scope.
    HeapCounts counts() const noexcept;

private:
    ThreadHeap thread_;
    HeapCounts start_;
};

}  // namespace orrin::testing
