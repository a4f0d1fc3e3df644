#include "orrin/vale/workbench/effects/plots.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using ulvar::kit::Catalog;
using ulvar::kit::MessageArg;
using ulvar::kit::catalog_format::format_message;

namespace {

double finite_or(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

// "{value}" through the catalog's message `key`, the number localised.
std::string plot_number(const Catalog& catalog, std::string_view key, std::string number) {
    const std::string localized = ulvar::kit::catalog_language::localize_decimal(catalog.active, std::move(number));
    const MessageArg args[] = {{"value", localized}};
    return format_message(catalog.lookup(key), args);
}

std::string two_decimals(double value) { return fmt::format("{:.2f}", value); }

PlotLine segment(gui::Pos2 a, gui::Pos2 b, float width, bool emphasised = false) { return {{a, b}, width, emphasised}; }

}  // namespace

void paint_plot(gui::Ui& ui, gui::Rect rect, const PlotShapes& shapes) {
    gui::Painter& painter = ui.painter();
    const gui::Visuals& visuals = ui.style().visuals;
    const gui::Color32 line = visuals.weak_text_color_or_derived();
    const gui::Color32 emphasis = gui::Color32::rgb(0x38, 0xbd, 0xf8);  // reads on both themes
    const gui::Color32 text = visuals.text_color();
    painter.rect_filled(rect, {}, visuals.extreme_bg_color);
    painter.rect_stroke(rect, {}, {1.0f, line}, gui::StrokeKind::Inside);
    for (const PlotLine& l : shapes.lines) {
        painter.path(l.points, false, {}, {l.width, l.emphasised ? emphasis : line});
    }
    for (const PlotDot& d : shapes.dots) {
        const gui::Color32 c = d.emphasised ? emphasis : text;
        if (d.ring > 0.0f) {
            painter.circle(d.centre, d.radius, {}, {d.ring, c});
        } else {
            painter.circle(d.centre, d.radius, c, {});
        }
    }
    if (!painter.fonts()) return;
    for (const PlotText& t : shapes.texts) {
        const auto galley =
            painter.fonts()->layout_text(t.text, gui::FontId{t.size, gui::FontFamily::proportional()}, 1.0e6f);
        float x = t.anchor.x;
        if (t.align == PlotText::Align::Centre) x -= galley->width() * 0.5f;
        if (t.align == PlotText::Align::Right) x -= galley->width();
        const float y = t.bottom ? t.anchor.y - galley->height() : t.anchor.y - galley->height() * 0.5f;
        painter.text({x, y}, galley, text);
    }
}

// ---- Acoustic room ----

double room_decay_fraction(double seconds) noexcept {
    const double f = std::log(seconds / 0.03) / 6.97229;
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : (seconds > 0.03 ? 1.0 : 0.0);
}

PlotShapes room_decay_plot(const Catalog& catalog, gui::Rect rect, double mid, double low_ratio, double high_ratio) {
    PlotShapes shapes;
    const std::string_view labels[] = {"Bass", "Mids", "Treble"};
    const double times[] = {low_ratio * mid, mid, high_ratio * mid};
    const float x0 = rect.min.x + 48.0f;
    const float x1 = std::max(x0, rect.max.x - 65.0f);
    for (int i = 0; i < 3; ++i) {
        const float y = rect.min.y + 13.0f + 17.0f * static_cast<float>(i);
        const double t = finite_or(times[i], 0.0);
        shapes.texts.push_back({{rect.min.x + 8.0f, y}, std::string(catalog.lookup(labels[i])), 10.0f});
        shapes.texts.push_back({{rect.max.x - 9.0f, y},
                                plot_number(catalog, "{value} s", two_decimals(t)),
                                10.0f,
                                PlotText::Align::Right});
        const float end = x0 + static_cast<float>(room_decay_fraction(t)) * (x1 - x0);
        shapes.lines.push_back(segment({x0, y}, {x1, y}, 1.0f));
        shapes.lines.push_back(segment({x0, y}, {end, y}, 2.0f, true));
        shapes.dots.push_back({{end, y}, 2.6f, 0.0f, true});
    }
    return shapes;
}

// ---- Stereo phaser ----

PlotShapes phaser_range_plot(const Catalog& catalog, gui::Rect rect, float rate, const std::array<double, 6>& range) {
    PlotShapes shapes;
    const double top_hz = 0.45 * static_cast<double>(rate);
    const float x0 = rect.min.x + 26.0f;
    const float x1 = std::max(x0, rect.max.x - 10.0f);
    const double span = std::log(top_hz / 25.0);
    const auto x_of = [&](double hz) {
        const double f = std::isfinite(span) && span > 0.0
                             ? std::log(std::clamp(finite_or(hz, 25.0), 25.0, top_hz) / 25.0) / span
                             : 0.0;
        return x0 + static_cast<float>(std::clamp(f, 0.0, 1.0)) * (x1 - x0);
    };
    constexpr struct {
        double hz;
        std::string_view label;
    } kGrid[] = {{100.0, "100 Hz"}, {1000.0, "1 kHz"}, {10000.0, "10 kHz"}};
    for (const auto& g : kGrid) {
        if (!(g.hz <= top_hz)) continue;
        const float x = x_of(g.hz);
        shapes.lines.push_back(segment({x, rect.min.y + 6.0f}, {x, rect.max.y - 14.0f}, 1.0f));
        shapes.texts.push_back(
            {{x, rect.max.y - 2.0f}, std::string(catalog.lookup(g.label)), 9.0f, PlotText::Align::Centre, true});
    }
    const std::string_view channels[] = {"L", "R"};
    for (int c = 0; c < 2; ++c) {
        const float y = rect.min.y + 12.0f + 14.0f * static_cast<float>(c);
        const double* r = range.data() + 3 * c;
        shapes.texts.push_back(
            {{rect.min.x + 12.0f, y}, std::string(catalog.lookup(channels[c])), 10.0f, PlotText::Align::Centre});
        shapes.lines.push_back(segment({x0, y}, {x1, y}, 1.0f));
        shapes.lines.push_back(segment({x_of(r[0]), y}, {x_of(r[2]), y}, 2.0f, true));
        shapes.dots.push_back({{x_of(r[1]), y}, 3.5f, 0.0f, true});
    }
    return shapes;
}

// ---- Rotary speaker ----

PlotShapes rotary_mics_plot(gui::Rect rect, double angle_degrees, double distance) {
    PlotShapes shapes;
    const gui::Pos2 c{rect.center().x, rect.center().y + 9.0f};
    const float radius = 0.44f * std::min(rect.width() * 0.5f, rect.height());
    shapes.dots.push_back({c, 0.48f * radius, 1.0f});
    shapes.dots.push_back({c, 0.27f * radius, 1.2f});
    const double d = std::clamp(finite_or(distance, 0.0), 0.0, 1.0);
    const float reach = static_cast<float>(0.61 + 0.62 * d) * radius;
    // The control's own range: past 180 degrees a mic would leave the plot.
    const double half = std::clamp(finite_or(angle_degrees, 0.0), 0.0, 180.0) * 0.5 * std::numbers::pi / 180.0;
    for (const double a : {-half, half}) {
        const gui::Pos2 mic{c.x + static_cast<float>(std::sin(a)) * reach,
                            c.y - static_cast<float>(std::cos(a)) * reach};
        shapes.lines.push_back(segment(c, mic, 1.0f));
        shapes.dots.push_back({mic, 3.5f, 0.0f, true});
    }
    return shapes;
}

// ---- Pattern delay ----

double pattern_division_beats(std::size_t division) noexcept {
    constexpr double kBeats[] = {0.0, 1.0, 0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25};
    return division < std::size(kBeats) ? kBeats[division] : 0.0;
}

double pattern_plot_scale(const PatternPlotInput& input) noexcept {
    double top = 1.0;
    const auto take = [&](double t) {
        if (std::isfinite(t)) top = std::max(top, t);
    };
    for (std::size_t i = 0; i < input.taps.size(); ++i) {
        if (input.taps[i].level > 0.0 || i == input.selected || (input.feedback_tap && *input.feedback_tap == i)) {
            take(input.taps[i].time);
        }
    }
    // A bound on the grid's lines for values no document holds.
    return std::min(std::ceil(top), 4096.0);
}

namespace {

float pattern_x(gui::Rect rect, double scale, double t) noexcept {
    const float x0 = rect.min.x + 13.0f;
    const float x1 = std::max(x0, rect.max.x - 13.0f);
    return x0 + static_cast<float>(std::clamp(t / scale, 0.0, 1.0)) * (x1 - x0);
}

bool pattern_drawn(const PatternTap& tap, double scale) noexcept { return tap.time <= scale && tap.time >= 0.0; }

}  // namespace

PlotShapes pattern_plot(const Catalog& catalog, gui::Rect rect, const PatternPlotInput& input) {
    PlotShapes shapes;
    const double scale = pattern_plot_scale(input);
    const float x0 = rect.min.x + 13.0f;
    const float x1 = std::max(x0, rect.max.x - 13.0f);
    const float centre = rect.min.y + 33.0f;
    for (double m = 0.0; m <= scale; m += 1.0) {
        const float x = pattern_x(rect, scale, m);
        shapes.lines.push_back(segment({x, rect.min.y + 9.0f}, {x, rect.min.y + 63.0f}, 0.8f));
    }
    shapes.lines.push_back(segment({x0, centre}, {x1, centre}, 1.0f));
    constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (std::size_t i = 0; i < input.taps.size(); ++i) {
        const PatternTap& tap = input.taps[i];
        if (!pattern_drawn(tap, scale)) continue;
        const bool selected = i == input.selected;
        const float x = pattern_x(rect, scale, tap.time);
        const double level = std::clamp(finite_or(tap.level, 0.0), 0.0, 1.0);
        const double pan = std::clamp(finite_or(tap.pan, 0.0), -1.0, 1.0);
        const float up = static_cast<float>((1.0 - std::max(pan, 0.0)) * 20.0 * level);
        const float down = static_cast<float>((1.0 + std::min(pan, 0.0)) * 20.0 * level);
        shapes.lines.push_back(segment({x, centre - up}, {x, centre + down}, 2.0f, selected));
        shapes.dots.push_back({{x, centre}, selected ? 3.2f : 1.9f, 0.0f, selected});
        if (input.feedback_tap && *input.feedback_tap == i) shapes.dots.push_back({{x, centre}, 5.1f, 1.0f});
        if (level > 0.0 || selected) {
            shapes.texts.push_back({{x, rect.min.y + 60.0f}, std::string(kLetters[i]), 10.0f, PlotText::Align::Centre});
        }
    }
    const float axis = rect.max.y - 7.0f;
    shapes.texts.push_back({{x0, axis}, "0", 9.0f, PlotText::Align::Left});
    const std::string right =
        input.division == 0
            ? plot_number(catalog, "{value} ms", shortest_text(scale * input.base_ms, true))
            : plot_number(catalog, "{value} beats", two_decimals(scale * pattern_division_beats(input.division)));
    shapes.texts.push_back({{x1, axis}, right, 9.0f, PlotText::Align::Right});
    return shapes;
}

std::string resonance_range_text(const Catalog& catalog, double low_hz, double high_hz) {
    const auto whole = [&](double v) {
        return ulvar::kit::catalog_language::localize_decimal(catalog.active, fmt::format("{:.0f}", finite_or(v, 0.0)));
    };
    const std::string low = whole(low_hz);
    const std::string high = whole(high_hz);
    const MessageArg args[] = {{"low", low}, {"high", high}};
    return format_message(catalog.lookup("Detection range \u00B7 {low}\u2013{high} Hz"), args);
}

PlotShapes resonance_range_plot(const Catalog& catalog, gui::Rect rect, float rate, double low_hz, double high_hz,
                                bool difference) {
    PlotShapes shapes;
    const double top_hz = std::max(std::min(0.42 * static_cast<double>(rate), 12500.0), 90.0);
    const float x0 = rect.min.x + 8.0f;
    const float x1 = std::max(x0, rect.max.x - 8.0f);
    const double span = std::log(top_hz / 90.0);
    const auto x_of = [&](double hz) {
        const double f = span > 0.0 ? std::log(std::clamp(finite_or(hz, 90.0), 90.0, top_hz) / 90.0) / span : 0.0;
        return x0 + static_cast<float>(std::clamp(f, 0.0, 1.0)) * (x1 - x0);
    };
    // The track is 5 high with its top 10 above the bottom: drawn as a 5-point line through its middle.
    const float y = std::max(rect.min.y, rect.max.y - 10.0f + 2.5f);
    shapes.lines.push_back(segment({x0, y}, {x1, y}, 5.0f));
    shapes.lines.push_back(segment({x_of(low_hz), y}, {x_of(high_hz), y}, 5.0f, true));
    shapes.texts.push_back({{rect.min.x + 8.0f, rect.min.y + 9.0f},
                            difference ? std::string(catalog.lookup("Difference monitoring on"))
                                       : resonance_range_text(catalog, low_hz, high_hz),
                            11.0f});
    return shapes;
}

std::optional<std::size_t> pattern_tap_at(gui::Rect rect, const PatternPlotInput& input, float x) noexcept {
    const double scale = pattern_plot_scale(input);
    std::optional<std::size_t> nearest;
    float best = 12.0f;
    for (std::size_t i = 0; i < input.taps.size(); ++i) {
        if (!pattern_drawn(input.taps[i], scale)) continue;
        const float distance = std::abs(pattern_x(rect, scale, input.taps[i].time) - x);
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

}  // namespace orrin::vale::workbench
