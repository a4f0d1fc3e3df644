/*
 * Turns effect settings into plain lists of lines, areas, dots and texts, and draws such lists
 * into a rectangle. The plot builders take the rectangle and the settings and touch no painter;
 * paint_plot then maps tones and emphasis to colours and draws the result. PlotMemo::matches
 * decides whether shapes built earlier still fit the current rectangle, inputs and language. Scale
 * and position helpers are shared, so a pattern tap is hit-tested where it was drawn. Input that
 * is not finite is mostly replaced before it reaches a clamp, since std::clamp lets a NaN through.
 */
#include "orrin/vale/workbench/effects/plots.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "orrin/filter/biquad/bell_response.hpp"
#include "orrin/fx/graph/parameter_control.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using ulvar::kit::Catalog;
using ulvar::kit::MessageArg;
using ulvar::kit::catalog_format::format_message;

namespace {

// Goes inside std::clamp, not around it: comparisons with NaN are false, so clamp would hand a NaN
// back and it would end up in a coordinate.
double finite_or(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

// "{value}" through the catalog's message `key`, the number localised.
std::string plot_number(const Catalog& catalog, std::string_view key, std::string number) {
    const std::string localized = ulvar::kit::catalog_language::localize_decimal(catalog.active, std::move(number));
    const MessageArg args[] = {{"value", localized}};
    return format_message(catalog.lookup(key), args);
}

std::string two_decimals(double value) { return fmt::format("{:.2f}", value); }

PlotLine segment(gui::Pos2 a, gui::Pos2 b, float width, bool emphasised = false) { return {{a, b}, width, emphasised}; }

constexpr gui::Color32 kSecondTone = gui::Color32::rgb(0xc0, 0x84, 0xfc);

// Each channel times `f`; with `alpha` the opacity too (premultiplied).
gui::Color32 tone_scaled(gui::Color32 c, float f, bool alpha) noexcept {
    // The result has to fit a byte, so `f` stays within 0..1; the callers here use 0.18, 0.45 and
    // 0.55. For example 0xc0 (192) times 0.18 is 34.56, stored as 35.
    const auto m = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * f)); };
    return {m(c.r), m(c.g), m(c.b), alpha ? m(c.a) : c.a};
}

// Dashes of 4 with gaps of 3 along the polyline, the pattern carried across its corners.
void paint_dashed(gui::Painter& painter, const std::vector<gui::Pos2>& points, gui::Stroke stroke) {
    constexpr float kDash = 4.0f;
    constexpr float kPeriod = 7.0f;
    // Position within the 7-long period at the start of the current segment. A first segment of
    // length 10 draws 0..4 and 7..10 and leaves phase 3, so the next segment opens with the last 1
    // of that dash and then the gap.
    float phase = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const gui::Pos2 a = points[i - 1];
        const gui::Pos2 b = points[i];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        float t = 0.0f;
        // A zero-length segment skips the loop, which also keeps the division by `length` in `at`
        // away from zero.
        while (t < length) {
            const float in_period = std::fmod(phase + t, kPeriod);
            const float step = in_period < kDash ? kDash - in_period : kPeriod - in_period;
            // Stops at the corner when the dash or gap is longer than what is left of the segment;
            // the rest carries over through `phase`.
            const float end = std::min(length, t + step);
            if (in_period < kDash) {
                const auto at = [&](float u) {
                    return gui::Pos2{a.x + (b.x - a.x) * u / length, a.y + (b.y - a.y) * u / length};
                };
                painter.line_segment(at(t), at(end), stroke);
            }
            t = end;
        }
        phase = std::fmod(phase + length, kPeriod);
    }
}

// A text as a number without decimals, localised.
std::string whole_number(const Catalog& catalog, double value) {
    return ulvar::kit::catalog_language::localize_decimal(catalog.active, fmt::format("{:.0f}", value));
}

// x on a log axis lo..hi between x0 and x1, clamped to it.
float log_x(float x0, float x1, double lo, double hi, double hz) noexcept {
    const double span = std::log(hi / lo);
    // Equal distances stand for equal frequency ratios: on 20..23520 Hz, 1000 Hz gives ln(50) /
    // ln(1176), about 0.55 of the width. The span test comes first because an empty or reversed
    // range would divide by zero or give std::clamp swapped bounds; everything then sits at x0. A
    // value that is not finite counts as `lo`.
    const double f = span > 0.0 ? std::log(std::clamp(finite_or(hz, lo), lo, hi) / lo) / span : 0.0;
    return x0 + static_cast<float>(std::clamp(finite_or(f, 0.0), 0.0, 1.0)) * (x1 - x0);
}

// The inner rectangle of a plot, never inverted.
gui::Rect plot_inner(gui::Rect r, float left, float top, float right, float bottom) noexcept {
    const float x0 = r.min.x + left;
    const float y0 = r.min.y + top;
    // When the margins exceed the rectangle, the far edge collapses onto the near one. Width or
    // height is then zero and the plots' mappings put their points on that edge.
    return {{x0, y0}, {std::max(x0, r.max.x - right), std::max(y0, r.max.y - bottom)}};
}

struct FrequencyMark {
    double hz;
    std::string_view label;
};
constexpr FrequencyMark kFrequencyMarks[] = {
    {50.0, "50"}, {200.0, "200"}, {1000.0, "1k"}, {4000.0, "4k"}, {16000.0, "16k"}};

// The five frequency marks below `top`: grid lines over `inner`, labels centred at `label_y`.
void frequency_marks(PlotShapes& shapes, gui::Rect inner, double top, float label_y) {
    for (const FrequencyMark& m : kFrequencyMarks) {
        // Strictly below the axis end, so a mark equal to `top` is left out. With top at 15680 Hz
        // (rate 32000) the 16k mark disappears. The negated form also drops the marks when `top`
        // is NaN.
        if (!(m.hz < top)) continue;
        const float x = log_x(inner.min.x, inner.max.x, 20.0, top, m.hz);
        shapes.lines.push_back(segment({x, inner.min.y}, {x, inner.max.y}, 1.0f));
        shapes.texts.push_back({{x, label_y}, std::string(m.label), 9.0f, PlotText::Align::Centre});
    }
}

}  // namespace

// True when the stored shapes can be used again. The validity flag and rectangle are tested first,
// then the language, then the inputs one by one.
bool PlotMemo::matches(gui::Rect rect, const Inputs& inputs, const Catalog* catalog) const noexcept {
    if (!valid_ || !(rect == rect_)) return false;
    // Compares the address of the language tables, not their contents. Plots without catalogue
    // text pass null, which is matched here by a null pointer and below by language -1.
    if (tables_ != (catalog ? catalog->languages.data() : nullptr)) return false;
    if (language_ != (catalog ? static_cast<int>(catalog->active) : -1)) return false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Compares bits instead of values: a NaN input equals itself and does not force a rebuild
        // on each frame. 0.0 and -0.0 count as different, which costs no more than one extra
        // build.
        if (std::bit_cast<std::uint64_t>(inputs[i]) != std::bit_cast<std::uint64_t>(inputs_[i])) return false;
    }
    return true;
}

// Draws back to front: background, frame, areas, lines, dots, texts. Within a list, later entries
// cover earlier ones, and the builders rely on this to lay highlighted lines over their tracks.
void paint_plot(gui::Ui& ui, gui::Rect rect, const PlotShapes& shapes) {
    gui::Painter& painter = ui.painter();
    const gui::Visuals& visuals = ui.style().visuals;
    const gui::Color32 line = visuals.weak_text_color_or_derived();
    const gui::Color32 emphasis = gui::Color32::rgb(0x38, 0xbd, 0xf8);  // reads on both themes
    const gui::Color32 text = visuals.text_color();
    painter.rect_filled(rect, {}, visuals.extreme_bg_color);
    painter.rect_stroke(rect, {}, {1.0f, line}, gui::StrokeKind::Inside);
    // `emphasised` picks the colour just for PlotTone::Plain; the other tones replace it. Dimming
    // comes last and so works on whichever colour was chosen.
    const auto tone = [&](const PlotLine& l) {
        gui::Color32 c = l.emphasised ? emphasis : line;
        switch (l.tone) {
            case PlotTone::Plain: break;
            case PlotTone::Second: c = kSecondTone; break;
            case PlotTone::LowBand: c = emphasis; break;
            case PlotTone::MidBand: c = gui::Color32::rgb(0xf5, 0x9e, 0x0b); break;
            case PlotTone::HighBand: c = gui::Color32::rgb(0xef, 0x6c, 0x42); break;
            case PlotTone::Crossover: c = tone_scaled(line, 0.55f, false); break;
        }
        return l.dimmed ? tone_scaled(c, 0.45f, false) : c;
    };
    for (const PlotArea& a : shapes.areas) {
        // Scales the opacity together with the channels, because the colours are premultiplied;
        // lowering alpha alone would leave the fill too bright.
        const gui::Color32 fill = tone_scaled(kSecondTone, 0.18f, true);
        // Fills the area as a row of quads, each going along the upper edge and back along the
        // lower one. Points are paired by index, so both edges need the same x positions. The
        // shorter list sets the number of quads, and fewer than two points give none.
        for (std::size_t i = 1; i < std::min(a.upper.size(), a.lower.size()); ++i) {
            std::vector<gui::Pos2> quad = painter.spare_points();
            quad.assign({a.upper[i - 1], a.upper[i], a.lower[i], a.lower[i - 1]});
            painter.path(std::move(quad), true, fill, {});
        }
    }
    for (const PlotLine& l : shapes.lines) {
        const gui::Stroke stroke{l.width, tone(l)};
        if (l.dashed) {
            paint_dashed(painter, l.points, stroke);
        } else {
            // The sink's spare lists: a steady frame allocates nothing for its paths.
            std::vector<gui::Pos2> points = painter.spare_points();
            points.assign(l.points.begin(), l.points.end());
            painter.path(std::move(points), false, {}, stroke);
        }
    }
    for (const PlotDot& d : shapes.dots) {
        const gui::Color32 c = d.emphasised ? emphasis : text;
        // A positive ring width means an outline of that width with no fill; zero means a filled
        // disc.
        if (d.ring > 0.0f) {
            painter.circle(d.centre, d.radius, {}, {d.ring, c});
        } else {
            painter.circle(d.centre, d.radius, c, {});
        }
    }
    // Without fonts the shapes above are still drawn and the labels alone are left out.
    if (!painter.fonts()) return;
    for (const PlotText& t : shapes.texts) {
        // The huge wrap width keeps a label from being wrapped; its measured size is then needed
        // for the alignment below.
        const auto galley =
            painter.fonts()->layout_text(t.text, gui::FontId{t.size, gui::FontFamily::proportional()}, 1.0e6f);
        float x = t.anchor.x;
        if (t.align == PlotText::Align::Centre) x -= galley->width() * 0.5f;
        if (t.align == PlotText::Align::Right) x -= galley->width();
        // The painter wants the top left corner. By default the anchor is the vertical middle of
        // the text; with `bottom` it is the lower edge.
        const float y = t.bottom ? t.anchor.y - galley->height() : t.anchor.y - galley->height() * 0.5f;
        painter.text({x, y}, galley, text);
    }
}

// ---- Acoustic room ----

double room_decay_fraction(double seconds) noexcept {
    // Logarithmic position of a decay time: 0.03 s maps to 0, and 1 is reached at 0.03 *
    // e^6.97229, about 32 s. A time of 1 s gives 3.507 / 6.972, about 0.50.
    const double f = std::log(seconds / 0.03) / 6.97229;
    // Zero seconds gives a logarithm of minus infinity and a negative time gives NaN; both end at
    // 0. An infinite time ends at 1, and a NaN time fails the comparison and ends at 0.
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : (seconds > 0.03 ? 1.0 : 0.0);
}

PlotShapes room_decay_plot(const Catalog& catalog, gui::Rect rect, double mid, double low_ratio, double high_ratio) {
    PlotShapes shapes;
    const std::string_view labels[] = {"Bass", "Mids", "Treble"};
    // Bass and treble are ratios of the middle time: mid 2 s with a low ratio of 1.5 shows 3.00 s
    // for the bass.
    const double times[] = {low_ratio * mid, mid, high_ratio * mid};
    const float x0 = rect.min.x + 48.0f;
    const float x1 = std::max(x0, rect.max.x - 65.0f);
    for (int i = 0; i < 3; ++i) {
        const float y = rect.min.y + 13.0f + 17.0f * static_cast<float>(i);
        // Used for both the number and the bar, so a time that is not finite reads 0.00 s with an
        // empty bar.
        const double t = finite_or(times[i], 0.0);
        shapes.texts.push_back({{rect.min.x + 8.0f, y}, std::string(catalog.lookup(labels[i])), 10.0f});
        shapes.texts.push_back({{rect.max.x - 9.0f, y},
                                plot_number(catalog, "{value} s", two_decimals(t)),
                                10.0f,
                                PlotText::Align::Right});
        const float end = x0 + static_cast<float>(room_decay_fraction(t)) * (x1 - x0);
        shapes.lines.push_back(segment({x0, y}, {x1, y}, 1.0f));
        // Pushed after the full-width track so that the bar is painted over it.
        shapes.lines.push_back(segment({x0, y}, {end, y}, 2.0f, true));
        shapes.dots.push_back({{end, y}, 2.6f, 0.0f, true});
    }
    return shapes;
}

// ---- Stereo phaser ----

PlotShapes phaser_range_plot(const Catalog& catalog, gui::Rect rect, float rate, const std::array<double, 6>& range) {
    PlotShapes shapes;
    // The axis runs from 25 Hz to 0.45 of the sample rate: 21600 Hz at 48000, where 1 kHz lands at
    // ln(40) / ln(864), about 0.55 of the width.
    const double top_hz = 0.45 * static_cast<double>(rate);
    const float x0 = rect.min.x + 26.0f;
    const float x1 = std::max(x0, rect.max.x - 10.0f);
    const double span = std::log(top_hz / 25.0);
    const auto x_of = [&](double hz) {
        // Checked before the clamp, whose bounds would be reversed if the top fell below 25 Hz. A
        // rate of zero makes the span minus infinity, and all points go to x0.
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
        // Leaves out grid lines above the axis, which x_of would otherwise pile up at the right
        // edge. At a rate of 16000 the top is 7200 Hz and the 10 kHz line is not drawn.
        if (!(g.hz <= top_hz)) continue;
        const float x = x_of(g.hz);
        shapes.lines.push_back(segment({x, rect.min.y + 6.0f}, {x, rect.max.y - 14.0f}, 1.0f));
        shapes.texts.push_back(
            {{x, rect.max.y - 2.0f}, std::string(catalog.lookup(g.label)), 9.0f, PlotText::Align::Centre, true});
    }
    const std::string_view channels[] = {"L", "R"};
    for (int c = 0; c < 2; ++c) {
        const float y = rect.min.y + 12.0f + 14.0f * static_cast<float>(c);
        // Three values per channel, L at 0..2 and R at 3..5: the first and third are the ends of
        // the highlighted line, the second is the dot.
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
    // Half the width is compared with the full height, so a wide, low rectangle is limited by its
    // height.
    const float radius = 0.44f * std::min(rect.width() * 0.5f, rect.height());
    shapes.dots.push_back({c, 0.48f * radius, 1.0f});
    shapes.dots.push_back({c, 0.27f * radius, 1.2f});
    const double d = std::clamp(finite_or(distance, 0.0), 0.0, 1.0);
    // Distance 0 puts the mics at 0.61 of the radius, already outside the larger ring at 0.48;
    // distance 1 puts them at 1.23.
    const float reach = static_cast<float>(0.61 + 0.62 * d) * radius;
    // The control's own range: past 180 degrees a mic would leave the plot.
    const double half = std::clamp(finite_or(angle_degrees, 0.0), 0.0, 180.0) * 0.5 * std::numbers::pi / 180.0;
    for (const double a : {-half, half}) {
        // Angles count from straight up, hence sine for x and a subtracted cosine for y, which
        // grows downwards. At angle 0 both mics fall on the same point above the centre.
        const gui::Pos2 mic{c.x + static_cast<float>(std::sin(a)) * reach,
                            c.y - static_cast<float>(std::cos(a)) * reach};
        shapes.lines.push_back(segment(c, mic, 1.0f));
        shapes.dots.push_back({mic, 3.5f, 0.0f, true});
    }
    return shapes;
}

// ---- Pattern delay ----

double pattern_division_beats(std::size_t division) noexcept {
    // Beats per grid step, indexed by the division setting. Index 0 has no beat length;
    // pattern_plot shows milliseconds for it. An index past the table also gives 0.
    constexpr double kBeats[] = {0.0, 1.0, 0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25};
    return division < std::size(kBeats) ? kBeats[division] : 0.0;
}

double pattern_plot_scale(const PatternPlotInput& input) noexcept {
    double top = 1.0;
    const auto take = [&](double t) {
        // Skips NaN and infinite times, so one bad tap cannot spoil the scale for the others.
        if (std::isfinite(t)) top = std::max(top, t);
    };
    for (std::size_t i = 0; i < input.taps.size(); ++i) {
        // A silent tap does not stretch the axis unless it is selected or feeds back, since those
        // two must stay visible.
        if (input.taps[i].level > 0.0 || i == input.selected || (input.feedback_tap && *input.feedback_tap == i)) {
            take(input.taps[i].time);
        }
    }
    // A bound on the grid's lines for values no document holds.
    return std::min(std::ceil(top), 4096.0);
}

namespace {

float pattern_x(gui::Rect rect, double scale, double t) noexcept {
    // The 13-point margins must equal those in pattern_plot, or the taps and grid would drift away
    // from the centre line and axis labels.
    const float x0 = rect.min.x + 13.0f;
    const float x1 = std::max(x0, rect.max.x - 13.0f);
    return x0 + static_cast<float>(std::clamp(t / scale, 0.0, 1.0)) * (x1 - x0);
}

// A silent tap left out of the scale may lie past the axis; it is dropped here instead of being
// pushed to the right edge. A NaN time fails the comparisons and is dropped too.
bool pattern_drawn(const PatternTap& tap, double scale) noexcept { return tap.time <= scale && tap.time >= 0.0; }

}  // namespace

PlotShapes pattern_plot(const Catalog& catalog, gui::Rect rect, const PatternPlotInput& input) {
    PlotShapes shapes;
    const double scale = pattern_plot_scale(input);
    const float x0 = rect.min.x + 13.0f;
    const float x1 = std::max(x0, rect.max.x - 13.0f);
    const float centre = rect.min.y + 33.0f;
    // The scale is a whole number, so the last line falls exactly on the axis end: scale 3 draws
    // lines at 0, 1, 2 and 3. The cap of 4096 on the scale bounds this loop.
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
        // Pan shortens one side of the stem: the upper part shrinks as pan goes positive, the
        // lower part as it goes negative. Level 0.8 with pan 0.5 gives 8 up and 16 down; centred,
        // both are 16.
        const float up = static_cast<float>((1.0 - std::max(pan, 0.0)) * 20.0 * level);
        const float down = static_cast<float>((1.0 + std::min(pan, 0.0)) * 20.0 * level);
        shapes.lines.push_back(segment({x, centre - up}, {x, centre + down}, 2.0f, selected));
        shapes.dots.push_back({{x, centre}, selected ? 3.2f : 1.9f, 0.0f, selected});
        if (input.feedback_tap && *input.feedback_tap == i) shapes.dots.push_back({{x, centre}, 5.1f, 1.0f});
        // A silent tap keeps its dot but loses its letter unless it is selected.
        if (level > 0.0 || selected) {
            shapes.texts.push_back({{x, rect.min.y + 60.0f}, std::string(kLetters[i]), 10.0f, PlotText::Align::Centre});
        }
    }
    const float axis = rect.max.y - 7.0f;
    shapes.texts.push_back({{x0, axis}, "0", 9.0f, PlotText::Align::Left});
    // Labels the axis end in the unit of the division. Scale 3 with a base of 250 ms reads 750 ms
    // at division 0; at division 4, half a beat per step, it reads 1.50 beats.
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
    // The axis ends at 0.42 of the rate, but not above 12500 Hz: 9261 Hz at 22050, 12500 at 48000.
    // The lower bound of 90 equals the axis start, so a very low rate gives a zero span, which
    // x_of handles, and not a reversed one.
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
    // The monitoring notice takes the place of the range text; the highlighted range on the track
    // stays.
    shapes.texts.push_back({{rect.min.x + 8.0f, rect.min.y + 9.0f},
                            difference ? std::string(catalog.lookup("Difference monitoring on"))
                                       : resonance_range_text(catalog, low_hz, high_hz),
                            11.0f});
    return shapes;
}

// Finds the drawn tap nearest to `x`, up to 12 points away; height plays no part. Returns nothing
// when no tap is that close.
std::optional<std::size_t> pattern_tap_at(gui::Rect rect, const PatternPlotInput& input, float x) noexcept {
    const double scale = pattern_plot_scale(input);
    std::optional<std::size_t> nearest;
    float best = 12.0f;
    for (std::size_t i = 0; i < input.taps.size(); ++i) {
        if (!pattern_drawn(input.taps[i], scale)) continue;
        const float distance = std::abs(pattern_x(rect, scale, input.taps[i].time) - x);
        // With `<=` the later tap wins a tie. Taps at the same time are painted in index order, so
        // this picks the one on top.
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// ---- Expander ----

double expander_axis_db(double range_db) noexcept {
    // Rounds up to a multiple of 12 dB: 40 becomes 48, and 48 stays. The minimum of 12 below keeps
    // the depth usable as a divisor when the range is 0.
    const double d = 12.0 * std::ceil(finite_or(range_db, 0.0) / 12.0);
    // A bound on the depth for values no document holds.
    return std::clamp(d, 12.0, 1.0e6);
}

double expander_attenuation_db(double level_db, double threshold_db, double ratio, double knee_db,
                               double range_db) noexcept {
    // How far the level lies below the threshold. Threshold -40 and level -50 give 10; with ratio
    // 3 and knee 6 that is beyond the knee, so the attenuation is (3 - 1) * 10 = 20 dB, unless the
    // range is smaller.
    double d = threshold_db - level_db;
    const double half = 0.5 * knee_db;
    // A knee of 0 makes both bounds 0, and the strict comparisons then fail for any `d`, so the
    // division by the knee is not reached.
    if (-half < d && d < half) {
        // A parabola that meets the straight parts at both ends. With knee 6, d = -3 gives 0, d =
        // 0 gives 0.75 and d = 3 gives 36 / 12 = 3, the unbent value.
        d = (d + half) * (d + half) / (2.0 * knee_db);
    } else if (d <= -half) {
        d = 0.0;
    }
    return std::min(range_db, (ratio - 1.0) * d);
}

PlotShapes expander_curve_plot(const Catalog& catalog, gui::Rect rect, const ExpanderCurveInput& input) {
    PlotShapes shapes;
    const gui::Rect inner = plot_inner(rect, 31.0f, 18.0f, 12.0f, 16.0f);
    const double depth = expander_axis_db(input.range_db);
    // Has no clamp: the callers below pass levels within -96..0. A level of -24 lies at 0.75 of
    // the width.
    const auto x_of = [&](double level) {
        return inner.min.x + static_cast<float>((level + 96.0) / 96.0) * inner.width();
    };
    // Attenuation grows downwards from 0 dB at the top edge; values deeper than the axis stay on
    // the bottom edge.
    const auto y_of = [&](double attenuation) {
        const double f = std::clamp(finite_or(attenuation / depth, 0.0), 0.0, 1.0);
        return inner.min.y + static_cast<float>(f) * inner.height();
    };
    for (const double level : {-96.0, -72.0, -48.0, -24.0, 0.0}) {
        const float x = x_of(level);
        shapes.lines.push_back(segment({x, inner.min.y}, {x, inner.max.y}, 1.0f));
        const float y = inner.max.y + 3.0f + 4.5f;
        // The last label is longer because it carries the unit, so it ends 6 points into the right
        // margin instead of being centred on its line.
        if (level == 0.0) {
            shapes.texts.push_back(
                {{inner.max.x + 6.0f, y}, std::string(catalog.lookup("0 dBFS")), 9.0f, PlotText::Align::Right});
        } else {
            shapes.texts.push_back({{x, y}, whole_number(catalog, level), 9.0f, PlotText::Align::Centre});
        }
    }
    for (const double a : {0.0, 0.5 * depth, depth}) {
        const float y = y_of(a);
        shapes.lines.push_back(segment({inner.min.x, y}, {inner.max.x, y}, 1.0f));
        shapes.texts.push_back({{inner.min.x - 5.0f, y},
                                a == 0.0 ? std::string(catalog.lookup("0 dB")) : whole_number(catalog, a),
                                9.0f,
                                PlotText::Align::Right});
    }
    const auto curve = [&](double threshold) {
        std::vector<gui::Pos2> points;
        points.reserve(97);
        // One point per dB, both ends included, which gives the 97 points reserved above.
        for (int level = -96; level <= 0; ++level) {
            const double a = expander_attenuation_db(level, threshold, input.ratio, input.knee_db, input.range_db);
            points.push_back({x_of(level), y_of(a)});
        }
        return points;
    };
    shapes.lines.push_back({curve(input.threshold_db), 1.8f, true});
    // Without hysteresis the two curves would coincide, so the second one and its legend are left
    // out.
    const bool closing = input.hysteresis_db != 0.0;
    if (closing) {
        // The closing curve is the same curve with a lower threshold: -40 with a hysteresis of 6
        // is drawn for -46.
        shapes.lines.push_back(
            {curve(input.threshold_db - input.hysteresis_db), 1.6f, false, PlotTone::Second, false, true});
    }
    const float legend = rect.min.y + 4.0f + 5.0f;
    shapes.texts.push_back({{inner.min.x, legend}, std::string(catalog.lookup("Opening")), 10.0f});
    if (closing) {
        shapes.texts.push_back(
            {{inner.max.x, legend}, std::string(catalog.lookup("Closing")), 10.0f, PlotText::Align::Right});
    }
    return shapes;
}

std::string expander_lookahead_text(const Catalog& catalog, std::size_t setting, float rate) {
    // Setting 0 and any index past the table read as off, so the lookup below stays in bounds.
    if (setting == 0 || setting >= kExpanderLookaheadSamples.size()) return std::string(catalog.lookup("Off"));
    // Converts samples to milliseconds: 48 samples at a rate of 48000 are 1.00 ms.
    const double ms = 1000.0 * kExpanderLookaheadSamples[setting] / static_cast<double>(rate);
    return plot_number(catalog, "{value} ms", two_decimals(ms));
}

// ---- Dynamic equalizer ----

double response_axis_top_hz(float rate) noexcept {
    // Gives 21609 Hz at 44100 and the cap of 24000 at 96000. The lower bound of 40 stays above the
    // axis start of 20 Hz, so the log axis has a positive span.
    return std::clamp(0.49 * finite_or(static_cast<double>(rate), 48000.0), 40.0, 24000.0);
}

double eq_response_scale_db(double gain_db, double range_db) noexcept {
    const double g = finite_or(gain_db, 0.0);
    // Covers the resting gain and the gain at full range, whichever is further from 0 dB. Gain 6
    // with range -20 reaches -14, so the axis becomes 24 dB each way. The minimum of one 12 dB
    // step keeps the scale from being zero.
    const double top = std::max(std::abs(g), std::abs(g + finite_or(range_db, 0.0)));
    return 12.0 * std::clamp(std::ceil(top / 12.0), 1.0, 1.0e5);
}

PlotShapes eq_response_plot(gui::Rect rect, float rate, const EqResponseInput& input) {
    PlotShapes shapes;
    const gui::Rect inner = plot_inner(rect, 35.0f, 10.0f, 10.0f, 21.0f);
    const double top = response_axis_top_hz(rate);
    const double scale = eq_response_scale_db(input.gain_db, input.range_db);
    const float middle = inner.center().y;
    const auto y_of = [&](double db) {
        const double f = std::clamp(finite_or(db / scale, 0.0), -1.0, 1.0);
        return middle - static_cast<float>(f) * 0.5f * inner.height();
    };
    frequency_marks(shapes, inner, top, inner.max.y + 10.0f);
    for (const double db : {scale, 0.0, -scale}) {
        const float y = y_of(db);
        shapes.lines.push_back(segment({inner.min.x, y}, {inner.max.x, y}, 1.0f));
        shapes.texts.push_back({{inner.min.x - 5.0f, y},
                                db == 0.0 ? std::string("0 dB") : fmt::format("{:+.0f}", db),
                                9.0f,
                                PlotText::Align::Right});
    }
    // Evenly in log frequency, plus points packed around the centre where the bell bends.
    std::vector<double> hz;
    hz.reserve(97 + 17);
    for (int i = 0; i < 97; ++i) hz.push_back(20.0 * std::pow(top / 20.0, i / 96.0));
    const double r = static_cast<double>(rate);
    const double q = std::max(finite_or(input.q, 1.0), 1.0e-3);
    for (int k = -8; k <= 8; ++k) {
        // Spaces the extra points in the tangent-warped frequency domain, then maps back with the
        // arctangent; k = 0 returns the centre itself. The spread narrows as q rises: the
        // outermost factor is e^1, about 2.72, at q 1 and about 1.11 at q 10.
        const double f = (r / std::numbers::pi) *
                         std::atan(std::tan(std::numbers::pi * input.frequency_hz / r) * std::exp(k / (8.0 * q)));
        // Points outside the axis would be clamped onto its edges and draw vertical strokes there.
        // A NaN fails both tests.
        if (f >= 20.0 && f <= top) hz.push_back(f);
    }
    // The line joins points in list order, so the extra points must be merged in by frequency.
    std::ranges::sort(hz);
    // Both curves sample the same sorted list, which gives them equal length and equal x
    // positions, as the filled area between them requires.
    const auto curve = [&](double gain) {
        std::vector<gui::Pos2> points;
        points.reserve(hz.size());
        for (const double f : hz) {
            points.push_back({log_x(inner.min.x, inner.max.x, 20.0, top, f),
                              y_of(filter::bell_magnitude_db(rate, input.frequency_hz, input.q, gain, f))});
        }
        return points;
    };
    std::vector<gui::Pos2> still = curve(input.gain_db);
    if (input.range_db != 0.0) {
        std::vector<gui::Pos2> moved = curve(input.gain_db + input.range_db);
        // Copies both curves, so it has to come before the moves below empty them.
        shapes.areas.push_back({still, moved});
        shapes.lines.push_back({std::move(still), 1.2f});
        shapes.lines.push_back({std::move(moved), 1.8f, false, PlotTone::Second});
    } else {
        shapes.lines.push_back({std::move(still), 1.6f});
    }
    return shapes;
}

// ---- Crossover ----

PlotShapes crossover_response_plot(gui::Rect rect, float rate, double low_hz, double high_hz, int band) {
    PlotShapes shapes;
    const bool small = rect.height() < 48.0f;
    const gui::Rect inner = plot_inner(rect, 33.0f, small ? 6.0f : 10.0f, 10.0f, small ? 13.0f : 18.0f);
    const double top = response_axis_top_hz(rate);
    const auto x_of = [&](double hz) { return log_x(inner.min.x, inner.max.x, 20.0, top, hz); };
    const auto y_of = [&](double db) {
        return inner.min.y + static_cast<float>(std::clamp(-db / 48.0, 0.0, 1.0)) * inner.height();
    };
    frequency_marks(shapes, inner, top, inner.max.y + 2.0f + 4.5f);
    constexpr std::string_view kLevels[] = {"0 dB", "-24", "-48"};
    for (int i = 0; i < 3; ++i) {
        const float y = y_of(-24.0 * i);
        shapes.lines.push_back(segment({inner.min.x, y}, {inner.max.x, y}, 1.0f));
        shapes.texts.push_back({{inner.min.x - 5.0f, y}, std::string(kLevels[i]), 9.0f, PlotText::Align::Right});
    }
    // The markers and the curves use this same limited pair, so a marker sits at the frequency the
    // curves were computed for.
    const fx::FrequencyPair pair = fx::filter_frequency_clamp(rate, low_hz, high_hz);
    for (const double f : {pair.low, pair.high}) {
        shapes.lines.push_back({{{x_of(f), inner.min.y}, {x_of(f), inner.max.y}}, 1.0f, false, PlotTone::Crossover});
    }
    // 49 evenly spaced points in log frequency plus the two crossover frequencies, so the curves
    // have a point exactly on each marker. The sort below puts those two in place.
    std::array<double, 51> hz{};
    for (int i = 0; i < 49; ++i) hz[i] = 20.0 * std::pow(top / 20.0, i / 48.0);
    hz[49] = pair.low;
    hz[50] = pair.high;
    std::ranges::sort(hz);
    std::array<std::vector<gui::Pos2>, 3> curves;
    for (auto& c : curves) c.reserve(hz.size());
    for (const double f : hz) {
        const fx::BandWeights w = fx::crossover_band_weights(rate, pair, f);
        const double magnitudes[] = {w.low, w.mid, w.high};
        for (int b = 0; b < 3; ++b) {
            const double m = finite_or(magnitudes[b], 0.0);
            // The floor of 1e-8 avoids the logarithm of zero; it equals -160 dB, which the clamp
            // lifts to the axis end at -48. A magnitude of 0.5 gives about -6 dB.
            const double db = std::clamp(20.0 * std::log10(std::max(m, 1.0e-8)), -48.0, 0.0);
            curves[b].push_back({x_of(f), y_of(db)});
        }
    }
    constexpr PlotTone kTones[] = {PlotTone::LowBand, PlotTone::MidBand, PlotTone::HighBand};
    // Bands count from 1. Any other number, such as 0, means no highlight: the three curves are
    // drawn alike and undimmed.
    const bool highlighting = band >= 1 && band <= 3;
    for (int b = 0; b < 3; ++b) {
        // The highlighted curve is held back and drawn last, above the dimmed ones. Skipping it
        // also keeps its points from being moved out before they are used.
        if (b + 1 == band) continue;
        shapes.lines.push_back({std::move(curves[b]), 1.5f, false, kTones[b], highlighting});
    }
    if (highlighting) shapes.lines.push_back({std::move(curves[band - 1]), 2.0f, false, kTones[band - 1]});
    return shapes;
}

gui::Response paint_eq_response(float rate, double low_hz, double high_hz, float height, gui::Ui& ui, bool highlighted,
                                int band, std::string_view caption, PlotMemo* memo) {
    gui::Response r =
        ui.allocate_exact_size({std::max(ui.available_width(), 0.0f), std::max(height, 0.0f)}, gui::Sense::hover());
    gui::on_hover_text(ui, r, caption);
    // Without highlighting the band becomes 0, so a change of band leaves the memo's key as it was
    // and causes no rebuild.
    const int shown = highlighted ? band : 0;
    const auto build = [&] { return crossover_response_plot(r.rect, rate, low_hz, high_hz, shown); };
    if (memo == nullptr) {
        paint_plot(ui, r.rect, build());
    } else {
        // The key must hold every value that `build` reads, or a stale plot would be shown. The
        // height is covered by the rectangle, and the catalogue is null because this plot's labels
        // are fixed text.
        paint_plot(ui, r.rect, memo->get(r.rect, {rate, low_hz, high_hz, static_cast<double>(shown)}, nullptr, build));
    }
    return r;
}

// ---- Multiband ----

std::string multiband_solo_text(const Catalog& catalog, double listen_band) {
    if (listen_band == 0.0) return {};
    constexpr std::string_view kBands[] = {"Low band", "Mid band", "High band"};
    // Exact comparison keeps the index below within 0..2. Any other value except 0, such as 2.5 or
    // 4, is shown as all bands.
    const bool named = listen_band == 1.0 || listen_band == 2.0 || listen_band == 3.0;
    const std::string_view band = named ? kBands[static_cast<int>(listen_band) - 1] : "All bands";
    const std::string shown(catalog.lookup(band));
    const MessageArg args[] = {{"band", shown}};
    return format_message(catalog.lookup("Solo \u00B7 {band}"), args);
}

}  // namespace orrin::vale::workbench
