// The search for slot indices that point past a table, used when persisted
// node state is checked before it is restored. The walk resumes where it
// stopped, so a checker can report every bad entry, one per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orrin::synth {

struct IndexedValue {
    float value = 0.0f;
    std::uint32_t index = 0;
};

// Walks, in this order: the (value, index) pairs, the flat indices (only when
// `flat_enabled`), each of the index lists, the final indices.
struct IndexCursor {
    std::span<const IndexedValue> pairs;
    std::span<const std::uint32_t> flat;
    bool flat_enabled = false;
    std::span<const std::span<const std::uint32_t>> lists;
    std::span<const std::uint32_t> last;

    // Where the walk resumes: the list (0..4, 4 once exhausted), the index
    // list within `lists` and the entry.
    std::uint8_t stage = 0;
    std::size_t outer = 0;
    std::size_t inner = 0;
};

// The next index that is ≥ len, after which the cursor stands; none once every
// remaining index is below len.
std::optional<std::uint32_t> next_out_of_range_index(IndexCursor& cursor, std::size_t len) noexcept;

}  // namespace orrin::synth
