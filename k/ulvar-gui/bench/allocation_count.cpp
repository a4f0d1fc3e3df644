// Counts the heap allocations made through operator new, so that a benchmark
// can report how many one iteration makes.
#include "allocation_count.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
// Any thread may add to it. Relaxed order is enough, as the count publishes no other data.
std::atomic<std::uint64_t> g_allocations{0};

void* counted(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // `malloc(0)` may return null, which would pass for exhausted memory, so a request for 0 bytes
    // asks for 1.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

std::uint64_t bench_allocations() { return g_allocations.load(std::memory_order_relaxed); }

void bench_require_no_allocations(std::uint64_t allocations, const char* what) {
    if (allocations == 0) return;
    std::fprintf(stderr, "%s: %llu heap allocations where none are allowed\n", what,
                 static_cast<unsigned long long>(allocations));
    std::exit(EXIT_FAILURE);
}

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
// The pointers come from `malloc` and so must go back through `free`. The sized forms can ignore
// the size, which `free` does not need.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
