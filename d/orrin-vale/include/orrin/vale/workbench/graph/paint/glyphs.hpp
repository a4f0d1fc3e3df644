// The small diagrams in module bodies: the backdrop, the filled polyline they
// are drawn with, the waveform marker, the comb, partial bars, faders, filter
// responses, the unit delay's samples, the output meter and the generic
// curves; and the product mark. Shapes are fractions of the glyph rectangle
// unless given in points.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::vale::workbench {

// The colour at a fraction of its opacity (every premultiplied byte scaled).
ulvar::gui::Color32 glyph_fade(ulvar::gui::Color32 colour, float fraction) noexcept;

// Only for a rectangle of at least 32 × 20; true when drawn.
bool paint_glyph_background(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, bool dark);

// The area down to the baseline filled with a fading gradient, a glow when
// highlighted, then the line; nothing for fewer than 2 points.
void paint_glyph_polyline(ulvar::gui::Painter& painter, std::span<const ulvar::gui::Pos2> points,
                          ulvar::gui::Color32 colour, bool highlight, float baseline, float width);

// A kept list for a glyph's points (emptied): every box draws its glyph each frame.
std::vector<ulvar::gui::Pos2>& glyph_scratch();

// The point builders fill a kept list (replaced).
// 1 saw, 2 square, 3 triangle, anything else a 33-point sine.
void port_marker_points_into(std::vector<ulvar::gui::Pos2>& out, ulvar::gui::Rect rect, std::uint8_t shape);
void paint_port_marker(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, std::uint8_t shape,
                       ulvar::gui::Color32 colour, bool highlight);
// The sync oscillator's marker with its reset line.
void paint_glyph_sync_marker(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, std::uint8_t shape,
                             ulvar::gui::Color32 colour, bool highlight);

void paint_glyph_comb(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour, bool highlight);
void paint_glyph_partials(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour);
void paint_glyph_faders(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                        bool highlight);
// The response for a cut-off at 0.52 of the width, one of two shapes by the flag.
void filter_response_points_into(std::vector<ulvar::gui::Pos2>& out, ulvar::gui::Rect rect, bool flag);
void paint_glyph_filter_response(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                                 bool highlight, bool flag);
// 29 points.
void filter_mode1_points_into(std::vector<ulvar::gui::Pos2>& out, ulvar::gui::Rect rect);
void paint_glyph_filter_mode1(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                              bool highlight);
// Four samples; false (nothing drawn) when the inset area is under 12 × 6.
bool paint_glyph_unit_delay(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour,
                            bool highlight);

inline constexpr ulvar::gui::Color32 kMeterAmber = ulvar::gui::Color32::rgb(0xF5, 0x9E, 0x0B);
// One row of 8 segments for a level; the colour of each segment.
std::array<ulvar::gui::Color32, 8> meter_row_colours(float level, ulvar::gui::Color32 colour) noexcept;
void paint_meter_row(ulvar::gui::Painter& painter, ulvar::gui::Rect row, float level, ulvar::gui::Color32 colour);
// The two rows' levels for a pulse phase (0 while audio is stopped).
std::array<float, 2> output_meter_levels(float phase) noexcept;
void paint_glyph_output(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, ulvar::gui::Color32 colour, float phase);
inline constexpr float kOutputPulsePeriod = 1.8f;

// 25 points of the kind's shape.
void generic_glyph_points_into(std::vector<ulvar::gui::Pos2>& out, ulvar::gui::Rect rect, synth::NodeKindCode kind);
void paint_glyph_generic(ulvar::gui::Painter& painter, ulvar::gui::Rect rect, synth::NodeKindCode kind,
                         ulvar::gui::Color32 colour, bool highlight);

inline constexpr ulvar::gui::Vec2 kProductMarkSize{30.0f, 26.0f};
void paint_product_mark_at(ulvar::gui::Painter& painter, ulvar::gui::Rect widget);
// The 30 × 26 widget with its hover text.
ulvar::gui::Response paint_product_mark(ulvar::gui::Ui& ui);

}  // namespace orrin::vale::workbench
