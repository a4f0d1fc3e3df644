// The effect pages: the details panel that shows the selected effect's page
// in its own scroll area, the page dispatcher (header, latency line, the
// kind's dedicated page or the generic column of parameter rows, the
// structural choice rows), and the harmonic drive page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/graph/kind.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/effects/rows.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kSelectEffectPlaceholder = "Select an effect to edit its controls.";
inline constexpr std::string_view kInputNodeText =
    "The combined keyboard and MIDI stereo signal enters the effects here.";
inline constexpr std::string_view kEqualizerModeLabel = "Equalizer mode";
inline constexpr std::string_view kClippingModeLabel = "Clipping mode";
inline constexpr std::string_view kPhaserStagesLabel = "Phaser stages";
inline constexpr std::string_view kEchoCapacityLabel = "Echo history capacity";

// What a page draws with.
struct EffectPageArgs {
    const EffectDesign& design;
    EffectPageState& state;
    const fx::EffectNodeSpec& node;
    bool editable = true;
    PanelOutput& output;
    float sample_rate = 0.0f;
};

// A kind's dedicated page; a kind without one gets the generic rows.
using DedicatedEffectPage = void (*)(ulvar::gui::Ui&, const EffectPageArgs&);
// The crossover response plot: rate, crossover pair, the highlighted band
// (0 none, 1 low, 2 mid, 3 high) and the height.
using CrossoverPlot = void (*)(ulvar::gui::Ui&, float sample_rate, double low_hz, double high_hz, int band,
                               float height);

struct EffectPages {
    std::array<DedicatedEffectPage, fx::kEffectKindCount> dedicated{};
    CrossoverPlot crossover_plot = nullptr;  // none: the pages' own three-band plot
};

// ---- Pages ----

void effect_page(ulvar::gui::Ui& ui, const EffectPageArgs& args, const EffectPages& pages = {});
// The generic column of rows: the dynamic equalizer's selected section, the
// limiter's three headings.
void effect_generic_rows(ulvar::gui::Ui& ui, const EffectPageArgs& args);
void harmonic_drive_page(ulvar::gui::Ui& ui, const EffectPageArgs& args, const EffectPages& pages = {});
// The crossover response plot (`paint_eq_response`) drawn when no other is given.
void plain_crossover_plot(ulvar::gui::Ui& ui, float sample_rate, double low_hz, double high_hz, int band, float height);
// The drive page's rate: the caller's within 8000..=384000 Hz, else 48000.
float drive_page_rate(float sample_rate) noexcept;

// ---- Structural choices ----

// A choice box of named entries, each registered as "{element}:{name}"; the
// picked index when another was picked. The box's id is the element's unless
// given; `hover`, when not empty, is the box's hover text.
std::optional<std::size_t> named_choice_box(ulvar::gui::Ui& ui, const ulvar::kit::Catalog& catalog,
                                            std::string_view element, std::string_view closed, std::size_t current,
                                            std::span<const std::string> names, std::span<const std::string> texts,
                                            PanelOutput& output, std::optional<float> width = {},
                                            std::optional<ulvar::gui::Id> box_id = {}, std::string_view hover = {});

// The node with `kind` and only the parameters valid for it.
fx::EffectNodeSpec with_structural_kind(const fx::EffectNodeSpec& node, const fx::EffectKind& kind);
void effect_choice_rows(ulvar::gui::Ui& ui, EffectPageState& state, const EffectDesign& design,
                        const fx::EffectNodeSpec& node, bool editable, PanelOutput& output);

// ---- The details panel ----

void effect_details_panel(ulvar::gui::Ui& ui, const EffectDesign& design, EffectPageState& state, PanelOutput& output,
                          float sample_rate, const EffectPages& pages = {});

}  // namespace orrin::vale::workbench
