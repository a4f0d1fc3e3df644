/*
 * Counts heap use per thread, so that a test can assert that a scope neither allocates nor frees.
 * The C allocation functions and the global operator new and delete are replaced, and each call is
 * charged to a static block of counters owned by the calling thread. Under a sanitizer only the
 * operators count, because the C functions stay the sanitizer's. AllocationGuard and HeapPeak read
 * the block when they begin and later report the difference from that reading.
 */
#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// A sanitizer replaces the C allocator itself; wrapping it again would bypass it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORRIN_COUNT_C_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORRIN_COUNT_C_ALLOCATOR 0
#endif
#endif
#ifndef ORRIN_COUNT_C_ALLOCATOR
#define ORRIN_COUNT_C_ALLOCATOR 1
#endif

namespace orrin::testing::detail {

// One thread's counters. Only that thread writes them; any thread reads them.
struct ThreadHeapBlock {
    std::atomic<std::uint64_t> allocations{0};
    std::atomic<std::uint64_t> frees{0};
    // Usable bytes allocated minus freed, and the highest value since a HeapPeak began.
    std::atomic<std::int64_t> live_bytes{0};
    std::atomic<std::int64_t> peak_bytes{0};
};

}  // namespace orrin::testing::detail

namespace {

using orrin::testing::detail::ThreadHeapBlock;

// Blocks live for the whole process, so a thread's counters stay readable
// after it ends. Taking one never allocates: the allocator itself counts here.
constexpr std::size_t kBlocks = 4096;
// Constant-initialized, so the counters are usable by allocations made before any constructor of
// the program has run.
ThreadHeapBlock g_blocks[kBlocks + 1];  // the last one is shared once the others are taken
std::atomic<std::size_t> g_next_block{0};
thread_local ThreadHeapBlock* t_block = nullptr;

// Blocks are never handed back, so the limit is on threads that touched the heap over the whole
// process, not on those alive at once. Index 4095 is the last private block; 4096 and everything
// after it land on the shared one.
ThreadHeapBlock* own_block() noexcept {
    if (t_block == nullptr) {
        const std::size_t index = g_next_block.fetch_add(1, std::memory_order_relaxed);
        t_block = &g_blocks[index < kBlocks ? index : kBlocks];
    }
    return t_block;
}

// A single writer per block, except the shared overflow block.
void bump(std::atomic<std::uint64_t>& counter) noexcept { counter.fetch_add(1, std::memory_order_relaxed); }
// Callers count before they allocate, so a failed attempt is counted as well.
void note_allocation() noexcept { bump(own_block()->allocations); }
void note_free() noexcept { bump(own_block()->frees); }

// malloc_usable_size neither allocates nor takes the allocator's lock of a
// thread, and every allocator here (glibc's, a sanitizer's) answers it.
void add_bytes(void* block, bool allocated) noexcept {
    // A failed allocation arrives here as null and changes no bytes.
    if (block == nullptr) return;
    ThreadHeapBlock* b = own_block();
    // The usable size may exceed the requested one, but reading it the same way on both sides
    // keeps the sum balanced. The block must still be allocated here. A thread that frees another
    // thread's block can take its own live bytes below zero.
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    // fetch_add returns the value before the change, so the size is added again: from 100 live
    // bytes, allocating 24 returns 100 and makes live 124.
    const std::int64_t live =
        b->live_bytes.fetch_add(allocated ? size : -size, std::memory_order_relaxed) + (allocated ? size : -size);
    if (live > b->peak_bytes.load(std::memory_order_relaxed)) b->peak_bytes.store(live, std::memory_order_relaxed);
}
void* note_block(void* block) noexcept {
    add_bytes(block, true);
    return block;
}

}  // namespace

#if ORRIN_COUNT_C_ALLOCATOR

// The C allocator is replaced by counting wrappers around the C library's own
// entry points; operator new/delete go through these wrappers and are counted
// once, here.
extern "C" {
// glibc's own names for its allocator; calling malloc from the wrappers below would recurse into
// them.
void* __libc_malloc(std::size_t) noexcept;
void* __libc_calloc(std::size_t, std::size_t) noexcept;
void* __libc_realloc(void*, std::size_t) noexcept;
void __libc_free(void*) noexcept;
void* __libc_memalign(std::size_t, std::size_t) noexcept;

void* malloc(std::size_t size) noexcept {
    note_allocation();
    return note_block(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    note_allocation();
    return note_block(__libc_calloc(count, size));
}

// Growing or shrinking a block counts as an allocation; realloc(p, 0) frees.
void* realloc(void* old, std::size_t size) noexcept {
    if (old != nullptr && size == 0) {
        note_free();
    } else {
        // A null old block comes here too, whatever the size, since realloc then acts as malloc. A
        // block that moves counts as one allocation and no free.
        note_allocation();
    }
    // Taken off before the call, because afterwards the old block may be gone and its size
    // unreadable.
    add_bytes(old, false);
    void* block = __libc_realloc(old, size);
    // A failed resize keeps the old block.
    add_bytes(block == nullptr && size != 0 ? old : block, true);
    return block;
}

void* reallocarray(void* old, std::size_t count, std::size_t size) noexcept {
    std::size_t bytes = 0;
    // An overflowing product returns before realloc, so the old block stays valid and nothing is
    // counted.
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(old, bytes);
}

void free(void* block) noexcept {
    if (block == nullptr) return;
    note_free();
    // Must come before the release, which ends the block's readable size.
    add_bytes(block, false);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note_allocation();
    return note_block(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // An alignment of 24 passes the first test with 8-byte pointers but fails the second, as 24 &
    // 23 is 16. Zero passes both and needs its own test.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(std::size_t size) noexcept { return memalign(4096, size); }

// Rounds up to whole 4096-byte pages: 5000 becomes 9095 / 4096 = 2 pages, 8192 bytes.
void* pvalloc(std::size_t size) noexcept { return memalign(4096, (size + 4095) / 4096 * 4096); }
}

namespace {

// No counting in these three: the wrappers above already do it, and a second count would double
// every operator new.
void* plain_alloc(std::size_t size) noexcept { return std::malloc(size); }
void* aligned(std::size_t size, std::size_t align) noexcept { return memalign(align, size); }
void plain_free(void* p) noexcept { std::free(p); }

}  // namespace

#else

namespace {

void* plain_alloc(std::size_t size) noexcept {
    note_allocation();
    return note_block(std::malloc(size));
}
void* aligned(std::size_t size, std::size_t align) noexcept {
    note_allocation();
    // aligned_alloc is given a multiple of the alignment: 40 bytes at 32 become 64.
    return note_block(std::aligned_alloc(align, (size + align - 1) / align * align));
}
void plain_free(void* p) noexcept {
    note_free();
    add_bytes(p, false);
    std::free(p);
}

}  // namespace

#endif

namespace {

// An align of 0 means the default. Zero bytes become one, so that a null result can only mean
// failure.
void* counted_alloc(std::size_t size, std::size_t align) {
    if (size == 0) size = 1;
    void* p = align > alignof(std::max_align_t) ? aligned(size, align) : plain_alloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// The null test keeps delete of a null pointer uncounted in the sanitizer build too, where
// plain_free counts unconditionally.
void counted_free(void* p) noexcept {
    if (p != nullptr) plain_free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n, 0); }
void* operator new[](std::size_t n) { return counted_alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_alloc(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_alloc(n, static_cast<std::size_t>(a)); }
// The nothrow forms turn bad_alloc into null; letting it leave a noexcept function would end the
// program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(n, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(n, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
// Plain and aligned blocks are both released by free, so the size and alignment passed to delete
// are not needed.
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace orrin::testing {

bool counts_c_allocator() noexcept { return ORRIN_COUNT_C_ALLOCATOR != 0; }

HeapCounts thread_heap_counts() noexcept { return ThreadHeap::current().counts(); }

ThreadHeap ThreadHeap::current() noexcept { return ThreadHeap(own_block()); }

HeapCounts ThreadHeap::counts() const noexcept {
    return {block_->allocations.load(std::memory_order_relaxed), block_->frees.load(std::memory_order_relaxed)};
}

// False for a thread on the shared block, whose numbers mix several threads.
bool ThreadHeap::own() const noexcept { return block_ != &g_blocks[kBlocks]; }

// start_ is read through block_, so the class must declare block_ first. Storing start_ as the
// peak discards earlier highs.
HeapPeak::HeapPeak() noexcept : block_(own_block()), start_(block_->live_bytes.load(std::memory_order_relaxed)) {
    own_block()->peak_bytes.store(start_, std::memory_order_relaxed);
}

// With 1000 live bytes at the start and a high of 1500, this gives 500 even after the memory is
// freed.
std::int64_t HeapPeak::growth() const noexcept { return block_->peak_bytes.load(std::memory_order_relaxed) - start_; }

AllocationGuard::AllocationGuard() noexcept : AllocationGuard(ThreadHeap::current()) {}

// Accepts another thread's handle, so one thread can guard what a different one does.
AllocationGuard::AllocationGuard(ThreadHeap thread) noexcept : thread_(thread), start_(thread.counts()) {}

HeapCounts AllocationGuard::counts() const noexcept {
    const HeapCounts now = thread_.counts();
    return {now.allocations - start_.allocations, now.frees - start_.frees};
}

AllocationGuard::~AllocationGuard() {
    EXPECT_TRUE(thread_.own()) << "the guarded thread has no counters of its own";
    // Copied once, so what a failing check allocates for its message does not enter the next one.
    const HeapCounts c = counts();
    EXPECT_EQ(c.allocations, 0u) << "heap allocations inside an allocation-free scope";
    EXPECT_EQ(c.frees, 0u) << "heap frees inside an allocation-free scope";
}

}  // namespace orrin::testing
