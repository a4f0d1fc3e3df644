// How links between module boxes are shaped and coloured: the cable's path
// that steers around boxes, the cable and route colours and widths, the
// module accent palette, the travelling signal dots and the route's hover
// text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"

namespace orrin::vale::workbench {

// The cable from an output port to an input port: the node graph's curve,
// or, when a segment's bounding box overlaps a box shrunk by 1 point on each
// side, six points around all boxes 18 × zoom above the highest top or below
// the lowest bottom, whichever makes the vertical legs shorter (above on a tie).
// Into `out` (replaced), whose storage the canvas keeps across frames.
void paint_cable_into(std::vector<ulvar::gui::Pos2>& out, ulvar::gui::Pos2 from, ulvar::gui::Pos2 to, float zoom,
                      const ModuleRects& boxes);

// ---- Colours and widths ----

// By the source port's signal class byte.
ulvar::gui::Color32 signal_colour(std::uint8_t signal_class) noexcept;
// The signal colour × 0.84 in each of R, G, B with alpha 214.
ulvar::gui::Color32 cable_colour(std::uint8_t signal_class) noexcept;
// Every byte, alpha included, × 0.16 (drawn in the dark theme only).
ulvar::gui::Color32 cable_halo_colour(ulvar::gui::Color32 cable) noexcept;
inline constexpr ulvar::gui::Color32 kRouteColour{173, 132, 201, 209};

struct LinkWidths {
    float line = 1.5f;
    float halo = 3.6f;
};
LinkWidths cable_widths(bool selected) noexcept;
float route_width(bool selected) noexcept;

// The module accent by kind code: 37 entries for codes 1..37, #60A5FA
// outside; the light theme scales R, G, B by 74, 70 and 76 percent.
ulvar::gui::Color32 indexed_accent_colour(std::size_t index, bool dark) noexcept;

// ---- Signal dots ----

inline constexpr float kSignalPeriod = 2.2f;
inline constexpr std::uint32_t kRouteLinkOffset = 37;
// The two fractions along a link: (phase + 0.19 × link + k / 2) mod 1.
std::array<float, 2> signal_dot_fractions(float phase, std::uint32_t link) noexcept;
// The point at a fraction of the polyline's length: its first point when it
// is shorter than 0.001 or has one point; none without points.
std::optional<ulvar::gui::Pos2> point_along(std::span<const ulvar::gui::Pos2> points, float fraction) noexcept;

struct SignalDot {
    ulvar::gui::Color32 halo;
    ulvar::gui::Color32 dot;
};
inline constexpr float kSignalHaloRadius = 4.4f;
inline constexpr float kSignalDotRadius = 2.0f;
SignalDot signal_dot_colours(ulvar::gui::Color32 link, bool dark) noexcept;

// ---- Texts ----

// "Modulation {j+1}: #{m} output{p} → #{t} {label} · {id}\nDepth … ({unit})\n…".
std::string route_hover_text(const ulvar::kit::Catalog& catalog, const synth::Patch& design, std::size_t index);

}  // namespace orrin::vale::workbench
