// An edit session on the smallest sound, for actions that carry a transaction.
#pragma once

#include <gtest/gtest.h>

#include "orrin/sound_design/session/editing/commit.hpp"

namespace orrin::vale::app::testing {

inline sound_design::EditSession small_session() {
    synth::Patch patch;
    patch.name = "small";
    synth::NodeSpec output;
    output.id = synth::NodeId{0};
    output.kind = synth::NodeKind(synth::NodeKindCode::Output);
    patch.nodes.push_back(output);
    patch.output = synth::NodeId{0};
    auto session = sound_design::EditSession::from_patch(patch, 16, 1u << 24);
    if (!session) ADD_FAILURE() << session.error().message();
    return std::move(session).value();
}

}  // namespace orrin::vale::app::testing
