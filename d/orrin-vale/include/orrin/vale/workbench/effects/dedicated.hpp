// The dedicated pages of the acoustic room, the stereo phaser, the rotary
// speaker, the pattern delay, the expander, the dynamic equalizer, the
// multiband compressor and the resonance suppressor: a section selector, the section's plot and
// its rows, with the rows that cannot be heard in the current settings drawn
// disabled and a hint on what to change.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"
#include "orrin/vale/workbench/effects/plots.hpp"

namespace orrin::vale::workbench {

// The node's value for the descriptor's key (its default when none is
// stored), clamped to the descriptor's range.
double effect_value_in_range(const fx::EffectNodeSpec& node, const fx::EffectParameterDescriptor& descriptor);

// A page's in-range values by key; a key missing from the kind's list stops
// with `control`, the page's own message.
struct EffectPageValues {
    const std::vector<fx::EffectParameterDescriptor>& descriptors;
    const fx::EffectNodeSpec& node;
    std::string_view control;

    const fx::EffectParameterDescriptor& descriptor(fx::EffectParameter key) const;
    double operator()(fx::EffectParameter key) const { return effect_value_in_range(node, descriptor(key)); }
};

// Tap 0..7's (time factor, level, pan).
PatternTap pattern_tap_values(const std::vector<fx::EffectParameterDescriptor>& descriptors,
                              const fx::EffectNodeSpec& node, std::size_t tap);

// A row's hint while it cannot be heard; empty while it is enabled.
std::string_view room_row_hint(const EffectPageValues& values, fx::EffectParameter key);
std::string_view phaser_row_hint(const EffectPageValues& values, fx::EffectParameter key);
std::string_view pattern_row_hint(const EffectPageValues& values, fx::EffectParameter key);

void room_effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);
void phaser_effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);
void rotary_effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);
void pattern_effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);
void resonance_effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);
void expander_effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);
// The legend, the response plot and the section selector; `effect_page` draws the section's rows after it.
void dynamic_eq_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);
void multiband_effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args);

// The section of a key on the expander (0 Curve, 1 Timing, 2 Sidechain) and
// multiband (0 Overview, 1..3 the bands) pages.
std::size_t expander_section_of(fx::EffectParameter key) noexcept;
std::size_t multiband_section_of(fx::EffectParameter key) noexcept;

// The pages above registered by kind.
EffectPages dedicated_effect_pages();

}  // namespace orrin::vale::workbench
