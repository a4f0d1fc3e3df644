// Fails the current test when code inside the guard's scope allocates or frees
// heap memory on the guarded thread. The test binaries replace the global
// operator new/delete with counting versions.
#pragma once

#include <cstdint>

namespace orrin::testing {

struct HeapCounts {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
};

// Counts of the calling thread since it started.
HeapCounts thread_heap_counts() noexcept;

class AllocationGuard {
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    // Allocations and frees so far inside the scope.
    HeapCounts counts() const noexcept;

private:
    HeapCounts start_;
};

}  // namespace orrin::testing
