/*
 * Small node pictures are drawn from shapes given as fractions of a rectangle, with y growing
 * downwards. For the curved glyphs, a point builder fills a reused vector and a shared polyline
 * painter adds a fading fill, an optional glow and the line. Bars, faders and meters are drawn
 * directly as filled rectangles. Rectangles that are empty, not finite or too small are skipped,
 * and some painters report this to the caller. Apart from the scratch vector kept for each thread,
 * nothing is remembered between calls.
 */
#include "orrin/vale/workbench/graph/paint/glyphs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace node_graph = ulvar::data_kit::node_graph;
using gui::Color32;
using gui::Pos2;
using gui::Rect;

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// Fractions (0, 0) and (1, 1) are the top-left and bottom-right corners; values outside that range
// would land outside the rectangle.
Pos2 glyph_at(Rect r, float fx, float fy) { return {r.min.x + fx * r.width(), r.min.y + fy * r.height()}; }

void glyph_fractions_into(std::vector<Pos2>& out, Rect r, std::span<const Pos2> f) {
    out.clear();
    out.reserve(f.size());
    for (const Pos2 p : f) out.push_back(glyph_at(r, p.x, p.y));
}

bool glyph_usable(Rect r) { return r.finite() && r.width() > 0.0f && r.height() > 0.0f; }

Rect glyph_centred(Pos2 c, float half_w, float half_h) {
    return {{c.x - half_w, c.y - half_h}, {c.x + half_w, c.y + half_h}};
}

}  // namespace

// Every call on a thread returns the same vector, emptied but with its capacity kept. A painter
// must finish with its points before anything else asks for the scratch, or they vanish under it.
std::vector<Pos2>& glyph_scratch() {
    thread_local std::vector<Pos2> points;
    points.clear();
    return points;
}

Color32 glyph_fade(Color32 c, float fraction) noexcept {
    // The fraction is held within 0 to 1, so no scaled channel can exceed 255 in the cast; a
    // fraction that is not finite fades to nothing.
    const float f = std::clamp(std::isfinite(fraction) ? fraction : 0.0f, 0.0f, 1.0f);
    const auto s = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * f)); };
    // Alpha is scaled along with the colour channels: at 0.5 a value of 255 becomes 128.
    return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

bool paint_glyph_background(gui::Painter& painter, Rect rect, bool dark) {
    // The negated comparisons also turn away NaN sizes. False means that nothing was drawn.
    if (!rect.finite() || !(rect.width() >= 32.0f) || !(rect.height() >= 20.0f)) return false;
    painter.rect_filled(rect, gui::CornerRadius::same(5),
                        dark ? Color32::rgb(0x0C, 0x0F, 0x16) : Color32::rgb(0xED, 0xF1, 0xF7));
    painter.rect_stroke(rect, gui::CornerRadius::same(5),
                        {0.75f, dark ? Color32{15, 15, 15, 15} : Color32::rgb(0xCE, 0xD6, 0xE2)},
                        gui::StrokeKind::Inside);
    const float y = rect.center().y;
    painter.line_segment({rect.min.x + 3.0f, y}, {rect.max.x - 3.0f, y},
                         {0.5f, dark ? Color32{14, 14, 14, 14} : Color32{0, 0, 0, 16}});
    return true;
}

void paint_glyph_polyline(gui::Painter& painter, std::span<const Pos2> points, Color32 colour, bool highlight,
                          float baseline, float width) {
    if (points.size() < 2 || !std::isfinite(baseline)) return;
    // One bad point drops the whole drawing, since it would spoil the triangles and lines that
    // touch it.
    if (!std::ranges::all_of(points, [](Pos2 p) { return p.finite(); })) return;
    const Color32 top = glyph_fade(colour, highlight ? 0.24f : 0.14f);
    const Color32 bottom = glyph_fade(colour, 0.01f);
    gui::Mesh fill = painter.spare_mesh();
    // Each point gives two vertices, on the curve and on the baseline; each gap between points
    // gives two triangles, or six indices.
    fill.vertices.reserve(points.size() * 2);
    fill.indices.reserve((points.size() - 1) * 6);
    for (std::size_t i = 0; i < points.size(); ++i) {
        fill.vertices.push_back({points[i], {0.0f, 0.0f}, top});
        fill.vertices.push_back({{points[i].x, baseline}, {0.0f, 0.0f}, bottom});
        if (i > 0) {
            // Even indices lie on the curve and odd ones on the baseline. For i = 1, k is 2 and
            // the triangles are 0, 1, 2 and 1, 3, 2.
            const auto k = static_cast<std::uint32_t>(2 * i);
            fill.indices.insert(fill.indices.end(), {k - 2, k - 1, k, k - 1, k + 1, k});
        }
    }
    painter.mesh(std::move(fill));
    // The wide, faint glow goes down before the line so that the line stays on top. With a width
    // of 0 just the fill remains.
    if (highlight && width > 0.0f) {
        node_graph::stroke_polyline(painter, points, {2.4f * width, glyph_fade(colour, 0.2f)});
    }
    if (width > 0.0f && colour.a > 0) node_graph::stroke_polyline(painter, points, {width, colour});
}

void port_marker_points_into(std::vector<Pos2>& out, Rect rect, std::uint8_t shape) {
    static constexpr Pos2 kSaw[] = {{0.04f, 0.82f}, {0.48f, 0.18f}, {0.48f, 0.82f}, {0.96f, 0.18f}};
    static constexpr Pos2 kSquare[] = {{0.04f, 0.78f}, {0.04f, 0.22f}, {0.46f, 0.22f}, {0.46f, 0.78f},
                                       {0.88f, 0.78f}, {0.88f, 0.22f}, {0.96f, 0.22f}};
    static constexpr Pos2 kTriangle[] = {{0.04f, 0.5f}, {0.27f, 0.18f}, {0.73f, 0.82f}, {0.96f, 0.5f}};
    // Codes other than 1, 2 and 3 fall through to the sine below.
    switch (shape) {
        case 1: return glyph_fractions_into(out, rect, kSaw);
        case 2: return glyph_fractions_into(out, rect, kSquare);
        case 3: return glyph_fractions_into(out, rect, kTriangle);
        default: break;
    }
    out.clear();
    out.reserve(33);
    for (int i = 0; i <= 32; ++i) {
        const float t = static_cast<float>(i) / 32.0f;
        // The sign is negated because y grows downwards: at t = 0.25 the height is 0.5 - 0.34 =
        // 0.16, so the crest comes first.
        out.push_back(glyph_at(rect, 0.04f + 0.92f * t, 0.5f + 0.34f * std::sin(-kTau * t)));
    }
}

void paint_port_marker(gui::Painter& painter, Rect rect, std::uint8_t shape, Color32 colour, bool highlight) {
    if (!glyph_usable(rect)) return;
    std::vector<Pos2>& points = glyph_scratch();
    port_marker_points_into(points, rect, shape);
    // The baseline is the middle of the rectangle, so the fill spreads from the centre line both
    // up and down.
    paint_glyph_polyline(painter, points, colour, highlight, rect.center().y, 1.65f);
}

void paint_glyph_sync_marker(gui::Painter& painter, Rect rect, std::uint8_t shape, Color32 colour, bool highlight) {
    if (!glyph_usable(rect)) return;
    paint_port_marker(painter, rect, shape, colour, highlight);
    // Drawn after the waveform, so the upright bar that tells this marker from a plain one lies
    // over it.
    painter.line_segment(glyph_at(rect, 0.16f, 0.08f), glyph_at(rect, 0.16f, 0.92f), {1.6f, colour});
}

void paint_glyph_comb(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    if (!glyph_usable(rect)) return;
    // The four peaks stand 0.24 apart and each is 0.14 lower than the one before.
    static constexpr Pos2 kTeeth[] = {{0.0f, 0.86f},  {0.06f, 0.86f}, {0.14f, 0.14f}, {0.22f, 0.86f}, {0.3f, 0.86f},
                                      {0.38f, 0.28f}, {0.46f, 0.86f}, {0.54f, 0.86f}, {0.62f, 0.42f}, {0.7f, 0.86f},
                                      {0.78f, 0.86f}, {0.86f, 0.56f}, {0.94f, 0.86f}, {1.0f, 0.86f}};
    std::vector<Pos2>& points = glyph_scratch();
    glyph_fractions_into(points, rect, kTeeth);
    paint_glyph_polyline(painter, points, colour, highlight, rect.max.y - 2.0f, 1.65f);
}

void paint_glyph_partials(gui::Painter& painter, Rect rect, Color32 colour) {
    if (!glyph_usable(rect)) return;
    static constexpr std::array<float, 5> kX{0.14f, 0.32f, 0.5f, 0.68f, 0.86f};
    static constexpr std::array<float, 5> kTop{0.16f, 0.38f, 0.24f, 0.56f, 0.44f};
    const float w = std::clamp(0.09f * rect.width(), 2.5f, 6.0f);
    const float bottom = rect.max.y - 2.0f;
    for (std::size_t i = 0; i < kX.size(); ++i) {
        const Pos2 t = glyph_at(rect, kX[i], kTop[i]);
        // In a very low rectangle a bar can start below the common bottom. At height 4 the bottom
        // is 2 but the fourth bar starts at 2.24, so it is left out.
        if (!(t.y < bottom)) continue;
        painter.rect_filled({{t.x - 0.5f * w, t.y}, {t.x + 0.5f * w, bottom}}, gui::CornerRadius::same(2),
                            glyph_fade(colour, 0.85f));
    }
}

void paint_glyph_faders(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    if (!glyph_usable(rect)) return;
    const float dx = std::clamp(0.12f * rect.width(), 2.0f, 12.0f);
    const float dy = std::clamp(0.14f * rect.height(), 2.0f, 8.0f);
    const Rect inner{{rect.min.x + dx, rect.min.y + dy}, {rect.max.x - dx, rect.max.y - dy}};
    // The insets are at least 2 on each side, so a tiny rectangle can turn inside out: width 3
    // leaves -1. This test stops such sizes before anything is drawn.
    if (!(inner.width() >= 10.0f) || !(inner.height() >= 6.0f)) return;
    static constexpr std::array<float, 3> kLevels{0.76f, 0.54f, 0.86f};
    const float track = std::clamp(0.08f * inner.width(), 2.0f, 4.5f);
    // The knob follows the track's width within limits: an inner width of 40 gives a track of 3.2
    // and a knob of 9.6.
    const float knob_w = std::clamp(3.0f * track, 6.0f, 13.0f);
    const float knob_h = std::clamp(0.14f * inner.height(), 2.5f, 5.0f);
    const Color32 track_colour = highlight ? Color32{24, 24, 24, 24} : glyph_fade(colour, 0.22f);
    const Color32 knob_colour = highlight ? Color32::rgb(0xDC, 0xE4, 0xF0) : colour;
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
        // Splits the width into thirds and uses their middles, at 1/6, 1/2 and 5/6.
        const float x = inner.min.x + inner.width() * (static_cast<float>(i) + 0.5f) / 3.0f;
        painter.rect_filled({{x - 0.5f * track, inner.min.y}, {x + 0.5f * track, inner.max.y}},
                            gui::CornerRadius::same(1), track_colour);
        // Levels count up from the bottom, so they are subtracted from the lower edge.
        const float y = inner.max.y - kLevels[i] * inner.height();
        painter.rect_filled(glyph_centred({x, y}, 0.5f * knob_w, 0.5f * knob_h), gui::CornerRadius::same(2),
                            knob_colour);
    }
}

void filter_response_points_into(std::vector<Pos2>& out, Rect rect, bool flag) {
    // Flag clear: a low-pass falling past the cut-off at 0.52; set: its mirror.
    out.clear();
    out.reserve(33);
    for (int i = 0; i <= 32; ++i) {
        const float x = static_cast<float>(i) / 32.0f;
        // Signed distance past the cut-off, positive on the falling side. Dividing by 0.48 makes
        // it 1 at the right edge when the flag is clear.
        const float d = (flag ? 0.52f - x : x - 0.52f) / 0.48f;
        const float bump = 0.12f * std::exp(-d * d * 60.0f);
        // The fall levels out once d reaches about 0.71. With the flag clear that is near x =
        // 0.86, where y settles at about 0.88.
        const float fall = d > 0.0f ? std::min(d * 1.4f, 1.0f) * 0.58f : 0.0f;
        out.push_back(glyph_at(rect, x, std::clamp(0.3f - bump + fall, 0.06f, 0.94f)));
    }
}

void paint_glyph_filter_response(gui::Painter& painter, Rect rect, Color32 colour, bool highlight, bool flag) {
    if (!glyph_usable(rect)) return;
    std::vector<Pos2>& points = glyph_scratch();
    filter_response_points_into(points, rect, flag);
    paint_glyph_polyline(painter, points, colour, highlight, rect.max.y - 2.0f, 1.65f);
    // The cut-off dot needs height; in a lower rectangle it would crowd the curve.
    if (rect.height() >= 20.0f) {
        const Pos2 c = glyph_at(rect, flag ? 0.51f : 0.49f, 0.24f);
        painter.circle(c, 4.0f, glyph_fade(colour, 0.28f), {});
        painter.circle(c, 2.0f, colour, {});
    }
}

void filter_mode1_points_into(std::vector<Pos2>& out, Rect rect) {
    // A band-pass peak at the cut-off.
    out.clear();
    out.reserve(29);
    for (int i = 0; i <= 28; ++i) {
        const float x = static_cast<float>(i) / 28.0f;
        const float d = (x - 0.52f) / 0.2f;
        // The peak is at 0.86 - 0.66 = 0.2. One width away, at x = 0.72, half the rise is left and
        // y is 0.53.
        out.push_back(glyph_at(rect, x, 0.86f - 0.66f / (1.0f + d * d)));
    }
}

void paint_glyph_filter_mode1(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    if (!glyph_usable(rect)) return;
    std::vector<Pos2>& points = glyph_scratch();
    filter_mode1_points_into(points, rect);
    paint_glyph_polyline(painter, points, colour, highlight, rect.max.y - 2.0f, 1.65f);
}

bool paint_glyph_unit_delay(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    if (!rect.finite()) return false;
    const float dx = std::min(0.08f * rect.width(), 8.0f);
    const float dy = std::min(0.14f * rect.height(), 6.0f);
    const Rect inner{{rect.min.x + dx, rect.min.y + dy}, {rect.max.x - dx, rect.max.y - dy}};
    // Takes the place of the usual size check, since the insets shrink with the rectangle; false
    // tells the caller that no glyph was drawn.
    if (!(inner.width() >= 12.0f) || !(inner.height() >= 6.0f)) return false;
    static constexpr std::array<float, 4> kX{0.16f, 0.38f, 0.6f, 0.82f};
    static constexpr std::array<float, 4> kValues{0.9f, 0.64f, 0.42f, 0.24f};
    const float w = std::clamp(0.11f * rect.width(), 2.5f, 7.0f);
    for (std::size_t i = 0; i < kX.size(); ++i) {
        const float x = inner.min.x + kX[i] * inner.width();
        const float top = inner.max.y - kValues[i] * inner.height();
        // Lower samples are fainter as well as shorter: value 0.9 keeps about 0.94 of the colour,
        // value 0.24 about 0.51.
        painter.rect_filled({{x - 0.5f * w, top}, {x + 0.5f * w, inner.max.y}}, gui::CornerRadius::same(2),
                            glyph_fade(colour, 0.35f + 0.65f * kValues[i]));
        if (highlight) painter.circle({x, top}, 2.2f, colour, {});
    }
    // The label is an extra. Without fonts or enough room the bars still count as a drawn glyph.
    if (rect.width() >= 48.0f && rect.height() >= 22.0f && painter.fonts() != nullptr) {
        const auto label = painter.fonts()->layout_no_wrap("z\u207b\u00b9", {10.0f, gui::FontFamily::proportional()});
        // Subtracting the measured width sets the label flush with the inner right edge.
        painter.text({inner.max.x - label->width(), inner.min.y}, label, glyph_fade(colour, 0.85f));
    }
    return true;
}

std::array<Color32, 8> meter_row_colours(float level, Color32 colour) noexcept {
    std::array<Color32, 8> out{};
    for (std::size_t k = 1; k <= 8; ++k) {
        const float step = static_cast<float>(k) / 8.0f;
        // A cell lights when the level reaches its upper step, so 0.78 lights six of eight. A NaN
        // level lights none.
        const bool lit = level >= step;
        // Steps are eighths, so the amber limit picks out the last two cells, 0.875 and 1.
        out[k - 1] = !lit ? glyph_fade(colour, 0.14f) : step > 0.85f ? kMeterAmber : colour;
    }
    return out;
}

void paint_meter_row(gui::Painter& painter, Rect row, float level, Color32 colour) {
    if (!glyph_usable(row)) return;
    // 10.24 is 8 times 1.28: each cell takes one width plus a gap of 0.28, and the last gap stays
    // empty at the right.
    const float w = row.width() / 10.24f;
    const auto colours = meter_row_colours(level, colour);
    for (std::size_t k = 0; k < colours.size(); ++k) {
        const float x = row.min.x + static_cast<float>(k) * 1.28f * w;
        painter.rect_filled({{x, row.min.y}, {x + w, row.max.y}}, gui::CornerRadius::same(2), colours[k]);
    }
}

std::array<float, 2> output_meter_levels(float phase) noexcept {
    const float p = std::isfinite(phase) ? 0.08f * std::sin(kTau * phase) : 0.0f;
    // The two levels swing in opposite directions, the second by 0.7 as much. At phase 0.25 they
    // are 0.86 and about 0.6, lighting six and four cells.
    return {0.78f + p, 0.66f - 0.7f * p};
}

void paint_glyph_output(gui::Painter& painter, Rect rect, Color32 colour, float phase) {
    if (!glyph_usable(rect)) return;
    const float dx = std::min(0.08f * rect.width(), 8.0f);
    const float dy = std::min(0.14f * rect.height(), 6.0f);
    const Rect inner{{rect.min.x + dx, rect.min.y + dy}, {rect.max.x - dx, rect.max.y - dy}};
    if (!glyph_usable(inner)) return;
    const auto levels = output_meter_levels(phase);
    const float h = std::max(0.28f * inner.height(), 3.0f);
    for (std::size_t r = 0; r < 2; ++r) {
        // With a height of 0.28 the rows cover 0.16 to 0.44 and 0.56 to 0.84. The minimum of 3 can
        // close that gap in a low rectangle.
        const float top = inner.min.y + (r == 0 ? 0.16f : 0.56f) * inner.height();
        paint_meter_row(painter, {{inner.min.x, top}, {inner.max.x, top + h}}, levels[r], colour);
    }
}

void generic_glyph_points_into(std::vector<Pos2>& out, Rect rect, synth::NodeKindCode kind) {
    using K = synth::NodeKindCode;
    out.clear();
    out.reserve(25);
    for (int i = 0; i <= 24; ++i) {
        const float x = static_cast<float>(i) / 24.0f;
        float y = 0.5f;
        switch (kind) {
            // The pieces meet without jumps: y is 0.14 at x = 0.2, 0.46 from x = 0.4 to 0.75, and
            // 0.86 again at x = 1.
            case K::Envelope:
            case K::ContourEnvelope:
            case K::FunctionGenerator:
                // Attack, decay, sustain, release.
                y = x < 0.2f    ? 0.86f - 3.6f * x
                    : x < 0.4f  ? 0.14f + 1.6f * (x - 0.2f)
                    : x < 0.75f ? 0.46f
                                : 0.46f + 1.6f * (x - 0.75f);
                break;
            case K::SampleHold:
            case K::SampleHoldBank:
            case K::StepSequencer:
            case K::ControlSequencer:
            case K::SequentialSwitch: {
                static constexpr std::array<float, 6> kSteps{0.6f, 0.3f, 0.72f, 0.45f, 0.2f, 0.55f};
                // At x = 1 the product is 6, one past the table, so the index is capped at 5.
                y = kSteps[std::min<std::size_t>(static_cast<std::size_t>(x * 6.0f), 5)];
                break;
            }
            case K::Noise:
            case K::ColoredNoise:
            case K::PhysicalNoise: {
                // The unsigned product may wrap without harm. It depends on i alone, so the noise
                // looks the same in each frame and does not flicker.
                const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
                y = 0.2f + 0.6f * static_cast<float>((h >> 16) & 0xFF) / 255.0f;
                break;
            }
            // An exponential approach that climbs from 0.78 to about 0.22.
            case K::Slew: y = 0.78f - 0.56f * (1.0f - std::exp(-5.0f * x)); break;
            case K::TriggerDelay:
            // Two raised points in every six give four pulses across the 25 points.
            case K::MusicalClock: y = (i % 6 == 1 || i % 6 == 2) ? 0.2f : 0.8f; break;
            default: y = 0.5f + 0.3f * std::sin(kTau * x); break;
        }
        out.push_back(glyph_at(rect, x, y));
    }
}

void paint_glyph_generic(gui::Painter& painter, Rect rect, synth::NodeKindCode kind, Color32 colour, bool highlight) {
    if (!glyph_usable(rect)) return;
    std::vector<Pos2>& points = glyph_scratch();
    generic_glyph_points_into(points, rect, kind);
    paint_glyph_polyline(painter, points, colour, highlight, rect.max.y - 2.0f, 1.65f);
}

void paint_product_mark_at(gui::Painter& painter, Rect widget) {
    if (!widget.finite()) return;
    // The mark is 26 by 26 whatever the widget's size, centred in it.
    const Rect square = glyph_centred(widget.center(), 13.0f, 13.0f);
    painter.rect_filled(square, gui::CornerRadius::same(7), Color32::rgb(0x19, 0x35, 0x3C));
    // The grid below is drawn on a 64-unit square, so one unit is about 0.41 and the line about
    // 1.7 wide.
    const float unit = square.width() / 64.0f;
    static constexpr Pos2 kGrid[] = {{12.0f, 33.0f}, {20.0f, 33.0f}, {26.0f, 17.0f},
                                     {34.0f, 47.0f}, {42.0f, 25.0f}, {52.0f, 25.0f}};
    // The frame's first path: it takes back the points its last frame's path held, and the path shape keeps them.
    std::vector<Pos2> points = painter.spare_points();
    points.reserve(std::size(kGrid));
    for (const Pos2 g : kGrid) points.push_back({square.min.x + g.x * unit, square.min.y + g.y * unit});
    const Color32 line = Color32::rgb(0x8C, 0xDD, 0xD2);
    // The end points are copied out before the vector is moved into the path; reading them
    // afterwards would use a moved-from vector.
    const Pos2 first = points.front(), last = points.back();
    painter.path(std::move(points), false, {}, {4.2f * unit, line});
    painter.circle(first, 3.4f * unit, line, {});
    painter.circle(last, 3.4f * unit, line, {});
}

gui::Response paint_product_mark(gui::Ui& ui) {
    gui::Response r = ui.allocate_exact_size(kProductMarkSize, gui::Sense::hover());
    paint_product_mark_at(ui.painter(), r.rect);
    if (r.hovered) gui::on_hover_text(ui, r, "Orrin Vale");
    return r;
}

}  // namespace orrin::vale::workbench
