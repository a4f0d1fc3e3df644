// Small routines the neighbouring panels and views call while they lay out or
// draw: a connection endpoint's text, the macro strip's row, the effect
// details body, the wavetable tab's waveform polyline, the sample grids of
// two response plots, the plot-bounds check and the envelope gate plot's note.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"

namespace orrin::vale::workbench {

// "#{module} {port name in the interface language}", "?" for a port that
// does not resolve on the named side.
std::string endpoint_text(const ulvar::kit::Catalog& catalog, const synth::Patch& design, std::uint32_t module,
                          std::uint8_t port, bool input);

inline constexpr float kMacroRowSpacing = 14.0f;
inline constexpr float kMacroRowMinHeight = 38.0f;
inline constexpr float kMacroRowMaxHeight = 46.0f;
// The available height clamped to 38..=46.
float macro_row_height(float available_height) noexcept;
// At least max(W, T) wide (a NaN W gives T), the clamped height, 14 points
// between cells; the contents get the height.
void macro_strip_row(ulvar::gui::Ui& ui, float free_width, float cells_width,
                     FunctionRef<void(ulvar::gui::Ui&, float)> contents);

// The selected effect's page, editable exactly when the design is not locked.
void effect_details_body(ulvar::gui::Ui& ui, const EffectDesign& design, EffectPageState& state,
                         const fx::EffectNodeSpec& node, PanelOutput& output, float sample_rate,
                         const EffectPages& pages = {});

inline constexpr std::size_t kWaveformPoints = 513;
inline constexpr std::size_t kResponseGridSize = 257;
inline constexpr std::size_t kLoopResponseSize = 513;
// Sample k = min(n − 1, ⌊i·n ÷ 512⌋) of point i at y = centre − height × sample ÷ 8;
// an empty waveform gives a flat line at the centre.
std::array<ulvar::gui::Pos2, kWaveformPoints> waveform_polyline(std::span<const float> samples, ulvar::gui::Rect plot);
// i ÷ 256 for i = 0..=256.
std::array<double, kResponseGridSize> response_grid();
// (i × F) × 1/512 for i = 0..=512.
std::array<double, kLoopResponseSize> loop_response_frequencies(double top);
// Any of x0, x1, y0, y1 NaN or infinite.
bool bounds_not_finite(double x0, double x1, double y0, double y1) noexcept;
std::string positive_duration_note();

}  // namespace orrin::vale::workbench
