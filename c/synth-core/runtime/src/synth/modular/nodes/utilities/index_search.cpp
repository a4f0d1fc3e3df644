/*
 * Walks four groups of indices in a fixed order and returns the first one that is not below a
 * given length, or nothing once the walk is over. The position lives in the caller's cursor, so
 * the next call resumes just behind the last hit.
 */
#include "orrin/synth/modular/nodes/utilities/index_search.hpp"

namespace orrin::synth {

namespace {

std::optional<std::uint32_t> scan(std::span<const std::uint32_t> list, std::size_t& at, std::size_t len) noexcept {
    while (at < list.size()) {
        // Advances before the test, so a hit is already behind the cursor and a repeated call
        // cannot return it twice.
        const std::uint32_t index = list[at++];
        if (index >= len) return index;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> next_out_of_range_index(IndexCursor& c, std::size_t len) noexcept {
    for (; c.stage < 4; ++c.stage, c.outer = 0, c.inner = 0) {
        switch (c.stage) {
            case 0:
                while (c.inner < c.pairs.size()) {
                    const std::uint32_t index = c.pairs[c.inner++].index;
                    if (index >= len) return index;
                }
                break;
            case 1:
                if (c.flat_enabled) {
                    if (const auto hit = scan(c.flat, c.inner, len)) return hit;
                }
                break;
            case 2:
                // No initial step here: a resumed call must go on inside the list where the last
                // hit was found.
                for (; c.outer < c.lists.size(); ++c.outer, c.inner = 0) {
                    if (const auto hit = scan(c.lists[c.outer], c.inner, len)) return hit;
                }
                break;
            default:
                if (const auto hit = scan(c.last, c.inner, len)) return hit;
                break;
        }
    }
    return std::nullopt;
}

}  // namespace orrin::synth
