/*
 * Draws the picture inside a module's box and, below zoom 1, composes the whole compact box with
 * its label on top and the picture beneath. Simple shapes are tables of points in a unit square
 * that get scaled to the target rectangle, while other kinds go to dedicated painters chosen by a
 * switch on the kind code. When a response plot is supplied, its curves take the glyph's place in
 * the same area. A separate switch words a caption for the same kinds. Painters give up on
 * rectangles too small to draw in, so callers can pass degenerate ones.
 */
#include "orrin/vale/workbench/graph/paint/module_glyph.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/vale/workbench/graph/paint/glyphs.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"
#include "orrin/vale/workbench/graph/paint/response_plot.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using gui::Color32;
using gui::Pos2;
using gui::Rect;

namespace {

constexpr float kPointGlyphWidth = 1.65f;

// Table points are fractions of the target rectangle with y growing downward, so 0.82 lies low and
// 0.22 high. This one draws two pulses of equal width, from 0.16 to 0.3 and from 0.56 to 0.7.
constexpr Pos2 kTriggerDelay[] = {{0.04f, 0.82f}, {0.16f, 0.82f}, {0.16f, 0.22f}, {0.3f, 0.22f}, {0.3f, 0.82f},
                                  {0.56f, 0.82f}, {0.56f, 0.22f}, {0.7f, 0.22f},  {0.7f, 0.82f}, {0.96f, 0.82f}};
// Seven points give six stretches, one for each stage named in the caption: flat delay, rise, hold
// at the top, fall to 0.48, level sustain and final release.
constexpr Pos2 kContour[] = {{0.04f, 0.88f}, {0.14f, 0.88f}, {0.28f, 0.14f}, {0.42f, 0.14f},
                             {0.58f, 0.48f}, {0.78f, 0.48f}, {0.96f, 0.88f}};
constexpr Pos2 kWavetable[] = {{0.0f, 0.55f}, {0.2f, 0.15f}, {0.4f, 0.52f},
                               {0.6f, 0.22f}, {0.8f, 0.82f}, {1.0f, 0.55f}};
constexpr Pos2 kNoise[] = {{0.02f, 0.5f}, {0.12f, 0.18f}, {0.24f, 0.76f}, {0.36f, 0.3f}, {0.48f, 0.86f},
                           {0.6f, 0.16f}, {0.74f, 0.68f}, {0.86f, 0.24f}, {0.98f, 0.5f}};
// paint_glyph_envelope puts dots on entries 1 to 3 by index, so adding or reordering points here
// moves the dots too.
constexpr Pos2 kEnvelope[] = {{0.04f, 0.88f}, {0.22f, 0.14f}, {0.44f, 0.48f}, {0.74f, 0.48f}, {0.96f, 0.88f}};
constexpr Pos2 kConstant[] = {{0.06f, 0.5f}, {0.94f, 0.5f}};

// A NaN or infinite corner fails the finite test, and an inverted or empty rectangle fails the
// size tests.
bool module_glyph_usable(Rect r) { return r.finite() && r.width() > 0.0f && r.height() > 0.0f; }

// Maps a unit-square point into the rectangle. With corners (10, 20) and (110, 60), the fraction
// (0.2, 0.15) lands at (30, 26). Fractions outside 0 to 1 are not clamped.
Pos2 module_glyph_at(Rect r, Pos2 f) { return {r.min.x + f.x * r.width(), r.min.y + f.y * r.height()}; }

// Replaces the vector's contents with the scaled curve. The curve itself is computed on the first
// call and kept for the life of the program, so later calls only do the scaling.
void wavefolder_points_into(std::vector<Pos2>& out, Rect rect) {
    // Fixed settings: one transfer for every box and frame.
    static const PlotCurve curve = wavefolder_curve(WavefolderSettings{});
    out.clear();
    out.reserve(curve.size());
    for (const Pos2 u : curve) out.push_back(module_glyph_at(rect, u));
}

}  // namespace

// The baseline chosen in these accessors decides the reference height paint_glyph_table passes on:
// Bottom for shapes that rise from a floor, Centre for those that swing around the middle.
PointGlyph trigger_delay_glyph() noexcept { return {kTriggerDelay, GlyphBaseline::Bottom}; }
PointGlyph contour_glyph() noexcept { return {kContour, GlyphBaseline::Bottom}; }
PointGlyph wavetable_glyph() noexcept { return {kWavetable, GlyphBaseline::Centre}; }
PointGlyph noise_glyph() noexcept { return {kNoise, GlyphBaseline::Centre}; }
PointGlyph envelope_glyph() noexcept { return {kEnvelope, GlyphBaseline::Bottom}; }
PointGlyph constant_glyph() noexcept { return {kConstant, GlyphBaseline::Bottom}; }

// Scales a point table into the rectangle and strokes it as one polyline. Nothing is drawn when
// the rectangle is unusable.
void paint_glyph_table(gui::Painter& painter, Rect rect, PointGlyph glyph, Color32 colour, bool highlight) {
    if (!module_glyph_usable(rect)) return;
    // Held by reference so that the buffer's capacity outlives this call. Other glyphs fill the
    // same kind of scratch vector, so its points must not be kept for later use.
    std::vector<Pos2>& points = glyph_scratch();
    points.reserve(glyph.points.size());
    for (const Pos2 f : glyph.points) points.push_back(module_glyph_at(rect, f));
    // The bottom baseline sits a fixed 2 points above the lower edge, whatever the size of the
    // rectangle.
    const float baseline = glyph.baseline == GlyphBaseline::Centre ? rect.center().y : rect.max.y - 2.0f;
    paint_glyph_polyline(painter, points, colour, highlight, baseline, kPointGlyphWidth);
}

void paint_glyph_trigger_delay(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    paint_glyph_table(painter, rect, trigger_delay_glyph(), colour, highlight);
}

void paint_glyph_contour(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    paint_glyph_table(painter, rect, contour_glyph(), colour, highlight);
}

void paint_glyph_noise(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    paint_glyph_table(painter, rect, noise_glyph(), colour, highlight);
}

void paint_glyph_envelope(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    // Tested here although paint_glyph_table tests it again, because the dots below use the
    // rectangle too, and an infinite height would pass the 20-point check.
    if (!module_glyph_usable(rect)) return;
    paint_glyph_table(painter, rect, envelope_glyph(), colour, highlight);
    // Below 20 points of height the dots would crowd the line, so just the line is drawn.
    if (!(rect.height() >= 20.0f)) return;
    // Entries 1 to 3 are the peak and both ends of the sustain level; the end points on the floor
    // get no dot.
    for (std::size_t i = 1; i <= 3; ++i)
        painter.circle(module_glyph_at(rect, kEnvelope[i]), kEnvelopeDotRadius, colour, {});
}

void paint_glyph_multiwave(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    if (!module_glyph_usable(rect)) return;
    // Four equal rows stacked from the top, one per wave shape. In a rectangle 40 points high each
    // row is 10 high, and shape 2 starts 20 below the top edge.
    const float row = rect.height() / 4.0f;
    for (std::uint8_t shape = 0; shape < 4; ++shape) {
        const float top = rect.min.y + static_cast<float>(shape) * row;
        paint_port_marker(painter, {{rect.min.x, top}, {rect.max.x, top + row}}, shape, colour, highlight);
    }
}

void paint_glyph_wavefolder(gui::Painter& painter, Rect rect, Color32 colour, bool highlight) {
    if (!module_glyph_usable(rect)) return;
    std::vector<Pos2>& points = glyph_scratch();
    // This call clears the scratch vector itself before filling it.
    wavefolder_points_into(points, rect);
    paint_glyph_polyline(painter, points, colour, highlight, rect.center().y, kPointGlyphWidth);
}

// Writes the label centred in the rectangle and returns whether it was drawn. Without fonts, or in
// less than 24 by 10 points, it draws nothing and returns false.
bool paint_glyph_text_mseg(gui::Painter& painter, Rect rect, Color32 colour) {
    if (!rect.finite() || !(rect.width() >= 24.0f) || !(rect.height() >= 10.0f) || painter.fonts() == nullptr) {
        return false;
    }
    const auto text = painter.fonts()->layout_no_wrap("MSEG", {kMsegTextSize, gui::FontFamily::monospace()});
    const Pos2 c = rect.center();
    // Text is placed by its top left corner, hence the step back by half its width and height.
    painter.text({c.x - 0.5f * text->width(), c.y - 0.5f * text->height()}, text, colour);
    return true;
}

// Paints the backdrop and then the one glyph that fits the kind. Kinds not listed in the switch
// fall to the generic painter, which gets the kind code to work with.
void paint_module_glyph(gui::Painter& painter, Rect rect, const synth::NodeKind& kind, const GlyphLook& look) {
    using K = synth::NodeKindCode;
    // Written as negated comparisons so that a NaN size is refused as well as a small one.
    if (!rect.finite() || !(rect.width() >= 8.0f) || !(rect.height() >= 5.0f)) return;
    paint_glyph_background(painter, rect, look.dark);
    const Color32 c = look.colour;
    const bool hi = look.highlight;
    // Gives the shape number for the port marker. A kind that carries no waveform counts as Sine,
    // the same fallback module_glyph_caption uses, so picture and caption agree.
    const auto wave = [&] {
        return static_cast<std::uint8_t>(kind.waveform().value_or(synth::OscillatorWaveform::Sine));
    };
    switch (kind.code()) {
        case K::Oscillator:
        case K::Unison: paint_port_marker(painter, rect, wave(), c, hi); return;
        case K::FmOperator: paint_port_marker(painter, rect, 0, c, hi); return;
        case K::SyncOscillator: paint_glyph_sync_marker(painter, rect, wave(), c, hi); return;
        case K::Lfo:
            // Only Triangle has its own picture here. Any other LFO shape, or none at all, is
            // drawn as shape 0, while the caption still names the configured shape.
            paint_port_marker(painter, rect, kind.lfo_shape() == synth::LfoShape::Triangle ? 3 : 0, c, hi);
            return;
        case K::MultiWaveOscillator: paint_glyph_multiwave(painter, rect, c, hi); return;
        case K::Wavefolder: paint_glyph_wavefolder(painter, rect, c, hi); return;
        case K::CombResonator: paint_glyph_comb(painter, rect, c, hi); return;
        case K::Additive:
        case K::SpectralMorph: paint_glyph_partials(painter, rect, c); return;
        case K::Filter:
            // Bandpass has a painter of its own. The other modes share the response painter, whose
            // last argument is true for Highpass alone, so a missing mode is drawn as a lowpass.
            if (kind.filter_mode() == synth::FilterMode::Bandpass) {
                paint_glyph_filter_mode1(painter, rect, c, hi);
            } else {
                paint_glyph_filter_response(painter, rect, c, hi, kind.filter_mode() == synth::FilterMode::Highpass);
            }
            return;
        case K::StateVariableFilter:
        // These kinds have no single mode to show, so they use the non-highpass picture.
        case K::FilterBank: paint_glyph_filter_response(painter, rect, c, hi, false); return;
        case K::LadderFilter:
            paint_glyph_filter_response(painter, rect, c, hi, kind.ladder_mode() == synth::LadderMode::Highpass);
            return;
        case K::Mixer: paint_glyph_faders(painter, rect, c, hi); return;
        case K::UnitDelay: paint_glyph_unit_delay(painter, rect, c, hi); return;
        // The output glyph takes the phase from the look and no highlight flag.
        case K::Output: paint_glyph_output(painter, rect, c, look.output_phase); return;
        case K::Wavetable: paint_glyph_table(painter, rect, wavetable_glyph(), c, hi); return;
        case K::Constant: paint_glyph_table(painter, rect, constant_glyph(), c, hi); return;
        case K::Envelope: paint_glyph_envelope(painter, rect, c, hi); return;
        case K::Noise:
        case K::ColoredNoise:
        case K::PhysicalNoise: paint_glyph_noise(painter, rect, c, hi); return;
        case K::TriggerDelay: paint_glyph_trigger_delay(painter, rect, c, hi); return;
        case K::ContourEnvelope: paint_glyph_contour(painter, rect, c, hi); return;
        // The result is dropped: where the text does not fit, the backdrop stays empty.
        case K::FunctionGenerator: paint_glyph_text_mseg(painter, rect, c); return;
        default: paint_glyph_generic(painter, rect, kind.code(), c, hi); return;
    }
}

// Draws computed curves in place of a glyph. Boundaries and curve points are fractions of the
// inner rectangle; boundaries go first, so the curves lie over them.
void paint_module_response(gui::Painter& painter, Rect rect, const ResponsePlot& plot, const GlyphLook& look) {
    // At the smallest accepted size, 8 by 5, the 2-point inset on each side still leaves 4 by 1,
    // so the inner rectangle cannot turn inside out.
    if (!rect.finite() || !(rect.width() >= 8.0f) || !(rect.height() >= 5.0f)) return;
    paint_glyph_background(painter, rect, look.dark);
    // The curves keep a point clear of the backdrop's edge.
    const Rect inner{{rect.min.x + 2.0f, rect.min.y + 2.0f}, {rect.max.x - 2.0f, rect.max.y - 2.0f}};
    const Color32 c = look.colour;
    // Applied to alpha as well as to the colour channels. The cast drops the fraction, so 255
    // becomes 89.
    const auto scaled = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.35f); };
    const Color32 faint{scaled(c.r), scaled(c.g), scaled(c.b), scaled(c.a)};
    for (const float x : plot.boundaries) {
        // Only the x of the mapped point is used; the line itself spans the full inner height.
        const float at = module_glyph_at(inner, {x, 0.0f}).x;
        painter.line_segment({at, inner.min.y}, {at, inner.max.y}, {1.0f, faint});
    }
    const gui::Stroke line{look.highlight ? 2.0f : 1.5f, c};
    for (const PlotCurve& curve : plot.curves) {
        // A single point has no segment to stroke.
        if (curve.size() < 2) continue;
        // The vector is moved into the painter with the path, so each curve has to ask for a new
        // one.
        std::vector<Pos2> points = painter.spare_points(curve.size());
        for (const Pos2 f : curve) points.push_back(module_glyph_at(inner, f));
        painter.path(std::move(points), false, {}, line);
    }
}

// Describes in words what the glyph shows. An empty optional means the kind has no caption, which
// differs from an empty string.
std::optional<std::string> module_glyph_caption(const synth::NodeKind& kind) {
    using K = synth::NodeKindCode;
    const auto wave_caption = [&] {
        const auto shape = static_cast<std::uint8_t>(kind.waveform().value_or(synth::OscillatorWaveform::Sine));
        return fmt::format("{} waveform", choice_entry_label(waveform_entries(), shape));
    };
    switch (kind.code()) {
        case K::Oscillator:
        case K::SyncOscillator:
        case K::Unison: return wave_caption();
        case K::MultiWaveOscillator: return "Four waves from one phase clock";
        case K::Wavefolder: return "Static wavefolder transfer";
        case K::CombResonator: return "Configured comb loop response";
        case K::Additive:
        // A kind without a count reads as "0 partials" here.
        case K::SpectralMorph: return fmt::format("{} partials", kind.count().value_or(0));
        case K::Lfo: {
            const auto shape = static_cast<std::uint8_t>(kind.lfo_shape().value_or(synth::LfoShape::Sine));
            return fmt::format("{} waveform", choice_entry_label(lfo_shape_entries(), shape));
        }
        case K::Envelope: return "ADSR envelope";
        case K::Filter: {
            // The Lowpass fallback matches the glyph, which draws a missing mode without the
            // highpass flag. The ladder case below works the same way.
            const auto mode = static_cast<std::uint8_t>(kind.filter_mode().value_or(synth::FilterMode::Lowpass));
            return fmt::format("{} mode", choice_entry_label(filter_mode_entries(), mode));
        }
        case K::LadderFilter: {
            const auto mode = static_cast<std::uint8_t>(kind.ladder_mode().value_or(synth::LadderMode::Lowpass));
            return fmt::format("{} mode", choice_entry_label(ladder_mode_entries(), mode));
        }
        case K::StateVariableFilter: return "Multiple filter outputs";
        case K::UnitDelay: return "One sample of delay";
        case K::ContourEnvelope: return "Delay, attack, hold, decay, sustain and release";
        case K::FunctionGenerator: return "Function generator · configured curve requires a known host rate";
        default: return std::nullopt;
    }
}

// Draws a compact box and returns where the label band and the picture ended up. Label sizes are
// tried first, because the chosen band decides how much height remains for the picture.
CompactBoxLayout paint_module_box(gui::Painter& painter, const synth::NodeSpec& module, Rect box, Rect clip, float zoom,
                                  const GlyphLook& look, float rail, const ResponsePlot* plot) {
    CompactBoxLayout layout;
    // The compact form exists only below zoom 1. A NaN zoom also fails this test, and the caller
    // then gets the untouched default layout.
    if (!box.finite() || !(zoom < 1.0f) || painter.fonts() == nullptr) return layout;
    const Rect shown{{std::max(box.min.x, clip.min.x), std::max(box.min.y, clip.min.y)},
                     {std::min(box.max.x, clip.max.x), std::min(box.max.y, clip.max.y)}};
    // Only drawing is limited to the visible part. The measurements below use the full box, so
    // text and glyph do not reflow as the box scrolls out of view.
    gui::Painter inside = painter.with_clip(shown);
    const float p = std::min(0.1f * box.height(), 4.0f);
    const float width = box.width() - 8.0f;
    // Height the label may use: half of the box after 8 points are taken off, less the padding and
    // a 4-point gap. A box 60 high has a padding of 4 and so leaves 18.
    const float room = (box.height() - 8.0f) / 2.0f - p - 4.0f;
    // Formatted in place: every box is drawn each frame.
    std::array<char, 32> buffer{};
    const auto formatted =
        fmt::format_to_n(buffer.data(), buffer.size(), "{} #{}", module_kind_tag(module.kind.code()), module.id.value);
    // fmt reports the length the full text would have had, even when it was cut to the buffer.
    // Without the min, the view could run past the array.
    const std::string_view text(buffer.data(), std::min(formatted.size, buffer.size()));
    gui::Fonts& fonts = *painter.fonts();
    // Measures letters with an ascender and a descender, plus 2 points, so the line height does
    // not depend on the label's own letters.
    const auto line = [&](float size) {
        return fonts.layout_no_wrap("Ag", {size, gui::FontFamily::proportional()})->height() + 2.0f;
    };
    struct Candidate {
        float size;
        std::uint32_t rows;
    };
    std::shared_ptr<const gui::Galley> galley;
    if (width > 0.0f && room > 0.0f) {
        // Ordered by preference: two rows at full size, one row at full size, then one smaller
        // row. The first that fits uncut wins.
        for (const Candidate c : {Candidate{12.0f, 2}, Candidate{12.0f, 1}, Candidate{10.5f, 1}}) {
            // Two rows only when the band holds two lines.
            if (c.rows == 2 && !(room >= 2.0f * line(12.0f))) continue;
            auto g = fonts.layout_text(text, {c.size, gui::FontFamily::proportional()}, width, c.rows);
            // Two rows take the height the text really has, while a single row takes the standard
            // line height so that neighbouring boxes get equal bands.
            const float band = c.rows == 2 ? g->height() : line(c.size);
            if (band > room) continue;
            if (g->elided) continue;  // cut: try a smaller one, else no text
            layout.text_size = c.size;
            layout.band = {{box.min.x + 4.0f, box.min.y + p}, {box.max.x - 4.0f, box.min.y + p + band}};
            galley = std::move(g);
            break;
        }
    }
    if (galley) {
        const Pos2 c = layout.band.center();
        inside.text({c.x - 0.5f * galley->width(), c.y - 0.5f * galley->height()}, galley, look.colour);
    }
    // A text size above zero is the sign that a label was placed; if each candidate failed, no
    // band is reserved.
    const float band = layout.text_size > 0.0f ? layout.band.height() : 0.0f;
    // The rail is taken off the bottom of the box and held between zero and the box height. A
    // non-finite rail counts as zero, since clamp would let a NaN through.
    const Rect body{box.min,
                    {box.max.x, box.max.y - (std::isfinite(rail) ? std::clamp(rail, 0.0f, box.height()) : 0.0f)}};
    const float w = std::min(0.76f * box.width(), 180.0f);
    // The label's space is taken off twice, above and below, because the picture is centred in the
    // body. With a box 100 high, no rail, padding 4 and a band of 16, the height is 100 - 2 * 24 =
    // 52, which starts 4 points under the band.
    const float h = layout.text_size > 0.0f ? std::min(body.height() - 2.0f * (p + band + 4.0f), 80.0f)
                                            : std::min(body.height() - 2.0f * p, 80.0f);
    const Pos2 c = body.center();
    // A negative height becomes zero, so the rectangle never inverts; the painters below then skip
    // it as too small.
    layout.glyph = {{c.x - 0.5f * w, c.y - 0.5f * std::max(h, 0.0f)}, {c.x + 0.5f * w, c.y + 0.5f * std::max(h, 0.0f)}};
    if (plot) {
        paint_module_response(inside, layout.glyph, *plot, look);
    } else {
        paint_module_glyph(inside, layout.glyph, module.kind, look);
    }
    return layout;
}

}  // namespace orrin::vale::workbench
