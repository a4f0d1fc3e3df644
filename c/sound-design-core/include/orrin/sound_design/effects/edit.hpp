// Edits of a sound's output effects. Each names what it changes and checks
// only that the node or connection it names exists; the whole graph is
// validated when the edited document is made into a sound.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

namespace effect_edits {

// With a value sets the parameter, without one clears it.
struct SetParameter {
    std::uint32_t node = 0;
    fx::EffectParameter parameter{};
    std::optional<double> value;
    friend bool operator==(const SetParameter&, const SetParameter&) = default;
};
struct AddNode {
    fx::EffectNodeSpec spec;
    friend bool operator==(const AddNode&, const AddNode&) = default;
};
// `spec.id` names the node replaced.
struct ReplaceNode {
    fx::EffectNodeSpec spec;
    friend bool operator==(const ReplaceNode&, const ReplaceNode&) = default;
};
struct RemoveNode {
    std::uint32_t node = 0;
    friend bool operator==(const RemoveNode&, const RemoveNode&) = default;
};
struct AddConnection {
    std::uint32_t node = 0;  // the node that receives the input
    std::uint32_t source = 0;
    double gain = 1.0;
    friend bool operator==(const AddConnection&, const AddConnection&) = default;
};
struct RemoveConnection {
    std::uint32_t node = 0;
    std::uint64_t index = 0;  // position in the node's inputs
    friend bool operator==(const RemoveConnection&, const RemoveConnection&) = default;
};
struct SetConnection {
    std::uint32_t node = 0;
    std::uint64_t index = 0;
    std::uint32_t source = 0;
    double gain = 1.0;
    friend bool operator==(const SetConnection&, const SetConnection&) = default;
};
struct SetOutput {
    std::uint32_t node = 0;
    friend bool operator==(const SetOutput&, const SetOutput&) = default;
};
struct ReplaceDocument {
    fx::EffectDocument document;
    friend bool operator==(const ReplaceDocument&, const ReplaceDocument&) = default;
};

}  // namespace effect_edits

// The alternative's index is the edit's tag.
using EffectEdit = std::variant<effect_edits::SetParameter, effect_edits::AddNode, effect_edits::ReplaceNode,
                                effect_edits::RemoveNode, effect_edits::AddConnection, effect_edits::RemoveConnection,
                                effect_edits::SetConnection, effect_edits::SetOutput, effect_edits::ReplaceDocument>;

// The first node with `id` in list order; Invalid "unknown effect node".
Result<const fx::EffectNodeSpec*, AuthoringError> find_effect_node(const fx::EffectDocument& document,
                                                                   std::uint32_t id);

// Applies one edit; on failure `document` is as it was. The schema version is
// raised to what added nodes and set parameters need, never lowered.
Status<AuthoringError> apply_effect_edit(const EffectEdit& edit, fx::EffectDocument& document);

}  // namespace orrin::sound_design
