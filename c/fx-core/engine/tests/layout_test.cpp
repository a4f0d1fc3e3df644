/*
 * Checks that a layout keeps a document's ids, connections and kind fields while parameter values
 * leave no trace in it.
 */
#include "orrin/fx/engine/layout.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace orrin::fx {
namespace {

using P = EffectParameter;

// Connects the same source twice at different gains, so that merged or reordered connections would
// show.
EffectDocument echo_document(float capacity, double mix) {
    EffectDocument doc;
    doc.schema_version = 5;
    doc.nodes.push_back(EffectNodeSpec(4, EffectKind::echo(capacity))
                            .with_parameter(P::Mix, mix)
                            .with_input(0, 0.5)
                            .with_input(0, 1.0));
    doc.output = 4;
    return doc;
}

TEST(EffectGraphLayout, KeepsRoutingAndFieldBitsWithoutValues) {
    const synth::EffectGraphLayout a = effect_graph_layout(echo_document(350.0f, 0.2));
    EXPECT_EQ(a.schema_version, 5u);
    EXPECT_EQ(a.output, 4u);
    // One node was added, yet there are two: a default document already holds the input node at
    // index 0.
    ASSERT_EQ(a.nodes.size(), 2u);
    EXPECT_EQ(a.nodes[0].kind, 0u);
    EXPECT_EQ(a.nodes[0].field, 0u);
    EXPECT_EQ(a.nodes[1].id, 4u);
    EXPECT_EQ(a.nodes[1].kind, 4u);
    EXPECT_EQ(a.nodes[1].field, std::bit_cast<std::uint32_t>(350.0f));
    ASSERT_EQ(a.nodes[1].inputs.size(), 2u);
    EXPECT_EQ(a.nodes[1].inputs[1].gain, 1.0);

    // Another value keeps the layout; another capacity changes the field bits.
    EXPECT_EQ(effect_graph_layout(echo_document(350.0f, 0.9)).nodes[1].field, a.nodes[1].field);
    EXPECT_NE(effect_graph_layout(echo_document(351.0f, 0.2)).nodes[1].field, a.nodes[1].field);
    // The phaser's field is the plain integer 6, whereas an echo stores the bits of a float.
    EXPECT_EQ(effect_graph_layout(EffectDocument{1, {EffectNodeSpec(0, EffectKind::phaser(6))}, 0}).nodes[0].field, 6u);
}

}  // namespace
}  // namespace orrin::fx
