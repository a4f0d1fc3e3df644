// The effect strip's serial view of a sound's output effects: the stages from
// Input to the output, and the strip's two gestures (exchange, delete) mapped
// back onto a new validated document. A document that is not a plain chain has
// no such view. Also the effects setup the engine plays a sound with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/graph/setup.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

struct EffectChainProjection {
    // Node ids in signal order: the only `input` node first, the output last.
    std::vector<std::uint32_t> stages;
    // The projected document; it must outlive the projection and stay unchanged.
    std::reference_wrapper<const fx::EffectDocument> document;

    // The position (at least 1) of a movable stage; Invalid for Input or an unknown id.
    Result<std::size_t, AuthoringError> movable_stage(std::uint32_t node) const;
    // A copy with the two stages' places exchanged, each keeping its own input gain.
    Result<fx::EffectDocument, AuthoringError> exchange_stages(std::uint32_t dragged, std::uint32_t target) const;
    // A copy without the stage, its follower reading the stage before it.
    Result<fx::EffectDocument, AuthoringError> remove_stage(std::uint32_t node) const;
};

// The serial view, or none when the document is not a single chain from its
// only `input` node to its output through every node.
std::optional<EffectChainProjection> project_effect_chain(const fx::EffectDocument& document);
// Whether there is that view, found without building it.
bool is_effect_chain(const fx::EffectDocument& document);
// The view's stages into a list the caller keeps; false (and the list empty)
// when there is no such view.
bool effect_chain_stages(const fx::EffectDocument& document, std::vector<std::uint32_t>& stages);

// No bus for a sound with the pass-through effects, else what single_bus_setup gives.
std::vector<fx::EffectBusSpec> sound_effects_setup(const SoundDocument& sound);

}  // namespace orrin::sound_design
