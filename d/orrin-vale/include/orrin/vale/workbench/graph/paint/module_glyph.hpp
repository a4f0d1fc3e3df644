// What a module box shows of its kind: the diagram by kind (the glyph
// dispatch with its point glyphs, the multi-wave rows, the wavefolder's
// transfer and "MSEG"), the glyph's caption, and the compact content below
// zoom 1 (the kind tag and number over the diagram).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::vale::workbench {

// The point glyphs: fractions of the rectangle, stroked at 1.65 and filled to
// the baseline.
enum class GlyphBaseline : std::uint8_t { Bottom, Centre };  // bottom − 2, or the vertical centre
struct PointGlyph {
    std::span<const ulvar::gui::Pos2> points;
    GlyphBaseline baseline;
};
PointGlyph trigger_delay_glyph() noexcept;
PointGlyph contour_glyph() noexcept;
PointGlyph wavetable_glyph() noexcept;
PointGlyph noise_glyph() noexcept;
PointGlyph envelope_glyph() noexcept;
PointGlyph constant_glyph() noexcept;

void paint_glyph_table(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, PointGlyph glyph,
                       ulvar::gui::Color32 colour, bool highlight);
void paint_glyph_trigger_delay(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                               bool highlight);
void paint_glyph_contour(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                         bool highlight);
void paint_glyph_noise(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour, bool highlight);
inline constexpr float kEnvelopeDotRadius = 2.1f;
// With dots on the second to fourth points from 20 points high.
void paint_glyph_envelope(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                          bool highlight);
// Four wave rows, shapes 0 to 3 from the top.
void paint_glyph_multiwave(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                           bool highlight);
// The transfer of drive 2, bias 0, threshold 1, mix 1, gain 1, offset 0.
void paint_glyph_wavefolder(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                            bool highlight);
inline constexpr float kMsegTextSize = 9.5f;
// "MSEG" centred in the monospace font; only from 24 × 10, true when drawn.
bool paint_glyph_text_mseg(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour);

struct GlyphLook {
    ulvar::gui::Color32 colour;
    bool highlight = false;
    bool dark = true;
    float output_phase = 0.0f;  // the output meter's pulse
};
// Nothing under 8 × 5; the backdrop, then the kind's diagram.
void paint_module_glyph(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, const synth::NodeKind& kind,
                        const GlyphLook& look);
struct ResponsePlot;
// In place of the glyph: the backdrop, a multi-segment envelope's segment
// ends as faint verticals, then each curve of the unit-square plot (y down)
// stretched over the rectangle. Nothing under 8 × 5.
void paint_module_response(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, const ResponsePlot& plot,
                           const GlyphLook& look);

// The glyph's hover text, none for kinds without one.
std::optional<std::string> module_glyph_caption(const synth::NodeKind& kind);

// Below zoom 1: the text band (the tag and "#{id}" at 12 or 10.5 points on
// at most two rows) and the glyph (or the module's response plot, when it has
// one) centred on the box, or on the part above `rail` points kept free at its
// bottom (the jacks' rail).
struct CompactBoxLayout {
    float text_size = 0.0f;  // 0: no text
    ulvar::gui::Rect band;
    ulvar::gui::Rect glyph;
};
CompactBoxLayout paint_module_box(ulvar::gui::Painter& painter, const synth::NodeSpec& module, ulvar::gui::Rect box,
                                  ulvar::gui::Rect clip, float zoom, const GlyphLook& look, float rail = 0.0f,
                                  const ResponsePlot* plot = nullptr);

}  // namespace orrin::vale::workbench
