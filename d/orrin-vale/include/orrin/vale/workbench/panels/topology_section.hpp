// The inspector's topology section: the structural controls of one module
// kind (waveform, counts, modes, the wavetable, sample or spectrum it reads,
// a comb's lowest pitch) over a copy of its kind value, which the inspector
// compares with the stored one and queues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kCombLowestPitchLabel = "Lowest pitch";
inline constexpr std::string_view kCombLowestPitchHover =
    "Sets the prepared delay capacity. Changing it rebuilds this module; the live pitch control stays in the "
    "parameter list.";
inline constexpr std::string_view kCombLowestPitchFieldHover =
    "Hz · reserved history covers this pitch at every supported rate and quality";
inline constexpr std::string_view kAuthoredPartials = "{count} authored partials";

// The module being edited (its id keys the controls), the design whose asset
// lists the choices offer, and the token the field drafts belong to.
struct TopologyView {
    std::uint32_t module = 0;
    const synth::Patch& design;
    std::uint64_t revision = 0;
};

// The comb's committed lowest pitch: limited to 0..65535, then truncated.
std::uint16_t comb_lowest_pitch_value(double committed) noexcept;
// The partial count a spectrum's first record holds, limited to the spectral
// morph's count; none for a missing or empty spectrum.
std::optional<std::uint8_t> spectrum_partial_count(const synth::Patch& design, std::uint32_t spectrum);
// "{count} authored partials", translated, then filled.
std::string authored_partials_text(const ulvar::kit::Catalog& catalog, std::uint8_t count);

void module_topology_section(ulvar::gui::Ui& ui, const TopologyView& view, synth::NodeKind& kind,
                             NumberFieldCache& drafts, NamedElementList& elements);

}  // namespace orrin::vale::workbench
