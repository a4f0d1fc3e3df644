/*
 * Small filter response pictures are built as polylines whose x runs from 0 to 1 and whose y grows
 * downwards, so a louder response has a smaller y. The slope, mode and state-variable entry points
 * check their optional inputs, choose a shape code, a width and a resonance, and pass them to the
 * shared shape builder. A missing input that is needed yields no result instead of a guessed
 * curve. The state-variable path also reads the patch cables to decide which outputs to draw and
 * name in its caption.
 */
#include "orrin/vale/workbench/graph/paint/filter_curves.hpp"

#include "orrin/vale/ui/lookups.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using synth::ParameterCode;
using synth::ParameterId;

namespace {

constexpr int kShapeSegments = 48;
constexpr float kFlatLevel = 0.22f;
constexpr float kSilentLevel = 0.85f;

// Into the band; a NaN (from non-finite inputs) reads as silence.
float clamp_to_band(float y) noexcept {
    // Tested first because std::min and std::max would let a NaN in this position pass straight
    // through.
    if (std::isnan(y)) return kSilentLevel;
    return std::min(std::max(y, kCurveTop), kCurveBottom);
}

FilterCurve flat_curve() { return {gui::Pos2{0.0f, kFlatLevel}, gui::Pos2{1.0f, kFlatLevel}}; }

}  // namespace

FilterCurve filter_shape_curve(FilterShape shape, float cutoff_position, float resonance, float width) {
    return filter_shape_curve(static_cast<std::uint8_t>(shape), cutoff_position, resonance, width);
}

FilterCurve filter_shape_curve(std::uint8_t shape, float cutoff_position, float resonance, float width) {
    // Codes from Flat upwards, including out-of-range ones, give the two-point flat line before
    // the cast to the enumeration.
    if (shape >= static_cast<std::uint8_t>(FilterShape::Flat)) return flat_curve();
    const auto kind = static_cast<FilterShape>(shape);
    FilterCurve curve;
    curve.reserve(kShapeSegments + 1);
    // Positions 0 to 1 map to 0.14 to 0.86, which keeps the cut-off away from both edges.
    const float centre = 0.14f + 0.72f * cutoff_position;
    for (int i = 0; i <= kShapeSegments; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(kShapeSegments);
        const float t = (x - centre) / width;
        const float bump = std::max(1.0f - std::abs(t), 0.0f);
        // A ramp from 0 to 1, starting half a width below the centre and ending half a width above
        // it.
        const float p = std::min(std::max(t + 0.5f, 0.0f), 1.0f);
        const float peak = kind == FilterShape::Notch ? 0.0f : 0.12f * bump * resonance;
        float level = 0.0f;
        switch (kind) {
            case FilterShape::Lowpass: level = 1.0f - p; break;
            case FilterShape::Bandpass: level = bump; break;
            case FilterShape::Highpass: level = p; break;
            case FilterShape::Notch: level = 1.0f - bump; break;
            case FilterShape::Flat: break;
        }
        // Subtracting raises the curve. A low-pass at its centre with resonance 1 has level 0.5
        // and peak 0.12, so y is 0.85 - 0.3 - 0.12 = 0.43.
        curve.push_back({x, clamp_to_band(kSilentLevel - 0.6f * level - peak)});
    }
    return curve;
}

std::optional<std::vector<FilterCurve>> slope_filter_curves(const FilterCurveInputs& inputs, std::uint8_t mode) {
    if (!inputs.cutoff_position || !inputs.resonance_value || !inputs.slope_position) return std::nullopt;
    // Modes 0, 1 and 2 become shape codes 0, 2 and 4. Doubling in unsigned and capping at 255
    // keeps mode 128 from wrapping to code 0; it draws flat instead.
    const auto shape = static_cast<std::uint8_t>(std::min(2 * static_cast<unsigned>(mode), 255u));
    std::vector<FilterCurve> curves;
    // A higher slope position narrows the transition, from a width of 0.3 at position 0 to 0.12 at
    // position 1.
    curves.push_back(filter_shape_curve(shape, *inputs.cutoff_position, *inputs.resonance_value / 1.25f,
                                        0.3f - 0.18f * *inputs.slope_position));
    return curves;
}

std::optional<std::vector<FilterCurve>> mode_filter_curves(const FilterCurveInputs& inputs, std::uint8_t shape) {
    if (!inputs.cutoff_position || !inputs.resonance_value) return std::nullopt;
    std::vector<FilterCurve> curves;
    curves.push_back(filter_shape_curve(shape, *inputs.cutoff_position, *inputs.resonance_value, 0.22f));
    return curves;
}

std::vector<std::uint8_t> svf_shown_outputs(const synth::Patch& design, synth::NodeId module) {
    std::vector<std::uint8_t> ports;
    for (const synth::Cable& cable : design.cables) {
        if (cable.from.node == module) ports.push_back(cable.from.port);
    }
    // Several cables may leave one port. Sorting puts the repeats side by side, which std::unique
    // needs to remove them.
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    // An unwired module still shows port 0, so the result is never empty.
    if (ports.empty()) ports.push_back(0);
    return ports;
}

std::optional<SvfResponse> svf_response_curves(const FilterCurveInputs& inputs, const synth::Patch& design,
                                               synth::NodeId module) {
    if (!inputs.cutoff_position || !inputs.quality_position) return std::nullopt;
    const float cutoff = *inputs.cutoff_position;
    const float q = *inputs.quality_position;
    const float width = 0.3f - 0.18f * q;
    // Asked separately because the list of shown outputs is the same for an unwired module and for
    // one wired from port 0 alone.
    const bool wired = std::any_of(design.cables.begin(), design.cables.end(),
                                   [&](const synth::Cable& cable) { return cable.from.node == module; });
    SvfResponse response;
    response.outputs = svf_shown_outputs(design, module);
    synth::NodeSpec svf{};
    svf.kind = synth::NodeKind(synth::NodeKindCode::StateVariableFilter);
    response.caption = wired ? "SVF connected outputs: " : "SVF unwired mixed output: ";
    const std::vector<std::string_view> names = ui::output_port_names(response.outputs, svf);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) response.caption += " / ";
        response.caption += names[i];
    }
    for (const std::uint8_t port : response.outputs) {
        switch (port) {
            case 0: {
                // The gains matter for the mixed output alone. If one is missing, the whole
                // response is dropped, including curves already added.
                if (!inputs.lowpass_gain || !inputs.bandpass_gain || !inputs.highpass_gain) return std::nullopt;
                const float gains[] = {*inputs.lowpass_gain, *inputs.bandpass_gain, *inputs.highpass_gain};
                const FilterCurve parts[] = {filter_shape_curve(FilterShape::Lowpass, cutoff, q, width),
                                             filter_shape_curve(FilterShape::Bandpass, cutoff, q, width),
                                             filter_shape_curve(FilterShape::Highpass, cutoff, q, width)};
                // The floor of 1 means weak gains are not boosted: a single gain of 0.5 draws at
                // half height, while gains of 1, 1 and 1 are each divided by 3.
                const float total = std::max(std::abs(gains[0]) + std::abs(gains[1]) + std::abs(gains[2]), 1.0f);
                FilterCurve mixed = parts[0];
                for (std::size_t i = 0; i < mixed.size(); ++i) {
                    float sum = 0.0f;
                    // Each part counts as its height above the silent level, so a negative gain
                    // pulls the mix down. The parts share their x values and point count, which
                    // allows adding them index by index.
                    for (int k = 0; k < 3; ++k) sum += gains[k] * (kSilentLevel - parts[k][i].y);
                    mixed[i].y = clamp_to_band(kSilentLevel - sum / total);
                }
                response.curves.push_back(std::move(mixed));
                break;
            }
            case 1: response.curves.push_back(filter_shape_curve(FilterShape::Lowpass, cutoff, q, width)); break;
            case 2: response.curves.push_back(filter_shape_curve(FilterShape::Bandpass, cutoff, q, width)); break;
            case 3: response.curves.push_back(filter_shape_curve(FilterShape::Highpass, cutoff, q, width)); break;
            case 4: response.curves.push_back(filter_shape_curve(FilterShape::Notch, cutoff, q, width)); break;
            // The same band-pass as port 2, but with zero resonance and so without the extra peak.
            case 6: response.curves.push_back(filter_shape_curve(FilterShape::Bandpass, cutoff, 0.0f, width)); break;
            // Unlisted ports still add a curve, which keeps the curves in step with the outputs.
            default: response.curves.push_back(flat_curve()); break;
        }
    }
    return response;
}

}  // namespace orrin::vale::workbench
