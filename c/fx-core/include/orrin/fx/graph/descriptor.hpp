// Parameter descriptors: label, unit, range, default, smoothing time and
// integrality of each parameter of each effect kind, their adjustment to a
// sample rate, the clamps every later stage uses, and a node's planned values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/kind.hpp"
#include "orrin/synth/effect/error.hpp"

namespace orrin::fx {

using synth::EffectGraphError;

struct EffectNodeSpec;

struct EffectParameterDescriptor {
    std::string_view label;
    std::string_view unit;
    double minimum = 0.0;
    double maximum = 0.0;
    double default_value = 0.0;
    double ramp_ms = 0.0;
    EffectParameter parameter = EffectParameter::Level;
    bool integer = false;

    // Adjusted to `sample_rate`: frequency keys top out at 0.45 x rate (the
    // resonance band at 0.42 x), `delay_ms` bottoms out at one sample, and the
    // default is clamped into the result.
    Result<EffectParameterDescriptor, EffectGraphError> at_rate(float sample_rate) const;
    // Clamped, and rounded half away from zero when integer; none when not finite.
    std::optional<double> clamp(double value) const noexcept;
    // Clamped to the range at `sample_rate`, never rounded.
    Result<double, EffectGraphError> clamp_at_rate(double value, float sample_rate) const;

    friend bool operator==(const EffectParameterDescriptor&, const EffectParameterDescriptor&) = default;
};

// One parameter of one node at a rate.
struct EffectParameterControl {
    double minimum = 0.0;
    double maximum = 0.0;
    double requested = 0.0;
    double value = 0.0;
    std::uint32_t node = 0;
    EffectParameter parameter = EffectParameter::Level;
    EffectParameterDescriptor descriptor;  // as passed in, not adjusted
    float sample_rate = 0.0f;

    static Result<EffectParameterControl, EffectGraphError> make(const EffectParameterDescriptor& descriptor,
                                                                 std::uint32_t node, EffectParameter parameter,
                                                                 double requested, float sample_rate);
};

struct PlannedParameter {
    double value = 0.0;
    double ramp_ms = 0.0;
    EffectParameterDescriptor descriptor;  // adjusted to the rate
};

// Refuses a rate that is not finite or lies outside 8000..=384000 Hz.
Status<EffectGraphError> check_effect_sample_rate(float sample_rate);

// The kind's list (the equalizer's by its mode, the echo's `delay_ms` bounded by its capacity).
std::vector<EffectParameterDescriptor> effect_parameter_descriptors(const EffectKind& kind);
Result<std::vector<EffectParameterDescriptor>, EffectGraphError> effect_parameter_descriptors_at_rate(
    const EffectKind& kind, float sample_rate);

// One entry per descriptor of `descriptors`, in list order: the node's value or
// the default, clamped at the rate, with the ramp the runtime uses.
Result<std::vector<PlannedParameter>, EffectGraphError> planned_parameters(
    const EffectNodeSpec& node, const std::vector<EffectParameterDescriptor>& descriptors, float sample_rate);

}  // namespace orrin::fx
