// One watched signal's observed values as dots against time, with its range
// and time span written below.
#include <algorithm>
#include <cmath>

#include "orrin/base/format.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

namespace {

struct PlotSample {
    std::uint64_t position = 0;
    SignalSlotValue value;
};

// Yields a sample only if the frame exists, has this slot, and the slot holds a finite value. Both
// passes of the model use it, so they agree on which frames count.
std::optional<PlotSample> plot_sample(const std::optional<SignalFrameView>& frame, std::size_t slot) {
    if (!frame || slot >= frame->slots.size()) return std::nullopt;
    const auto& v = frame->slots[slot];
    if (!v || !std::isfinite(v->value)) return std::nullopt;
    return PlotSample{frame->position, *v};
}

// Positions that run backwards give 0 where unsigned subtraction would wrap to a huge distance.
std::uint64_t saturating_minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A NaN bound gives way to the other operand.
double widen_min(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double widen_max(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Prefers the history's own rate, then that of the last frame present in the list. The 1.0 keeps
// the result defined when there is neither.
double history_rate(const SignalHistoryView& history) {
    if (history.sample_rate) return static_cast<double>(*history.sample_rate);
    for (auto it = history.frames.rbegin(); it != history.frames.rend(); ++it) {
        if (*it) return static_cast<double>((*it)->sample_rate);
    }
    return 1.0;
}

}  // namespace

// Works in two passes: the first finds the value range and the end positions, the second maps each
// sample to s (time) and t (height) as fractions of the plot. The points vector is cleared first,
// so it can be reused between calls.
SignalPlotModel signal_plot_model(const SignalHistoryView& history, std::size_t slot,
                                  std::vector<SignalPlotPoint>& points) {
    points.clear();
    std::optional<PlotSample> first;
    std::uint64_t last = 0;
    double lo = 0.0;
    double hi = 0.0;
    for (const auto& frame : history.frames) {
        const auto sample = plot_sample(frame, slot);
        if (!sample) continue;
        if (!first) {
            first = sample;
            lo = hi = sample->value.value;
        } else {
            lo = widen_min(lo, sample->value.value);
            hi = widen_max(hi, sample->value.value);
        }
        last = sample->position;
    }
    // No finite sample: the model carries no label, which signal_plot takes as nothing to draw.
    if (!first) return {};
    const double b = first->value.value;
    const std::uint64_t p0 = first->position;
    // Used as they stand for a constant signal: its offset from the first value is 0, so t = (0 +
    // 0.5) / 1 puts the dots at mid height.
    double lower = -0.5;
    double span = 1.0;
    double scale = 1.0;
    if (lo != hi) {
        // Near ±1e308 the difference overflows: work in quarters.
        scale = std::isfinite((hi - lo) * 1.16) ? 1.0 : 4.0;
        const double range = hi / scale - lo / scale;
        const double pad = 0.08 * range;
        // Heights are measured from the first value b. For samples 2 then 6, range is 4 and pad
        // 0.32, so lower is -0.32 and span 4.64; the dots land at t = 0.07 and 0.93.
        lower = lo / scale - b / scale - pad;
        span = range + 2.0 * pad;
    }
    // The floor of 1 avoids dividing by zero when all samples share a position; they then sit at s
    // = 0.
    const double frames = static_cast<double>(std::max<std::uint64_t>(saturating_minus(last, p0), 1));
    for (const auto& frame : history.frames) {
        const auto sample = plot_sample(frame, slot);
        if (!sample) continue;
        const double v = sample->value.value;
        points.push_back({static_cast<double>(saturating_minus(sample->position, p0)) / frames,
                          ((v / scale - b / scale) - lower) / span});
    }
    // Positions 1000 to 1480 at a rate of 48000 give 480 * 1000 / 48000 = 10.0 ms.
    const double ms = static_cast<double>(saturating_minus(last, p0)) * 1000.0 / history_rate(history);
    const bool binary64 = first->value.binary64;
    std::string label = format_compact_number(lo, binary64);
    label += " \xe2\x80\xa6 ";
    label += format_compact_number(hi, binary64);
    label += " \xc2\xb7 ";
    label += fmt::format("{:.1f}", ms);
    label += " ms";
    return {points, std::move(label)};
}

void signal_plot(gui::Ui& ui, const SignalHistoryView& history, std::size_t slot) {
    const gui::Response strip =
        ui.allocate_exact_size({std::max(ui.available_width(), 0.0f), kSignalPlotHeight}, gui::Sense::hover());
    const gui::Rect r = strip.rect;
    gui::Painter p = ui.painter().with_clip(gui::rect_intersect(r, ui.clip_rect()));
    p.rect_filled(r, gui::CornerRadius::same(2), ulvar::kit::theme_for_ui(ui).raised);
    // Kept across calls so that a repaint can reuse the vector's capacity.
    thread_local std::vector<SignalPlotPoint> points;
    const SignalPlotModel model = signal_plot_model(history, slot, points);
    if (!model.label) return;
    for (const SignalPlotPoint& point : model.points) {
        // Screen y grows downward while t grows upward, hence the subtraction from the bottom
        // edge.
        const gui::Pos2 at{r.min.x + static_cast<float>(point.s) * r.width(),
                           r.max.y - static_cast<float>(point.t) * r.height()};
        p.circle(at, 1.4f, kSignalDotColor, gui::Stroke{});
    }
    p.line_segment({r.min.x, r.max.y}, {r.max.x, r.max.y},
                   gui::Stroke{1.0f, ui.style().visuals.weak_text_color_or_derived()});
    gui::label(ui, *model.label);
}

}  // namespace orrin::vale::workbench
