/*
 * Checks that prepare_startup_document gives envelope nodes and the voice envelope the Accurate
 * law, and lifts old schema versions to a floor.
 */
#include <gtest/gtest.h>

#include <utility>

#include "orrin/sound_design/library/current/startup.hpp"

namespace orrin::sound_design {
namespace {

using synth::AccuracyLaw;
using synth::NodeKind;
using synth::NodeKindCode;

// The law fields keep their defaults, so a changed law in the result comes from the call under
// test.
synth::Patch two_nodes(std::uint32_t schema) {
    synth::Patch patch;
    patch.schema_version = schema;
    for (const auto& [id, code] : {std::pair{1u, NodeKindCode::Envelope}, std::pair{2u, NodeKindCode::Vca}}) {
        synth::NodeSpec node;
        node.id = synth::NodeId{id};
        node.kind = NodeKind(code);
        patch.nodes.push_back(node);
    }
    return patch;
}

TEST(StartupDocument, RaisesOnlyEnvelopeNodesAndTheSchemaFloor) {
    const auto raised = prepare_startup_document(two_nodes(27));
    EXPECT_EQ(raised.nodes[0].envelope_law, AccuracyLaw::Accurate);
    EXPECT_EQ(raised.nodes[1].envelope_law, AccuracyLaw::LegacyF32);
    EXPECT_EQ(raised.voice_envelope_law, AccuracyLaw::Accurate);
    // The version becomes the larger of its own and 36: 27 rises to 36, while 45 below stays.
    EXPECT_EQ(raised.schema_version, 36u);
    // A newer document keeps its version.
    EXPECT_EQ(prepare_startup_document(two_nodes(45)).schema_version, 45u);
}

}  // namespace
}  // namespace orrin::sound_design
