#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_frees = 0;

void* counted_alloc(std::size_t size, std::size_t align) {
    ++t_allocations;
    if (size == 0) size = 1;
    void* p = nullptr;
    if (align > alignof(std::max_align_t)) {
        p = std::aligned_alloc(align, (size + align - 1) / align * align);
    } else {
        p = std::malloc(size);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void counted_free(void* p) noexcept {
    if (p == nullptr) return;
    ++t_frees;
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n, 0); }
void* operator new[](std::size_t n) { return counted_alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_alloc(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_alloc(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try { return counted_alloc(n, 0); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try { return counted_alloc(n, 0); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace orrin::testing {

HeapCounts thread_heap_counts() noexcept { return {t_allocations, t_frees}; }

AllocationGuard::AllocationGuard() noexcept : start_(thread_heap_counts()) {}

HeapCounts AllocationGuard::counts() const noexcept {
    const HeapCounts now = thread_heap_counts();
    return {now.allocations - start_.allocations, now.frees - start_.frees};
}

AllocationGuard::~AllocationGuard() {
    const HeapCounts c = counts();
    EXPECT_EQ(c.allocations, 0u) << "heap allocations inside an allocation-free scope";
    EXPECT_EQ(c.frees, 0u) << "heap frees inside an allocation-free scope";
}

}  // namespace orrin::testing
