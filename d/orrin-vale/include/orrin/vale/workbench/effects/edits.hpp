// Appending and deleting output effects as the design edits they queue, the
// label of a strip slot, and the text naming a modulation endpoint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/fx/graph/kind.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kAppendOutputEffectLabel = "Append output effect";
inline constexpr std::string_view kDeleteOutputEffectLabel = "Delete output effect";

// Queues an effect of `kind` at the end of the output chain, fed by the
// current output, and selects it. Nothing once effect identities no longer
// fit in 32 bits.
void append_output_effect(const sound_design::EditSession& design, EffectPageState& effects, fx::EffectKind kind,
                          std::vector<PanelAction>& actions);
// Queues the deletion of effect node `id` (never a synth-input node); drops
// the strip's open drag whenever the node exists.
void delete_output_effect(const sound_design::EditSession& design, EffectPageState& effects, std::uint32_t id,
                          std::vector<PanelAction>& actions);

// A strip slot: the synth input, or an effect of some kind.
struct OutputEffectSlot {
    std::optional<fx::EffectKind> effect;  // none: the synth input
};
// "Synth input", the kind's catalog label, or "Effect"; untranslated.
std::string_view output_effect_slot_label(const OutputEffectSlot& slot);

namespace route_endpoints {
struct Parameter {
    std::uint32_t module = 0;
    synth::ParameterId parameter;
};
struct Output {
    std::uint32_t module = 0;
    std::uint8_t port = 0;
};
}  // namespace route_endpoints
using RouteEndpoint = std::variant<route_endpoints::Parameter, route_endpoints::Output>;

// The signal kind's name by its byte ("Audio" .. "QualityFactor"); "" past the list.
std::string_view signal_kind_name(synth::PortSignal signal) noexcept;

// "#12 Cutoff · Hertz": the module id, the parameter's label or the output's
// name, and its unit or signal kind; "Unavailable parameter" /
// "Unavailable output" when the module (of this kind; null: not there) has
// no such endpoint.
std::string describe_route_endpoint(const synth::NodeKind* kind, const RouteEndpoint& endpoint);

}  // namespace orrin::vale::workbench
