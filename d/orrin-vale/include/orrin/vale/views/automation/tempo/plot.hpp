// The tempo editor's plot and point edits over the tempo form: the parsed
// preview, the plot's ranges and samples, adding and removing points and
// dragging one.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/vale/state/tempo_form.hpp"
#include "orrin/vale/views/automation/points/selection.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kTempoPreviewText =
    "Enter ordered positions starting at 0 and positive BPM values to preview.";

// The rows parsed when they start at 0, rise strictly and hold tempos in
// (0, 1000000] BPM; none otherwise.
std::optional<std::vector<synth::TempoPoint>> tempo_preview_points(const app::TempoForm& form);

struct TempoPlotRange {
    double x_max = 4.0;
    double lower = 0.0;
    double upper = 0.0;
    friend bool operator==(const TempoPlotRange&, const TempoPlotRange&) = default;
};
// x to max(last, 4); y the tempos widened by max(15 % of the span, 10 % of
// the largest, 1), within 0..1000000 (a tempo outside it counts as its edge).
TempoPlotRange tempo_plot_range(std::span<const synth::TempoPoint> points);
// Evenly spaced tempos from 0 to the x maximum, through the tempo map; false
// when the points do not make a map.
bool sample_tempo(std::span<const synth::TempoPoint> points, double x_max, std::span<double> out);

// The texts "{:.1} BPM" of a bound and "0 … {:.2} quarter notes".
std::string tempo_bound_label(double bpm);
std::string tempo_range_label(double x_max);

// Each returns whether the form changed (and then marks it changed).
bool tempo_add_point(app::TempoForm& form);
bool tempo_remove_point(app::TempoForm& form);

// Where dragging point `index` to the pointer puts it: the first point keeps
// position 0; none when the position would not stay strictly between the
// neighbours.
std::optional<std::pair<double, double>> tempo_drag(std::span<const synth::TempoPoint> points, std::size_t index,
                                                    std::pair<float, float> pointer, PlotArea area,
                                                    TempoPlotRange range);
// Writes a drag result into the point's texts and marks the form changed.
void apply_tempo_drag(app::TempoForm& form, std::size_t index, std::pair<double, double> position_bpm);

}  // namespace orrin::vale::views
