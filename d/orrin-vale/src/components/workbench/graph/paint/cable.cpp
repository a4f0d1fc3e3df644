/*
 * Computes the geometry, colours and texts used to draw cables and modulation routes. A cable
 * follows its curve unless that meets a module box, in which case it takes a square detour past
 * all the boxes. Link colours are derived from the signal class, and the halo and moving dots from
 * the link's colour. The functions keep no state, so equal arguments give equal results.
 */
#include "orrin/vale/workbench/graph/paint/cable.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/data_kit/components/node_graph.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

using ulvar::gui::Color32;
using ulvar::gui::Pos2;
using ulvar::gui::Rect;
namespace node_graph = ulvar::data_kit::node_graph;

namespace {

// Compares the segment's bounding rectangle with the box, so a slanted segment that merely passes
// near a corner can count as a hit. Because of the shrinking, a cable that just touches a module's
// edge, as at a port on its border, does not.
bool cable_segment_meets(Pos2 a, Pos2 b, Rect box) {
    // The box shrunk by 1 point on each side; a box thinner than 2 meets nothing.
    const Rect inner{{box.min.x + 1.0f, box.min.y + 1.0f}, {box.max.x - 1.0f, box.max.y - 1.0f}};
    if (!(inner.min.x < inner.max.x) || !(inner.min.y < inner.max.y)) return false;
    return std::min(a.x, b.x) < inner.max.x && std::max(a.x, b.x) > inner.min.x && std::min(a.y, b.y) < inner.max.y &&
           std::max(a.y, b.y) > inner.min.y;
}

// Writes the path into `out`, replacing its contents. `rect_of` gets the rectangle out of an
// entry, so the container's element type does not matter.
template <class Boxes, class Each>
void cable_path_around(std::vector<Pos2>& out, Pos2 from, Pos2 to, float zoom, const Boxes& boxes, Each rect_of) {
    const auto curve = node_graph::cable_curve(from, to);
    bool crosses = false;
    float top = INFINITY;
    float bottom = -INFINITY;
    for (const auto& entry : boxes) {
        const Rect box = rect_of(entry);
        top = std::min(top, box.min.y);
        bottom = std::max(bottom, box.max.y);
        // Once a crossing is known the segment tests stop, but the outer loop runs on: top and
        // bottom must cover all the boxes, not only the one that was hit.
        for (std::size_t i = 0; !crosses && i + 1 < curve.size(); ++i) {
            crosses = cable_segment_meets(curve[i], curve[i + 1], box);
        }
    }
    if (!crosses) {
        out.assign(curve.begin(), curve.end());
        return;
    }
    const float e = 18.0f * zoom;
    const float above = top - e;
    const float below = bottom + e;
    const auto legs = [&](float c) { return std::abs(to.y - c) + std::abs(from.y - c); };
    // Takes the side with less vertical travel; a tie goes above. With boxes from 100 to 300, zoom
    // 1 and ends at y 250 and 280, going above at 82 costs 168 + 198 and going below at 318 costs
    // 68 + 38, so the cable goes below.
    const float c = legs(below) < legs(above) ? below : above;
    // Leaves to the right of `from`, runs level past the boxes and enters `to` from the left.
    out.assign({from, {from.x + e, from.y}, {from.x + e, c}, {to.x - e, c}, {to.x - e, to.y}, to});
}

}  // namespace

void paint_cable_into(std::vector<Pos2>& out, Pos2 from, Pos2 to, float zoom, const ModuleRects& boxes) {
    cable_path_around(out, from, to, zoom, boxes, [](const auto& entry) { return entry.second; });
}

// Classes 1 to 3 share a colour. Class 4 has no case of its own and takes the default, like
// everything above 5.
Color32 signal_colour(std::uint8_t signal_class) noexcept {
    switch (signal_class) {
        case 0: return Color32::rgb(0x40, 0xC4, 0xFF);
        case 1:
        case 2:
        case 3: return Color32::rgb(0xA7, 0x8B, 0xFA);
        case 5: return Color32::rgb(0xF5, 0x9E, 0x0B);
        default: return Color32::rgb(0x2D, 0xD4, 0xBF);
    }
}

namespace {
// Rounds and clamps before the cast, since converting a float outside the byte range is undefined.
std::uint8_t link_scaled_byte(std::uint8_t v, float f) {
    return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * f), 0.0f, 255.0f));
}
}  // namespace

Color32 cable_colour(std::uint8_t signal_class) noexcept {
    const Color32 c = signal_colour(signal_class);
    // Alpha 214 is 255 times 0.84, rounded. The colour bytes are scaled by the same factor, which
    // makes this a premultiplied colour; changing one of the two means changing the other.
    return {link_scaled_byte(c.r, 0.84f), link_scaled_byte(c.g, 0.84f), link_scaled_byte(c.b, 0.84f), 214};
}

Color32 cable_halo_colour(Color32 cable) noexcept {
    // Alpha is scaled along with the colour bytes, so the halo stays premultiplied: an alpha of
    // 214 becomes 34.
    return {link_scaled_byte(cable.r, 0.16f), link_scaled_byte(cable.g, 0.16f), link_scaled_byte(cable.b, 0.16f),
            link_scaled_byte(cable.a, 0.16f)};
}

LinkWidths cable_widths(bool selected) noexcept { return selected ? LinkWidths{2.4f, 5.0f} : LinkWidths{1.5f, 3.6f}; }

float route_width(bool selected) noexcept { return selected ? 2.5f : 1.5f; }

Color32 indexed_accent_colour(std::size_t index, bool dark) noexcept {
    using K = synth::NodeKindCode;
    constexpr Color32 kUtility = Color32::rgb(0x60, 0xA5, 0xFA);
    constexpr Color32 kSource = Color32::rgb(0x2D, 0xD4, 0xBF);
    constexpr Color32 kShaper = Color32::rgb(0xF5, 0x9E, 0x0B);
    constexpr Color32 kModulation = Color32::rgb(0xA7, 0x8B, 0xFA);
    constexpr Color32 kOutput = Color32::rgb(0x34, 0xD3, 0x99);
    Color32 c = kUtility;
    // The range is checked before the cast to the enum. An index outside it, or a kind not listed
    // below, keeps the utility colour.
    if (index >= 1 && index <= 37) {
        switch (static_cast<K>(index)) {
            case K::Oscillator:
            case K::SyncOscillator:
            case K::MultiWaveOscillator:
            case K::Unison:
            case K::FmOperator:
            case K::Additive:
            case K::Wavetable:
            case K::Noise:
            case K::ColoredNoise:
            case K::PhysicalNoise:
            case K::SpectralMorph:
            case K::SamplePlayer:
            case K::Granular: c = kSource; break;
            case K::Wavefolder:
            case K::CombResonator:
            case K::Filter:
            case K::StateVariableFilter:
            case K::LadderFilter:
            case K::FilterBank: c = kShaper; break;
            case K::Lfo:
            case K::Envelope:
            case K::SampleHold:
            case K::SampleHoldBank:
            case K::Slew:
            case K::StepSequencer:
            case K::ControlSequencer:
            case K::ContourEnvelope:
            case K::FunctionGenerator: c = kModulation; break;
            case K::Output: c = kOutput; break;
            default: break;
        }
    }
    if (dark) return c;
    // Integer arithmetic that rounds down: 0x60 is 96, and 74 percent of it is 71. The product is
    // unsigned int, so it cannot overflow a byte before the division.
    const auto scale = [](std::uint8_t v, unsigned percent) { return static_cast<std::uint8_t>(v * percent / 100u); };
    return Color32::rgb(scale(c.r, 74), scale(c.g, 70), scale(c.b, 76));
}

// Gives two dots half a link apart. The share per link index keeps neighbouring links out of step:
// phase 0.7 on link 1 gives about 0.89 and 0.39.
std::array<float, 2> signal_dot_fractions(float phase, std::uint32_t link) noexcept {
    const float base = phase + 0.19f * static_cast<float>(link);
    std::array<float, 2> out{};
    for (std::size_t k = 0; k < 2; ++k) {
        float f = std::fmod(base + 0.5f * static_cast<float>(k), 1.0f);
        // fmod keeps the sign of its argument, so -0.25 has to become 0.75. An infinite or NaN
        // phase gives NaN, which fails both comparisons and ends as 0.
        if (!(f >= 0.0f)) f = f < 0.0f ? f + 1.0f : 0.0f;  // a negative or non-finite phase
        out[k] = std::min(f, 1.0f);
    }
    return out;
}

// Measures the fraction by length and not by point count, so a dot moves evenly over long and
// short segments. With segments of 10 and 30 and a fraction of 0.5, 20 is to be covered: 10 uses
// up the first segment, and the point lies a third of the way along the second.
std::optional<Pos2> point_along(std::span<const Pos2> points, float fraction) noexcept {
    if (points.empty()) return std::nullopt;
    float total = 0.0f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) total += (points[i + 1] - points[i]).length();
    // A path with practically no length, or with a length that is not finite, has no meaningful
    // fraction; its first point stands in.
    if (points.size() == 1 || !(total >= 0.001f) || !std::isfinite(total)) return points.front();
    float left = std::clamp(fraction, 0.0f, 1.0f) * total;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const float step = (points[i + 1] - points[i]).length();
        // Repeated points give a step of 0, which must not be divided by.
        if (left <= step && step > 0.0f) {
            const float t = left / step;
            return Pos2{points[i].x + (points[i + 1].x - points[i].x) * t,
                        points[i].y + (points[i + 1].y - points[i].y) * t};
        }
        left -= step;
    }
    // Reached when rounding in the subtractions leaves a little over after the last segment.
    return points.back();
}

SignalDot signal_dot_colours(Color32 link, bool dark) noexcept {
    const float halo = dark ? 0.3f : 0.22f;
    SignalDot out{{link_scaled_byte(link.r, halo), link_scaled_byte(link.g, halo), link_scaled_byte(link.b, halo),
                   link_scaled_byte(link.a, halo)},
                  link};
    if (dark) {
        // 45 % of the way to opaque white, premultiplied bytes.
        const auto towards = [](std::uint8_t v) {
            return static_cast<std::uint8_t>(
                std::clamp(std::round(static_cast<float>(v) + (255.0f - static_cast<float>(v)) * 0.45f), 0.0f, 255.0f));
        };
        // Alpha moves by the same rule as the colours, so no colour byte ends up above it. A byte
        // of 100 becomes 170.
        out.dot = {towards(link.r), towards(link.g), towards(link.b), towards(link.a)};
    }
    return out;
}

// `index` must be valid, as at() throws otherwise. If the target module or its parameter
// description is not found, the label stays empty and the unit is that of a plain value.
std::string route_hover_text(const ulvar::kit::Catalog& catalog, const synth::Patch& design, std::size_t index) {
    const synth::ParameterModulation& route = design.modulations.at(index);
    std::string_view label;
    std::string_view unit = parameter_unit_name(synth::ParameterUnit::Plain);
    if (const synth::NodeSpec* target = find_module(design, route.target.node.value)) {
        if (const auto* d = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(target->kind),
                                                                 route.target.parameter)) {
            label = catalog.lookup(d->label);
            unit = parameter_unit_name(d->unit);
        }
    }
    // Kept in a local because name.view() below refers to it while the text is being filled in.
    const auto name = route.target.parameter.text();
    return fill_in_order(
        catalog.lookup("Modulation {}: #{} output{} \u2192 #{} {} \u00b7 {}\nDepth {} \u00b7 offset {} ({})\nClick to "
                       "inspect the actual parameter and physical mapping."),
        {std::to_string(index + 1), std::to_string(route.from.node.value), std::to_string(route.from.port),
         std::to_string(route.target.node.value), label, name.view(),
         shortest_text(route.scale.widened(), route.scale.is_binary64()),
         shortest_text(route.offset.widened(), route.offset.is_binary64()), unit});
}

}  // namespace orrin::vale::workbench
