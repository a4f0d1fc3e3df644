#include "orrin/service/playback/session/describe.hpp"

#include <utility>

#include "orrin/sound_design/effects/chain.hpp"

namespace orrin::service {

Result<EngineDescription, std::string> describe_engine(const sound_design::SoundDocument& sound,
                                                       const MidiRouting& routing) {
    return describe_patch(sound.patch(), routing);
}

Result<EngineDescription, std::string> describe_patch(const synth::compile::CompiledPatchHandle& patch,
                                                      const MidiRouting& routing) {
    EngineDescription description;
    const synth::SceneTrack track{synth::InstrumentSpec{synth::ModularInstrumentSpec{patch}}, std::nullopt, 1.0f};
    // Assigned, not a braced list: g++ 12 at -O3 reports the list's copies of
    // the tracks' shared handles as maybe uninitialised (a false report).
    description.scene.tracks.assign(1, track);
    ORRIN_ASSIGN_OR_RETURN(const MpeLayout layout, validate_midi_routing(routing));
    if (routing[0] != 0) {
        // The layout names tracks 1 and 2 for its zones: copies of track 0.
        description.scene.tracks.assign(3, track);
        description.config.mpe_inputs = {synth::MpeInputConfig{
            layout.lower_members, layout.upper_members, layout.constants[0], layout.constants[1], layout.constants[2]}};
    }
    return description;
}

Result<EngineDescription, std::string> describe_engine_with_effects(const sound_design::SoundDocument& sound,
                                                                    const MidiRouting& routing) {
    ORRIN_ASSIGN_OR_RETURN(EngineDescription description, describe_engine(sound, routing));
    description.config.effects.buses = sound_design::sound_effects_setup(sound);
    return description;
}

}  // namespace orrin::service
