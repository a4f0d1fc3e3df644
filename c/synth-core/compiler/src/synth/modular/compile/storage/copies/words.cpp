/*
 * Builds word lists of an exact length by copying a prefix, repeating a value or computing lane
 * masks.
 */
#include "orrin/synth/modular/compile/storage/copies/words.hpp"

namespace orrin::synth::compile {

std::vector<std::uint32_t> copy_storage_words(std::size_t n, std::span<const std::uint32_t> source) {
    return copy_prefix(n, source);
}

std::vector<std::uint64_t> copy_exact(std::size_t n, std::span<const std::uint64_t> source) {
    return copy_prefix(n, source);
}

std::vector<WordPair> copy_exact(std::size_t n, std::span<const WordPair> source) { return copy_prefix(n, source); }

std::vector<WordQuad> fill_exact(std::size_t n, const WordQuad& value) { return std::vector<WordQuad>(n, value); }

std::vector<WordPair> zero_exact(std::size_t n) { return std::vector<WordPair>(n, WordPair{0, 0}); }

// Gives the mask words after the first one, so lanes 0 to 63 are not covered here and word i
// starts at lane 64 * (i + 1).
std::vector<std::uint64_t> lane_mask_tail(std::size_t n, std::uint64_t lanes) {
    return produce_exact(n, [lanes](std::size_t i) -> std::uint64_t {
        const std::uint64_t first = 64 * (static_cast<std::uint64_t>(i) + 1);
        check(lanes >= first, "lane mask word within the node's lanes");
        const std::uint64_t r = lanes - first;
        // With 100 lanes, word 0 starts at lane 64, so r is 36 and the low 36 bits are set. The
        // case of 64 or more is split off because shifting a 64-bit value by 64 is undefined.
        return r >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << r) - 1;
    });
}

}  // namespace orrin::synth::compile
