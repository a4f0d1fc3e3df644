/*
 * Checks the arithmetic that finds a parameter's row from its id byte, partial and partial count,
 * first against fixed rows and then against the catalog's own tables. A separate test checks that
 * counting output nodes ignores other kinds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::synth {
namespace {

using parameter_catalog::additive_position;
using parameter_catalog::spectral_morph_position;

TEST(SpectralMorphPosition, FixedCases) {
    struct Case {
        std::uint8_t count, id, partial;
        std::optional<std::size_t> position;
    };
    // Ids 171 to 184 repeat for each partial after 11 shared rows, so id 184 of partial 63 is 11 +
    // 14 × 63 + 13 = 906. Shared ids ignore the partial: 113 with partial 200 is still row 10. A
    // partial equal to the count has no row, and counts of 0 and 65 are refused even for shared
    // ids.
    const Case cases[] = {
        {64, 184, 63, 906},
        {3, 171, 3, std::nullopt},
        {1, 171, 0, 11},
        {1, 0, 0, 0},
        {1, 8, 0, 6},
        {1, 110, 0, 7},
        {1, 113, 200, 10},
        {0, 110, 0, std::nullopt},
        {65, 0, 0, std::nullopt},
        {64, 4, 0, std::nullopt},
        {64, 109, 0, std::nullopt},
        {64, 114, 0, std::nullopt},
        {64, 170, 0, std::nullopt},
        {64, 185, 0, std::nullopt},
        {64, 255, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spectral_morph_position(c.count, c.id, c.partial), c.position)
            << int(c.count) << " " << int(c.id) << " " << int(c.partial);
    }
    // Additive nodes have 7 shared rows instead of 11, which makes this row 902; id 110 exists
    // only for the morph node.
    EXPECT_EQ(additive_position(64, 184, 63), 7 + 14 * 63 + 13);
    EXPECT_EQ(additive_position(64, 110, 0), std::nullopt);
}

// The arithmetic must name the same rows as the catalog's own tables.
TEST(SpectralMorphPosition, AgreesWithTheCatalogTables) {
    for (const std::uint8_t count : {std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{64}}) {
        const parameter_catalog::NodeKindKey morph{NodeKindCode::SpectralMorph, count};
        const parameter_catalog::NodeKindKey additive{NodeKindCode::Additive, count};
        const auto morph_rows = parameter_catalog::descriptors(morph);
        ASSERT_EQ(morph_rows.size(), 11u + 14u * count);
        // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and the
        // loop would not end.
        for (unsigned id = 0; id < 256; ++id) {
            // The first partial, the last one, and one past the end, which must have no
            // per-partial row.
            for (const std::uint8_t partial : {std::uint8_t{0}, std::uint8_t(count - 1), count}) {
                const auto bytes = ParameterId::from_bytes(static_cast<std::uint8_t>(id), partial);
                // Bytes that form no valid ParameterId must yield no position from the arithmetic
                // either.
                const auto expected_morph = bytes ? parameter_catalog::position(morph, *bytes) : std::nullopt;
                const auto expected_additive = bytes ? parameter_catalog::position(additive, *bytes) : std::nullopt;
                EXPECT_EQ(spectral_morph_position(count, static_cast<std::uint8_t>(id), partial), expected_morph)
                    << id << " " << int(partial);
                EXPECT_EQ(additive_position(count, static_cast<std::uint8_t>(id), partial), expected_additive)
                    << id << " " << int(partial);
            }
        }
    }
}

NodeSpec node_of(NodeKind kind) {
    NodeSpec node;
    node.kind = kind;
    return node;
}

TEST(CountOutputNodes, CountsOnlyOutputKinds) {
    std::vector<NodeSpec> nodes;
    EXPECT_EQ(count_output_nodes(nodes), 0u);
    nodes.push_back(node_of(NodeKind(NodeKindCode::Output)));
    nodes.push_back(node_of(NodeKind::oscillator(OscillatorWaveform::Saw)));
    EXPECT_EQ(count_output_nodes(nodes), 1u);
    nodes.push_back(node_of(NodeKind(NodeKindCode::Output)));
    EXPECT_EQ(count_output_nodes(nodes), 2u);
}

}  // namespace
}  // namespace orrin::synth
