/*
 * Sets the accurate law on envelope nodes and the voice envelope, and raises the schema to the
 * startup version without lowering a newer one.
 */
#include "orrin/sound_design/library/current/startup.hpp"

#include <algorithm>

namespace orrin::sound_design {

synth::Patch prepare_startup_document(synth::Patch patch) {
    for (auto& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::Envelope) node.envelope_law = synth::AccuracyLaw::Accurate;
    }
    patch.voice_envelope_law = synth::AccuracyLaw::Accurate;
    patch.schema_version = std::max(patch.schema_version, kStartupSchemaVersion);
    return patch;
}

}  // namespace orrin::sound_design
