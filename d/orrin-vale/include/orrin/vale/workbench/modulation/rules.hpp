// Which parameters take modulation routes, and the modulation views' small
// models: the target chooser's candidates, the route draft brought to the
// design's mapping precision, the source choice and the press latch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

namespace orrin::vale::workbench {

// A catalog parameter takes routes unless it is discrete or a phase or start
// value (phase, sample offset, unison phase spread and every unison phase,
// initial value, follower and sync clock phase).
bool accepts_modulation_routes(const synth::ParameterDescriptor& descriptor) noexcept;
// Whether any catalog parameter of the kind takes routes.
bool kind_has_modulatable_parameter(const synth::NodeKind& kind) noexcept;
// The descriptor when the module exists (first of that id) and the parameter
// takes routes.
const synth::ParameterDescriptor* modulatable_parameter(const synth::Patch& design,
                                                        const synth::ParameterKey& key) noexcept;

// ---- The target chooser ----

inline constexpr float kTargetChooserMinWidth = 100.0f;
inline constexpr float kTargetChooserMaxWidth = 260.0f;
inline constexpr float kTargetChoicePitch = 25.0f;  // plus the item spacing

// The kind's parameters, in catalog order, that take routes and hold every
// white-space separated word of the (lower-cased) search in the lower-cased
// English label, translated label and canonical name joined by spaces.
std::vector<const synth::ParameterDescriptor*> target_candidates(const synth::NodeKind& kind, std::string_view search,
                                                                 const ulvar::kit::Catalog& catalog);
// "{count} eligible parameters".
std::string target_count_text(const ulvar::kit::Catalog& catalog, std::size_t count);
// The row text: the translated label, " · ", the canonical name.
std::string target_choice_text(const ulvar::kit::Catalog& catalog, const synth::ParameterDescriptor& descriptor);
std::string target_search_element(std::uint32_t module);
std::string target_count_element(std::uint32_t module);
std::string target_choice_element(std::uint32_t module, synth::ParameterId parameter);
// The popup's width for the available width.
float target_chooser_width(float available) noexcept;

// ---- The route draft of the parameter modulation window ----

struct RouteDraft {
    std::optional<synth::ParameterKey> target;  // none: no parameter chosen
    std::uint32_t source_module = 0;
    std::uint8_t source_port = 0;
    synth::MappingValue new_scale = synth::MappingValue::binary32(1.0f);
    synth::MappingValue new_offset = synth::MappingValue::binary32(0.0f);
    bool open = false;
};

// A module the route list offers as a source: one with a named output port.
bool has_named_output(const synth::NodeSpec& module) noexcept;
// A binary32 value widened into a binary64 design, a binary64 one narrowed
// into a binary32 design.
void bring_to_mapping_precision(synth::MappingValue& scale, synth::MappingValue& offset,
                                const synth::Patch& design) noexcept;
void bring_to_mapping_precision(RouteDraft& draft, const synth::Patch& design) noexcept;
// The draft's target when its module exists and the parameter takes routes.
const synth::ParameterDescriptor* route_draft_target(const RouteDraft& draft, const synth::Patch& design) noexcept;
// Unless the source module has a named output, the first module that does
// (in design order, other than the target's module when there is a target)
// becomes the source at port 0; a port past the module's outputs goes to 0.
// A design without such a module keeps the stored source.
void prepare_modulation_source(RouteDraft& draft, const synth::Patch& design);
// Choosing a source module from the list resets the port to the first.
void choose_modulation_source(RouteDraft& draft, std::uint32_t module) noexcept;
// The add-route edit of the draft; none without a valid target.
std::optional<synth::ParameterModulation> route_draft_edit(const RouteDraft& draft, const synth::Patch& design);
// Route indices of one target parameter, newest (highest index) first.
std::vector<std::size_t> routes_newest_first(const synth::Patch& design, const synth::ParameterKey& target);
// A row of `height` points padded to the fixed pitch, the padding in 1/32 point.
float route_row_padding(float height) noexcept;

}  // namespace orrin::vale::workbench
