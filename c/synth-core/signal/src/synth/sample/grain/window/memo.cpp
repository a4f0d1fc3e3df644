/*
 * Lets grains with equal windows share computed values. lookup tags a window once with its source,
 * and value then follows those tags for each sample: the prepared table first, then the cache,
 * then direct computation. A window must therefore pass through lookup before value reads it.
 */
#include <algorithm>
#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/sample/grain/window.hpp"

namespace orrin::synth {

GrainWindowMemo::GrainWindowMemo(std::optional<GrainWindowTableHandle> table, std::vector<GrainMemoEntry> entries,
                                 std::vector<GrainCacheEntry> cache, std::uint64_t cache_mask) noexcept
    : table_(std::move(table)), entries_(std::move(entries)), cache_(std::move(cache)), mask_(cache_mask) {}

void GrainWindowMemo::lookup(GrainWindow& window, double interval) noexcept {
    window.from_table = table_ && (*table_)->matches(window);
    window.memo_id = 0;
    window.cache_by_mask = false;
    // Triangles are cheap enough to compute every time.
    if (entries_.empty() || window.shape == static_cast<std::uint8_t>(GrainWindowShape::Triangle)) return;
    // Bit patterns are compared, so only exactly equal parameters share an id.
    const std::uint32_t width = orrin::bit_cast<std::uint32_t>(window.width);
    const std::uint32_t skew = orrin::bit_cast<std::uint32_t>(window.skew);
    std::uint32_t id = 0;
    for (const GrainMemoEntry& e : entries_) {
        if (e.id != 0 && e.length == window.length && e.width_bits == width && e.skew_bits == skew &&
            e.shape == window.shape) {
            id = e.id;
            break;
        }
    }
    // Once next_id_ has wrapped to 0, no new ids are given out, so an old cache key can never
    // match a different window.
    if (id == 0 && next_id_ != 0) {
        id = next_id_++;
        // Overwrites the oldest entry. Grains that hold the replaced id can go on using the cache
        // with it.
        entries_[ring_] = GrainMemoEntry{window.length, width, skew, window.shape, id};
        ring_ = (ring_ + 1) % entries_.size();
    }
    window.memo_id = id;
    // Indexing by mask needs room for every window's values over one birth
    // interval, else the cache is indexed directly up to its size.
    const double size = cache_.empty() ? 0.0 : static_cast<double>(mask_) + 1.0;
    window.cache_by_mask = size >= interval * static_cast<double>(entries_.size());
}

double GrainWindowMemo::value(const GrainWindow& window, std::uint64_t index, bool use_cache) noexcept {
    if (index == 0 || index + 1 >= window.length) return 0.0;
    if (window.from_table) {
        const std::vector<double>& values = (*table_)->values;
        // The table may hold only the start of the window, and the rest is computed.
        if (index < values.size()) return values[index];
        return window.value(index);
    }
    if (!use_cache || window.memo_id == 0 || cache_.empty()) return window.value(index);
    std::size_t slot;
    if (window.cache_by_mask) {
        slot = static_cast<std::size_t>(index & mask_);
    } else if (index < cache_.size()) {
        slot = static_cast<std::size_t>(index);
    } else {
        return window.value(index);
    }
    // Id 3 with index 5 gives 3 * 2^32 + 5, so index must stay below 2^32. The longest window from
    // GrainCloud has 3,072,000 samples.
    const std::uint64_t key = index | (std::uint64_t{window.memo_id} << 32);
    GrainCacheEntry& entry = cache_[slot];
    // Windows that collide on a slot evict each other, which costs a recomputation but never
    // returns a wrong value.
    if (entry.key != key) entry = GrainCacheEntry{key, window.value(index)};
    return entry.value;
}

void GrainWindowMemo::copy_from(const GrainWindowMemo& other) noexcept {
    check(entries_.size() == other.entries_.size() && cache_.size() == other.cache_.size(),
          "grain window memo sizes differ");
    std::copy(other.entries_.begin(), other.entries_.end(), entries_.begin());
    std::copy(other.cache_.begin(), other.cache_.end(), cache_.begin());
    table_ = other.table_;
    mask_ = other.mask_;
    // ring_ and next_id_ belong with the copied entries, or new ids could repeat ones already in
    // the cache keys.
    ring_ = other.ring_;
    next_id_ = other.next_id_;
}

}  // namespace orrin::synth
