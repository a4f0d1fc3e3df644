// The engine a design plays on: one modular track for the sound's compiled
// patch, three when MIDI routing is on (one per zone track of its layout),
// and the output effects of the sound. Fixtures, the acceptance harness and
// the worker's live start build it the same way.
#pragma once

#include <string>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/session/musical.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/engine/scene.hpp"
#include "orrin/synth/replacement/policy.hpp"

namespace orrin::service {

// Track replacement for an engine whose graph changes while it plays: room for
// the oversampling latency of every quality (the output is held back by it),
// and four old tails per track, also the most tracks one replacement may replace.
inline constexpr synth::ReplacementPolicy kLiveReplacement{64.0f, 4};

struct EngineDescription {
    synth::SceneDescription scene;
    // The MPE input of a routing, and the output effects when described with them.
    synth::SceneEngineConfig config;
    friend bool operator==(const EngineDescription&, const EngineDescription&) = default;
};

// What a live start opens: the description with its effects and the clock.
// Refused only for an invalid routing, with the routing's text.
Result<EngineDescription, std::string> describe_patch(const synth::compile::CompiledPatchHandle& patch,
                                                      const MidiRouting& routing);
Result<EngineDescription, std::string> describe_engine(const sound_design::SoundDocument& sound,
                                                       const MidiRouting& routing);
Result<EngineDescription, std::string> describe_engine_with_effects(const sound_design::SoundDocument& sound,
                                                                    const MidiRouting& routing);

}  // namespace orrin::service
