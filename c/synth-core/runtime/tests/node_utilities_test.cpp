/*
 * Checks two helpers: a resumable search for indices that do not fit a length, and an evaluator
 * that computes four LFO shapes at one phase from a packed selector. The search tests drain a
 * cursor and compare the hits in order, while the shape tests compare the float and the precise
 * form with hand-computed values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "orrin/synth/modular/nodes/utilities/index_search.hpp"
#include "orrin/synth/modular/nodes/utilities/shapes.hpp"

namespace orrin::synth {
namespace {

// Takes the cursor by value, so draining it leaves the caller's cursor at its start and the same
// one can be searched again with another length.
std::vector<std::uint32_t> all_hits(IndexCursor cursor, std::size_t len) {
    std::vector<std::uint32_t> hits;
    while (const auto hit = next_out_of_range_index(cursor, len)) hits.push_back(*hit);
    EXPECT_EQ(next_out_of_range_index(cursor, len), std::nullopt);  // stays exhausted
    return hits;
}

TEST(IndexSearch, WalksTheListsInOrderAndResumesAfterEachHit) {
    const std::array<IndexedValue, 3> pairs{{{0.5f, 1}, {0.1f, 7}, {2.0f, 5}}};
    const std::array<std::uint32_t, 2> flat{9, 0};
    const std::array<std::uint32_t, 2> a{2, 8};
    const std::array<std::uint32_t, 1> c{10};
    const std::array<std::span<const std::uint32_t>, 3> lists{a, {}, c};
    const std::array<std::uint32_t, 3> last{3, 12, 4};
    IndexCursor cursor{.pairs = pairs, .flat = flat, .flat_enabled = false, .lists = lists, .last = last};

    // Length 5 admits 0 to 4, so 5 itself is a hit. The pairs give 7 and 5, the disabled flat list
    // is skipped, the lists give 8 and 10, and last gives 12.
    EXPECT_EQ(all_hits(cursor, 5), (std::vector<std::uint32_t>{7, 5, 8, 10, 12}));
    cursor.flat_enabled = true;
    EXPECT_EQ(all_hits(cursor, 5), (std::vector<std::uint32_t>{7, 5, 9, 8, 10, 12}));
    EXPECT_EQ(all_hits(cursor, 13), std::vector<std::uint32_t>{});
    // No index fits length 0, so the whole content is reported: 3 pairs, 2 flat entries, 2 + 0 + 1
    // list entries and 3 last entries.
    EXPECT_EQ(all_hits(cursor, 0).size(), 3u + 2u + 3u + 3u);
}

TEST(Shapes, LfoShapesOfTheSelectorBytesLowestFirst) {
    struct Case {
        float phase;
        std::array<float, 4> expected;  // sine, saw, pulse, triangle
    };
    // Phases 1.25 and -0.75 wrap to 0.25, where the saw is 2 * 0.25 - 1 = -0.5 and the triangle is
    // halfway up at 0.
    const Case cases[] = {
        {0.25f, {1.0f, -0.5f, 1.0f, 0.0f}},  {1.25f, {1.0f, -0.5f, 1.0f, 0.0f}},
        {-0.75f, {1.0f, -0.5f, 1.0f, 0.0f}}, {0.5f, {std::sin(std::numbers::pi_v<float>), 0.0f, -1.0f, 1.0f}},
        {NAN, {0.0f, -1.0f, 1.0f, -1.0f}},   {-1e-9f, {0.0f, -1.0f, 1.0f, -1.0f}},  // rounds to 1, read as 0
    };
    for (const Case& c : cases) {
        const auto v = four_shapes(0x03020100u, c.phase);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.expected[i]) << c.phase << " shape " << i;
    }
    // Reversed bytes reverse the values; unknown codes are sines.
    const auto r = four_shapes(0x00010203u, 0.25f);
    // The lowest byte, 3, fills slot 0 with the triangle, and the top byte, 0, fills slot 3 with
    // the sine.
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[3], 1.0f);
    EXPECT_EQ(four_shapes(0x07070707u, 0.25f), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST(Shapes, PreciseFormReadsThePhaseOnce) {
    PrecisePhase phase(48000.0);
    phase.set_phase(0.25);
    // The last argument is the pulse width: phase 0.25 lies below 0.5 and gives 1, but lies past
    // the 0.2 of the next check and gives -1.
    EXPECT_EQ(four_shapes(0x03020100u, phase, 0.5), (std::array<double, 4>{1.0, -0.5, 1.0, 0.0}));
    EXPECT_EQ(four_shapes(0x04020201u, phase, 0.2), (std::array<double, 4>{-0.5, -1.0, -1.0, 0.0}));
}

}  // namespace
}  // namespace orrin::synth
