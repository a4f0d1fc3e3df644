// Exact-length word lists of a compiled program.
#include "orrin/synth/modular/compile/storage/copies/words.hpp"

#include <gtest/gtest.h>

namespace orrin::synth::compile {
namespace {

// Checks the exact-length list helpers by comparing contents and, for the copied and the produced
// list, capacity as well, since a vector with spare room would still compare equal. The later
// tests cover the lane masks and the calls that must stop the process.
TEST(ExactCopies, ListsHoldExactlyTheirLength) {
    const std::vector<std::uint64_t> words{1, 2, 3, 4, 5};
    const auto copied = copy_exact(3, words);
    EXPECT_EQ(copied, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(copied.capacity(), 3u);
    const std::vector<WordPair> pairs{{1, 2}, {3, 4}};
    EXPECT_EQ(copy_exact(2, pairs), pairs);
    EXPECT_EQ(fill_exact(3, WordQuad{1, 2, 3, 4}), (std::vector<WordQuad>(3, WordQuad{1, 2, 3, 4})));
    EXPECT_EQ(zero_exact(2), (std::vector<WordPair>(2, WordPair{0, 0})));
    const auto squares = produce_exact(4, [](std::size_t i) { return i * i; });
    EXPECT_EQ(squares, (std::vector<std::size_t>{0, 1, 4, 9}));
    EXPECT_EQ(squares.capacity(), 4u);
}

TEST(ExactCopies, LaneMasksCoverOnlyExistingLanes) {
    struct WordCopiesCase {
        std::uint64_t lanes;
        std::vector<std::uint64_t> masks;
    };
    const std::uint64_t all = ~std::uint64_t{0};
    // The masks start at word 1, so lanes 0 to 63 do not appear in them. For 200 lanes, words 1
    // and 2 are full and word 3 keeps 200 - 192 = 8 bits, 0xFF.
    const WordCopiesCase cases[] = {
        {70, {0x3F}}, {64, {0}},  // r = 0: the word past the lanes is empty
        {128, {all}}, {129, {all, 1}}, {200, {all, all, 0xFF}},
    };
    for (const WordCopiesCase& c : cases) {
        EXPECT_EQ(lane_mask_tail(c.masks.size(), c.lanes), c.masks) << c.lanes;
    }
}

TEST(ExactCopiesDeath, ShortSourcesAndMissingLanesStop) {
    const std::vector<std::uint32_t> words{1, 2};
    EXPECT_DEATH(copy_storage_words(3, words), "exact copy source holds the planned length");
    // Word 2 would begin at lane 128, beyond 70. A word that begins exactly at the lane count is
    // still accepted, as the 64-lane case shows.
    EXPECT_DEATH(lane_mask_tail(2, 70), "lane mask word within the node's lanes");
}

}  // namespace
}  // namespace orrin::synth::compile
