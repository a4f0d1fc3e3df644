/*
 * Derives the sizes of the grain, memo and cache tables from one capacity and allocates vectors to
 * match.
 */
#include "orrin/synth/sample/grain/storage.hpp"

#include <bit>

namespace orrin::synth {

namespace {

constexpr std::uint64_t kMemoEntryBytes = 32;
constexpr std::uint64_t kCacheEntryBytes = 16;

}  // namespace

Result<GrainStorageLayout, dsp::StorageLayoutError> GrainStorageLayout::create(std::uint64_t capacity) noexcept {
    if (capacity == 0 || capacity > kMaxCapacity) return fail(dsp::StorageLayoutError::InvalidShape);
    GrainStorageLayout layout;
    layout.capacity = capacity;
    // Up to three slots, the memo and cache fields keep their initial values.
    if (capacity <= 3) return layout;
    layout.memo_entries = capacity;
    std::uint64_t grains = 0, scaled = 0, memo = 0;
    // The memo is taken out of a byte budget and the cache gets the rest. Capacity 4 gives 256
    // grains, 10240 bytes, 128 for the memo and 10112 for the cache, which is 632 entries.
    if (__builtin_mul_overflow(capacity, std::uint64_t{64}, &grains) ||
        __builtin_mul_overflow(std::bit_ceil(grains), std::uint64_t{40}, &scaled) ||
        __builtin_mul_overflow(capacity, kMemoEntryBytes, &memo) || memo > scaled) {
        return fail(dsp::StorageLayoutError::CapacityOverflow);
    }
    layout.cache_bytes = (scaled - memo) / kCacheEntryBytes * kCacheEntryBytes;
    layout.cache_entries = layout.cache_bytes / kCacheEntryBytes;
    // Rounded down to a power of two so that size - 1 works as an index mask: 632 entries give 512
    // and a mask of 511.
    layout.cache_size = layout.cache_bytes < 32 ? 0 : std::bit_floor(layout.cache_entries);
    layout.cache_mask = layout.cache_size == 0 ? 0 : layout.cache_size - 1;
    return layout;
}

GrainStorage GrainStorage::allocate(const GrainStorageLayout& layout) {
    return GrainStorage{layout, std::vector<GrainSlot>(layout.capacity),
                        std::vector<GrainMemoEntry>(layout.memo_entries),
                        std::vector<GrainCacheEntry>(layout.cache_entries)};
}

}  // namespace orrin::synth
