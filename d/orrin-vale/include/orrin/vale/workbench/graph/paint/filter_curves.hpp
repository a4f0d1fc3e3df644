// The filter modules' response diagrams: stylised magnitude shapes (not a
// computed frequency response), one per shown filter output, moved by the
// cutoff and sharpened by the resonance or quality. Curves are polylines in
// the unit square, x from left to right and y downwards (a small y is loud);
// the response plot maps them onto its rectangle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/vale/views/inspector/control_laws.hpp"

namespace orrin::vale::workbench {

using FilterCurve = std::vector<ulvar::gui::Pos2>;

// Every y of a curve lies in this band.
inline constexpr float kCurveTop = 0.08f;
inline constexpr float kCurveBottom = 0.92f;

enum class FilterShape : std::uint8_t { Lowpass = 0, Bandpass, Highpass, Notch, Flat };

// What the builders read of a module's parameters: a position is the value's
// place in its range (0..=1), a value the stored value; none when the module
// has no such parameter.
struct FilterCurveInputs {
    std::optional<float> cutoff_position{};
    std::optional<float> resonance_value{};
    std::optional<float> slope_position{};
    std::optional<float> quality_position{};
    std::optional<float> lowpass_gain{};
    std::optional<float> bandpass_gain{};
    std::optional<float> highpass_gain{};
};

// Flat: (0, 0.22)–(1, 0.22). Otherwise 49 points around the centre
// 0.14 + 0.72 × cutoff; a shape byte past Flat is flat too. Non-finite
// inputs still give finite points inside the band.
FilterCurve filter_shape_curve(FilterShape shape, float cutoff_position, float resonance, float width);
FilterCurve filter_shape_curve(std::uint8_t shape, float cutoff_position, float resonance, float width);

// The ladder filter: shape 2 × mode (0 lowpass, 1 highpass, a mode no
// document holds flat); one curve, none without cutoff, resonance and slope.
std::optional<std::vector<FilterCurve>> slope_filter_curves(const FilterCurveInputs& inputs, std::uint8_t mode);

// The single-output filter in its mode's shape; one curve, none without
// cutoff and resonance.
std::optional<std::vector<FilterCurve>> mode_filter_curves(const FilterCurveInputs& inputs, std::uint8_t shape);

struct SvfResponse {
    std::string caption;              // "SVF unwired mixed output: mixed", "SVF connected outputs: lowpass / highpass"
    std::vector<FilterCurve> curves;  // one per shown output, in port order
    std::vector<std::uint8_t> outputs;
    friend bool operator==(const SvfResponse&, const SvfResponse&) = default;
};

// The distinct output ports of the cables leaving `module`, ascending; {0}
// when none leaves it.
std::vector<std::uint8_t> svf_shown_outputs(const synth::Patch& design, synth::NodeId module);

// The state-variable filter: one curve per shown output, the mixed output the
// gain-weighted blend of lowpass, bandpass and highpass. None without cutoff
// and quality, or, when the mixed output shows, without the three gains.
std::optional<SvfResponse> svf_response_curves(const FilterCurveInputs& inputs, const synth::Patch& design,
                                               synth::NodeId module);

}  // namespace orrin::vale::workbench
