/*
 * Turns the text rows of a tempo form into a plot and applies edits made on that plot.
 * tempo_preview_points parses the rows, and its points feed the axis range, the sampled curve and
 * the drag calculation. tempo_drag only computes a new position; apply_tempo_drag writes it back
 * as text and marks the form changed. The first point is special throughout: it stays at beat 0
 * and cannot be removed.
 */
#include "orrin/vale/views/automation/tempo/plot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/format.hpp"

#include "orrin/rhythm/clock/tempo.hpp"
#include "orrin/synth/tempo/error.hpp"

namespace orrin::vale::views {

namespace {
// Up to this size a double holds every whole number, so adding 1 to a beat gives a distinct
// result.
constexpr double kLargestStep = 9007199254740992.0;  // 2^53
}  // namespace

// All or nothing: one bad row, or no rows, gives nullopt.
std::optional<std::vector<synth::TempoPoint>> tempo_preview_points(const app::TempoForm& form) {
    std::vector<synth::TempoPoint> points;
    points.reserve(form.rows.size());
    for (const app::TempoRow& row : form.rows) {
        auto point = app::parse_tempo_row(row);
        // The tempo documents' rule: finite, in (0, 1000000] BPM.
        if (!point || !std::isfinite(point->beat) || !(point->bpm > 0.0 && point->bpm <= synth::kMaxTempoBpm)) {
            return std::nullopt;
        }
        // The first beat must be exactly 0 and each later one greater than the one before, so
        // duplicates fail.
        if (points.empty() ? point->beat != 0.0 : !(point->beat > points.back().beat)) return std::nullopt;
        points.push_back(*point);
    }
    if (points.empty()) return std::nullopt;
    return points;
}

// Expects points in beat order, as the last one sets the width, with 4 as the least.
TempoPlotRange tempo_plot_range(std::span<const synth::TempoPoint> points) {
    TempoPlotRange range;
    if (points.empty()) return range;
    range.x_max = std::max(points.back().beat, 4.0);
    // Tempos outside the documents' range are drawn at its edges, so the
    // range stays within it and never inverts.
    const auto drawn = [](double bpm) { return std::isnan(bpm) ? 0.0 : std::clamp(bpm, 0.0, synth::kMaxTempoBpm); };
    double low = drawn(points.front().bpm);
    double high = low;
    for (const synth::TempoPoint& point : points) {
        low = std::min(low, drawn(point.bpm));
        high = std::max(high, drawn(point.bpm));
    }
    // Tempos of 120 and 180 give max(9, 18, 1) = 18, so the axis runs from 102 to 198. The 1.0
    // keeps some height even when every tempo is drawn at 0.
    const double margin = std::max({(high - low) * 0.15, high * 0.1, 1.0});
    range.lower = std::max(low - margin, 0.0);
    range.upper = std::min(high + margin, synth::kMaxTempoBpm);
    return range;
}

// Samples include both ends: five samples with x_max = 4 fall on beats 0 to 4. When it returns
// false, the front of out may already be overwritten.
bool sample_tempo(std::span<const synth::TempoPoint> points, double x_max, std::span<double> out) {
    auto map = rhythm::TempoMap::create(points);
    if (!map) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = out.size() == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(out.size() - 1);
        auto tempo = map->tempo_at(t * x_max);
        if (!tempo) return false;
        out[i] = *tempo;
    }
    return true;
}

std::string tempo_bound_label(double bpm) { return fmt::format("{:.1f} BPM", bpm); }
std::string tempo_range_label(double x_max) { return fmt::format("0 … {:.2f} quarter notes", x_max); }

// Repeats the last tempo one beat later and selects the new row.
bool tempo_add_point(app::TempoForm& form) {
    if (form.rows.empty() || form.rows.size() >= rhythm::kMaxTempoPoints) return false;
    const auto last = app::parse_tempo_row(form.rows.back());
    if (!last) return false;
    const double next = last->beat + 1.0;
    // Refuses a beat so large that adding 1 no longer moves it.
    if (!(last->beat < next) || !(next <= kLargestStep)) return false;
    form.rows.push_back(app::format_tempo_row({next, last->bpm, synth::TempoCurve::Step}));
    form.selected = form.rows.size() - 1;
    form.mark_changed();
    return true;
}

// Row 0 stays because the preview needs a point at beat 0. One row is therefore always left, and
// size() - 1 cannot wrap.
bool tempo_remove_point(app::TempoForm& form) {
    if (form.selected == 0 || form.selected >= form.rows.size()) return false;
    form.rows.erase(form.rows.begin() + static_cast<std::ptrdiff_t>(form.selected));
    form.selected = std::min(form.selected, form.rows.size() - 1);
    form.mark_changed();
    return true;
}

// nullopt means the point stays where it is. A pointer at or beyond a neighbour's beat is refused
// outright, not clamped, so its tempo change is dropped too.
std::optional<std::pair<double, double>> tempo_drag(std::span<const synth::TempoPoint> points, std::size_t index,
                                                    std::pair<float, float> pointer, PlotArea area,
                                                    TempoPlotRange range) {
    if (index >= points.size() || !(area.x1 > area.x0) || !(area.y1 > area.y0)) return std::nullopt;
    const auto [x, y] = pointer;
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const double up = std::clamp(static_cast<double>(area.y1 - y) / static_cast<double>(area.y1 - area.y0), 0.0, 1.0);
    // A quarter of the way up an axis from 102 to 198 gives 126. The floor is the smallest normal
    // positive double, as a tempo of 0 would fail the preview when the axis starts at 0.
    const double bpm = std::max(range.lower + up * (range.upper - range.lower), std::numeric_limits<double>::min());
    if (index == 0) return std::pair{0.0, bpm};
    const double across =
        std::clamp(static_cast<double>(x - area.x0) / static_cast<double>(area.x1 - area.x0), 0.0, 1.0);
    const double position = across * range.x_max;
    if (!(position > points[index - 1].beat)) return std::nullopt;
    if (index + 1 < points.size() && !(position < points[index + 1].beat)) return std::nullopt;
    return std::pair{position, bpm};
}

// Replaces the beat and tempo text only; an index past the rows is ignored and does not mark the
// form changed.
void apply_tempo_drag(app::TempoForm& form, std::size_t index, std::pair<double, double> position_bpm) {
    if (index >= form.rows.size()) return;
    form.rows[index].beat = app::shortest_decimal(position_bpm.first);
    form.rows[index].tempo = app::shortest_decimal(position_bpm.second);
    form.mark_changed();
}

}  // namespace orrin::vale::views
