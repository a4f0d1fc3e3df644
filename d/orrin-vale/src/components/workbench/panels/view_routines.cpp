/*
 * Holds the small helpers that the workbench panels draw with: port texts, the sizing of the macro
 * strip's rows, a forward to the effect page, and point and frequency arrays for plots. The macro
 * strip and the effect page draw through the Ui they are given; the other functions turn arguments
 * into values. No function here keeps state of its own between calls.
 */
#include "orrin/vale/workbench/panels/view_routines.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

std::string endpoint_text(const ulvar::kit::Catalog& catalog, const synth::Patch& design, std::uint32_t module,
                          std::uint8_t port, bool input) {
    const sound_design::PortReference reference{
        synth::NodeId{module}, port, input ? sound_design::PortDirection::Input : sound_design::PortDirection::Output};
    std::string text = "#" + std::to_string(module) + " ";
    const auto found = sound_design::find_port(reference, design);
    // A port that the design does not have still gets a text, so module 7 with an unknown port
    // reads "#7 ?".
    text += found ? translate_port_name(catalog, found->name) : std::string("?");
    return text;
}

float macro_row_height(float available_height) noexcept {
    // A NaN height takes the least.
    if (!(available_height >= kMacroRowMinHeight)) return kMacroRowMinHeight;
    return std::min(available_height, kMacroRowMaxHeight);
}

void macro_strip_row(gui::Ui& ui, float free_width, float cells_width, FunctionRef<void(gui::Ui&, float)> contents) {
    // std::max hands back a NaN first argument, so a NaN free width is swapped for the cells'
    // width beforehand.
    ui.set_min_width(std::isnan(free_width) ? cells_width : std::max(free_width, cells_width));
    const float height = macro_row_height(ui.available_size().y);
    ui.set_min_height(height);
    ui.set_item_spacing({kMacroRowSpacing, ui.spacing().item_spacing.y});
    // Rows centre their cells in one widget's height: make that the row's, so
    // a 38-point fader sits in the middle of the strip, not on its top edge.
    ui.style_mut().spacing.interact_size.y = height;
    ui.horizontal([&](gui::Ui& row) { contents(row, height); });
}

void effect_details_body(gui::Ui& ui, const EffectDesign& design, EffectPageState& state,
                         const fx::EffectNodeSpec& node, PanelOutput& output, float sample_rate,
                         const EffectPages& pages) {
    effect_page(ui, {design, state, node, !design.locked, output, sample_rate}, pages);
}

std::array<gui::Pos2, kWaveformPoints> waveform_polyline(std::span<const float> samples, gui::Rect plot) {
    std::array<gui::Pos2, kWaveformPoints> points{};
    const std::size_t n = samples.size();
    const float centre = (plot.min.y + plot.max.y) / 2.0f;
    const float height = plot.max.y - plot.min.y;
    for (std::size_t i = 0; i < kWaveformPoints; ++i) {
        const float x = plot.min.x + (plot.max.x - plot.min.x) * static_cast<float>(i) / 512.0f;
        float y = centre;
        if (n > 0) {
            // Picks one sample per point without averaging: with 1024 samples, point 3 reads
            // sample 6. Fewer than 512 samples repeat, and the min pulls an index equal to n back
            // to the last one.
            const std::size_t k = std::min(n - 1, i * n / 512);
            // Screen y grows downwards, hence the minus. A sample of 1 rises by an eighth of the
            // plot's height, so -4 to 4 fills it.
            y = centre - height * samples[k] / 8.0f;
        }
        points[i] = {x, y};
    }
    return points;
}

std::array<double, kResponseGridSize> response_grid() {
    std::array<double, kResponseGridSize> grid{};
    // Steps of 1/256 are exact in binary, so index 64 is exactly 0.25.
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<double>(i) / 256.0;
    return grid;
}

std::array<double, kLoopResponseSize> loop_response_frequencies(double top) {
    std::array<double, kLoopResponseSize> out{};
    // Rises linearly from 0 in steps of top/512; with a top of 20000, index 256 gives 10000.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (static_cast<double>(i) * top) * (1.0 / 512.0);
    return out;
}

bool bounds_not_finite(double x0, double x1, double y0, double y1) noexcept {
    for (const double v : {x0, x1, y0, y1}) {
        if (!std::isfinite(v)) return true;
    }
    return false;
}

std::string positive_duration_note() { return "positive duration below nominal display resolution"; }

}  // namespace orrin::vale::workbench
