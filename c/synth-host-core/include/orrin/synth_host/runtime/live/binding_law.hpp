// The live law of a bound host slot: how the host's normalized 0..=1 value and
// the target's plain value convert into each other, with the step count, the
// default and the units the host is shown. A module-parameter or global law
// refers to its static descriptor row, which outlives it; an output-effect law
// copies its descriptor, because effect lists are made on demand.
//
// Module parameters are always evaluated at the fixed rate bound of 384000 Hz,
// so that a slot's automation means the same plain value at every sample
// rate: the upper bound of an Hz parameter is min(maximum, 172800).
//
// The conversions take no lock and allocate nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth_host {

using synth::MapPrecision;

inline constexpr float kHostRateBound = 384000.0f;

class BindingLaw {
public:
    enum class Kind : std::uint8_t { Global, ModuleParameter, OutputEffect, Macro };

    static BindingLaw global(const synth::ControlLaw& law) noexcept;
    // `precision`: the precision in which the node keeps this parameter.
    static BindingLaw module_parameter(const synth::ParameterDescriptor& descriptor, MapPrecision precision) noexcept;
    static BindingLaw output_effect(const fx::EffectParameterDescriptor& descriptor) noexcept;
    // `precision`: the precision in which the patch maps macros.
    static BindingLaw macro(MapPrecision precision) noexcept;

    Kind kind() const noexcept { return kind_; }
    MapPrecision precision() const noexcept { return precision_; }
    // Each stops the process on a law of another kind.
    const synth::ControlLaw& control_law() const noexcept;
    const synth::ParameterDescriptor& parameter_descriptor() const noexcept;
    const fx::EffectParameterDescriptor& effect_descriptor() const noexcept;
    // A module parameter's upper bound at the rate bound.
    float upper_bound() const noexcept;

    // Plain to normalized.
    double normalize(double plain) const noexcept;
    double normalize_f32(float plain) const noexcept;
    // Normalized to plain, representable in the target's precision.
    double denormalize(double normalized) const noexcept;
    // The same, except that a macro law gives its input unchanged.
    double denormalize_for_host(double normalized) const noexcept;

    // Discrete steps the host is told; saturates at the i32 limits, NaN gives 0.
    std::int32_t step_count() const noexcept;
    double default_normalized() const noexcept;
    // Held at each automation point instead of ramped: an integer global law
    // with at least one step, and five choice-like effect keys.
    bool is_stepped() const noexcept;

private:
    BindingLaw() noexcept = default;

    Kind kind_ = Kind::Macro;
    MapPrecision precision_ = MapPrecision::Binary32;
    const synth::ControlLaw* control_ = nullptr;
    const synth::ParameterDescriptor* parameter_ = nullptr;
    fx::EffectParameterDescriptor effect_{};
};

// The units text: the global control's or effect descriptor's own, "normalized"
// for a macro, and by unit byte for a module parameter.
std::string_view parameter_unit_label(const BindingLaw& law) noexcept;

}  // namespace orrin::synth_host
